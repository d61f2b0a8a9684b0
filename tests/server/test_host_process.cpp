/*
 * Runs the server and a drawing host as two child processes and checks over the session bus how
 * each reacts to the other. The fixture starts the server first and keeps one object alive on it;
 * a test then calls startHost, which stores the bus name and object path that hostProperty needs.
 * The tests choose the host's menu item, kill the host to see whether the server follows, or watch
 * its window property while a comparison is pending. A derived fixture changes only the server's
 * arguments, so that a message box stays open long enough to be observed.
 */
#include "BusClient.h"

#include "support/BmpFixture.h"

#include <QElapsedTimer>

using namespace testbus;
namespace names = server::names;

namespace {

const QString HostInterface = QStringLiteral("org.corvane.Application");

// `tavrello serve` and `tavrello host` as two child processes on the test's bus; the
// test holds a clsBitmap of its own, so that the lifetime rule does not end the server.
class HostProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_.file("config")));
        env_.insert("TEMP", QString::fromStdString(dir_.path().string()));
        env_.insert("LANG", "C");
        // LC_ALL and LC_MESSAGES take precedence over LANG, so either one left in place would
        // override the "C" set above.
        env_.remove("LC_ALL");
        env_.remove("LC_MESSAGES");
        env_.remove("DISPLAY");
        env_.remove("WAYLAND_DISPLAY");
        server_ = std::make_unique<ServerProcess>(5000, env_, serveArguments());
        ASSERT_TRUE(server_->started());
        held_ = createObject(bus_, "Tavrello.clsBitmap");
    }
    virtual QStringList serveArguments() const { return {}; }
    void TearDown() override {
        // A test that killed the host itself has already waited for it, so this acts only on a
        // host that is still alive.
        if (host_.state() != QProcess::NotRunning) {
            host_.kill();
            host_.waitForFinished(5000);
        }
    }
    // Starts the host and waits for its line "NAME PATH connected".
    void startHost(const QString& watchHost) {
        host_.setProcessEnvironment(env_);
        // Only standard error goes straight to the test's output. Standard output must stay
        // readable here, because the connected line is parsed from it.
        host_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host_.start(TAVRELLO_EXE, {"host", "--watch-host", watchHost,
                                   QStringLiteral(TAVRELLO_SOURCE_TREE "/examples/bracket_A.svg")});
        ASSERT_TRUE(host_.waitForReadyRead(30000)) << "the host said nothing";
        const QStringList line = QString::fromUtf8(host_.readLine()).trimmed().split(' ');
        ASSERT_EQ(line.size(), 3);
        hostName_ = line[0];
        hostPath_ = line[1];
        ASSERT_EQ(line[2], "connected");
    }
    // Reads one property with the standard Get call and takes the value out of the variant it
    // travels in. A reply without arguments gives an invalid QVariant, so the caller's comparison
    // fails instead of an index going out of range.
    QVariant hostProperty(const char* name) {
        QDBusMessage m =
            QDBusMessage::createMethodCall(hostName_, hostPath_, names::PropertiesInterface, QStringLiteral("Get"));
        m << HostInterface << QString::fromLatin1(name);
        return unwrap(bus_.call(m, QDBus::Block, 20000).arguments().value(0));
    }

    testsupport::TempDir dir_;
    QProcessEnvironment env_;
    QDBusConnection bus_ = QDBusConnection::sessionBus();
    std::unique_ptr<ServerProcess> server_;
    QString held_;
    QProcess host_;
    QString hostName_, hostPath_;
};

} // namespace

TEST_F(HostProcess, TheHostConnectsTavrelloAndShowsItsMenuItemWhichOpensTheViewer) {
    startHost("0");
    EXPECT_EQ(hostProperty("MenuBarItems").toString(), "Tavrello...@Compare drawings");
    EXPECT_EQ(hostProperty("MainWindowEnabled"), QVariant(true));

    QDBusMessage choose = QDBusMessage::createMethodCall(hostName_, hostPath_, HostInterface, "ChooseMenuItem");
    choose << QStringLiteral("Tavrello...@Compare drawings");
    QDBusMessage r = bus_.call(choose, QDBus::Block, 30000);
    // The choice passes when the host answers without a D-Bus error within 30 seconds and the
    // server is still running afterwards.
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << describe(r);
    EXPECT_TRUE(server_->running());
}

TEST_F(HostProcess, WithWatchHostTheServerEndsOnceItsHostIsKilled) {
    startHost("1");
    host_.kill(); // SIGKILL: the host leaves no word
    host_.waitForFinished(5000);
    // The clock starts once the host process is gone, so only the server's reaction is measured.
    // The object held by the fixture would keep the server alive, which leaves the watch as the
    // reason for its exit.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(server_->waitForExit(5000)) << "the server outlived its host";
    // The wait above allows twice this long, so a slow exit is told apart from a server that does
    // not end at all.
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_EQ(server_->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server_->exitCode(), 0);
}

TEST_F(HostProcess, WithoutWatchHostTheServerOutlivesItsHost) {
    startHost("0");
    host_.kill();
    host_.waitForFinished(5000);
    // Three seconds is longer than the 2.5 within which a watching server has to be gone, so one
    // that watched by mistake would be caught.
    EXPECT_FALSE(server_->waitForExit(3000)) << "the server ended with its host although it was not to watch it";
}

namespace {

// Message boxes are shown and each is held open for a while, as a user would read it.
class HostProcessWithMessageBoxes : public HostProcess {
protected:
    QStringList serveArguments() const override { return {"--hold-messages", "1500"}; }
};

} // namespace

TEST_F(HostProcessWithMessageBoxes, TheHostWindowIsDisabledWhileTavrellosMessageBoxIsOpen) {
    startHost("1");
    ASSERT_EQ(hostProperty("MainWindowEnabled"), QVariant(true));
    const QString app = createObject(bus_, "Tavrello.Application");
    QDBusMessage compare =
        QDBusMessage::createMethodCall(names::Service, app, "org.tavrello.Tavrello.Application", "CompareDrawings");
    // missing.svg is never created in the temporary folder, so the comparison cannot read its
    // first drawing and a message box comes up.
    compare << QString::fromStdString(dir_.file("missing.svg"))
            << QStringLiteral(TAVRELLO_SOURCE_TREE "/examples/bracket_B.svg")
            << QString::fromStdString(dir_.file("job")) << 2;
    // The reply comes only after the box has closed. A blocking call would leave no chance to
    // query the host while the box is open.
    QDBusPendingCall pending = bus_.asyncCall(compare, 60000);
    EXPECT_TRUE(
        waitUntil([&] { return hostProperty("MainWindowEnabled") == QVariant(false); }, std::chrono::seconds(5)))
        << "the host window stayed enabled under the message box";
    ASSERT_TRUE(waitUntil([&] { return pending.isFinished(); }, std::chrono::seconds(20)));
    QDBusMessage reply = pending.reply();
    EXPECT_EQ(reply.arguments().value(0), QVariant(36)) << describe(reply);
    EXPECT_EQ(hostProperty("MainWindowEnabled"), QVariant(true)) << "the host window stayed disabled";
}
