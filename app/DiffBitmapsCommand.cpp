// `tavrello diff-bitmaps BASELINE.bmp NEW.bmp [--json]`: the engine as a tool for users
// who already have renderings. Exit 0 = no differences, 1 = different, 2 = error.

#include "Subcommand.h"
#include "engine/FindDifferences.h"
#include "engine/clsBitmap.h"
#include "platform/automation/AutomationError.h"
#include "platform/system/LocalFileName.h"

#include <QCommandLineParser>

#include <cstdio>
#include <string>
#include <vector>

namespace app {

namespace {

using automation::DifferenceEntry;
using Entries = std::vector<DifferenceEntry>;

std::string position(const Entries& list) {
    if (list.empty())
        return "none";
    return "(" + std::to_string(list.front().x) + ", " + std::to_string(list.front().y) + ")";
}

std::string jsonPair(const Entries& list) {
    if (list.empty())
        return "null";
    return "[" + std::to_string(list.front().x) + ", " + std::to_string(list.front().y) + "]";
}

void printJsonList(FILE* out, const Entries& list) {
    std::fputc('[', out);
    bool first = true;
    for (const auto& e : list) {
        std::fprintf(out, first ? "[%d,%d]" : ",[%d,%d]", e.x, e.y);
        first = false;
    }
    std::fputc(']', out);
}

int diffBitmaps(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Compares two 24-bit BMP renderings pixel by pixel against a white background.\n"
        "A pixel white in BASELINE and not in NEW is an addition; one white in NEW and not\n"
        "in BASELINE is a removal. Positions are (column, row from the top), from 1.\n\n"
        "Exit codes: 0 no differences, 1 differences found, 2 error.");
    parser.addHelpOption();
    parser.addPositionalArgument("BASELINE", "the earlier rendering (drawing 1), a 24-bit BMP file");
    parser.addPositionalArgument("NEW", "the revised rendering (drawing 2), a 24-bit BMP file");
    QCommandLineOption json("json", "Print one JSON object with the sizes, counts, first positions and both lists.");
    parser.addOption(json);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "tavrello diff-bitmaps: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 2) {
        std::fprintf(stderr, "tavrello diff-bitmaps: expected BASELINE and NEW, got %lld argument(s)\n",
                     static_cast<long long>(files.size()));
        return 2;
    }

    try {
        // Each file is read once, and nothing is whitened: the lists are those of a
        // Compare whose receiver is a copy of the new image, as after a rendering.
        engine::clsBitmap newImage, baseline;
        newImage.SetBitmap2(sys::FileNameFromQString(files[1]));
        baseline.SetBitmap2(sys::FileNameFromQString(files[0]));
        const engine::Differences found = engine::FindDifferences(newImage, baseline);
        const Entries& adds = found.additions;
        const Entries& rems = found.removals;
        if (parser.isSet(json)) {
            std::printf("{\"width\":%d,\"height\":%d,\"additions\":%zu,\"removals\":%zu,"
                        "\"first_addition\":%s,\"first_removal\":%s,\"addition_list\":",
                        newImage.Width(), newImage.Height(), adds.size(), rems.size(), jsonPair(adds).c_str(),
                        jsonPair(rems).c_str());
            printJsonList(stdout, adds);
            std::fputs(",\"removal_list\":", stdout);
            printJsonList(stdout, rems);
            std::fputs("}\n", stdout);
        } else {
            std::printf("%d x %d: %zu additions (first %s), %zu removals (first %s)\n", newImage.Width(),
                        newImage.Height(), adds.size(), position(adds).c_str(), rems.size(), position(rems).c_str());
        }
        return adds.empty() && rems.empty() ? 0 : 1;
    } catch (const automation::AutomationError& e) {
        std::fprintf(stderr, "tavrello diff-bitmaps: error %d: %s\n", e.number(), e.what());
        return 2;
    }
}

} // namespace

void registerDiffBitmaps() {
    subcommands().push_back({"diff-bitmaps", diffBitmaps});
}

} // namespace app
