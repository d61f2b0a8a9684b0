/*
 * Checks how long the server process lives and how the bus finds it. The first two tests run a
 * server with a short grace period and follow it to its exit, once through objects that are
 * released or lose their client, once with no object at all and a rival process. The last one
 * registers a copied installation in a temporary data folder, lets a private bus start the server
 * from the written file, and unregisters it again. The helpers isDead and run reduce a bus call
 * and a child process to values the tests can compare.
 */
#include "BusClient.h"

#include "support/BmpFixture.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>

using namespace testbus;
namespace names = server::names;

namespace {

// GetWidth serves only as a probe. Just the unknown-object error counts as dead, so a timeout or
// another failure is not mistaken for a freed object.
bool isDead(const QDBusConnection& bus, const QString& path) {
    return call(bus, path, ClsBitmapInterface, "GetWidth").errorName() == names::UnknownObjectError;
}

struct ProcessRun {
    int exitCode;
    QString out, err;
};

ProcessRun run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(30000);
    // A crash is reported as -1, which no normal exit of a program gives, so the comparisons with
    // 0 and 1 both fail on it.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(ServerLifetimeOverTheBus, ClientThatLeavesFreesItsObjectsAndTheLastReleaseEndsTheServer) {
    ensureApplication();
    QDBusConnection bus = QDBusConnection::sessionBus();
    ServerProcess server(1000);
    ASSERT_TRUE(server.started());

    const QString mine = createObject(bus, "Tavrello.clsBitmap");
    QString theirs;
    {
        // A second connection has a unique bus name of its own, so the server sees another client
        // although both are in this process. The block ends the local handle before
        // disconnectFromBus, because the connection closes only with its last reference.
        QDBusConnection leaving = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "leaving-client");
        theirs = createObject(leaving, "Tavrello.clsBitmap");
        // Shows that the object was alive first; otherwise the wait below could pass on an object
        // that never existed.
        EXPECT_FALSE(isDead(bus, theirs));
    }
    QDBusConnection::disconnectFromBus("leaving-client");
    EXPECT_TRUE(waitUntil([&] { return isDead(bus, theirs); })) << theirs.toStdString() << " outlived its client";

    // One object is left, so the server stays well past its grace period.
    EXPECT_FALSE(server.waitForExit(2000));
    // Freeing the objects of the client that left must not touch those of the client that stayed.
    EXPECT_FALSE(isDead(bus, mine));

    // This releases the last object, after which the server still has its 1000 ms of grace: it
    // must be running right after the reply and exit normally later.
    QDBusMessage released = call(bus, mine, names::DispatchInterface, "Release");
    ASSERT_EQ(released.type(), QDBusMessage::ReplyMessage) << describe(released);
    EXPECT_TRUE(server.running()) << "the server ended before its grace period";
    ASSERT_TRUE(server.waitForExit(10000)) << "the server did not end once its last object was released";
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
}

TEST(ServerLifetimeOverTheBus, ServerWithoutObjectsEndsAfterTheGraceAndASecondServeFails) {
    ensureApplication();
    ServerProcess server(1500);
    ASSERT_TRUE(server.started());

    // The second process has to give up within the first server's 1500 ms, since the first is
    // expected to be running still when it returns.
    ProcessRun second = run(TAVRELLO_EXE, {"serve"}, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.err.contains("already owns org.tavrello.Tavrello")) << second.err.toStdString();
    EXPECT_TRUE(server.running()) << "the first server was disturbed by the second";

    ASSERT_TRUE(server.waitForExit(10000));
    EXPECT_EQ(server.exitCode(), 0);
}

TEST(Registration, RegisterWritesTheActivationFileThroughWhichTheBusStartsTheServer) {
    ensureApplication();
    testsupport::TempDir dir;
    // A program folder with a space, so that Exec= has to quote it.
    const std::filesystem::path programDir = dir.path() / "program files";
    std::filesystem::create_directories(programDir);
    // The command and the programs it hands over to, as an installation has them.
    const std::filesystem::path built = std::filesystem::path(TAVRELLO_EXE).parent_path();
    for (const char* name : {"tavrello", "tavrello-app", "tavrello-draw"})
        ASSERT_TRUE(QFile::copy(QString::fromStdString((built / name).string()),
                                QString::fromStdString((programDir / name).string())));
    // The copy is run, not the program in the build folder, so the path that gets registered is
    // the one with the space.
    const QString program = QString::fromStdString((programDir / "tavrello").string());
    const QString server = QString::fromStdString((programDir / "tavrello-app").string());
    const QString dataHome = QString::fromStdString((dir.path() / "data").string());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps the registration out of the data folder of the user who runs the tests.
    env.insert("XDG_DATA_HOME", dataHome);

    ProcessRun reg = run(program, {"register"}, env);
    ASSERT_EQ(reg.exitCode, 0) << reg.err.toStdString();
    const QString file = dataHome + "/dbus-1/services/org.tavrello.Tavrello.service";
    QFile service(file);
    ASSERT_TRUE(service.open(QIODevice::ReadOnly)) << file.toStdString();
    // The whole file is compared, final newline included. Exec names tavrello-app although
    // tavrello ran the command: for a folder "/tmp/x/program files" the line is
    // Exec='/tmp/x/program files/tavrello-app' serve. Without the quotes the path would break at
    // the space.
    EXPECT_EQ(QString::fromUtf8(service.readAll()),
              "[D-BUS Service]\nName=org.tavrello.Tavrello\nExec='" + server + "' serve\n");

    // A bus of its own that reads the services folder under this XDG_DATA_HOME starts
    // the server when a client asks for the name.
    ProcessRun activated =
        run("dbus-run-session",
            {"--", "gdbus", "call", "--session", "--dest", names::Service, "--object-path", names::RootPath, "--method",
             names::FactoryInterface + ".CreateObject", "Tavrello.clsBitmap"},
            env);
    // gdbus succeeds only if the bus could start the server from the file and the server answered
    // CreateObject; it then prints the new object's path.
    EXPECT_EQ(activated.exitCode, 0) << activated.err.toStdString();
    EXPECT_TRUE(activated.out.contains("/org/tavrello/Tavrello/clsBitmap/1")) << activated.out.toStdString();

    ProcessRun unreg = run(program, {"unregister"}, env);
    EXPECT_EQ(unreg.exitCode, 0) << unreg.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    // Unregistering twice is no error: the exit code stays 0 and only the output says that there
    // was nothing to remove.
    ProcessRun again = run(program, {"unregister"}, env);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.out.contains("not registered")) << again.out.toStdString();

    // A relative XDG_DATA_HOME is no valid one: the default under HOME is used.
    QProcessEnvironment relative = env;
    relative.insert("XDG_DATA_HOME", "relative/data");
    // HOME points into the temporary folder too, so the fallback writes there and not into the
    // real home folder.
    relative.insert("HOME", QString::fromStdString(dir.path().string()));
    ProcessRun fallback = run(program, {"register"}, relative);
    EXPECT_EQ(fallback.exitCode, 0) << fallback.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(dir.path().string()) +
                                  "/.local/share/dbus-1/services/org.tavrello.Tavrello.service"));
}
