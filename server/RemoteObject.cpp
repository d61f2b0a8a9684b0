/*
 * Makes an object in another process usable as a local automation object. The constructor turns
 * the typed face into a dispatch table for lookups; invoke then finds the face's method, encodes
 * the arguments, waits in callPeer, checks the reply's signature and decodes the result and the
 * returned arguments. PeerResolver links the codec to the proxies: it turns references in a reply
 * into RemoteObjects and objects in the arguments into references. An error reply goes through
 * throwPeerError, so a refusal by the peer reaches the caller as an AutomationError, like one
 * raised here.
 */
#include "RemoteObject.h"

#include "DBusNames.h"
#include "HostInterfaces.h"
#include "PeerCall.h"
#include "VariantCodec.h"
#include "WireTypes.h"

#include "platform/automation/AutomationError.h"

#include <QDBusArgument>

namespace server {

using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;
namespace err = automation::err;

namespace {

// Builds the proxy's member table from the face; a null face gives an empty one. Methods that
// share a dispid fold into one entry with their kinds combined, so GetVisible and SetVisible give
// one member Visible. Its name and parameter count come from whichever of the two the face lists
// first.
std::vector<automation::DispatchMember> membersOf(const ClassExporter* face) {
    std::vector<automation::DispatchMember> members;
    if (!face)
        return members;
    for (const auto& m : face->methods()) {
        // A property is one member with its get and put methods.
        bool merged = false;
        for (auto& existing : members)
            if (existing.dispid == m.dispid) {
                existing.kinds |= uint8_t(m.kind);
                merged = true;
            }
        if (merged)
            continue;
        const bool property = m.kind != InvokeKind::Method;
        QString name = m.name;
        if (property)
            name = name.mid(3); // GetVisible / SetVisible: Visible
        // One argument of a put is the new value and is not counted: a plain property has 0
        // parameters by its getter (0) and by its setter (1 - 1) alike. This relies on a put
        // having at least one argument.
        const auto parameters =
            static_cast<int16_t>(m.kind == InvokeKind::PropertyPut ? m.args.size() - 1 : m.args.size());
        members.push_back({name.toStdString(), m.dispid, uint8_t(m.kind), parameters, 0});
    }
    return members;
}

// Objects in a peer's replies: this process's own come back as themselves (through
// the peer's reference to them it cannot reach them otherwise), the peer's become
// proxies.
class PeerResolver final : public ObjectResolver {
public:
    PeerResolver(QDBusConnection bus, RemoteObject::ExportLocal exportLocal, QString resultInterface)
        : bus_(std::move(bus)), exportLocal_(std::move(exportLocal)), resultInterface_(std::move(resultInterface)) {}

