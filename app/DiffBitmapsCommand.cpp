// `tavrello diff-bitmaps BASELINE.bmp NEW.bmp [--json [--lists]]`: the engine as a tool for users
// who already have renderings. Exit 0 = no differences, 1 = different, 2 = error.

#include "JsonOutput.h"
#include "Subcommand.h"
#include "analysis/Regions.h"
#include "engine/FindDifferences.h"
#include "engine/clsBitmap.h"
#include "platform/automation/AutomationError.h"
#include "platform/system/LocalFileName.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <string>
#include <vector>

namespace app {

namespace {

using automation::DifferenceEntry;
using Entries = std::vector<DifferenceEntry>;

// Only the front entry is read, so "first" means first in the order in which the engine returned
// the list. An entry with x 3 and y 7 gives "(3, 7)", and an empty list gives "none".
std::string position(const Entries& list) {
    if (list.empty())
        return "none";
    return "(" + std::to_string(list.front().x) + ", " + std::to_string(list.front().y) + ")";
}

// The JSON counterpart of position(). An empty list gives a null value, so the key stays in the
// object and a reader can tell "no such pixel" from a missing field.
QJsonValue firstOf(const Entries& list) {
    if (list.empty())
        return {};
    return QJsonArray{list.front().x, list.front().y};
}

// Additions and removals go into the search together, so one region can count both. The gap passed
// to it is derived from the image width alone. The casts select QJsonValue's 64-bit integer form
// for the counts.
QJsonArray regionsOf(const Entries& adds, const Entries& rems, int32_t width, int32_t height) {
    QJsonArray out;
    for (const analysis::Region& r : analysis::findRegions(adds, rems, width, height, analysis::regionGap(width)))
        out.append(QJsonObject{{"x", r.x},
                               {"y", r.y},
                               {"width", r.width},
                               {"height", r.height},
                               {"additions", static_cast<qint64>(r.additions)},
                               {"removals", static_cast<qint64>(r.removals)}});
    return out;
}

// The JSON's form; a field is only ever added under the same number.
constexpr int kJsonSchema = 1;

// A list of millions of entries is written as it is read.
void printJsonList(FILE* out, const Entries& list) {
    // The comma is written in front of each pair but the first. Two entries give "[[1,2],[3,4]]"
    // and an empty list gives "[]", with no trailing comma to take back.
    std::fputc('[', out);
    bool first = true;
    for (const auto& e : list) {
        std::fprintf(out, first ? "[%d,%d]" : ",[%d,%d]", e.x, e.y);
        first = false;
    }
    std::fputc(']', out);
}

// The regions are computed with or without the lists. The full lists stay out of the QJsonObject,
// since millions of small arrays would be held in memory before the first byte is printed.
void printDifferencesJson(const Entries& adds, const Entries& rems, int32_t width, int32_t height, bool lists) {
    const QJsonObject o{{"schema", kJsonSchema},
                        {"width", width},
                        {"height", height},
                        {"additions", static_cast<qint64>(adds.size())},
                        {"removals", static_cast<qint64>(rems.size())},
                        {"first_addition", firstOf(adds)},
                        {"first_removal", firstOf(rems)},
                        {"regions", regionsOf(adds, rems, width, height)}};
    if (!lists) {
        printJson(o);
        return;
    }
    printJson(o, [&](FILE* out) {
        // Both fragments begin with a comma, so they are valid JSON only after an existing member
        // and before the object's closing brace.
        std::fputs(",\"addition_list\":", out);
        printJsonList(out, adds);
        std::fputs(",\"removal_list\":", out);
        printJsonList(out, rems);
    });
}

ExitCode diffBitmaps(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Compares two 24-bit BMP renderings pixel by pixel against a white background.\n"
        "A pixel white in BASELINE and not in NEW is an addition; one white in NEW and not\n"
        "in BASELINE is a removal. Positions are (column, row from the top), from 1.\n\n"
        "Exit codes: 0 no differences, 1 differences found, 2 error.");
    parser.addHelpOption();
    parser.addPositionalArgument("BASELINE", "the earlier rendering (drawing 1), a 24-bit BMP file");
    parser.addPositionalArgument("NEW", "the revised rendering (drawing 2), a 24-bit BMP file");
    QCommandLineOption json("json",
                            "Print one JSON object with the sizes, counts, first positions and change regions.");
    QCommandLineOption lists("lists", "With --json, also every added and removed pixel (addition_list, removal_list).");
    parser.addOptions({json, lists});
    // parse() reports a bad option by its return value, where process() would end the program
    // itself. This keeps the message's prefix and the exit code 2 in this function's hands.
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "tavrello diff-bitmaps: %s\n", qPrintable(parser.errorText()));
        return ExitCode::Error;
    }
    // parse() does not act on --help, so it is handled here. It has to come before the count of
    // files, because a plain --help names none and must still return 0.
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return ExitCode::Ok;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 2) {
        std::fprintf(stderr, "tavrello diff-bitmaps: expected BASELINE and NEW, got %lld argument(s)\n",
                     static_cast<long long>(files.size()));
        return ExitCode::Error;
    }

    try {
        // Each file is read once, and nothing is whitened: the lists are those of a
        // Compare whose receiver is a copy of the new image, as after a rendering.
        engine::clsBitmap newImage, baseline;
        // The command line names BASELINE first, while the engine call takes the new image first,
        // so the indexes are crossed here. Keep both in step, or additions and removals trade
        // places.
        newImage.SetBitmap2(sys::FileNameFromQString(files[1]));
        baseline.SetBitmap2(sys::FileNameFromQString(files[0]));
        const engine::Differences found = engine::FindDifferences(newImage, baseline);
        const Entries& adds = found.additions;
        const Entries& rems = found.removals;
        if (parser.isSet(json)) {
            // --lists is looked at on this branch alone; without --json the one-line summary is
            // printed as usual.
            printDifferencesJson(adds, rems, newImage.Width(), newImage.Height(), parser.isSet(lists));
        } else {
            std::printf("%d x %d: %zu additions (first %s), %zu removals (first %s)\n", newImage.Width(),
                        newImage.Height(), adds.size(), position(adds).c_str(), rems.size(), position(rems).c_str());
        }
        // One pixel in either list is enough for exit code 1. The result has been printed by then,
        // so a script can use the code, the output or both.
        return adds.empty() && rems.empty() ? ExitCode::Ok : ExitCode::Different;
    } catch (const automation::AutomationError& e) {
        std::fprintf(stderr, "tavrello diff-bitmaps: error %d: %s\n", e.number(), e.what());
        return ExitCode::Error;
    }
}

// Nothing calls diffBitmaps() by name. Constructing this constant at program start ties the
// command's name to the function.
const CommandRegistration registered("diff-bitmaps", diffBitmaps);

} // namespace

} // namespace app
