#pragma once

#include "ExporterRegistry.h"
#include "VariantCodec.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>
#include <QMap>
#include <QSet>

#include <cstdint>
#include <memory>

class QDBusServiceWatcher;

namespace automation {
class EventSource;
}

namespace server {

class ServerLifetime;

// The automation server on one bus connection: the class factory on
// /org/tavrello/Tavrello and every object it made, one path each below it
// (/org/tavrello/Tavrello/clsBitmap/3). All of it is one virtual object, so calls are
// handled here one at a time on the thread that owns this object.
//
// An object belongs to the client that created it (or was handed it): it lives until
// that client calls Release or leaves the bus. Paths are never reused while the server
// runs, so a released path stays dead.
class AutomationServer : public QDBusVirtualObject {
    Q_OBJECT
public:
    // `lifetime` (optional) is told the number of live objects.
    explicit AutomationServer(QDBusConnection connection, ServerLifetime* lifetime = nullptr,
                              QObject* parent = nullptr);
    ~AutomationServer() override;

    // Exports the tree and takes the well-known name `serviceName` (none when empty).
    // False with the reason in `error` when the tree cannot be exported or the name is
    // owned already.
    bool start(const QString& serviceName, QString* error);

    int objectCount() const { return static_cast<int>(objects_.size()); }

    // Exports an object of this process that belongs to no client (a host's own
    // application object): it lives while the server does. Its face is found by its
    // dispatch interface; error 13 when none is registered.
    QString exportOwnObject(const std::shared_ptr<automation::DispatchObject>& object);
    // The reference under which `object` reaches `peer`, exporting it to that peer
    // when it has no path yet (an object handed to a host in a call).
    ObjectRef refForPeer(const std::shared_ptr<automation::DispatchObject>& object, const QString& peer);

    // QDBusVirtualObject
    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

signals:
    // The bus connection went away (the bus daemon ended): nothing can reach the
    // objects any more.
    void busLost();

private slots:
    void onBusDisconnected();

private:
    struct Entry {
        std::shared_ptr<automation::DispatchObject> object;
        const ClassExporter* exporter = nullptr;
        QString owner;           // unique bus name of the client
        uint32_t sinkCookie = 0; // events forwarded as signals; 0 = none
    };
    class CallResolver;

    QDBusMessage dispatch(const QDBusMessage& message);
    QDBusMessage callFactory(const QDBusMessage& message);
    QDBusMessage callObject(const QString& path, Entry& entry, const QDBusMessage& message);
    QDBusMessage callTyped(Entry& entry, const ExportedMethod& method, const QDBusMessage& message);
    QDBusMessage callInvoke(Entry& entry, const QDBusMessage& message);
    QDBusMessage callGetIDsOfNames(Entry& entry, const QDBusMessage& message);
    QDBusMessage callRelease(const QString& path, Entry& entry, const QDBusMessage& message);
    QDBusMessage callProperties(Entry& entry, const QDBusMessage& message);

    // Registers `object` under a new path owned by `owner`; returns the path.
    QString exportObject(const std::shared_ptr<automation::DispatchObject>& object, const ClassExporter& exporter,
                         const QString& owner);
    void releaseObject(const QString& path);
    void releaseAllOf(const QString& owner);
    void watchOwner(const QString& owner);
    void countChanged();

    QDBusConnection connection_;
    QString serviceName_; // the well-known name taken, if any
    ServerLifetime* lifetime_;
    QDBusServiceWatcher* ownerWatcher_;
    QMap<QString, Entry> objects_; // by path
    QHash<const automation::DispatchObject*, QString> pathOf_;
    QSet<QString> watchedOwners_;
    uint64_t nextObjectNumber_ = 1;
    bool registered_ = false;
};

} // namespace server
