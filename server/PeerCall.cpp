#include "PeerCall.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QEvent>
#include <QEventLoop>

#include <limits>

namespace server {

namespace {

int waitDepth = 0;

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

// Drops user input to every object of the application while installed.
class InputBlocker final : public QObject {
public:
    InputBlocker() {
        if (auto* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }
    ~InputBlocker() override {
        if (auto* app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }
    Q_DISABLE_COPY_MOVE(InputBlocker)

    // A close from the window system is the user's close button; a close by code (a
    // window unloaded by a call) goes through.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        return isUserInput(event->type()) || (event->type() == QEvent::Close && event->spontaneous());
    }
};

// The unique name behind `name`; itself when it is unique or has no owner.
QString uniqueOwner(const QDBusConnection& bus, const QString& name) {
    if (name.startsWith(QLatin1Char(':')))
        return name;
    QDBusReply<QString> owner = bus.interface()->serviceOwner(name);
    return owner.isValid() ? owner.value() : name;
}

} // namespace

bool waitingForPeer() {
    return waitDepth > 0;
}

QDBusMessage callPeer(const QDBusConnection& bus, const QDBusMessage& call) {
    // INT_MAX is libdbus's "no timeout"; Qt's own -1 would mean 25 seconds.
    QDBusPendingCall pending = bus.asyncCall(call, std::numeric_limits<int>::max());
    QDBusPendingCallWatcher watcher(pending);
    // The bus daemon fails the call when the peer disconnects; the watch covers a
    // peer that lost its name without disconnecting.
    QDBusServiceWatcher peer(uniqueOwner(bus, call.service()), bus, QDBusServiceWatcher::WatchForUnregistration);
    bool peerLeft = false;
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QObject::connect(&peer, &QDBusServiceWatcher::serviceUnregistered, &loop, [&] {
        peerLeft = true;
        loop.quit();
    });
    if (!pending.isFinished()) {
        InputBlocker blocker;
        ++waitDepth;
        loop.exec();
        --waitDepth;
    }
    if (!pending.isFinished() && peerLeft)
        return QDBusMessage::createError(
            QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
            QStringLiteral("%1 left the bus before it answered %2").arg(call.service(), call.member()));
    return pending.reply();
}

bool isSameConnection(const QDBusConnection& bus, const QString& busName, const QString& sender) {
    if (busName.isEmpty() || sender.isEmpty())
        return false;
    return uniqueOwner(bus, busName) == sender;
}

std::optional<uint32_t> peerProcessId(const QDBusConnection& bus, const QString& busName) {
    QDBusReply<uint> pid = bus.interface()->servicePid(busName);
    if (!pid.isValid())
        return std::nullopt;
    return pid.value();
}

} // namespace server
