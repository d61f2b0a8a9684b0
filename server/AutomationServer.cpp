/*
 * Serves automation objects over D-Bus by turning method calls below one root path into calls on
 * DispatchObjects, and exceptions into error replies. handleMessage() passes a call to dispatch(),
 * which sends the root path to the CreateObject factory and other paths to the object listed in
 * objects_. CallResolver translates object references in both directions and exports an object
 * when it is first handed out. objects_ (path to entry) and pathOf_ (object to path) change
 * together, in exportObject() and releaseObject(). An entry with an owner goes when that client
 * releases it or leaves the bus.
 */
#include "AutomationServer.h"

#include "DBusErrors.h"
#include "DBusNames.h"
#include "HostInterfaces.h"
#include "PeerCall.h"
#include "RemoteObject.h"
#include "ServerLifetime.h"
#include "WireTypes.h"

#include "engine/HeadlessPictureBox.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/EventSource.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>

#include <new>

namespace server {

using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;
namespace err = automation::err;

namespace {

// Throws instead of building a reply; dispatch() catches the error and answers the call with its
// number and text. The same holds for typeMismatch().
[[noreturn]] void unknownName(const QString& what) {
    throw AutomationError(hresult::UnknownName, "Unknown name: " + what.toStdString());
}

[[noreturn]] void typeMismatch(const QString& what) {
    throw AutomationError(err::TypeMismatch, "Type mismatch: " + what.toStdString());
}

// Compares the whole signature before an argument is read, so the handlers can index arguments()
// without checking its length. CreateObject called with an integer has the signature "i" instead
// of "s" and ends here with a type mismatch.
void expectSignature(const QDBusMessage& message, const QString& expected, const QString& member) {
    if (message.signature() != expected)
        typeMismatch(QStringLiteral("%1 takes (%2), got (%3)").arg(member, expected, message.signature()));
}

QString factoryXml() {
    return QStringLiteral("  <interface name=\"%1\">\n"
                          "    <method name=\"CreateObject\">\n"
                          "      <arg name=\"progId\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"object\" type=\"o\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "  </interface>\n")
        .arg(names::FactoryInterface);
}

// Added to the description of live objects only, next to the typed interface of their class. The
// names and types here must match what callInvoke(), callGetIDsOfNames() and callRelease() check
// and send.
QString dispatchXml() {
    return QStringLiteral("  <interface name=\"%1\">\n"
                          "    <method name=\"Invoke\">\n"
                          "      <arg name=\"dispid\" type=\"i\" direction=\"in\"/>\n"
                          "      <arg name=\"args\" type=\"av\" direction=\"in\"/>\n"
                          "      <arg name=\"result\" type=\"v\" direction=\"out\"/>\n"
                          "      <arg name=\"byRefArgs\" type=\"av\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "    <method name=\"GetIDsOfNames\">\n"
                          "      <arg name=\"names\" type=\"as\" direction=\"in\"/>\n"
                          "      <arg name=\"ids\" type=\"ai\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "    <method name=\"Release\"/>\n"
                          "  </interface>\n")
        .arg(names::DispatchInterface);
}

QString standardXml() {
    return QStringLiteral("  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
                          "    <method name=\"Introspect\">\n"
                          "      <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "  </interface>\n"
                          "  <interface name=\"org.freedesktop.DBus.Properties\">\n"
                          "    <method name=\"Get\">\n"
                          "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"value\" type=\"v\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "    <method name=\"Set\">\n"
                          "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"value\" type=\"v\" direction=\"in\"/>\n"
                          "    </method>\n"
                          "    <method name=\"GetAll\">\n"
                          "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"values\" type=\"a{sv}\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "  </interface>\n");
}

// Null for an object that raises no events, so callers test the result before they connect or cut
// a sink.
automation::EventSource* eventSourceOf(const std::shared_ptr<automation::DispatchObject>& object) {
    return dynamic_cast<automation::EventSource*>(object.get());
}

} // namespace

// Resolves object references for one call: objects handed out belong to its sender.
class AutomationServer::CallResolver final : public ObjectResolver {
public:
    // `caller` is the bus name of the client being served. It decides which foreign references are
    // accepted and who owns objects exported during the call; it is empty for objects the server
    // exports on its own account.
    CallResolver(AutomationServer& server, QString caller) : server_(server), caller_(std::move(caller)) {}

    // A client may address this server by its well-known name or by the unique name of its
    // connection. The emptiness test matters when the server runs without a well-known name: a
    // reference with an empty bus name would otherwise equal the empty serviceName_.
    bool isOurs(const ObjectRef& ref) const {
        return (!ref.busName.isEmpty() && ref.busName == server_.serviceName_) ||
               ref.busName == server_.connection_.baseService();
    }

    // The bus name is checked as well as the path, because another process can have an object
    // under the same path. The returned shared pointer keeps the object alive for the call even if
    // its entry is removed meanwhile.
    std::shared_ptr<automation::DispatchObject> resolve(const ObjectRef& ref) override {
        const bool ours = isOurs(ref);
        auto it = server_.objects_.constFind(ref.path.path());
        if (!ours || it == server_.objects_.constEnd())
            typeMismatch(QStringLiteral("(%1, %2) is no live object of this server").arg(ref.busName, ref.path.path()));
        return it->object;
    }

    // Accepts what a PeerObject argument may hold: an object of this server comes back directly,
    // without a proxy, and an object of the calling client is wrapped in a RemoteObject. A
    // reference into a third process fails as an invalid call.
    std::shared_ptr<automation::DispatchObject> resolvePeer(const ObjectRef& ref,
                                                            const QString& dbusInterface) override {
        if (isOurs(ref))
            return resolve(ref);
        if (!isSameConnection(server_.connection_, ref.busName, caller_))
            throw AutomationError(err::InvalidCall,
                                  QStringLiteral("Invalid procedure call: (%1, %2) is no object of the caller %3")
                                      .arg(ref.busName, ref.path.path(), caller_)
                                      .toStdString());
        // The interface is looked up among the exported classes first and among the host's
        // interfaces second, so a class of this server wins if both know the name.
        auto face = ExporterRegistry::instance().findByDBusInterface(dbusInterface);
        if (!face)
            face = hostFaceByInterface(dbusInterface);
        AutomationServer* server = &server_;
        // The proxy can be kept long after this call and even after the server, so its callback
        // holds a QPointer, which turns null when the server is destroyed, and its own copy of the
        // client's name. Capturing the resolver instead would leave a dangling pointer, as it
        // lives for one call.
        QPointer<AutomationServer> alive(server);
        const QString peer = caller_;
        return std::make_shared<RemoteObject>(server_.connection_, ref.busName, ref.path.path(), std::move(face),
                                              [alive, peer](const std::shared_ptr<automation::DispatchObject>& object) {
                                                  if (!alive)
                                                      throw AutomationError(err::E_FAIL,
                                                                            "Unspecified error: the server has ended");
                                                  return alive->refForPeer(object, peer);
                                              });
    }

    // Tries three cases in order: a proxy, an object that already has a path, and an object seen
    // for the first time, which is exported now. An object handed out twice therefore keeps one
    // path, and the client that got it first stays its owner.
    ObjectRef refFor(const std::shared_ptr<automation::DispatchObject>& object) override {
        // A proxy goes back as the object of the other process that it stands for.
        if (auto* remote = dynamic_cast<RemoteObject*>(object.get()))
            return {remote->busName(), QDBusObjectPath(remote->path())};
        QString path = server_.pathOf_.value(object.get());
        if (path.isEmpty()) {
            const QString iface = QString::fromStdString(object->dispatchTable().interfaceName());
            const ClassExporter* exporter = ExporterRegistry::instance().findByDispatchInterface(iface);
            if (!exporter)
                typeMismatch(QStringLiteral("an object of interface %1 cannot cross the bus").arg(iface));
            // The watch is set before the export, so the entry already has someone to clean it up
            // when it appears in the table. For an empty caller this does nothing.
            server_.watchOwner(caller_);
            path = server_.exportObject(object, *exporter, caller_);
        }
        // Without a well-known name the unique connection name serves as the address; isOurs()
        // recognises both when the reference comes back.
        return {server_.serviceName_.isEmpty() ? server_.connection_.baseService() : server_.serviceName_,
                QDBusObjectPath(path)};
    }

private:
    AutomationServer& server_;
    QString caller_;
};

AutomationServer::AutomationServer(QDBusConnection connection, ServerLifetime* lifetime, QObject* parent)
    : QDBusVirtualObject(parent), connection_(std::move(connection)), lifetime_(lifetime),
      ownerWatcher_(new QDBusServiceWatcher(this)) {
    registerWireTypes();
    ownerWatcher_->setConnection(connection_);
    ownerWatcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(ownerWatcher_, &QDBusServiceWatcher::serviceUnregistered, this, &AutomationServer::releaseAllOf);
    // The D-Bus library raises this signal inside the process when the connection drops; it does
    // not come from a peer, hence the empty service name. The slot is named by string, so renaming
    // onBusDisconnected() would break the link at run time, not at compile time.
    connection_.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                        QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                        SLOT(onBusDisconnected()));
}

void AutomationServer::onBusDisconnected() {
    emit busLost();
}

AutomationServer::~AutomationServer() {
    // registered_ is set as soon as the path is taken, so a server whose start() failed later, at
    // the bus name, still gives the path back here.
    if (registered_)
        connection_.unregisterObject(names::RootPath, QDBusConnection::UnregisterTree);
    // Sinks capture this server; cut them before the objects may outlive it.
    for (const Entry& entry : objects_)
        if (entry.sinkCookie != 0)
            if (auto* events = eventSourceOf(entry.object))
                events->disconnectSink(entry.sinkCookie);
}

// Takes the object path before the bus name, so a client that sees the name appear already finds
// the root object behind it. With an empty service name the server is reachable by its unique
// connection name alone. `error` is written on each failure without a null test, so the caller
// must pass a string.
bool AutomationServer::start(const QString& serviceName, QString* error) {
    if (!connection_.isConnected()) {
        *error = QStringLiteral("not connected to the session bus: %1").arg(connection_.lastError().message());
        return false;
    }
    if (!connection_.registerVirtualObject(names::RootPath, this, QDBusConnection::SubPath)) {
        *error = QStringLiteral("the object path %1 is taken on this connection").arg(names::RootPath);
        return false;
    }
    registered_ = true;
    if (serviceName.isEmpty()) {
        countChanged();
        return true;
    }
    // With DontQueueService a taken name is reported at once instead of being granted at some
    // later time, and DontAllowReplacement keeps a second server from taking the name over while
    // this one runs.
    QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = connection_.interface()->registerService(
        serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        *error = QStringLiteral("cannot take the name %1: %2").arg(serviceName, reply.error().message());
        return false;
    }
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        QString owner;
        // The process id only enriches the message. The owner may have quit since the refusal; the
        // reply is then invalid and the text goes out without the number.
        QDBusReply<uint> pid = connection_.interface()->servicePid(serviceName);
        if (pid.isValid())
            owner = QStringLiteral(" (process %1)").arg(pid.value());
        *error = QStringLiteral("another server%1 already owns %2 on this session bus").arg(owner, serviceName);
        return false;
    }
    // Stored only after the bus has granted the name, because refFor() hands it out as the address
    // of objects.
    serviceName_ = serviceName;
    countChanged();
    return true;
}

// Exports with an empty owner. watchOwner() ignores an empty name, so no client's departure
// removes the object.
QString AutomationServer::exportOwnObject(const std::shared_ptr<automation::DispatchObject>& object) {
    return refForPeer(object, QString()).path.path();
}

// For references needed outside a running call, such as those a RemoteObject makes through the
// callback set in resolvePeer(). An object exported here for the first time belongs to `peer`.
ObjectRef AutomationServer::refForPeer(const std::shared_ptr<automation::DispatchObject>& object, const QString& peer) {
    CallResolver resolver(*this, peer);
    return resolver.refFor(object);
}

// False tells Qt that the message was not handled here, which is the answer for anything but a
// method call. A call that wants no reply is still carried out in full; its result or error is
// just not sent.
bool AutomationServer::handleMessage(const QDBusMessage& message, const QDBusConnection& /*connection*/) {
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    QDBusMessage reply = dispatch(message);
    if (message.isReplyRequired())
        connection_.send(reply);
    return true;
}

// Routes one call and catches everything thrown below it, so that no exception passes into Qt's
// event handling and the client gets an error reply instead.
QDBusMessage AutomationServer::dispatch(const QDBusMessage& message) {
    const QString path = message.path();
    try {
        // Introspection comes before the object lookup because class folders are valid paths
        // without an entry in objects_. The interface may be empty, since D-Bus lets a caller
        // leave it out.
        if (message.member() == QLatin1String("Introspect") &&
            (message.interface().isEmpty() || message.interface() == names::IntrospectableInterface)) {
            const bool known = path == names::RootPath || objects_.contains(path) ||
                               std::any_of(ExporterRegistry::instance().all().begin(),
                                           ExporterRegistry::instance().all().end(), [&](const auto& e) {
                                               return path == names::RootPath + QLatin1Char('/') + e->pathSegment();
                                           });
            if (!known)
                return message.createErrorReply(names::UnknownObjectError, QStringLiteral("No object at %1").arg(path));
            return message.createReply(
                QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                               " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n") +
                standardXml() + introspect(path) + QStringLiteral("</node>\n"));
        }
        if (path == names::RootPath)
            return callFactory(message);
        auto it = objects_.find(path);
        if (it == objects_.end())
            return message.createErrorReply(
                names::UnknownObjectError,
                QStringLiteral("No object at %1: it was released, its client left the bus, or it never existed")
                    .arg(path));
        Entry entry = *it; // the call keeps the object even if its entry goes meanwhile
        return callObject(path, entry, message);
    } catch (const AutomationError& e) {
        return automationErrorReply(message, e.number(), e.what());
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so this handler must stay above the general one
        // to keep its own error number.
        return automationErrorReply(message, err::OutOfMemory, "Out of memory");
    } catch (const std::exception& e) {
        return automationErrorReply(message, err::E_FAIL, std::string("Unspecified error: ") + e.what());
    } catch (...) {
        return automationErrorReply(message, err::E_FAIL, "Unspecified error");
    }
}

