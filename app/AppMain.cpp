// The program behind `tavrello` for the viewer, the comparison, the automation server
// and the drawing host of its own: the commands with windows or the bus.

#include "Subcommand.h"

#include "addin/Application.h"
#include "drawhost/BuiltInHost.h"
#include "drawhost/OpenFileThroughDialogs.h"
#include "engine/ScratchPictureBox.h"
#include "engine/clsBitmap.h"
#include "host/HostObject.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/controls/ScreenSurface.h"
#include "platform/ui/DialogService.h"
#include "viewer/frmPix.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

bool hasArgument(int argc, char** argv, const char* wanted) {
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], wanted) == 0)
            return true;
    return false;
}

// Whether the command runs under a QApplication: one of this program's that may open
// windows.
bool needsWidgets(int argc, char** argv) {
    const app::CommandInfo* chosen = app::findCommand(argc >= 2 ? argv[1] : app::kDefaultCommand);
    if (!chosen || chosen->program != app::Program::App)
        return false;
    return chosen->toolkit == app::Toolkit::Widgets ||
           (chosen->toolkit == app::Toolkit::WidgetsWhenShown && hasArgument(argc, argv, "--show"));
}

// Nobody can answer a dialog on these platforms; messages go to standard error there.
bool platformWithoutScreen() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return platform.startsWith("offscreen") || platform.startsWith("minimal");
}

// The offscreen platform reports what it cannot do (raise a window, the runtime
// folder); for a run without windows that is noise on the user's standard error.
void quietOffscreenWarnings(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    if (type == QtWarningMsg &&
        (message.contains(QLatin1String("does not support")) || message.startsWith(QLatin1String("QStandardPaths:"))))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv) {
    // The application object is chosen per subcommand: only those that may open windows
    // get a QApplication, on the offscreen platform when there is no display. Without
    // a command the viewer opens.
    const bool widgets = needsWidgets(argc, argv);
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    // Asked before the offscreen platform is chosen below, which would hide that there
    // is no display.
    const bool headless = ui::DialogService::headlessWanted(rawArguments);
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
        drawhost::useDialogServiceForOpenFile();
        // SetBitmap(0, w, h) copies the screen when there is one to copy.
        controls::InstallScreenSurface();
    }
    return app::dispatch(app::Program::App, argv, true);
}
