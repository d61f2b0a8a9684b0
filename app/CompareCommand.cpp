// `tavrello compare DRAWING1 DRAWING2 --results BASE [...]`: the automated comparison
// from a shell. It renders every sheet of both drawings with the built-in host, pairs
// the sheets, compares each pair and writes a result set per pair, headless. With
// --show it runs the viewer's own compare command on the current sheets instead, in a
// window.

#include "ProgressHost.h"
#include "StopCleanup.h"
#include "Subcommand.h"

#include "addin/Application.h"
#include "comparison/PairPictures.h"
#include "comparison/RunReport.h"
#include "comparison/SheetRun.h"
#include "drawhost/BuiltInHost.h"
#include "engine/ReadableFile.h"
#include "host/DrawingRendering.h"
#include "host/HostObject.h"
#include "host/HostState.h"
#include "host/ResultsFolder.h"
#include "host/modResources.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/system/LocalFileName.h"
#include "platform/system/SettingsStore.h"
#include "viewer/Resolution.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace app {

namespace {

constexpr int kExitSame = 0;
constexpr int kExitDifferent = 1;
constexpr int kExitError = 2;
constexpr int kExitNotWritten = 3;
// The design's messages for drawings that are not files, and ours for folders.
constexpr int32_t kMsgNoDrawing1 = 36, kMsgNoDrawing2 = 37, kMsgNoDrawings = 38;
constexpr int32_t kMsgDrawing1IsFolder = 200, kMsgDrawing2IsFolder = 201, kMsgBothAreFolders = 202;
// The resolution step of a run that names none: 2000 x 1500.
constexpr int kDefaultStep = 3;
constexpr double kMinDpi = 10, kMaxDpi = 2400;

int fail(const std::string& why) {
    std::fprintf(stderr, "tavrello compare: %s\n", why.c_str());
    return kExitError;
}

// Absolute, so that the host's path comparison sees one form of it, without resolving
// links (a linked drawing keeps the name it was given).
std::string absolute(const QString& path) {
    return sys::FileNameFromQString(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
}

// The text of the message the compare command showed (34 to 38).
std::string messageText(int32_t id) {
    if (const std::string* text = host::stringText(static_cast<uint32_t>(id)))
        return *text;
    return {};
}

constexpr const char* kRenderingsPrefix = "tavrello-compare-";

// The folder the two renderings go to: DIR of --renderings, kept; otherwise a fresh
// private folder inside the usual results folder, removed at the end, so that runs
// side by side never share Compare.base.bmp.
class RenderingsFolder {
public:
    bool make(const std::optional<std::string>& given, std::string& whyNot) {
        if (given) {
            path_ = *given;
            return true;
        }
        const std::string parent = host::resultsFolderFromEnvironment(&whyNot);
        if (parent.empty())
            return false;
        // The process id in the name tells a later run whether this one is gone.
        removeLeftoversOfGoneRuns(parent, kRenderingsPrefix, {});
        std::string pattern = parent + "/" + kRenderingsPrefix + std::to_string(::getpid()) + "-XXXXXX";
        // Named before it exists, so that a stop at any moment finds it.
        StopCleanup::watch(parent);
        if (!::mkdtemp(pattern.data())) {
            whyNot = "cannot make a folder for the renderings in " + parent + ": " + std::strerror(errno);
            return false;
        }
        path_ = pattern;
        owned_ = true;
        StopCleanup::own(path_);
        return true;
    }
    ~RenderingsFolder() {
        if (!owned_)
            return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    bool owned() const { return owned_; }

private:
    std::string path_;
    bool owned_ = false;
};

// The viewer's outcome as a run of one pair, so that both paths print alike.
comparison::RunResult asRun(const host::addin::ComparisonOutcome& outcome, const std::string& notWritten) {
    comparison::RunResult run;
    run.singleSet = true;
    run.messageId = outcome.messageId;
    run.reason = outcome.messageId != 0 ? outcome.failureReason : std::string();
    run.filesWritten = outcome.filesWritten;
    if (outcome.compared) {
        comparison::PairResult p;
        comparison::SheetSeen current;
        current.name = "current";
        p.sheet1 = current;
        p.sheet2 = current;
        p.pairedBy = comparison::PairedBy::Given;
        p.width = outcome.width;
        p.height = outcome.height;
        p.additions = outcome.additions;
        p.removals = outcome.removals;
        p.compared = true;
        p.files = outcome.filesWritten;
        p.error = notWritten;
        p.writeFailed = !notWritten.empty();
        run.pairs.push_back(std::move(p));
    } else if (outcome.messageId == 0) {
        run.reason = notWritten;
    }
    return run;
}

// Prints the summary or the JSON of a run on standard output; the text of the design's
// message it ended with, empty when none.
std::string printRun(const comparison::RunResult& run, bool json) {
    const std::string message = run.messageId != 0 ? messageText(run.messageId) : std::string();
    if (json) {
        std::fputs(QJsonDocument(comparison::summaryJson(run, message)).toJson(QJsonDocument::Compact).constData(),
                   stdout);
        std::fputc('\n', stdout);
    } else {
        std::fputs(comparison::summaryText(run).c_str(), stdout);
    }
    return message;
}

// The design's path, through the viewer's compare command in a window: the current
// sheets only.
int compareInViewer(const host::addin::ComparisonRequest& request, bool json) {
    const bool progress = ::isatty(STDERR_FILENO) == 1;
    if (progress)
        registerProgressHost(stderr);
    host::addin::ComparisonOutcome outcome;
    {
        const auto application = std::make_shared<host::addin::Application>();
        outcome = application->runComparison(request, [&] {
            if (progress)
                std::fprintf(stderr, "writing the result files ...\n");
        });
    }

    std::string notWritten;
    if (outcome.messageId == 0 && outcome.compared && outcome.filesWritten.size() < 3)
        notWritten = outcome.saveFailureReason.empty()
                         ? "not all result files could be written under " + request.Results
                         : outcome.saveFailureReason;
    else if (outcome.messageId == 0 && !outcome.compared)
        notWritten = "the comparison did not run: the viewer window was closed";
    const comparison::RunResult run = asRun(outcome, notWritten);
    const std::string message = printRun(run, json);
    // The message itself is on standard error already (the message box), with the host's
    // reason on its second line when the drawings could not be rendered.
    if (!outcome.failureReason.empty() && outcome.messageId != comparison::kMsgCompareFailed)
        std::fprintf(stderr, "tavrello compare: %s\n", outcome.failureReason.c_str());
    else if (!notWritten.empty())
        std::fprintf(stderr, "tavrello compare: %s\n", notWritten.c_str());

    if (outcome.messageId != 0 || !outcome.compared)
        return kExitError;
    if (outcome.filesWritten.size() < 3)
        return kExitNotWritten;
    return outcome.additions == 0 && outcome.removals == 0 ? kExitSame : kExitDifferent;
}

// The design's messages for drawings that are not files (36 to 38; 200 to 202 when
// folders stand there), checked before any rendering as the viewer's compare command
// does, with the reason naming each path; 0 when both are files.
int32_t drawingFileMessage(const std::string& path1, const std::string& path2, std::string& reason) {
    const engine::ReadableFile file1(path1), file2(path2);
    const bool ok1 = static_cast<bool>(file1), ok2 = static_cast<bool>(file2);
    const bool folder1 = file1.failure() == engine::ReadableFile::Failure::Folder;
    const bool folder2 = file2.failure() == engine::ReadableFile::Failure::Folder;
    if (!ok1)
        reason = "drawing 1: " + file1.message(path1);
    if (!ok2)
        reason += (reason.empty() ? "" : "; ") + std::string("drawing 2: ") + file2.message(path2);
    if (!ok1 && !ok2)
        return folder1 && folder2 ? kMsgBothAreFolders : kMsgNoDrawings;
    if (!ok1)
        return folder1 ? kMsgDrawing1IsFolder : kMsgNoDrawing1;
    if (!ok2)
        return folder2 ? kMsgDrawing2IsFolder : kMsgNoDrawing2;
    return 0;
}

// What a person reads beside the result sets: a PNG per pair, a PDF report of the run.
struct Outputs {
    std::string png;    // --png; empty: none
    std::string report; // --report; empty: none
    bool exitZero = false;
};

// Every sheet of both drawings through comparison/, with the built-in host.
int compareSheets(comparison::RunRequest request, const std::optional<int>& resolution, bool json,
                  const Outputs& outputs) {
    const viewer::RenderSize size = viewer::RenderSizeOfStep(
        resolution ? *resolution
                   : viewer::ResolutionStep(sys::SettingsStore::get("Resolution", viewer::kDefaultResolution)));
    request.width = size.width;
    request.height = size.height;

    if (!automation::ClassRegistry::instance().isRegistered(host::kHostProgId))
        drawhost::registerBuiltInHost();
    host::LoadStrings(); // a failure prints whatever texts are in memory

    comparison::RunResult run;
    std::vector<std::string> extraFiles, notWritten;
    std::string notFiles;
    if (const int32_t message = drawingFileMessage(request.drawing1, request.drawing2, notFiles)) {
        run.messageId = message;
        run.reason = notFiles;
    } else {
        if (::isatty(STDERR_FILENO) == 1)
            request.progress = [](const std::string& line) {
                std::fprintf(stderr, "%s\n", line.c_str());
                std::fflush(stderr);
            };
        std::unique_ptr<comparison::ReportWriter> report;
        if (!outputs.report.empty()) {
            try {
                report = std::make_unique<comparison::ReportWriter>(outputs.report, request.drawing1, request.drawing2);
            } catch (const std::exception& e) {
                notWritten.push_back(e.what());
            }
        }
        request.onCompared = [&](const comparison::PairResult& pair, const comparison::PairPixels& pixels) {
            try {
                if (!outputs.png.empty()) {
                    const std::string path = comparison::pngPathFor(outputs.png, pair, pixels.singleSet);
                    comparison::writeDifferencePng(path, pixels);
                    extraFiles.push_back(path);
                }
                if (report)
                    report->addPair(pair, pixels);
            } catch (const std::exception& e) {
                notWritten.push_back(e.what());
            }
        };
        std::shared_ptr<host::HostApplication> app;
        try {
            app = host::startHost();
            run = comparison::runSheets(*app, request);
        } catch (const std::exception& e) {
            run.messageId = comparison::kMsgCompareFailed;
            run.reason = std::string("cannot start the drawing host: ") + e.what();
        }
        if (app) {
            try {
                app->ExitApp();
            } catch (...) {
            }
        }
        if (report) {
            try {
                for (const comparison::PairResult& p : run.pairs) {
                    if (!p.matched())
                        report->addNote((p.sheet1 ? p.sheet1->name : p.sheet2->name) + ": only in drawing " +
                                            (p.sheet1 ? "1" : "2"),
                                        p.error.empty() ? "No sheet of the other drawing shows what this one shows."
                                                        : "It could not be rendered: " + p.error);
                    else if (!p.compared)
                        report->addNote(p.sheet1->name + " <-> " + p.sheet2->name, "Not compared: " + p.error);
                }
                report->finish();
                extraFiles.push_back(report->path());
            } catch (const std::exception& e) {
                notWritten.push_back(e.what());
            }
        }
        run.filesWritten.insert(run.filesWritten.end(), extraFiles.begin(), extraFiles.end());
    }

    const std::string message = printRun(run, json);
    // The reasons go to standard error, after the design's message when there is one.
    if (!message.empty())
        std::fprintf(stderr, "tavrello compare: %s\n", message.c_str());
    if (!run.reason.empty())
        std::fprintf(stderr, "tavrello compare: %s\n", run.reason.c_str());
    for (const comparison::PairResult& p : run.pairs) {
        if (p.error.empty() || p.error == run.reason)
            continue;
        if (p.matched()) {
            std::fprintf(stderr, "tavrello compare: %s <-> %s: %s\n", p.sheet1->name.c_str(), p.sheet2->name.c_str(),
                         p.error.c_str());
        } else {
            const auto& s = p.sheet1 ? *p.sheet1 : *p.sheet2;
            std::fprintf(stderr, "tavrello compare: sheet %s of drawing %d: %s\n", s.name.c_str(), p.sheet1 ? 1 : 2,
                         p.error.c_str());
        }
    }
    for (const std::string& why : notWritten)
        std::fprintf(stderr, "tavrello compare: %s\n", why.c_str());
    int code = run.exitCode();
    if (!notWritten.empty() && code < kExitError)
        code = kExitNotWritten;
    // Scripts and tools that read the summary (git's diff drivers) take any non-zero
    // status for a failure.
    return outputs.exitZero && code == kExitDifferent ? kExitSame : code;
}

int compare(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Renders every sheet of both drawings with the built-in drawing host, pairs the sheets\n"
        "(by name where the names are the author's, else by what is drawn on them), compares\n"
        "each pair pixel by pixel against a white background and writes a result set per\n"
        "pair: BASE.Original.BMP (drawing 1), BASE.Revised.BMP (drawing 2) and\n"
        "BASE.Compare.BMP (additions and removals painted on white) when one pair is\n"
        "compared, else BASE.<sheet1>-<sheet2>.*.BMP for each pair and BASE.run.json listing\n"
        "them. A pixel white in DRAWING1 and not in DRAWING2 is an addition; one white in\n"
        "DRAWING2 and not in DRAWING1 a removal. --detached compares DRAWING with itself as\n"
        "rendered again after a rebuild. No window is shown and messages go to standard\n"
        "error unless --show is given.\n\n"
        "Exit codes: 0 no differences, 1 differences found, 2 bad arguments or a drawing or\n"
        "sheet that can't be opened or rendered, 3 a result file that was not written. A\n"
        "sheet found in only one drawing, and a pair blank on both sides, count as\n"
        "differences.");
    parser.addHelpOption();
    parser.addPositionalArgument("DRAWING1", "drawing 1, the baseline (PDF, SVG, DXF, PNG, JPEG, TIFF, BMP, GIF)");
    parser.addPositionalArgument("DRAWING2", "drawing 2, the revised drawing (not with --detached)");
    QCommandLineOption results("results", "Base name of the result sets: a path without suffix.", "BASE");
    QCommandLineOption resolution("resolution",
                                  "Rendering resolution for this run: 1 = 1000x750 up to 8 = 4500x3375 (default 3 = "
                                  "2000x1500), or 'stored' for the viewer's setting, which is never changed.",
                                  "1..8|stored");
    QCommandLineOption dpi("dpi",
                           "Render each sheet of drawing 1 at N dots per inch of its own size (an A0 sheet at 150 "
                           "dpi is 4967 x 7022 pixels), and the sheet of drawing 2 it pairs with at the same size; "
                           "instead of --resolution.",
                           "N");
    QCommandLineOption sheet("sheet",
                             "Compare one sheet pair: 'current', a sheet name or a 1-based index (the same sheet "
                             "in both drawings), or NAME1:NAME2 / I:J (default: every sheet).",
                             "SPEC");
    QCommandLineOption json("json", "Print one JSON object: the totals, every sheet pair, the unmatched sheets.");
    QCommandLineOption show("show", "Show the viewer window and message boxes while comparing (current sheets only).");
    QCommandLineOption renderings("renderings",
                                  "Render into DIR and keep the renderings there (Compare.base.bmp and "
                                  "Compare.current.bmp for drawings of one sheet; default: a private folder "
                                  "removed afterwards).",
                                  "DIR");
    QCommandLineOption detached("detached", "Compare DRAWING before and after the host rebuilds it.");
    QCommandLineOption png("png",
                           "Write a difference picture a person reads: the changes in their colours over a faint "
                           "grey copy of drawing 1 (one per pair: FILE.<sheet1>-<sheet2>.png when several).",
                           "FILE.png");
    QCommandLineOption report("report", "Write a PDF report: one page per sheet pair with its picture and counts.",
                              "FILE.pdf");
    QCommandLineOption exitZero("exit-zero", "Exit 0 whenever the comparison ran, also when the drawings differ.");
    QCommandLineOption align("align", "Find how far drawing 2 is shifted as a whole and compare after the shift.");
    QCommandLineOption tolerance("tolerance",
                                 "Do not count a difference that lies within N pixels of ink of the other drawing "
                                 "(0 to 5; default 0, exact).",
                                 "N");
    QCommandLineOption ignore("ignore",
                              "Leave out the differences inside a box of the sheet: x0,y0,x1,y1 from the top-left in "
                              "the sheet's units, or with 'mm' or '%' after it; repeatable.",
                              "BOX");
    parser.addOptions({results, resolution, dpi, sheet, json, show, renderings, detached, png, report, exitZero, align,
                       tolerance, ignore});
    if (!parser.parse(arguments))
        return fail(parser.errorText().toStdString());
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    const QStringList drawings = parser.positionalArguments();
    const bool isDetached = parser.isSet(detached);
    if (isDetached && drawings.size() != 1)
        return fail("--detached takes exactly one DRAWING, got " + std::to_string(drawings.size()));
    if (!isDetached && drawings.size() != 2)
        return fail("expected DRAWING1 and DRAWING2, got " + std::to_string(drawings.size()) + " argument(s)");
    const bool outputsGiven = parser.isSet(png) || parser.isSet(report) || parser.isSet(json);
    if (parser.isSet(results) && parser.value(results).isEmpty())
        return fail("--results wants a base name: a path without suffix");
    if (!parser.isSet(results) && !outputsGiven)
        return fail("no result set named: give --results BASE (or --png, --report or --json)");
    if (parser.isSet(show) && (parser.isSet(png) || parser.isSet(report) || !parser.isSet(results)))
        return fail("--show writes the viewer's result set only: give --results BASE, without --png or --report");
    if (parser.isSet(png) && !parser.value(png).endsWith(".png", Qt::CaseInsensitive))
        return fail("--png wants a file name ending in .png, got '" + parser.value(png).toStdString() + "'");
    if (parser.isSet(report) && !parser.value(report).endsWith(".pdf", Qt::CaseInsensitive))
        return fail("--report wants a file name ending in .pdf, got '" + parser.value(report).toStdString() + "'");
    if (parser.isSet(sheet) && parser.value(sheet).isEmpty())
        return fail("--sheet wants 'current', a sheet name, an index or NAME1:NAME2");
    if (parser.isSet(show) && parser.isSet(sheet) && parser.value(sheet) != "current")
        return fail("--show compares the current sheets, as the viewer's Compare does; leave out --sheet");

    // A fixed step unless asked otherwise, so that a job's counts never change when
    // someone moves the viewer's slider; "stored" takes the viewer's setting.
    std::optional<int> step = kDefaultStep;
    if (parser.isSet(resolution) && parser.value(resolution) == "stored") {
        step.reset();
    } else if (parser.isSet(resolution)) {
        bool ok = false;
        step = parser.value(resolution).toInt(&ok);
        if (!ok || *step < 1 || *step > 8)
            return fail("--resolution wants a whole number from 1 to 8 or 'stored', got '" +
                        parser.value(resolution).toStdString() + "'");
    }
    comparison::AnalysisOptions analysisOptions;
    analysisOptions.align = parser.isSet(align);
    if (parser.isSet(tolerance)) {
        bool ok = false;
        analysisOptions.tolerance = parser.value(tolerance).toInt(&ok);
        if (!ok || analysisOptions.tolerance < 0 || analysisOptions.tolerance > 5)
            return fail("--tolerance wants a whole number of pixels from 0 to 5, got '" +
                        parser.value(tolerance).toStdString() + "'");
    }
    for (const QString& text : parser.values(ignore)) {
        std::string why;
        const auto box = comparison::parseIgnoreBox(text.toStdString(), why);
        if (!box)
            return fail(why);
        analysisOptions.ignore.push_back(*box);
    }
    if (parser.isSet(show) && analysisOptions.any())
        return fail("--show compares as the viewer does: set alignment, tolerance and ignore boxes in its options");
    std::optional<double> dotsPerInch;
    if (parser.isSet(dpi)) {
        bool ok = false;
        dotsPerInch = parser.value(dpi).toDouble(&ok);
        if (!ok || *dotsPerInch < kMinDpi || *dotsPerInch > kMaxDpi)
            return fail("--dpi wants a number from " + std::to_string(static_cast<int>(kMinDpi)) + " to " +
                        std::to_string(static_cast<int>(kMaxDpi)) + ", got '" + parser.value(dpi).toStdString() + "'");
        if (parser.isSet(resolution))
            return fail("give --dpi or --resolution, not both");
        if (parser.isSet(show))
            return fail("--show renders as the viewer does, at its resolution: leave out --dpi");
    }
    std::optional<std::string> renderingsDir;
    if (parser.isSet(renderings)) {
        renderingsDir = absolute(parser.value(renderings));
        if (!QFileInfo(QString::fromStdString(*renderingsDir)).isDir())
            return fail("--renderings: " + *renderingsDir + " is not an existing folder");
    }
    const std::string drawing1 = absolute(drawings[0]);
    const std::string drawing2 = isDetached ? drawing1 : absolute(drawings[1]);
    const std::string base = parser.isSet(results) ? absolute(parser.value(results)) : std::string();

    StopCleanup::install();
    RenderingsFolder folder;
    std::string whyNot;
    if (!folder.make(renderingsDir, whyNot))
        return fail(whyNot);
    // Every folder the run writes to holds nothing but complete files afterwards, also
    // after a run that was stopped (here) or killed (by the next run).
    std::vector<std::string> written{folder.path()};
    for (const std::string& file : {base, parser.isSet(png) ? absolute(parser.value(png)) : std::string(),
                                    parser.isSet(report) ? absolute(parser.value(report)) : std::string()})
        if (!file.empty())
            written.push_back(host::SplitPath(file).folder);
    removeLeftoversOfGoneRuns({}, kRenderingsPrefix, written);
    for (const std::string& f : written)
        StopCleanup::watch(f);

    if (parser.isSet(show)) {
        // The compare command renders into the folder that "TEMP" names.
        ::setenv("TEMP", folder.path().c_str(), 1);
        host::addin::ComparisonRequest request;
        request.resolution = step;
        request.Filename1 = drawing1;
        request.Filename2 = drawing2;
        request.Results = base;
        request.Options = isDetached ? 1 : 0;
        const int code = compareInViewer(request, parser.isSet(json));
        return parser.isSet(exitZero) && code == kExitDifferent ? kExitSame : code;
    }

    comparison::RunRequest request;
    request.drawing1 = drawing1;
    request.drawing2 = drawing2;
    request.detached = isDetached;
    request.resultsBase = base;
    request.renderingsFolder = folder.path();
    if (parser.isSet(sheet))
        request.sheet = parser.value(sheet).toStdString();
    request.dpi = dotsPerInch;
    request.analysis = analysisOptions;
    Outputs outputs;
    if (parser.isSet(png))
        outputs.png = absolute(parser.value(png));
    if (parser.isSet(report))
        outputs.report = absolute(parser.value(report));
    outputs.exitZero = parser.isSet(exitZero);
    return compareSheets(request, step, parser.isSet(json), outputs);
}

} // namespace

void registerCompare() {
    Subcommand c{"compare", compare, true};
    c.widgetsOnlyWhenShown = true;
    subcommands().push_back(c);
}

} // namespace app