// Returns the children and interfaces that dispatch() wraps in the node element. The root lists
// the factory and one folder for each exporter, a live object its typed and generic interfaces,
// and a folder its objects.
QString AutomationServer::introspect(const QString& path) const {
    const auto& exporters = ExporterRegistry::instance().all();
    if (path == names::RootPath) {
        QString xml = factoryXml();
        for (const auto& e : exporters)
            xml += QStringLiteral("  <node name=\"%1\"/>\n").arg(e->pathSegment());
        return xml;
    }
    auto it = objects_.constFind(path);
    if (it != objects_.constEnd())
        return it->exporter->introspectionXml(eventSourceOf(it->object)) + dispatchXml();
    // A class's folder lists its live objects.
    QString xml;
    // The slash keeps one class from matching another whose segment starts with the same text. For
    // the folder /R/Doc the key /R/Doc/3 yields the node "3", while /R/Document/4 is passed over;
    // mid() skips the folder's length plus the slash.
    for (auto o = objects_.constBegin(); o != objects_.constEnd(); ++o)
        if (o.key().startsWith(path + QLatin1Char('/')))
            xml += QStringLiteral("  <node name=\"%1\"/>\n").arg(o.key().mid(path.size() + 1));
    return xml;
}

QDBusMessage AutomationServer::callFactory(const QDBusMessage& message) {
    if (!message.interface().isEmpty() && message.interface() != names::FactoryInterface)
        unknownName(message.interface() + QLatin1Char('.') + message.member());
    if (message.member() != QLatin1String("CreateObject"))
        unknownName(message.member());
    expectSignature(message, QStringLiteral("s"), QStringLiteral("CreateObject"));
    const QString progId = message.arguments().at(0).toString();
    const ClassExporter* exporter = ExporterRegistry::instance().findByProgId(progId);
    if (!exporter)
        throw AutomationError(err::CannotCreateObject, "ActiveX component can't create object: " +
                                                           progId.toStdString() + " is not a class of this server");
    const QString owner = message.service();
    // The check asks the bus and waits for the answer, so it is made only for a client not yet
    // watched. Later objects of the same client skip it.
    if (!owner.isEmpty() && !watchedOwners_.contains(owner)) {
        watchOwner(owner);
        // A client that left before the watch was set would never be noticed.
        if (!connection_.interface()->isServiceRegistered(owner).value()) {
            // Both records of the watch are undone together. If the name stayed in watchedOwners_,
            // watchOwner() would take it as watched and never add it to the watcher again.
            ownerWatcher_->removeWatchedService(owner);
            watchedOwners_.remove(owner);
            throw AutomationError(err::E_FAIL, "Unspecified error: the client left the bus");
        }
    }
    // Created after the owner check, so no object is built for a client that has already gone. The
    // exporter was also looked up first, so a class without a D-Bus face is refused before
    // anything is constructed.
    auto object = automation::ClassRegistry::instance().create(progId.toStdString());
    return message.createReply(QVariant::fromValue(QDBusObjectPath(exportObject(object, *exporter, owner))));
}

