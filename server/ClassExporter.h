#pragma once

#include "platform/automation/DispatchObject.h"
#include "platform/automation/InterfaceInfo.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace automation {
class EventSource;
}

namespace server {

// How one argument or result crosses the bus.
enum class WireType {
    None,           // no result
    Bool,           // b (automation True / False)
    Byte,           // y
    Int16,          // n
    Int32,          // i
    Double,         // d
    String,         // s (UTF-8)
    Variant,        // v holding any automation value (see VariantCodec.h)
    Object,         // (so), an object of this server or Nothing
    PeerObject,     // (so), as Object, or an object of the calling process, reached through a proxy
    DifferenceList, // a(nn)
    BitmapInfo,     // ((iiinniiiiii)(yyyy))
    PictureBox,     // v, not read: the server puts a borderless picture box of its own in its place
};

QString signatureOf(WireType type);
// The wire form of a declared type; a Record has none of its own (see RecordReader).
WireType wireTypeOf(automation::ValueType type);

struct WireArg {
    QString name;
    WireType type;
    bool returned = false;        // a by-reference argument that the member may change comes back in the reply
    QString objectInterface = {}; // PeerObject: the D-Bus interface the caller's object answers on
};

// One D-Bus method of a class's interface and the dispatch member it calls.
struct ExportedMethod {
    QString name;
    int32_t dispid;
    automation::InvokeKind kind;
    std::vector<WireArg> args;
    WireType result = WireType::None;
    // For a member whose result is a record, which a Variant does not hold: reads it
    // from the object directly.
    std::function<QVariant(automation::DispatchObject&)> readRecord;
    // For an object result of another process: the D-Bus interface it answers on.
    QString resultInterface = {};
    // For a member of another of the class's interfaces, outside its dispatch table (the
    // host's add-in interface): called in place of the late-bound invoke.
    std::function<automation::Variant(automation::DispatchObject&, std::vector<automation::Variant>&)> call = {};

    QString inSignature() const;
};

// A property without indexes, also offered as a D-Bus property.
struct ExportedProperty {
    QString name;
    int32_t dispid;
    WireType type;
    bool writable;
};

// How the export reads a member typed Record, which a Variant cannot carry.
struct RecordReader {
    QString member;
    WireType type;
    std::function<QVariant(automation::DispatchObject&)> read;
};

// The D-Bus face of one automation class: its interface name, the methods (the
// dispatch members in slot order, properties also as Get<Name> / Set<Name>), and the
// D-Bus properties. One exporter per program id; the server finds it by the program
// id given to CreateObject or by the dispatch interface of an object it returns.
class ClassExporter {
public:
    ClassExporter(QString progId, QString dispatchInterface, QString dbusInterface, QString pathSegment);

    const QString& progId() const { return progId_; }
    const QString& dispatchInterface() const { return dispatchInterface_; } // "_clsBitmap"
    const QString& dbusInterface() const { return dbusInterface_; }         // "org.tavrello.Tavrello.clsBitmap"
    const QString& pathSegment() const { return pathSegment_; }             // "clsBitmap"

    void addMethod(ExportedMethod method);
    // Adds the D-Bus property and its Get<Name> (and Set<Name>) methods.
    void addProperty(const ExportedProperty& property,
                     std::function<QVariant(automation::DispatchObject&)> readRecord = {});
    // An indexed property: Get<Name>(indexes) and, when writable, Set<Name>(indexes, value).
    void addIndexedProperty(const QString& name, int32_t dispid, std::vector<WireArg> indexes, WireType type,
                            bool writable);
    // Every member of `members` in slot order: a property without indexes as above, an
    // indexed one as its methods, a method as itself with its declared parameters (the
    // Returned ones also in the reply). A member typed Record needs its reader in
    // `records`.
    void addMembers(const automation::InterfaceInfo& members, const std::vector<RecordReader>& records = {});

    const std::vector<ExportedMethod>& methods() const { return methods_; }
    const std::vector<ExportedProperty>& properties() const { return properties_; }

    const ExportedMethod* findMethod(const QString& name) const;
    // The method through which a late-bound call of (dispid, kind) is made, so that
    // Invoke shares the typed method's handling (records, picture boxes).
    const ExportedMethod* findMethod(int32_t dispid, automation::InvokeKind kind) const;
    const ExportedProperty* findProperty(const QString& name) const;

    // The <interface> element of the class, with one signal per event of `events`.
    QString introspectionXml(const automation::EventSource* events) const;

private:
    QString progId_;
    QString dispatchInterface_;
    QString dbusInterface_;
    QString pathSegment_;
    std::vector<ExportedMethod> methods_;
    std::vector<ExportedProperty> properties_;
};

} // namespace server
