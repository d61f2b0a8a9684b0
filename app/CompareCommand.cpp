// `tavrello compare DRAWING1 DRAWING2 --results BASE [...]`: the automated comparison
// from a shell. It renders every sheet of both drawings with the built-in host, pairs
// the sheets, compares each pair and writes a result set per pair, headless. With
// --show it runs the viewer's own compare command on the current sheets instead, in a
// window.

#include "JsonOutput.h"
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
#include "platform/system/ErrorGuard.h"
#include "platform/system/LocalFileName.h"
#include "platform/system/SettingsStore.h"
#include "viewer/Resolution.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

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

// The design's messages for drawings that are not files, and ours for folders.
constexpr int32_t kMsgNoDrawing1 = 36, kMsgNoDrawing2 = 37, kMsgNoDrawings = 38;
constexpr int32_t kMsgDrawing1IsFolder = 200, kMsgDrawing2IsFolder = 201, kMsgBothAreFolders = 202;
// The resolution step of a run that names none: 2000 x 1500.
constexpr int kDefaultStep = 3;
constexpr double kMinDpi = 10, kMaxDpi = 2400;

ExitCode fail(const std::string& why) {
    std::fprintf(stderr, "tavrello compare: %s\n", why.c_str());
    return ExitCode::Error;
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
    RenderingsFolder() = default;
    RenderingsFolder(const RenderingsFolder&) = delete;
    RenderingsFolder(RenderingsFolder&&) = delete;
    RenderingsFolder& operator=(const RenderingsFolder&) = delete;
    RenderingsFolder& operator=(RenderingsFolder&&) = delete;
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
    std::string message = run.messageId != 0 ? messageText(run.messageId) : std::string();
    if (json)
        printJson(comparison::summaryJson(run, message));
    else
        std::fputs(comparison::summaryText(run).c_str(), stdout);
    return message;
}