QDBusMessage AutomationServer::callObject(const QString& path, Entry& entry, const QDBusMessage& message) {
    const QString iface = message.interface();
    const QString member = message.member();
    if (iface == names::PropertiesInterface)
        return callProperties(entry, message);
    // With no interface given, the members of the class come before the generic ones: a class
    // method called Release would be run instead of the server's. A caller that names the dispatch
    // interface skips the typed lookup and gets the generic member.
    const bool classMember = (iface.isEmpty() || iface == entry.exporter->dbusInterface());
    const ExportedMethod* typed = classMember ? entry.exporter->findMethod(member) : nullptr;
    if (typed)
        return callTyped(entry, *typed, message);
    if (iface.isEmpty() || iface == names::DispatchInterface) {
        if (member == QLatin1String("Invoke"))
            return callInvoke(entry, message);
        if (member == QLatin1String("GetIDsOfNames"))
            return callGetIDsOfNames(entry, message);
        if (member == QLatin1String("Release"))
            return callRelease(path, entry, message);
    }
    unknownName((iface.isEmpty() ? entry.exporter->dbusInterface() : iface) + QLatin1Char('.') + member);
}

// Converts the wire arguments to Variants by their declared types, runs the member and builds the
// reply from the result and the returned arguments. The signature check comes first because the
// loop reads one wire value for each declared argument.
QDBusMessage AutomationServer::callTyped(Entry& entry, const ExportedMethod& method, const QDBusMessage& message) {
    expectSignature(message, method.inSignature(), method.name);
    CallResolver resolver(*this, message.service());
    const QVariantList wire = message.arguments();
    std::vector<Variant> args;
    args.reserve(method.args.size());
    for (size_t i = 0; i < method.args.size(); ++i) {
        const WireArg& arg = method.args[i];
        const QVariant& value = wire.at(static_cast<qsizetype>(i));
        if (arg.type == WireType::PeerObject) {
            const auto ref = qdbus_cast<ObjectRef>(value.value<QDBusArgument>());
            // A null reference becomes an empty Variant and is not resolved, as there is no object
            // to look up; a proxy is made for a real reference of the caller.
            args.push_back(ref.isNothing() ? Variant()
                                           : Variant::fromObject(resolver.resolvePeer(ref, arg.objectInterface)));
        } else {
            args.push_back(argumentFromDBus(arg.type, value, resolver));
        }
    }

    QDBusMessage reply = message.createReply();
    // A record is read straight from the object and is the whole reply; invoke() is not used for
    // it.
    if (method.readRecord) {
        reply << method.readRecord(*entry.object);
        return reply;
    }
    // A hook stands in for members that the dispatch table lacks; the others go through their
    // dispatch id. Both get `args` by reference, and the values left there are what the loop below
    // sends back.
    Variant result =
        method.call ? method.call(*entry.object, args) : entry.object->invoke(method.dispid, method.kind, args);
    if (method.result != WireType::None)
        reply << argumentToDBus(method.result, result, resolver);
    // Returned arguments follow the result in declared order. A method with an Int32 result and
    // the arguments a, b and c, of which b and c are returned, replies with the result, b, c;
    // without a result the reply starts at b.
    for (size_t i = 0; i < method.args.size(); ++i)
        if (method.args[i].returned)
            reply << argumentToDBus(method.args[i].type, args[i], resolver);
    return reply;
}

