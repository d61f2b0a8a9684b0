/*
 * Starts the server, waits until its name is on the session bus, and wraps the D-Bus calls and
 * value conversions that tests need. A test calls ensureApplication first, since the waits need an
 * event loop and the arguments need the registered wire types. It then checks
 * ServerProcess::started, gets an object path from createObject and passes that path to call.
 * objectArg and variantArg build arguments; demarshal reads results.
 */
#pragma once

// A client of the automation server for tests: the server runs as a child process
// (`tavrello serve`) on the test's own session bus, which dbus-run-session started.

#include "server/DBusNames.h"
#include "server/WireTypes.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace testbus {

inline const QString ClsBitmapInterface = QStringLiteral("org.tavrello.Tavrello.clsBitmap");

inline void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps a reference to argc and uses argv as long as it lives, so all three
    // are static like the application itself.
    static int argc = 1;
    static char name[] = "server_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // Done only when the application is made here; the early return above skips it.
    server::registerWireTypes();
}

// Runs the event loop until `done` holds or the time is up; returns `done()`.
template <class Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds gives true even with a
    // timeout of zero. The time is checked between rounds, so a slow condition can overrun it.
    while (!done()) {
        if (clock.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; without the pause the loop would
        // keep a processor busy.
        QThread::msleep(5);
    }
    return true;
}

// `tavrello serve` as a child process; ended (SIGKILL) when still running at the end.
class ServerProcess {
public:
    explicit ServerProcess(int graceMs = 5000,
                           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                           const QStringList& moreArguments = {}) {
        // The server's error output goes straight to that of the test run, where it can be read
        // next to a failure.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(TAVRELLO_EXE),
                       QStringList{QStringLiteral("serve"), QStringLiteral("--grace"), QString::number(graceMs)} +
                           moreArguments);
        // A running process is not yet reachable: calls work only once the service name is
        // registered, so both are awaited, up to 10 seconds each. If the start fails, the wait for
        // the name is skipped.
        started_ =
            process_.waitForStarted(10000) && waitUntil([] {
                return QDBusConnection::sessionBus().interface()->isServiceRegistered(server::names::Service).value();
            });
    }
    ~ServerProcess() {
        if (process_.state() != QProcess::NotRunning) {
            // kill only sends the signal; the wait lets the process really end before the QProcess
            // is destroyed and another server wants the same bus name.
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool started() const { return started_; }
    bool running() const { return process_.state() == QProcess::Running; }
    // True once the process has ended by itself within `timeout`.
    bool waitForExit(int timeoutMs) { return process_.waitForFinished(timeoutMs); }
    // Has a meaning only after the process has ended with exitStatus NormalExit, so waitForExit
    // comes first.
    int exitCode() const { return process_.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return process_.exitStatus(); }

private:
    QProcess process_;
    bool started_ = false;
};

inline QDBusMessage call(const QDBusConnection& bus, const QString& path, const QString& iface, const QString& member,
                         const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(server::names::Service, path, iface, member);
    m.setArguments(args);
    // Blocks without running the event loop, so the server must be another process; one in this
    // process could never answer. After 20 seconds the result is an error message, not a hang.
    return bus.call(m, QDBus::Block, 20000);
}

// The same, with the event loop running, for a server in this very process.
inline QDBusMessage callAsync(const QDBusConnection& bus, const QString& service, const QString& path,
                              const QString& iface, const QString& member, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, member);
    m.setArguments(args);
    QDBusPendingCall pending = bus.asyncCall(m, 20000);
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    // A reply that is already there needs no loop. Otherwise the watcher ends it, also on timeout,
    // since a call that times out finishes with an error.
    if (!pending.isFinished())
        loop.exec();
    return pending.reply();
}

inline QString createObject(const QDBusConnection& bus, const QString& progId) {
    QDBusMessage r =
        call(bus, server::names::RootPath, server::names::FactoryInterface, QStringLiteral("CreateObject"), {progId});
    // EXPECT, because ASSERT can't be used in a function that returns a value. After a failure the
    // caller gets an empty path.
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage)
        << r.errorName().toStdString() << " " << r.errorMessage().toStdString();
    return r.arguments().value(0).value<QDBusObjectPath>().path();
}

// An object travels as the service name together with its path.
inline QVariant objectArg(const QString& path) {
    return QVariant::fromValue(server::ObjectRef{server::names::Service, QDBusObjectPath(path)});
}

// For parameters declared as a variant: without the wrapper the value would be sent under its own
// type and the signature would not match.
inline QVariant variantArg(const QVariant& inner) {
    return QVariant::fromValue(QDBusVariant(inner));
}

// Removes one layer only; a variant inside a variant stays wrapped.
inline QVariant unwrap(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<QDBusVariant>() ? v.value<QDBusVariant>().variant() : v;
}

template <class T> T demarshal(const QVariant& v) {
    QVariant inner = unwrap(v);
    // Structures and other compound types arrive still encoded as a QDBusArgument and need
    // qdbus_cast, while simple types are already plain values. The variant layer comes off first
    // because it can hide either form.
    if (inner.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<T>(inner.value<QDBusArgument>());
    return inner.value<T>();
}

// Text for a failed check: the error's name and message, or the signature of a reply that was not
// expected.
inline std::string describe(const QDBusMessage& m) {
    if (m.type() == QDBusMessage::ErrorMessage)
        return (m.errorName() + QStringLiteral(" ") + m.errorMessage()).toStdString();
    return "reply (" + m.signature().toStdString() + ")";
}

} // namespace testbus
