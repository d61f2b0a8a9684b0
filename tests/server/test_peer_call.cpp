/*
 * Checks calls from this process to a peer process that may call back, leave or be asked for its
 * identity. The fixture runs an automation server on one connection and a Python script as the
 * peer, whose first output line gives its unique bus name; peerCall then reaches it over a second
 * connection through callPeer. While such a call is pending, incoming bus calls have to be served
 * but key presses held back from windows.
 */
#include "BusClient.h"

#include "engine/clsBitmap.h"
#include "server/AutomationServer.h"
#include "server/PeerCall.h"
#include "server/clsBitmapExporter.h"

#include <QElapsedTimer>
#include <QInputDevice>
#include <QKeyEvent>

using namespace testbus;
namespace names = server::names;

namespace {

const QString PeerInterface = QStringLiteral("org.corvane.Application");

// Counts the key presses that reach it.
class KeyCounter : public QObject {
public:
    int keys = 0;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::KeyPress)
            ++keys;
        return QObject::event(e);
    }
};

class PeerCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // The classes and their exporter are registered before the server starts, so that the peer
        // can create and use a clsBitmap when it calls back.
        engine::registerEngineClasses();
        server::registerClsBitmapExporter();
        // The server has a connection of its own, apart from bus_, so the calls made by the test
        // and those served here belong to two bus participants.
        serverBus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "peer-test-server");
        server_ = std::make_unique<server::AutomationServer>(serverBus_);
        QString error;
        ASSERT_TRUE(server_->start(names::Service, &error)) << error.toStdString();
        peer_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer_.start("/usr/bin/python3", {QStringLiteral(TAVRELLO_SOURCE_TREE "/tests/server/peer_host.py")});
        ASSERT_TRUE(peer_.waitForReadyRead(20000)) << "the peer did not start";
        peerName_ = QString::fromUtf8(peer_.readLine()).trimmed();
        // Unique bus names begin with a colon, so any other output of the script is not taken for
        // its name.
        ASSERT_TRUE(peerName_.startsWith(':')) << peerName_.toStdString();
    }
    void TearDown() override {
        if (peer_.state() != QProcess::NotRunning) {
            peer_.kill();
            peer_.waitForFinished(5000);
        }
        // The server goes first, as it works on the connection that is closed next.
        server_.reset();
        QDBusConnection::disconnectFromBus("peer-test-server");
    }
    QDBusMessage peerCall(const QString& member) {
        return server::callPeer(bus_, QDBusMessage::createMethodCall(peerName_, "/peer", PeerInterface, member));
    }

    QDBusConnection bus_ = QDBusConnection::sessionBus();
    // QDBusConnection has no default constructor; the empty name gives a disconnected one until
    // SetUp assigns the real one.
    QDBusConnection serverBus_{QString()};
    std::unique_ptr<server::AutomationServer> server_;
    QProcess peer_;
    QString peerName_;
};

} // namespace

TEST_F(PeerCallTest, ThePeerMayCallBackBeforeItAnswersAndUserInputWaits) {
    // A keyboard of the test's own: the default one needs a GUI application.
    QInputDevice keyboard("test keyboard", 1, QInputDevice::DeviceType::Keyboard);
    auto keyPress = [&] {
        // The event is made with new because postEvent takes ownership of it and the event loop
        // deletes it.
        return new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 0, 0, 0, {}, false, 1, &keyboard);
    };
    KeyCounter window;
    // The press is queued before the call, so it is already waiting when the call begins to
    // process events.
    QCoreApplication::postEvent(&window, keyPress());
    QDBusMessage r = peerCall("CallBack");
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << describe(r);
    // The peer's own call into this process was served while this process waited.
    EXPECT_EQ(r.arguments().value(0).toString(), "width=0");
    EXPECT_EQ(window.keys, 0) << "a key press reached a window while a peer call was pending";
    EXPECT_FALSE(server::waitingForPeer());

    QCoreApplication::postEvent(&window, keyPress());
    QCoreApplication::processEvents();
    // The count covers both presses. A total of 1 therefore also shows that the first press is not
    // delivered late along with the second.
    EXPECT_EQ(window.keys, 1) << "input stays blocked after the reply";
}

TEST_F(PeerCallTest, APeerThatLeavesFailsThePendingCallAtOnce) {
    QElapsedTimer clock;
    clock.start();
    QDBusMessage r = peerCall("Leave");
    EXPECT_EQ(r.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(r.errorName(), "org.freedesktop.DBus.Error.NoReply") << describe(r);
    // The bound shows that the error follows from the peer's departure and not from a call timeout
    // running out.
    EXPECT_LT(clock.elapsed(), 5000) << "the call waited for a peer that had gone";
    // Later calls fail at once too: the peer's name has no owner any more.
    QDBusMessage later = peerCall("CallBack");
    EXPECT_EQ(later.type(), QDBusMessage::ErrorMessage) << describe(later);
}

TEST_F(PeerCallTest, PeerIdentityComesFromTheBusDaemon) {
    EXPECT_EQ(server::peerProcessId(bus_, peerName_), std::optional<uint32_t>(uint32_t(peer_.processId())));
    // A well-known name leads to the same process as the unique name of its owner, while a name
    // without an owner gives no value instead of a number.
    EXPECT_EQ(server::peerProcessId(bus_, "org.example.PeerHost"),
              std::optional<uint32_t>(uint32_t(peer_.processId())));
    EXPECT_EQ(server::peerProcessId(bus_, "org.example.Nobody"), std::nullopt);

    EXPECT_TRUE(server::isSameConnection(bus_, peerName_, peerName_));
    EXPECT_TRUE(server::isSameConnection(bus_, "org.example.PeerHost", peerName_)) << "a well-known name of the sender";
    EXPECT_FALSE(server::isSameConnection(bus_, "org.example.PeerHost", bus_.baseService()))
        << "another connection claimed the peer's name";
    // An empty name matches no connection, so a reference without a bus name cannot pass as the
    // caller's own.
    EXPECT_FALSE(server::isSameConnection(bus_, "", peerName_));
}