// The generic way in: the member is named by dispatch id and arguments carry their own types. The
// reply has two parts, the result and a list with one value for each argument sent.
QDBusMessage AutomationServer::callInvoke(Entry& entry, const QDBusMessage& message) {
    expectSignature(message, QStringLiteral("iav"), QStringLiteral("Invoke"));
    const int32_t dispid = message.arguments().at(0).toInt();
    const auto wire = qdbus_cast<QVariantList>(message.arguments().at(1));
    // An unknown id is refused before arguments are converted. The message shows the id as eight
    // hex digits through an unsigned cast, so -4 reads 0xfffffffc.
    const automation::DispatchMember* member = entry.object->dispatchTable().findById(dispid);
    if (!member)
        throw AutomationError(hresult::MemberNotFound,
                              QStringLiteral("Member not found: %1 has no dispatch id 0x%2")
                                  .arg(QString::fromStdString(entry.object->dispatchTable().interfaceName()))
                                  .arg(static_cast<uint32_t>(dispid), 8, 16, QLatin1Char('0'))
                                  .toStdString());
    // A property is read with its indexes and written with one value more.
    InvokeKind kind = InvokeKind::Method;
    // For a property with one index (parameters == 1), one argument reads it and two write it. A
    // member that is also a method is called as a method, whatever the count; a property that
    // can't be written is treated as a read even with the extra value.
    if (!(member->kinds & uint8_t(InvokeKind::Method)))
        kind = (member->kinds & uint8_t(InvokeKind::PropertyPut)) && wire.size() == member->parameters + 1
                   ? InvokeKind::PropertyPut
                   : InvokeKind::PropertyGet;

    CallResolver resolver(*this, message.service());
    // May be null, as the typed description is needed here only for picture boxes and records.
    // Other members work from the dispatch table alone.
    const ExportedMethod* typed = entry.exporter->findMethod(dispid, kind);
    std::vector<Variant> args;
    args.reserve(static_cast<size_t>(wire.size()));
    for (qsizetype i = 0; i < wire.size(); ++i) {
        const bool pictureBox = typed && static_cast<size_t>(i) < typed->args.size() &&
                                typed->args[static_cast<size_t>(i)].type == WireType::PictureBox;
        // A picture box can't be sent over the bus, so whatever the client put in this position is
        // ignored and a fresh headless one is given to the member.
        args.push_back(pictureBox ? Variant::fromObject(std::make_shared<engine::HeadlessPictureBox>())
                                  : variantFromDBus(wire.at(i), resolver));
    }

    QDBusMessage reply = message.createReply();
    if (typed && typed->readRecord) {
        reply << QVariant::fromValue(QDBusVariant(typed->readRecord(*entry.object)));
        // Reading a record changes no argument, so the sent list goes back as it came and the
        // reply keeps its two parts.
        reply << QVariant::fromValue(wire);
        return reply;
    }
    Variant result = entry.object->invoke(dispid, kind, args);
    // Each argument is sent back, changed or not, so that the client can match the list to its own
    // by position.
    QVariantList byRef;
    for (qsizetype i = 0; i < wire.size(); ++i) {
        const bool pictureBox = typed && static_cast<size_t>(i) < typed->args.size() &&
                                typed->args[static_cast<size_t>(i)].type == WireType::PictureBox;
        // The server's own picture box stays inside; the value sent comes back.
        byRef << (pictureBox ? wire.at(i) : variantToDBus(args[static_cast<size_t>(i)], resolver));
    }
    reply << QVariant::fromValue(QDBusVariant(variantToDBus(result, resolver)));
    reply << QVariant::fromValue(byRef);
    return reply;
}

