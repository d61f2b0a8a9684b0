// `tavrello sheets DRAWING [--json]`: the sheets of a drawing as the built-in host sees
// them, one per line: name, a tab, the size in the drawing's own units, and a tab and
// "(current)" for the sheet that is current when the drawing opens. Exit 0, or 2.

#include "JsonOutput.h"
#include "Subcommand.h"
#include "drawhost/interface/DrawingFormats.h"
#include "engine/PrintableText.h"
#include "platform/system/LocalFileName.h"

#include <QCommandLineParser>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <exception>
#include <map>
#include <string>

namespace app {

namespace {

// The JSON's form; a field is only ever added under the same number.
constexpr int kJsonSchema = 1;

QJsonObject skippedObject(const std::map<std::string, int64_t>& skipped) {
    QJsonObject out;
    for (const auto& [type, count] : skipped)
        out.insert(QString::fromStdString(type), static_cast<double>(count));
    return out;
}

// "\tskipped 3DSOLID 4, IMAGE 1", or nothing when the picture is complete.
std::string skippedText(const std::map<std::string, int64_t>& skipped) {
    std::string out;
    for (const auto& [type, count] : skipped)
        out += (out.empty() ? "\tskipped " : ", ") + type + " " + std::to_string(count);
    return out;
}

ExitCode fail(const std::string& why) {
    std::fprintf(stderr, "tavrello sheets: %s\n", engine::PrintableText(why).c_str());
    return ExitCode::Error;
}

ExitCode sheets(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Lists the sheets of a drawing (PDF pages, DXF layouts; one sheet for SVG and raster\n"
        "files) with their sizes in the drawing's units (pt, mm, in, px, ...). The sheet that\n"
        "is current when the drawing opens, and so is rendered, is marked '(current)'; a sheet\n"
        "with nothing on it, which a comparison leaves out, '(empty)'; a sheet whose picture\n"
        "leaves entities out, 'skipped' and what they are.\n\n"
        "Exit codes: 0 listed, 2 error (the reason on standard error).");
    parser.addHelpOption();
    parser.addPositionalArgument("DRAWING", "the drawing file");
    QCommandLineOption json("json", "Print {schema, sheets: [{name, width, height, units, current, empty,\n"
                                    "name_made_up, skipped}]}; skipped, only where the picture leaves entities out,\n"
                                    "counts them by type: {\"3DSOLID\": 4}.");
    parser.addOption(json);
    if (!parser.parse(arguments))
        return fail(parser.errorText().toStdString());
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return ExitCode::Ok;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return fail("expected one DRAWING, got " + std::to_string(files.size()) + " argument(s)");

    const std::string path = sys::FileNameFromQString(QDir::current().absoluteFilePath(files[0]));
    try {
        const auto drawing = drawhost::openDrawing(path);
        const auto list = drawing->sheets();
        const size_t current = drawing->initialSheet();
        if (parser.isSet(json)) {
            QJsonArray array;
            for (size_t i = 0; i < list.size(); ++i) {
                QJsonObject sheet{{"name", QString::fromStdString(list[i].name)},
                                  {"width", list[i].width},
                                  {"height", list[i].height},
                                  {"units", QString::fromStdString(list[i].units)},
                                  {"current", i == current},
                                  {"empty", list[i].empty},
                                  {"name_made_up", list[i].nameMadeUp}};
                // Only where the picture leaves something out, so complete sheets read as before.
                if (!list[i].skipped.empty())
                    sheet.insert("skipped", skippedObject(list[i].skipped));
                array.append(sheet);
            }
            printJson({{"schema", kJsonSchema}, {"sheets", array}});
        } else {
            for (size_t i = 0; i < list.size(); ++i)
                std::printf("%s\t%.6g x %.6g %s%s%s%s\n", list[i].name.c_str(), list[i].width, list[i].height,
                            list[i].units.c_str(), i == current ? "\t(current)" : "", list[i].empty ? "\t(empty)" : "",
                            skippedText(list[i].skipped).c_str());
        }
        return ExitCode::Ok;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

const CommandRegistration registered("sheets", sheets);

} // namespace

} // namespace app
