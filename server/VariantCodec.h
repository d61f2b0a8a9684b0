#pragma once

#include "ClassExporter.h"
#include "WireTypes.h"

#include "platform/automation/Variant.h"

#include <QVariant>

#include <memory>

namespace server {

// Turns (so) references into this server's objects and back. The server implements
// it for the call being handled, so that an object handed out is owned by the caller.
class ObjectResolver {
public:
    virtual ~ObjectResolver() = default;
    // Error 13 when the reference names no live object of this server.
    virtual std::shared_ptr<automation::DispatchObject> resolve(const ObjectRef& ref) = 0;
    // Exports the object to the caller when it has no path yet.
    virtual ObjectRef refFor(const std::shared_ptr<automation::DispatchObject>& object) = 0;
    // A PeerObject argument: an object of this server, or one of the caller's own
    // process answering on `dbusInterface` (a proxy); error 5 for an object of a third
    // process, which the caller cannot hand over.
    virtual std::shared_ptr<automation::DispatchObject> resolvePeer(const ObjectRef& ref,
                                                                    const QString& dbusInterface) {
        (void)dbusInterface;
        return resolve(ref);
    }
};

// Automation values inside a D-Bus variant (v), as Invoke and the Variant arguments
// carry them:
//   Empty ↔ av (empty), Byte ↔ y, Int16 ↔ n, Int32 ↔ i, Double ↔ d, Bool ↔ b,
//   String ↔ s, an object ↔ (so), a difference list ↔ a(nn).
// q, u, x and t are taken as 32-bit integers when they fit (else error 6); any other
// D-Bus type is a type mismatch (13).
automation::Variant variantFromDBus(const QVariant& inner, ObjectResolver& resolver);
QVariant variantToDBus(const automation::Variant& value, ObjectResolver& resolver);

// A typed argument of an exported method; `wire` is as it came out of the message.
// The message's signature has been checked against the method's already.
automation::Variant argumentFromDBus(WireType type, const QVariant& wire, ObjectResolver& resolver);
// A typed result or returned argument; coerces as automation does (6 / 13 on failure).
QVariant argumentToDBus(WireType type, const automation::Variant& value, ObjectResolver& resolver);

DifferencePairs differencePairsOf(const automation::Variant& list);

} // namespace server