// The first name is a member and the rest are its parameters. Asking for "CompareDrawings" and
// "Results" gives the member's dispatch id and 2, since Results is the third declared argument.
// One unknown name fails the whole request.
QDBusMessage AutomationServer::callGetIDsOfNames(Entry& entry, const QDBusMessage& message) {
    expectSignature(message, QStringLiteral("as"), QStringLiteral("GetIDsOfNames"));
    const auto requested = qdbus_cast<QStringList>(message.arguments().at(0));
    if (requested.isEmpty())
        unknownName(QStringLiteral("(no name given)"));
    const automation::DispatchMember* member = entry.object->dispatchTable().findByName(requested[0].toStdString());
    if (!member)
        unknownName(QString::fromStdString(entry.object->dispatchTable().interfaceName()) + QLatin1Char('.') +
                    requested[0]);
    QList<int> ids{member->dispid};
    // Further names are the member's parameters; their ids are their positions.
    const InvokeKind kind =
        (member->kinds & uint8_t(InvokeKind::Method)) ? InvokeKind::Method : InvokeKind::PropertyGet;
    const ExportedMethod* typed = entry.exporter->findMethod(member->dispid, kind);
    for (qsizetype n = 1; n < requested.size(); ++n) {
        int position = -1;
        // Without a typed description the loop does not run and `position` stays -1, so the names
        // of parameters are then reported as unknown.
        for (size_t i = 0; typed && i < typed->args.size(); ++i)
            if (typed->args[i].name.compare(requested[n], Qt::CaseInsensitive) == 0)
                position = static_cast<int>(i);
        if (position < 0)
            unknownName(QString::fromStdString(member->name) + QStringLiteral(" parameter ") + requested[n]);
        ids << position;
    }
    return message.createReply(QVariant::fromValue(ids));
}