    std::shared_ptr<automation::DispatchObject> resolve(const ObjectRef& ref) override {
        // Each reference gets a new proxy, so two references to one remote object give two
        // RemoteObjects; compare busName and path, not pointers.
        return std::make_shared<RemoteObject>(bus_, ref.busName, ref.path.path(), hostFaceByInterface(resultInterface_),
                                              exportLocal_);
    }
    ObjectRef refFor(const std::shared_ptr<automation::DispatchObject>& object) override {
        // A proxy goes out as the name and path it stands for, so the receiver reaches the real
        // object directly and not through this process.
        if (auto* remote = dynamic_cast<RemoteObject*>(object.get()))
            return {remote->busName(), QDBusObjectPath(remote->path())};
        if (!exportLocal_)
            throw AutomationError(err::TypeMismatch,
                                  "Type mismatch: no object of this process can be handed to the peer here");
        return exportLocal_(object);
    }

private:
    QDBusConnection bus_;
    RemoteObject::ExportLocal exportLocal_;
    QString resultInterface_;
};

// Takes the error number from the end of the error name: Basic13 after the prefix gives 13,
// HResult80004005 gives E_FAIL's bit pattern. The hex digits are read as unsigned because 80004005
// exceeds the largest int32_t and a signed parse would reject it; the cast then makes it negative.
[[noreturn]] void throwPeerError(const QDBusMessage& reply, const QString& what) {
    const QString name = reply.errorName();
    const QString basic = names::ErrorPrefix + QStringLiteral("Basic");
    const QString hresult = names::ErrorPrefix + QStringLiteral("HResult");
    bool ok = false;
    int32_t number = err::E_FAIL;
    if (name.startsWith(basic))
        number = name.mid(basic.size()).toInt(&ok);
    else if (name.startsWith(hresult))
        number = static_cast<int32_t>(name.mid(hresult.size()).toUInt(&ok, 16));
    // A failed parse has put 0 into number, which would not read as an error. Names without either
    // prefix also end here, with ok still false.
    if (!ok)
        number = err::E_FAIL;
    throw AutomationError(
        number,
        (what + QStringLiteral(" failed: ") + name + QStringLiteral(": ") + reply.errorMessage()).toStdString());
}

} // namespace

// table_ is built from the member face_, since the parameter has been moved from by then; this
// depends on face_ being declared before table_. The wire types are registered here so that they
// are known before the first invoke encodes anything.
RemoteObject::RemoteObject(QDBusConnection bus, QString busName, QString path,
                           std::shared_ptr<const ClassExporter> face, ExportLocal exportLocal)
    : bus_(std::move(bus)), busName_(std::move(busName)), path_(std::move(path)), face_(std::move(face)),
      exportLocal_(std::move(exportLocal)),
      table_(face_ ? face_->dbusInterface().toStdString() : std::string("(remote object)"), membersOf(face_.get())) {
    registerWireTypes();
}

Variant RemoteObject::invoke(int32_t dispid, InvokeKind kind, std::vector<Variant>& args) {
    // The kind is part of the lookup because a property's get and put share one dispid but are
    // different D-Bus methods.
    const ExportedMethod* method = face_ ? face_->findMethod(dispid, kind) : nullptr;
    if (!method)
        throw AutomationError(err::ObjectDoesNotSupport,
                              "Object doesn't support this property or method: " + table_.interfaceName() + " member " +
                                  std::to_string(dispid));
    const QString what = busName_ + QLatin1Char(' ') + face_->dbusInterface() + QLatin1Char('.') + method->name;
    if (method->name == QLatin1String("GetProcessID") && method->args.empty()) {
        std::optional<uint32_t> pid = peerProcessId(bus_, busName_);
        if (!pid)
            throw AutomationError(err::E_FAIL,
                                  (what + QStringLiteral(" failed: the peer has left the bus")).toStdString());
        return Variant::fromInt32(static_cast<int32_t>(*pid));
    }
    // Must come before the resize, which would silently cut off surplus arguments.
    if (args.size() > method->args.size())
        throw AutomationError(err::InvalidCall, "Invalid procedure call: " + what.toStdString() + " takes " +
                                                    std::to_string(method->args.size()) + " arguments");
    args.resize(method->args.size()); // optional arguments are always passed, Empty as their default

    // Encoding asks a resolver just for refFor, so no result interface is needed here.
    PeerResolver outgoing(bus_, exportLocal_, QString());
    QDBusMessage call = QDBusMessage::createMethodCall(busName_, path_, face_->dbusInterface(), method->name);
    for (size_t i = 0; i < method->args.size(); ++i)
        call << argumentToDBus(method->args[i].type, args[i], outgoing);

    QDBusMessage reply = callPeer(bus_, call);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throwPeerError(reply, what);
    // The reply carries the result first, then the returned arguments in declaration order. An
    // equal signature also means an equal number of values, which is what lets the code below
    // index out without a bounds check.
    QString expected = signatureOf(method->result);
    for (const auto& a : method->args)
        if (a.returned)
            expected += signatureOf(a.type);
    if (reply.signature() != expected)
        throw AutomationError(
            err::E_FAIL,
            (what + QStringLiteral(" answered (%1), expected (%2)").arg(reply.signature(), expected)).toStdString());

    const QVariantList out = reply.arguments();
    qsizetype next = 0;
    Variant result;
    PeerResolver incoming(bus_, exportLocal_, method->resultInterface);
    if (method->result != WireType::None)
        result = argumentFromDBus(method->result, out[next++], incoming);
    PeerResolver plain(bus_, exportLocal_, QString());
    // Continues with next where the result left it. Returned values overwrite the caller's own
    // vector; other arguments keep what the caller passed.
    for (size_t i = 0; i < method->args.size(); ++i)
        if (method->args[i].returned)
            args[i] = argumentFromDBus(method->args[i].type, out[next++], plain);
    return result;
}

} // namespace server
