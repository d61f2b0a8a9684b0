#include "Subcommand.h"

#include "drawhost/BuiltInHost.h"
#include "engine/ScratchPictureBox.h"
#include "engine/clsBitmap.h"
#include "host/HostObject.h"
#include "host/addin/Application.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/ui/DialogService.h"
#include "viewer/frmPix.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <memory>

namespace app {

std::vector<Subcommand>& subcommands() {
    static std::vector<Subcommand> list;
    return list;
}

// Subcommands are registered explicitly: static registration in a static library is
// dropped by the linker.
void registerDiffBitmaps();
void registerRender();
void registerSheets();
void registerServe();
void registerRegister();
void registerHost();
void registerCompare();
void registerView();

} // namespace app

namespace {

void printUsage(FILE* to) {
    std::fprintf(to, "usage: tavrello [COMMAND [ARGUMENTS]]\n\n"
                     "Without a command, tavrello opens the viewer window.\n\ncommands:\n");
    for (const auto& c : app::subcommands())
        std::fprintf(to, "  %-14s %s\n", c.name, c.summary);
    std::fprintf(to, "\n'tavrello COMMAND --help' describes a command; 'tavrello --version' prints the version.\n");
}

bool hasArgument(int argc, char** argv, const char* wanted) {
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], wanted) == 0)
            return true;
    return false;
}

// Nobody can answer a dialog on these platforms; messages go to standard error there.
bool platformWithoutScreen() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return platform.startsWith("offscreen") || platform.startsWith("minimal");
}

// The offscreen platform reports what it cannot do (raise a window, the runtime
// folder); for a run without windows that is noise on the user's standard error.
void quietOffscreenWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    if (type == QtWarningMsg && (message.contains(QLatin1String("does not support")) ||
                                 message.startsWith(QLatin1String("QStandardPaths:"))))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv) {
    app::registerDiffBitmaps();
    app::registerRender();
    app::registerSheets();
    app::registerServe();
    app::registerRegister();
    app::registerHost();
    app::registerCompare();
    app::registerView();

    // The application object is chosen per subcommand: only those that may open windows
    // get a QApplication, on the offscreen platform when there is no display. Without
    // a command the viewer opens.
    const app::Subcommand* chosen = nullptr;
    for (const auto& c : app::subcommands())
        if ((argc >= 2 && std::strcmp(argv[1], c.name) == 0) || (argc < 2 && std::strcmp(c.name, "view") == 0))
            chosen = &c;
    const bool widgets = chosen && chosen->widgets;
    const bool offscreenRun = chosen && chosen->offscreenUnlessShown && !hasArgument(argc, argv, "--show");
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    // Asked before the offscreen platform is chosen below, which would hide that there
    // is no display.
    const bool headless = offscreenRun || ui::DialogService::headlessWanted(rawArguments);
    if (offscreenRun)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (widgets && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (widgets && platformWithoutScreen())
        qInstallMessageHandler(quietOffscreenWarnings);
    std::unique_ptr<QCoreApplication> applicationObject(widgets ? new QApplication(argc, argv)
                                                                : new QCoreApplication(argc, argv));
    QCoreApplication::setApplicationName("tavrello");
    QCoreApplication::setApplicationVersion(TAVRELLO_VERSION);
    if (widgets) {
        ui::DialogService::instance().setHeadless(headless || platformWithoutScreen());
        engine::frmPix::setPicture3Provider(viewer::frmPix::SharedPicture3);
        // What a client of the automation server or the viewer may create.
        engine::registerEngineClasses();
        host::addin::registerApplicationClass();
        if (!automation::ClassRegistry::instance().isRegistered(host::kHostProgId))
            drawhost::registerBuiltInHost();
    }
    QStringList args = QCoreApplication::arguments();
    if (args.size() >= 2 && (args[1] == "--help" || args[1] == "-h")) {
        printUsage(stdout);
        return 0;
    }
    if (args.size() >= 2 && (args[1] == "--version" || args[1] == "-v")) {
        std::printf("tavrello %s\n", TAVRELLO_VERSION);
        return 0;
    }
    if (args.size() < 2)
        return chosen->run({QStringLiteral("view")});
    for (const auto& c : app::subcommands())
        if (args[1] == QLatin1String(c.name))
            return c.run(args.mid(1));
    std::fprintf(stderr, "tavrello: unknown command '%s'\n", qPrintable(args[1]));
    printUsage(stderr);
    return 2;
}
