// `tavrello view [BASE.Compare.BMP]` (and `tavrello` alone): the viewer window, as an
// automation client's StartCompare2 opens it, optionally on a saved result set.

#include "Subcommand.h"

#include "addin/Application.h"
#include "comparison/RunFile.h"
#include "engine/PrintableText.h"
#include "engine/ReadableFile.h"
#include "platform/system/LocalFileName.h"
#include "platform/ui/DialogService.h"
#include "viewer/frmPixViewer.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPixmap>

#include <cstdio>
#include <string>

namespace app {

namespace {

ExitCode fail(const std::string& why) {
    std::fprintf(stderr, "tavrello view: %s\n", engine::PrintableText(why).c_str());
    return ExitCode::Error;
}

// A screen someone can look at: a display, or a platform other than the ones that
// draw nowhere.
bool hasScreen() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    return !platform.isEmpty() || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Opens the result set through the window's own open command, the path standing in
// for the answer of its file dialog.
void openResultSet(viewer::frmPixViewer& window, const QString& path) {
    // The responder must be queued before OpenResults(), which asks for the file while it runs. It
    // captures the path by value, so it does not depend on this function's argument. The earlier
    // headless setting is put back afterwards, so later dialogs behave as the run was started.
    ui::DialogService& dialogs = ui::DialogService::instance();
    const bool wasHeadless = dialogs.headless();
    // A headless run cancels every dialog; this one is answered by the path instead.
    dialogs.setHeadless(false);
    dialogs.queueResponder([path](const ui::DialogRequest&, QDialog&) { return ui::DialogResponse::choosePath(path); });
    window.OpenResults();
    dialogs.setHeadless(wasHeadless);
}

// Arguments, files and the display are checked before the window is made, so a bad call ends with
// a message and no window. After that the run either writes one picture and returns, or stays in
// the event loop until something ends it.
ExitCode view(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Opens the viewer window; with a result set's BASE.Compare.BMP, opens that set\n"
        "(BASE.Original.BMP and BASE.Revised.BMP are found beside it) as File > Open Results\n"
        "does; with the BASE.run.json of a compare of several sheet pairs, its first set.\n"
        "The command ends when the window is closed.\n\n"
        "Exit codes: 0 the window was closed (or the picture written), 2 bad arguments, a\n"
        "missing file, or no display.");
    parser.addHelpOption();
    parser.addPositionalArgument("RESULT", "a result set's BASE.Compare.BMP, or a run's BASE.run.json (optional)",
                                 "[BASE.Compare.BMP|BASE.run.json]");
    QCommandLineOption screenshot("screenshot",
                                  "Do not wait for the user: write a PNG picture of the window and end "
                                  "(works without a display).",
                                  "PNG");
    QCommandLineOption noDialogs("no-dialogs", "Show no dialogs: messages go to standard error.");
    parser.addOptions({screenshot, noDialogs});
    // parse() only reports an error, where QCommandLineParser's process() would end the program
    // itself; that is why errors and help are handled by hand here. Help comes before the other
    // checks, so it needs neither a valid file nor a display.
    if (!parser.parse(arguments))
        return fail(parser.errorText().toStdString());
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return ExitCode::Ok;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return fail("expected at most one BASE.Compare.BMP, got " + std::to_string(files.size()) + " arguments");
    QString resultPath;
    if (!files.isEmpty()) {
        // A relative name is resolved against the current folder: "../out/a.Compare.BMP" given in
        // /work/x becomes /work/out/a.Compare.BMP.
        resultPath = QDir::cleanPath(QDir::current().absoluteFilePath(files[0]));
        const std::string name = sys::FileNameFromQString(resultPath);
        // Opened only to learn whether it can be read; the object is gone after this if statement,
        // and the window gets the path, not the open file.
        if (const engine::ReadableFile result(name); !result)
            return fail(result.message(name));
        // A run of several sheet pairs opens at its first set.
        if (resultPath.endsWith(".run.json")) {
            const auto run = comparison::readRunFile(name);
            // The empty list is refused here because front() below needs at least one set.
            if (!run || run->sets.empty())
                return fail(name + " is not a run file of tavrello compare, or lists no set");
            // From here on a run file is treated like a single result: with sets A and B listed,
            // resultPath now names A's compare file. That file gets its own check, since the run
            // file being readable says nothing about it.
            resultPath = sys::QStringFromFileName(run->sets.front().compareFile);
            if (const engine::ReadableFile first(run->sets.front().compareFile); !first)
                return fail(first.message(run->sets.front().compareFile) + " (the first set of the run)");
        }
    }
    // Tested after the files, so a missing file is reported even where there is no display.
    if (!parser.isSet(screenshot) && !hasScreen())
        return fail("no display to show the viewer on (DISPLAY or WAYLAND_DISPLAY is not set); "
                    "--screenshot PNG writes a picture of it instead");

    const auto application = std::make_shared<host::addin::Application>();
    // The sink does not look at which event came: whichever one the application raises ends the
    // event loop with 0. It is connected before StartCompare2() so that no event is missed. Before
    // exec() runs, exit() has no effect, so the screenshot path is not cut short by it.
    application->connectSink(
        [](const automation::DispatchMember&, const std::vector<automation::Variant>&) { QCoreApplication::exit(0); });
    automation::Variant nothing;
    application->StartCompare2(nothing);
    const std::shared_ptr<viewer::frmPixViewer> window = application->frmMyPixViewer();
    if (!resultPath.isEmpty())
        openResultSet(*window, resultPath);

    if (parser.isSet(screenshot)) {
        // No event loop runs on this path, so pending layout and paint events are handled here
        // before the window is grabbed.
        QCoreApplication::processEvents();
        const QString out = QDir::cleanPath(QDir::current().absoluteFilePath(parser.value(screenshot)));
        // The format is fixed: a name such as shot.jpg still receives PNG data. The result is kept
        // until the window is unloaded, so that a failed write closes it too.
        const bool saved = window->grab().save(out, "PNG");
        window->Unload();
        if (!saved)
            return fail("cannot write " + out.toStdString());
        std::printf("wrote %s\n", qPrintable(out));
        return ExitCode::Ok;
    }
    // exec() returns the number passed to exit(), which is 0 when the sink above ended the loop.
    return exitCodeOf(QCoreApplication::exec());
}

const CommandRegistration registered("view", view);

} // namespace

} // namespace app