QDBusMessage AutomationServer::callRelease(const QString& path, Entry& entry, const QDBusMessage& message) {
    expectSignature(message, QString(), QStringLiteral("Release"));
    // An object exported with an empty owner matches no client on the bus, so a Release sent for
    // it is refused here too.
    if (message.service() != entry.owner)
        throw AutomationError(err::InvalidCall, "Invalid procedure call: " + path.toStdString() +
                                                    " belongs to another client; only its holder may release it");
    // The caller's `entry` is the copy made in dispatch(), so the object is still alive until the
    // reply has been built, although its table entry is gone.
    releaseObject(path);
    return message.createReply();
}

// Maps the standard D-Bus property calls to the object's property members. Get and GetAll share
// `read`, so a property has the same value through both.
QDBusMessage AutomationServer::callProperties(Entry& entry, const QDBusMessage& message) {
    const QString member = message.member();
    const QVariantList a = message.arguments();
    // An empty interface name is accepted and means the class's own interface, the only one whose
    // properties are served.
    auto checkInterface = [&](const QString& iface) {
        if (!iface.isEmpty() && iface != entry.exporter->dbusInterface())
            unknownName(iface);
    };
    auto property = [&](const QString& name) {
        const ExportedProperty* p = entry.exporter->findProperty(name);
        if (!p)
            unknownName(entry.exporter->dbusInterface() + QLatin1Char('.') + name);
        return p;
    };
    CallResolver resolver(*this, message.service());
    // Records come from their own reader, as in callInvoke(); other properties are read through
    // invoke() without arguments and converted to their declared type.
    auto read = [&](const ExportedProperty& p) -> QVariant {
        const ExportedMethod* getter = entry.exporter->findMethod(p.dispid, InvokeKind::PropertyGet);
        if (getter && getter->readRecord)
            return getter->readRecord(*entry.object);
        std::vector<Variant> none;
        return argumentToDBus(p.type, entry.object->invoke(p.dispid, InvokeKind::PropertyGet, none), resolver);
    };
    if (member == QLatin1String("Get")) {
        expectSignature(message, QStringLiteral("ss"), QStringLiteral("Get"));
        checkInterface(a[0].toString());
        return message.createReply(QVariant::fromValue(QDBusVariant(read(*property(a[1].toString())))));
    }
    if (member == QLatin1String("GetAll")) {
        expectSignature(message, QStringLiteral("s"), QStringLiteral("GetAll"));
        checkInterface(a[0].toString());
        QVariantMap values;
        // An error thrown by one getter ends the loop and fails the whole call; no partial map is
        // sent.
        for (const auto& p : entry.exporter->properties())
            values.insert(p.name, read(p));
        return message.createReply(QVariant::fromValue(values));
    }
    if (member == QLatin1String("Set")) {
        expectSignature(message, QStringLiteral("ssv"), QStringLiteral("Set"));
        checkInterface(a[0].toString());
        const ExportedProperty* p = property(a[1].toString());
        // Answered with the standard D-Bus error name instead of an automation error number, so
        // that generic D-Bus clients recognise it.
        if (!p->writable)
            return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                                            QStringLiteral("%1 is a read-only property").arg(p->name));
        std::vector<Variant> args{variantFromDBus(a[2].value<QDBusVariant>().variant(), resolver)};
        entry.object->invoke(p->dispid, InvokeKind::PropertyPut, args);
        return message.createReply();
    }
    unknownName(names::PropertiesInterface + QLatin1Char('.') + member);
}

