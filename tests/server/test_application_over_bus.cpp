/*
 * Drives a separate server process over the session bus and checks what an Application object
 * reports back: files written, numbers returned, errors and evtTaskDone signals. The fixture
 * starts the server, creates one object and connects a counter to that object's path. Tests then
 * make calls and read the counter through taskDoneCount(), which first gives late signals time to
 * arrive. The window lifetime test does without the fixture and runs a server of its own, whose
 * only object it releases.
 */
#include "BusClient.h"
#include "SignalCounter.h"

#include "support/BmpFixture.h"

#include <QFileInfo>

using namespace testbus;
namespace names = server::names;

namespace {

const QString ApplicationInterface = QStringLiteral("org.tavrello.Tavrello.Application");

// `tavrello serve` with its own settings, TEMP and no display, and a client that holds
// one Application.
class ApplicationOverTheBus : public ::testing::Test {
protected:
    // The environment must be complete before the server starts, because a child process gets its
    // copy at launch. The signal is connected last, since the match needs the path that
    // createObject returns.
    void SetUp() override {
        ensureApplication();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_.file("config")));
        env.insert("TEMP", QString::fromStdString(dir_.path().string()));
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        server_ = std::make_unique<ServerProcess>(5000, env);
        ASSERT_TRUE(server_->started());
        app_ = createObject(bus_, "Tavrello.Application");
        ASSERT_TRUE(app_.startsWith(names::RootPath + "/Application/")) << app_.toStdString();
        // The empty service name leaves the sender open, so path, interface and member pick the
        // signal. SLOT finds onSignal by its text signature, which must stay in step with
        // SignalCounter.
        ASSERT_TRUE(bus_.connect(QString(), app_, ApplicationInterface, "evtTaskDone", &taskDone_,
                                 SLOT(onSignal(QDBusMessage))));
    }
    // Signals come after the reply that caused them: a round trip later all have come.
    int taskDoneCount() {
        call(bus_, names::RootPath, names::IntrospectableInterface, "Introspect");
        QCoreApplication::processEvents();
        // The condition is never true, so the wait uses its full 200 ms. A surplus signal then
        // gets counted, which matters where exactly one or none is expected.
        waitUntil([] { return false; }, std::chrono::milliseconds(200));
        return taskDone_.count;
    }

    // Members are destroyed in reverse order, so server_ goes before dir_, the directory its
    // environment points into.
    testsupport::TempDir dir_;
    QDBusConnection bus_ = QDBusConnection::sessionBus();
    std::unique_ptr<ServerProcess> server_;
    QString app_;
    SignalCounter taskDone_;
};

} // namespace

TEST_F(ApplicationOverTheBus, CompareDrawingsWritesTheResultSetAndRaisesEvtTaskDoneOnce) {
    const QString examples = QStringLiteral(TAVRELLO_SOURCE_TREE "/examples/");
    const QString results = QString::fromStdString(dir_.file("job"));
    QDBusMessage r = call(bus_, app_, ApplicationInterface, "CompareDrawings",
                          {examples + "bracket_A.svg", examples + "bracket_B.svg", results, 2});
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << describe(r);
    EXPECT_EQ(r.arguments().value(0), QVariant(0));
    for (const char* suffix : {".Original.BMP", ".Revised.BMP", ".Compare.BMP"})
        EXPECT_TRUE(QFileInfo::exists(results + suffix)) << suffix;
    // The counter is never reset: the 2 expected further down is this signal plus the one from
    // makeEvent.
    EXPECT_EQ(taskDoneCount(), 1);

    // makeEvent raises it once more, on the same path.
    ASSERT_EQ(call(bus_, app_, ApplicationInterface, "makeEvent").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(taskDoneCount(), 2);
    EXPECT_EQ(taskDone_.last.path(), app_);
}

TEST_F(ApplicationOverTheBus, ACompareThatFailsSaysWhichMessageAndAHostMustBeTheCallersOwn) {
    const QString results = QString::fromStdString(dir_.file("job"));
    QDBusMessage r = call(bus_, app_, ApplicationInterface, "CompareDrawings",
                          {QString::fromStdString(dir_.file("missing.svg")),
                           QStringLiteral(TAVRELLO_SOURCE_TREE "/examples/bracket_B.svg"), results, 2});
    // A failed compare is still an ordinary reply; the number in it tells the outcome, 0 in the
    // test above and 36 here.
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << describe(r);
    EXPECT_EQ(r.arguments().value(0), QVariant(36)); // the message shown for a missing drawing 1
    EXPECT_FALSE(QFileInfo::exists(results + ".Compare.BMP"));

    // The host reference carries a bus name that is not this client's, and the refusal is a D-Bus
    // error, unlike the failed compare.
    QDBusMessage connect =
        call(bus_, app_, ApplicationInterface, "ConnectToCorvane",
             {QVariant::fromValue(server::ObjectRef{"org.example.SomeoneElse", QDBusObjectPath("/host")}), 1});
    EXPECT_EQ(connect.errorName(), names::ErrorPrefix + "Basic5") << describe(connect);
    EXPECT_TRUE(server_->running());
}

TEST(ApplicationWindows, AnOpenViewerWindowKeepsTheServerAfterItsObjectIsGone) {
    ensureApplication();
    testsupport::TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.file("config")));
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    ServerProcess server(300, env);
    ASSERT_TRUE(server.started());
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString app = createObject(bus, "Tavrello.Application");
    QDBusMessage opened = call(bus, app, ApplicationInterface, "StartCompare2",
                               {QVariant::fromValue(server::ObjectRef{"", QDBusObjectPath("/")})});
    ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << describe(opened);
    ASSERT_EQ(call(bus, app, names::DispatchInterface, "Release").type(), QDBusMessage::ReplyMessage);
    // No object is left, but the viewer window is open: the server stays.
    EXPECT_FALSE(server.waitForExit(1500)) << "the server ended under an open window";
}

TEST_F(ApplicationOverTheBus, UnloadingTheHeldWindowRaisesEvtTaskDoneOnceAndAReplacedWindowNever) {
    const QVariant nothing = QVariant::fromValue(server::ObjectRef{"", QDBusObjectPath("/")});
    // Both calls go to the same object, so the second window replaces the first as the held one.
    // Replacing raises nothing, hence 0 before the disconnect and 1, not 2, after it.
    for (int i = 0; i < 2; ++i) {
        QDBusMessage opened = call(bus_, app_, ApplicationInterface, "StartCompare2", {nothing});
        ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << describe(opened);
    }
    EXPECT_EQ(taskDoneCount(), 0);
    // Disconnecting unloads the window held now, the second; the first is no longer this
    // object's and stays open without a word.
    QDBusMessage disconnected = call(bus_, app_, ApplicationInterface, "DisconnectFromCorvane");
    ASSERT_EQ(disconnected.type(), QDBusMessage::ReplyMessage) << describe(disconnected);
    EXPECT_EQ(taskDoneCount(), 1);
}
