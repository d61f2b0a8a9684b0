#pragma once

#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdint>
#include <optional>

namespace server {

// Calls a peer (a host in another process) and waits for its reply as a single-threaded
// automation server does:
// - there is no reply timeout: a rendering at a high resolution or a message box that
//   waits for its user takes as long as it takes;
// - meanwhile this thread goes on serving incoming calls, so the peer may call back
//   into this process before it answers, to any depth;
// - user input to this program's windows is ignored until the reply comes;
// - a peer that leaves the bus fails the call at once
//   (org.freedesktop.DBus.Error.NoReply).
// The reply, or the error, is returned; nothing is thrown.
QDBusMessage callPeer(const QDBusConnection& bus, const QDBusMessage& call);

// True while callPeer waits (at any depth): windows take no input then.
bool waitingForPeer();

// Whether `busName` (a unique or a well-known name) is the connection `sender`, as
// the bus daemon knows it; a peer cannot claim another process's name.
bool isSameConnection(const QDBusConnection& bus, const QString& busName, const QString& sender);

// The process id of the connection that owns `busName`, from the bus daemon (not from
// what the peer says); nothing when the name has no owner.
std::optional<uint32_t> peerProcessId(const QDBusConnection& bus, const QString& busName);

} // namespace server