// The design's path, through the viewer's compare command in a window: the current
// sheets only.
ExitCode compareInViewer(const host::addin::ComparisonRequest& request, bool json) {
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
        return ExitCode::Error;
    if (outcome.filesWritten.size() < 3)
        return ExitCode::NotWritten;
    return outcome.additions == 0 && outcome.removals == 0 ? ExitCode::Ok : ExitCode::Different;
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

// ---- parse: the command line as given ----

// What each option says, before anything is checked; an option not given is empty.
struct GivenArguments {
    QStringList drawings;
    std::optional<QString> results, resolution, dpi, sheet, renderings, png, report, tolerance;
    QStringList ignore;
    bool detached = false, json = false, show = false, exitZero = false, align = false;
};

void describe(QCommandLineParser& parser) {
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
}

// The options in the order the help lists them.
QList<QCommandLineOption> options() {
    return {
        {"results", "Base name of the result sets: a path without suffix.", "BASE"},
        {"resolution",
         "Rendering resolution for this run: 1 = 1000x750 up to 8 = 4500x3375 (default 3 = "
         "2000x1500), or 'stored' for the viewer's setting, which is never changed.",
         "1..8|stored"},
        {"dpi",
         "Render each sheet of drawing 1 at N dots per inch of its own size (an A0 sheet at 150 "
         "dpi is 4967 x 7022 pixels), and the sheet of drawing 2 it pairs with at the same size; "
         "instead of --resolution.",
         "N"},
        {"sheet",
         "Compare one sheet pair: 'current', a sheet name or a 1-based index (the same sheet "
         "in both drawings), or NAME1:NAME2 / I:J (default: every sheet).",
         "SPEC"},
        {"json", "Print one JSON object: the totals, every sheet pair, the unmatched sheets."},
        {"show", "Show the viewer window and message boxes while comparing (current sheets only)."},
        {"renderings",
         "Render into DIR and keep the renderings there (Compare.base.bmp and "
         "Compare.current.bmp for drawings of one sheet; default: a private folder "
         "removed afterwards).",
         "DIR"},
        {"detached", "Compare DRAWING before and after the host rebuilds it."},
        {"png",
         "Write a difference picture a person reads: the changes in their colours over a faint "
         "grey copy of drawing 1 (one per pair: FILE.<sheet1>-<sheet2>.png when several).",
         "FILE.png"},
        {"report", "Write a PDF report: one page per sheet pair with its picture and counts.", "FILE.pdf"},
        {"exit-zero", "Exit 0 whenever the comparison ran, also when the drawings differ."},
        {"align", "Find how far drawing 2 is shifted as a whole and compare after the shift."},
        {"tolerance",
         "Do not count a difference that lies within N pixels of ink of the other drawing "
         "(0 to 5; default 0, exact).",
         "N"},
        {"ignore",
         "Leave out the differences inside a box of the sheet: x0,y0,x1,y1 from the top-left in "
         "the sheet's units, or with 'mm' or '%' after it; repeatable.",
         "BOX"},
    };
}

GivenArguments givenArguments(const QCommandLineParser& parser) {
    const auto value = [&](const char* name) -> std::optional<QString> {
        if (!parser.isSet(name))
            return std::nullopt;
        return parser.value(name);
    };
    GivenArguments given;
    given.drawings = parser.positionalArguments();
    given.results = value("results");
    given.resolution = value("resolution");
    given.dpi = value("dpi");
    given.sheet = value("sheet");
    given.renderings = value("renderings");
    given.png = value("png");
    given.report = value("report");
    given.tolerance = value("tolerance");
    given.ignore = parser.values("ignore");
    given.detached = parser.isSet("detached");
    given.json = parser.isSet("json");
    given.show = parser.isSet("show");
    given.exitZero = parser.isSet("exit-zero");
    given.align = parser.isSet("align");
    return given;
}

// ---- validate: a job of checked values ----

// What the run does: absolute paths, numbers in their ranges, options that go together.
struct CompareJob {
    std::string drawing1, drawing2; // the same when detached
    std::string base;               // empty: no result set (only --png, --report or --json)
    bool detached = false, json = false, show = false;
    // The resolution step; empty: the viewer's stored setting.
    std::optional<int> step;
    std::optional<double> dotsPerInch;
    std::optional<std::string> sheet;
    std::optional<std::string> renderingsDir; // --renderings; empty: a private folder
    comparison::AnalysisOptions analysis;
    Outputs outputs;
};

// The checks of the options alone, in the order their messages have always come; an
// empty text when they go together.
std::string whyNotTogether(const GivenArguments& g) {
    if (g.detached && g.drawings.size() != 1)
        return "--detached takes exactly one DRAWING, got " + std::to_string(g.drawings.size());
    if (!g.detached && g.drawings.size() != 2)
        return "expected DRAWING1 and DRAWING2, got " + std::to_string(g.drawings.size()) + " argument(s)";
    const bool outputsGiven = g.png || g.report || g.json;
    if (g.results && g.results->isEmpty())
        return "--results wants a base name: a path without suffix";
    if (!g.results && !outputsGiven)
        return "no result set named: give --results BASE (or --png, --report or --json)";
    if (g.show && (g.png || g.report || !g.results))
        return "--show writes the viewer's result set only: give --results BASE, without --png or --report";
    if (g.png && !g.png->endsWith(".png", Qt::CaseInsensitive))
        return "--png wants a file name ending in .png, got '" + g.png->toStdString() + "'";
    if (g.report && !g.report->endsWith(".pdf", Qt::CaseInsensitive))
        return "--report wants a file name ending in .pdf, got '" + g.report->toStdString() + "'";
    if (g.sheet && g.sheet->isEmpty())
        return "--sheet wants 'current', a sheet name, an index or NAME1:NAME2";
    if (g.show && g.sheet && *g.sheet != "current")
        return "--show compares the current sheets, as the viewer's Compare does; leave out --sheet";
    return {};
}

// A fixed step unless asked otherwise, so that a job's counts never change when someone
// moves the viewer's slider; "stored" takes the viewer's setting.
std::string readStep(const GivenArguments& g, CompareJob& job) {
    job.step = kDefaultStep;
    if (g.resolution && *g.resolution == "stored") {
        job.step.reset();
    } else if (g.resolution) {
        bool ok = false;
        job.step = g.resolution->toInt(&ok);
        if (!ok || *job.step < 1 || *job.step > 8)
            return "--resolution wants a whole number from 1 to 8 or 'stored', got '" + g.resolution->toStdString() +
                   "'";
    }
    return {};
}

std::string readAnalysis(const GivenArguments& g, CompareJob& job) {
    job.analysis.align = g.align;
    if (g.tolerance) {
        bool ok = false;
        job.analysis.tolerance = g.tolerance->toInt(&ok);
        if (!ok || job.analysis.tolerance < 0 || job.analysis.tolerance > 5)
            return "--tolerance wants a whole number of pixels from 0 to 5, got '" + g.tolerance->toStdString() + "'";
    }
    for (const QString& text : g.ignore) {
        std::string why;
        const auto box = comparison::parseIgnoreBox(text.toStdString(), why);
        if (!box)
            return why;
        job.analysis.ignore.push_back(*box);
    }
    if (g.show && job.analysis.any())
        return "--show compares as the viewer does: set alignment, tolerance and ignore boxes in its options";
    return {};
}

std::string readDpi(const GivenArguments& g, CompareJob& job) {
    if (!g.dpi)
        return {};
    bool ok = false;
    job.dotsPerInch = g.dpi->toDouble(&ok);
    if (!ok || *job.dotsPerInch < kMinDpi || *job.dotsPerInch > kMaxDpi)
        return "--dpi wants a number from " + std::to_string(static_cast<int>(kMinDpi)) + " to " +
               std::to_string(static_cast<int>(kMaxDpi)) + ", got '" + g.dpi->toStdString() + "'";
    if (g.resolution)
        return "give --dpi or --resolution, not both";
    if (g.show)
        return "--show renders as the viewer does, at its resolution: leave out --dpi";
    return {};
}

// The job the arguments ask for, or the reason they ask for none.
std::optional<CompareJob> validate(const GivenArguments& g, std::string& why) {
    CompareJob job;
    why = whyNotTogether(g);
    if (why.empty())
        why = readStep(g, job);
    if (why.empty())
        why = readAnalysis(g, job);
    if (why.empty())
        why = readDpi(g, job);
    if (why.empty() && g.renderings) {
        job.renderingsDir = absolute(*g.renderings);
        if (!QFileInfo(QString::fromStdString(*job.renderingsDir)).isDir())
            why = "--renderings: " + *job.renderingsDir + " is not an existing folder";
    }
    if (!why.empty())
        return std::nullopt;
    job.drawing1 = absolute(g.drawings[0]);
    job.drawing2 = g.detached ? job.drawing1 : absolute(g.drawings[1]);
    job.base = g.results ? absolute(*g.results) : std::string();
    job.detached = g.detached;
    job.json = g.json;
    job.show = g.show;
    if (g.sheet)
        job.sheet = g.sheet->toStdString();
    if (g.png)
        job.outputs.png = absolute(*g.png);
    if (g.report)
        job.outputs.report = absolute(*g.report);
    job.outputs.exitZero = g.exitZero;
    return job;
}

// ---- report: what a run of every sheet prints ----

// The reasons go to standard error, after the design's message when there is one.
void reportReasons(const comparison::RunResult& run, const std::string& message,
                   const std::vector<std::string>& notWritten) {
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
}

// Prints the run and gives its exit code: a file not written outweighs a difference.
ExitCode reportSheets(const comparison::RunResult& run, bool json, const Outputs& outputs,
                      const std::vector<std::string>& notWritten) {
    const std::string message = printRun(run, json);
    reportReasons(run, message, notWritten);
    ExitCode code = exitCodeOf(run.exitCode());
    if (!notWritten.empty() && (code == ExitCode::Ok || code == ExitCode::Different))
        code = ExitCode::NotWritten;
    // Scripts and tools that read the summary (git's diff drivers) take any non-zero
    // status for a failure.
    return outputs.exitZero && code == ExitCode::Different ? ExitCode::Ok : code;
}

// ---- run: every sheet of both drawings through comparison/ ----

// The run's PNG pictures and PDF report as each pair is compared; each file written is
// collected in written(), and the reasons of what could not be written in notWritten().
class PairOutputs {
public:
    PairOutputs(const Outputs& outputs, const comparison::RunRequest& request) : outputs_(outputs) {
        if (outputs.report.empty())
            return;
        try {
            report_ = std::make_unique<comparison::ReportWriter>(outputs.report, request.drawing1, request.drawing2);
        } catch (const std::exception& e) {
            notWritten_.emplace_back(e.what());
        }
    }

    // Whether anything reads the pixels after a pair's comparison; without it no
    // rendering is kept for them.
    bool wanted() const { return !outputs_.png.empty() || report_; }

    void add(const comparison::PairResult& pair, const comparison::PairPixels& pixels) {
        try {
            if (!outputs_.png.empty()) {
                const std::string path = comparison::pngPathFor(outputs_.png, pair, pixels.singleSet);
                comparison::writeDifferencePng(path, pixels);
                written_.push_back(path);
            }
            if (report_)
                report_->addPair(pair, pixels);
        } catch (const std::exception& e) {
            notWritten_.emplace_back(e.what());
        }
    }

    // The report's notes on the sheets that were not compared, and its end.
    void finish(const comparison::RunResult& run) {
        if (!report_)
            return;
        try {
            for (const comparison::PairResult& p : run.pairs) {
                if (!p.matched())
                    report_->addNote((p.sheet1 ? p.sheet1->name : p.sheet2->name) + ": only in drawing " +
                                         (p.sheet1 ? "1" : "2"),
                                     p.error.empty() ? "No sheet of the other drawing shows what this one shows."
                                                     : "It could not be rendered: " + p.error);
                else if (!p.compared)
                    report_->addNote(p.sheet1->name + " <-> " + p.sheet2->name, "Not compared: " + p.error);
            }
            report_->finish();
            written_.push_back(report_->path());
        } catch (const std::exception& e) {
            notWritten_.emplace_back(e.what());
        }
    }

    const std::vector<std::string>& written() const { return written_; }
    const std::vector<std::string>& notWritten() const { return notWritten_; }

private:
    std::vector<std::string> written_, notWritten_;
    const Outputs& outputs_;
    std::unique_ptr<comparison::ReportWriter> report_;
};

// Runs the sheets with the built-in host, started for this run and ended after it.
comparison::RunResult runWithHost(const comparison::RunRequest& request) {
    comparison::RunResult run;
    std::shared_ptr<host::HostApplication> app;
    try {
        app = host::startHost();
        run = comparison::runSheets(*app, request);
    } catch (const std::exception& e) {
        run.messageId = comparison::kMsgCompareFailed;
        run.reason = std::string("cannot start the drawing host: ") + e.what();
    }
    // The comparison is done by now: a host that fails to end changes nothing of its
    // result, so its error is logged and goes no further.
    if (app)
        sys::guarded([&app] { app->ExitApp(); });
    return run;
}

// Every sheet of both drawings through comparison/, with the built-in host.
ExitCode compareSheets(comparison::RunRequest request, const std::optional<int>& resolution, bool json,
                       const Outputs& outputs) {
    const viewer::RenderSize size = viewer::RenderSizeOfStep(
        resolution ? *resolution
                   : viewer::ResolutionStep(sys::SettingsStore::get("Resolution", viewer::kDefaultResolution)));
    request.width = size.width;
    request.height = size.height;

    if (!automation::ClassRegistry::instance().isRegistered(host::kHostProgId))
        drawhost::registerBuiltInHost();
    host::LoadStrings(); // a failure prints whatever texts are in memory

    std::string notFiles;
    if (const int32_t message = drawingFileMessage(request.drawing1, request.drawing2, notFiles)) {
        comparison::RunResult run;
        run.messageId = message;
        run.reason = notFiles;
        return reportSheets(run, json, outputs, {});
    }
    if (::isatty(STDERR_FILENO) == 1)
        request.progress = [](const std::string& line) {
            std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
        };
    PairOutputs extra(outputs, request);
    if (extra.wanted())
        request.onCompared = [&](const comparison::PairResult& pair, const comparison::PairPixels& pixels) {
            extra.add(pair, pixels);
        };
    comparison::RunResult run = runWithHost(request);
    extra.finish(run);
    run.filesWritten.insert(run.filesWritten.end(), extra.written().begin(), extra.written().end());
    return reportSheets(run, json, outputs, extra.notWritten());
}

// The folders the run writes to hold nothing but complete files afterwards, also after
// a run that was stopped (here) or killed (by the next run). Fails when the folder for
// the renderings cannot be made.
bool prepareFolders(const CompareJob& job, RenderingsFolder& folder, std::string& why) {
    StopCleanup::install();
    if (!folder.make(job.renderingsDir, why))
        return false;
    std::vector<std::string> written{folder.path()};
    for (const std::string& file : {job.base, job.outputs.png, job.outputs.report})
        if (!file.empty())
            written.push_back(host::SplitPath(file).folder);
    removeLeftoversOfGoneRuns({}, kRenderingsPrefix, written);
    for (const std::string& f : written)
        StopCleanup::watch(f);
    return true;
}

ExitCode runJob(const CompareJob& job) {
    RenderingsFolder folder;
    std::string why;
    if (!prepareFolders(job, folder, why))
        return fail(why);

    if (job.show) {
        // The compare command renders into the folder that "TEMP" names.
        ::setenv("TEMP", folder.path().c_str(), 1);
        host::addin::ComparisonRequest request;
        request.resolution = job.step;
        request.Filename1 = job.drawing1;
        request.Filename2 = job.drawing2;
        request.Results = job.base;
        request.Options = job.detached ? 1 : 0;
        const ExitCode code = compareInViewer(request, job.json);
        return job.outputs.exitZero && code == ExitCode::Different ? ExitCode::Ok : code;
    }

    comparison::RunRequest request;
    request.drawing1 = job.drawing1;
    request.drawing2 = job.drawing2;
    request.detached = job.detached;
    request.resultsBase = job.base;
    request.renderingsFolder = folder.path();
    request.renderingsKept = !folder.owned();
    request.sheet = job.sheet;
    request.dpi = job.dotsPerInch;
    request.analysis = job.analysis;
    return compareSheets(request, job.step, job.json, job.outputs);
}

ExitCode compare(const QStringList& arguments) {
    QCommandLineParser parser;
    describe(parser);
    parser.addOptions(options());
    if (!parser.parse(arguments))
        return fail(parser.errorText().toStdString());
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return ExitCode::Ok;
    }
    std::string why;
    const std::optional<CompareJob> job = validate(givenArguments(parser), why);
    if (!job)
        return fail(why);
    return runJob(*job);
}

const CommandRegistration registered("compare", compare);

} // namespace

} // namespace app