// Gives the object a path of class segment and running number, connects its events and enters it
// in both tables. The number is not handed out again after a release, so an old path finds no
// object instead of a newer one.
QString AutomationServer::exportObject(const std::shared_ptr<automation::DispatchObject>& object,
                                       const ClassExporter& exporter, const QString& owner) {
    QString path = names::RootPath + QLatin1Char('/') + exporter.pathSegment() + QLatin1Char('/') +
                   QString::number(nextObjectNumber_++);
    Entry entry{object, &exporter, owner, 0};
    if (auto* events = eventSourceOf(object)) {
        const QString& iface = exporter.dbusInterface();
        // The sink keeps its own copies of path, interface and owner, but a bare pointer to the
        // server. The cookie must therefore be used to disconnect it before the server or the
        // entry goes. Objects passed in an event are exported to the owner.
        entry.sinkCookie = events->connectSink(
            [this, path, iface, owner](const automation::DispatchMember& event, const std::vector<Variant>& args) {
                QDBusMessage signal = QDBusMessage::createSignal(path, iface, QString::fromStdString(event.name));
                CallResolver resolver(*this, owner);
                for (const auto& arg : args)
                    signal << QVariant::fromValue(QDBusVariant(variantToDBus(arg, resolver)));
                connection_.send(signal);
            });
    }
    // The key is a raw pointer, valid because the entry in objects_ holds a shared pointer to the
    // same object. Left behind after a release, it could give a new object at the same address the
    // old path.
    pathOf_.insert(object.get(), path);
    objects_.insert(path, entry);
    countChanged();
    return path;
}

