// `tavrello host [DRAWING...]`: a drawing host in a process of its own, which loads
// Tavrello the way a CAD host does: it serves the built-in drawing host on the session
// bus (org.corvane.Application), creates "Tavrello.Application" through the bus (the bus
// starts the server when needed) and connects it as its add-in. The add-in's menu items
// appear in the window's menu bar.

#include "HostProcess.h"
#include "Subcommand.h"

#include "drawhost/BuiltInDocument.h"
#include "drawhost/BuiltInSheet.h"
#include "platform/ui/DialogService.h"
#include "server/ApplicationExporter.h"
#include "server/AutomationServer.h"
#include "server/DBusNames.h"
#include "server/ExporterRegistry.h"
#include "server/HostInterfaces.h"
#include "server/PeerCall.h"
#include "server/WireTypes.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusObjectPath>

#include <cstdio>

namespace app {

namespace {

namespace names = server::names;
// Sent with the host's object in ConnectToCorvane; the process makes a single connection, so one
// fixed number serves.
constexpr int32_t kCookie = 1;
const QString ApplicationInterface = QStringLiteral("org.tavrello.Tavrello.Application");

// Tells the exporter registry how documents, sheets, the frame and the application object appear
// on the bus. host() runs it before it starts the server and exports its object.
void registerFaces() {
    auto& registry = server::ExporterRegistry::instance();
    registry.add(server::hostDocumentFace(&drawhost::BuiltInDocument::Table()));
    registry.add(server::hostSheetFace(&drawhost::BuiltInSheet::Table()));
    registry.add(server::hostFrameFace(&HostFrameObject::Table()));
    // The extra members go into a copy, so the face that hostApplicationFace returned stays as it
    // was.
    auto face = std::make_shared<server::ClassExporter>(*server::hostApplicationFace(&HostProcessObject::Table()));
    const auto& table = HostProcessObject::Table();
    // Member numbers are looked up by name, so the bus and HostProcessObject::invoke share one
    // source for them. The result is used unchecked: each name must be in
    // HostProcessObject::Table().
    face->addProperty({QStringLiteral("MainWindowEnabled"), table.findByName("MainWindowEnabled")->dispid,
                       server::WireType::Bool, false});
    face->addProperty(
        {QStringLiteral("MenuBarItems"), table.findByName("MenuBarItems")->dispid, server::WireType::String, false});
    face->addMethod({QStringLiteral("ChooseMenuItem"),
                     table.findByName("ChooseMenuItem")->dispid,
                     automation::InvokeKind::Method,
                     {{QStringLiteral("text"), server::WireType::String}},
                     server::WireType::None,
                     {}});
    registry.add(face);
    // The add-in reaches this process as a proxy of Tavrello's Application.
    server::registerApplicationExporter();
}

QString failure(const QDBusMessage& reply) {
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

// The add-in connected to this host, until the window closes.
struct Connection {
    QDBusConnection bus;
    QString application; // path of the Application object; empty when none
};

// Works in two calls: CreateObject yields the path of an Application object, then ConnectToCorvane
// on that path hands it this host. On failure the reason goes to standard error and the result is
// false.
bool connectAddin(Connection& c, const QString& hostPath) {
    QDBusMessage create = QDBusMessage::createMethodCall(names::Service, names::RootPath, names::FactoryInterface,
                                                         QStringLiteral("CreateObject"));
    create << QStringLiteral("Tavrello.Application");
    QDBusMessage made = server::callPeer(c.bus, create);
    if (made.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "tavrello host: cannot create Tavrello.Application: %s\n", qPrintable(failure(made)));
        return false;
    }
    // Kept before the connect is tried, so that an object whose connect fails is still released by
    // disconnectAddin when the window closes.
    c.application = made.arguments().value(0).value<QDBusObjectPath>().path();
    QDBusMessage connect = QDBusMessage::createMethodCall(names::Service, c.application, ApplicationInterface,
                                                          QStringLiteral("ConnectToCorvane"));
    // The add-in needs both the connection's unique bus name and the object path to call back, so
    // hostPath must already be exported.
    connect << QVariant::fromValue(server::ObjectRef{c.bus.baseService(), QDBusObjectPath(hostPath)}) << kCookie;
    QDBusMessage connected = server::callPeer(c.bus, connect);
    // An error reply and a normal reply of False both count as failure. So does a reply without
    // arguments: value(0) is then an invalid variant, which reads as false.
    if (connected.type() != QDBusMessage::ReplyMessage || !connected.arguments().value(0).toBool()) {
        std::fprintf(stderr, "tavrello host: Tavrello did not connect: %s\n",
                     connected.type() == QDBusMessage::ReplyMessage ? "ConnectToCorvane returned False"
                                                                    : qPrintable(failure(connected)));
        return false;
    }
    return true;
}

// Does nothing when no object was created, and clears the path at the end, so a second call sends
// nothing.
void disconnectAddin(Connection& c) {
    if (c.application.isEmpty())
        return;
    // The order matters: the add-in is told to disconnect while its object is still held, and
    // Release comes last. A failed call is only reported, so Release is sent even when the
    // disconnect went wrong.
    for (const char* member : {"DisconnectFromCorvane", "Release"}) {
        const QString iface =
            QLatin1String(member) == QLatin1String("Release") ? names::DispatchInterface : ApplicationInterface;
        QDBusMessage reply = server::callPeer(
            c.bus, QDBusMessage::createMethodCall(names::Service, c.application, iface, QString::fromLatin1(member)));
        if (reply.type() != QDBusMessage::ReplyMessage)
            std::fprintf(stderr, "tavrello host: %s failed: %s\n", member, qPrintable(failure(reply)));
    }
    c.application.clear();
}

// Checks the arguments first, then the bus, and only then builds the window, so a bad call ends
// with its exit code before anything is shown or exported.
ExitCode host(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Runs a drawing host of its own that loads Tavrello as its add-in over the session bus,\n"
        "with the given drawings open. The add-in's menu items appear in the Add-ins menu.\n\n"
        "Exit codes: 0 ended normally, 1 no session bus, 2 bad arguments.");
    parser.addHelpOption();
    parser.addPositionalArgument("DRAWING", "drawings to open (PDF, SVG, DXF, raster pictures)", "[DRAWING...]");
    QCommandLineOption watch("watch-host", "The answer to preference 5009: 1 lets Tavrello end with this process.", "N",
                             "1");
    parser.addOption(watch);
    // parse() is used rather than process(), which would print and end the process by itself; here
    // the errors and the help return through the command's own exit codes.
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "tavrello host: %s\n", qPrintable(parser.errorText()));
        return ExitCode::Error;
    }
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return ExitCode::Ok;
    }
    bool ok = false;
    const int32_t watchHost = parser.value(watch).toInt(&ok);
    // Text that is no number, or one beyond 32 bits such as 3000000000, clears ok and ends with
    // Error rather than being taken as 0.
    if (!ok) {
        std::fprintf(stderr, "tavrello host: --watch-host wants a 32-bit integer, not '%s'\n",
                     qPrintable(parser.value(watch)));
        return ExitCode::Error;
    }
    // With neither an X11 nor a Wayland display named in the environment nobody could answer a
    // dialog, so this is set before any drawing is opened.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        ui::DialogService::instance().setHeadless(true);

    server::registerWireTypes();
    registerFaces();
    // sessionBus() returns a connection object even when no bus was reached, hence the separate
    // test that follows.
    Connection c{QDBusConnection::sessionBus(), {}};
    if (!c.bus.isConnected()) {
        std::fprintf(stderr, "tavrello host: no D-Bus session bus: %s\n", qPrintable(c.bus.lastError().message()));
        return ExitCode::Unavailable;
    }
    server::AutomationServer serverSide(c.bus);
    QString error;
    if (!serverSide.start(QString(), &error)) {
        std::fprintf(stderr, "tavrello host: %s\n", qPrintable(error));
        return ExitCode::Unavailable;
    }

    // Declared after c and so destroyed before it, which keeps the reference to c in onClose valid
    // for the window's whole life.
    HostWindow window;
    auto hostObject = std::make_shared<HostProcessObject>(window, watchHost);
    // Drawings are opened through the same OpenDoc6 member that a bus client calls, so the
    // window's document list is refreshed as well. One that cannot be opened is reported and the
    // next is tried; the exit code does not change.
    for (const QString& drawing : parser.positionalArguments()) {
        std::vector<automation::Variant> args{automation::Variant::fromString(drawing.toStdString()),
                                              automation::Variant::fromInt32(1),
                                              automation::Variant::fromInt32(0),
                                              automation::Variant::fromString(""),
                                              automation::Variant::fromInt32(0),
                                              automation::Variant::fromInt32(0)};
        if (hostObject->invokeByName("OpenDoc6", automation::InvokeKind::Method, args).isEmpty())
            std::fprintf(stderr, "tavrello host: cannot open %s: %s\n", qPrintable(drawing),
                         hostObject->builtIn().LastErrorText().c_str());
    }
    window.show();
    // Exported before the connect, which passes this path to the add-in.
    const QString hostPath = serverSide.exportOwnObject(hostObject);
    // A failed connect does not end the command: the window stays open and the line printed below
    // says not-connected.
    const bool connected = connectAddin(c, hostPath);
    window.onClose = [&c] { disconnectAddin(c); };
    // For scripts and tests: where this host is reached, and whether the add-in came.
    std::printf("%s %s %s\n", qPrintable(c.bus.baseService()), qPrintable(hostPath),
                connected ? "connected" : "not-connected");
    // exec() blocks until the window closes, and output to a pipe is buffered, so without the
    // flush a waiting script would not see the line until the end.
    std::fflush(stdout);
    return exitCodeOf(QApplication::exec());
}

// Constructed during static initialisation, which ties the name to the function without a call
// from elsewhere.
const CommandRegistration registered("host", host);

} // namespace

} // namespace app
