// `tavrello serve`: the automation server on the D-Bus session bus. The bus starts it
// on demand once `tavrello register` has written the activation file; it ends when
// its last object and window are gone.

#include "Subcommand.h"

#include "addin/Application.h"
#include "engine/clsBitmap.h"
#include "platform/automation/AutomationError.h"
#include "platform/ui/DialogService.h"
#include "server/ApplicationExporter.h"
#include "server/AutomationServer.h"
#include "server/DBusNames.h"
#include "server/ServerLifetime.h"
#include "server/clsBitmapExporter.h"

#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusError>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace app {

namespace {

// Casting the pointer gives null for an object of another class, which becomes an AutomationError
// here; casting the reference would throw std::bad_cast instead. The result refers to `object`
// itself and is valid only as long as that is.
host::addin::CorvaneAddin& addinOf(automation::DispatchObject& object) {
    auto* addin = dynamic_cast<host::addin::CorvaneAddin*>(&object);
    if (!addin)
        throw automation::AutomationError(automation::err::ObjectDoesNotSupport,
                                          "Object doesn't support this property or method: CorvaneAddin");
    return *addin;
}

// The host's add-in interface of Application, which its dispatch table does not carry.
server::AddinHooks addinHooks() {
    server::AddinHooks hooks;
    // Expects two arguments: the host object, then an integer. The object is checked by addinOf,
    // so a call on something other than a CorvaneAddin ends in its error.
    hooks.connectToCorvane = [](automation::DispatchObject& object, std::vector<automation::Variant>& args) {
        // An empty first argument is passed on as a null host rather than being asked for an
        // object.
        auto host = args[0].isEmpty() ? nullptr : args[0].object();
        return automation::Variant::fromBool(addinOf(object).ConnectToCorvane(std::move(host), args[1].toInt32()));
    };
    hooks.disconnectFromCorvane = [](automation::DispatchObject& object, std::vector<automation::Variant>&) {
        return automation::Variant::fromBool(addinOf(object).DisconnectFromCorvane());
    };
    return hooks;
}

// Each dialog stays open for `holdMs` while its modal loop runs (timers, incoming
// calls), then closes as if the user had answered it.
void holdEachMessage(int holdMs) {
    // Undoes an earlier setHeadless(true), so this has to run after the choice made for
    // --no-dialogs and a missing display.
    auto& dialogs = ui::DialogService::instance();
    dialogs.setHeadless(false);
    // `holdMs` is captured by value because the responder is used after this function has
    // returned.
    dialogs.setResponder([holdMs](const ui::DialogRequest&, QDialog&) {
        QEventLoop held;
        QTimer hold;
        hold.setSingleShot(true);
        QObject::connect(&hold, &QTimer::timeout, &held, &QEventLoop::quit);
        hold.start(holdMs);
        // The nested loop is what keeps timers and incoming calls running during the wait. The
        // timer is started before it and can only fire inside it, so even a hold of 0 ms ends the
        // loop through quit().
        held.exec();
        return ui::DialogResponse{};
    });
}

// Either variable is enough, and one that is set but empty counts as not set.
bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Arguments are checked first, then dialogs are set up, classes registered, the bus joined and the
// event loop run. Bad arguments therefore end the command before it touches the bus.
ExitCode serve(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Runs the automation server org.tavrello.Tavrello on the session bus of the user who\n"
        "runs it (nothing listens on a network socket). Clients create objects through\n"
        "/org/tavrello/Tavrello (docs/automation.md). The server ends once no object and no\n"
        "window is left, after a grace period. Without a display it runs on the offscreen\n"
        "platform and messages go to standard error.\n\n"
        "Exit codes: 0 ended normally, 1 no session bus or the name is owned by another\n"
        "server, 2 bad arguments.");
    parser.addHelpOption();
    QCommandLineOption grace("grace", "Milliseconds to wait, once nothing is left, before ending (default 5000).",
                             "milliseconds", "5000");
    QCommandLineOption noDialogs("no-dialogs", "Show no dialogs: messages go to standard error.");
    QCommandLineOption holdMessages("hold-messages",
                                    "For tests: show message boxes (on the offscreen platform too) and close each "
                                    "one after this many milliseconds, as a user would.",
                                    "milliseconds");
    parser.addOption(grace);
    parser.addOption(noDialogs);
    parser.addOption(holdMessages);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "tavrello serve: %s\n", qPrintable(parser.errorText()));
        return ExitCode::Error;
    }
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return ExitCode::Ok;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "tavrello serve: unexpected argument '%s'\n", qPrintable(parser.positionalArguments()[0]));
        return ExitCode::Error;
    }
    bool ok = false;
    const int graceMs = parser.value(grace).toInt(&ok);
    // toInt clears `ok` for text that is no whole number or does not fit an int, so "5s" is
    // refused; 0 is accepted and means no wait. The default "5000" goes through the same test.
    if (!ok || graceMs < 0) {
        std::fprintf(stderr, "tavrello serve: --grace wants a number of milliseconds, not '%s'\n",
                     qPrintable(parser.value(grace)));
        return ExitCode::Error;
    }

    if (parser.isSet(noDialogs) || !hasDisplay())
        ui::DialogService::instance().setHeadless(true);
    // Comes after the headless choice on purpose: holdEachMessage turns headless off again, so
    // --hold-messages wins over --no-dialogs and also works without a display. The option has no
    // default, so its value is read only when it was given.
    if (parser.isSet(holdMessages)) {
        const int holdMs = parser.value(holdMessages).toInt(&ok);
        if (!ok || holdMs < 0) {
            std::fprintf(stderr, "tavrello serve: --hold-messages wants a number of milliseconds, not '%s'\n",
                         qPrintable(parser.value(holdMessages)));
            return ExitCode::Error;
        }
        holdEachMessage(holdMs);
    }
    // The cast gives null under a plain QCoreApplication, which has no windows to care about. With
    // the setting left on, closing the last window could end the event loop while clients still
    // hold objects.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setQuitOnLastWindowClosed(false); // windows count in the lifetime rule instead

    // Classes and exporters are registered before the server starts, so that they are in place for
    // the first client that asks for an object.
    engine::registerEngineClasses();
    server::registerClsBitmapExporter();
    host::addin::registerApplicationClass();
    server::registerApplicationExporter(&host::addin::Application::Table(), addinHooks());

    QDBusConnection bus = QDBusConnection::sessionBus();
    // sessionBus() returns a connection object even when no bus could be reached, so only this
    // test tells the two apart.
    if (!bus.isConnected()) {
        std::fprintf(stderr, "tavrello serve: no D-Bus session bus: %s\n", qPrintable(bus.lastError().message()));
        return ExitCode::Unavailable;
    }
    // Declared before the server, which is given its address: locals are destroyed in reverse
    // order, so the lifetime outlives the server that points to it.
    server::ServerLifetime lifetime{std::chrono::milliseconds(graceMs)};
    server::AutomationServer automationServer(bus, &lifetime);
    QString error;
    if (!automationServer.start(server::names::Service, &error)) {
        std::fprintf(stderr, "tavrello serve: %s\n", qPrintable(error));
        return ExitCode::Unavailable;
    }
    // The ordinary end: exit(0) makes exec() below return 0. The application object is the
    // context, so the connection goes when it does.
    QObject::connect(&lifetime, &server::ServerLifetime::idle, QCoreApplication::instance(),
                     [] { QCoreApplication::exit(0); });
    // Without the bus no client can reach the server any more, so it stops at once, without the
    // grace period; the message on standard error is what sets this apart from the ordinary end,
    // as the exit value is 0 too.
    QObject::connect(&automationServer, &server::AutomationServer::busLost, QCoreApplication::instance(), [] {
        std::fprintf(stderr, "tavrello serve: the session bus went away\n");
        QCoreApplication::exit(0);
    });
    // Blocks until one of the two handlers above, or other code, calls exit(). `lifetime` and
    // `automationServer` live on this stack frame and so last for the whole run of the loop.
    return exitCodeOf(QCoreApplication::exec());
}

const CommandRegistration registered("serve", serve);

} // namespace

} // namespace app