// Ends the export of one object; an unknown path is ignored. The object itself lives on if
// something else still holds it.
void AutomationServer::releaseObject(const QString& path) {
    auto it = objects_.find(path);
    if (it == objects_.end())
        return;
    Entry entry = *it;
    objects_.erase(it);
    pathOf_.remove(entry.object.get());
    if (entry.sinkCookie != 0)
        if (auto* events = eventSourceOf(entry.object))
            events->disconnectSink(entry.sinkCookie);
    countChanged();
    // `entry` goes last: the object's destructor runs once the table no longer names it.
}

// Runs when a watched client leaves the bus. The paths are gathered first because releaseObject()
// erases from objects_, which must not happen while it is being iterated.
void AutomationServer::releaseAllOf(const QString& owner) {
    QStringList paths;
    for (auto it = objects_.constBegin(); it != objects_.constEnd(); ++it)
        if (it->owner == owner)
            paths << it.key();
    for (const auto& p : paths)
        releaseObject(p);
    ownerWatcher_->removeWatchedService(owner);
    watchedOwners_.remove(owner);
}

// The set mirrors the names given to the watcher and keeps a client from being added twice. The
// watch outlasts the client's last released object and ends when the client leaves.
void AutomationServer::watchOwner(const QString& owner) {
    if (owner.isEmpty() || watchedOwners_.contains(owner))
        return;
    ownerWatcher_->addWatchedService(owner);
    watchedOwners_.insert(owner);
}

// Reports the current number after each export and release, and once from start() so that the
// lifetime object also learns the count of a server no client has used yet. Without a lifetime
// object nothing is reported.
void AutomationServer::countChanged() {
    if (lifetime_)
        lifetime_->setObjectCount(objectCount());
}

} // namespace server
