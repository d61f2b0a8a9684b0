#pragma once

#include "ClassExporter.h"
#include "WireTypes.h"

#include "platform/automation/DispatchObject.h"

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <memory>

namespace server {

// An automation object of another process (a drawing host), reached over the bus
// through the typed face that describes it (HostInterfaces.h). Calls by name or
// dispatch id become calls of the face's methods, made with callPeer: no timeout,
// incoming calls served meanwhile, failing at once once the peer has gone.
//
// - Objects of this process passed as arguments are handed to the peer through
//   `exportLocal`; objects in the replies become RemoteObjects of the interface the
//   face names (or of none: then they only answer "is there one").
// - A failed call becomes an AutomationError: the peer's Basic number or HRESULT when it
//   sent one of Tavrello's error names, else E_FAIL with the peer's error.
// - GetProcessID is answered by the bus daemon (the process that owns the peer's
//   connection), never by the peer, so no peer can point a watchdog at another process.
class RemoteObject final : public automation::DispatchObject {
public:
    using ExportLocal = std::function<ObjectRef(const std::shared_ptr<automation::DispatchObject>&)>;

    // `face` may be nullptr: an object whose interface is unknown, with no members.
    RemoteObject(QDBusConnection bus, QString busName, QString path, std::shared_ptr<const ClassExporter> face,
                 ExportLocal exportLocal = {});

    const QString& busName() const { return busName_; }
    const QString& path() const { return path_; }

    const automation::DispatchTable& dispatchTable() const override { return table_; }
    automation::Variant invoke(int32_t dispid, automation::InvokeKind kind,
                               std::vector<automation::Variant>& args) override;

private:
    QDBusConnection bus_;
    QString busName_;
    QString path_;
    std::shared_ptr<const ClassExporter> face_;
    ExportLocal exportLocal_;
    automation::DispatchTable table_;
};

} // namespace server
