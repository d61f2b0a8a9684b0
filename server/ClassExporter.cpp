/*
 * Turns the members of an automation interface into the D-Bus methods, properties and
 * introspection XML of one class. addMembers translates each member's types with wireTypeOf and
 * passes it to addMethod, addProperty or addIndexedProperty, which append to two vectors. The find
 * functions and introspectionXml read those vectors, so an exporter is filled first and used
 * afterwards. The find functions return pointers into the vectors, so adding a member later can
 * leave a pointer found earlier dangling.
 */
#include "ClassExporter.h"

#include "platform/automation/EventSource.h"

#include <QStringBuilder>

#include <algorithm>
#include <stdexcept>

namespace server {

using automation::InvokeKind;

// The switch has no default, so a compiler with switch warnings on points out a new WireType that
// lacks a signature. The return after it covers values outside the enum.
QString signatureOf(WireType type) {
    switch (type) {
    case WireType::None:
        return {};
    case WireType::Bool:
        return QStringLiteral("b");
    case WireType::Byte:
        return QStringLiteral("y");
    case WireType::Int16:
        return QStringLiteral("n");
    case WireType::Int32:
        return QStringLiteral("i");
    case WireType::Double:
        return QStringLiteral("d");
    case WireType::String:
        return QStringLiteral("s");
    case WireType::Variant:
        return QStringLiteral("v");
    case WireType::Object:
    case WireType::PeerObject:
        return QStringLiteral("(so)");
    case WireType::DifferenceList:
        return QStringLiteral("a(nn)");
    case WireType::BitmapInfo:
        return QStringLiteral("((iiinniiiiii)(yyyy))");
    case WireType::PictureBox:
        return QStringLiteral("v");
    }
    return {};
}

// PeerObject and BitmapInfo never come out of here: a declared type cannot express them, so a
// WireArg or a RecordReader has to name them itself.
WireType wireTypeOf(automation::ValueType type) {
    using T = automation::ValueType;
    switch (type) {
    case T::None:
    case T::Record:
        return WireType::None;
    case T::Bool:
        return WireType::Bool;
    case T::Byte:
        return WireType::Byte;
    case T::Int16:
        return WireType::Int16;
    case T::Int32:
        return WireType::Int32;
    case T::Double:
        return WireType::Double;
    case T::String:
        return WireType::String;
    case T::Variant:
        return WireType::Variant;
    case T::Object:
        return WireType::Object;
    case T::DifferenceList:
        return WireType::DifferenceList;
    case T::PictureBox:
        return WireType::PictureBox;
    }
    return WireType::None;
}

// Joins the argument signatures without separators: Int32, String and Variant give "isv", and no
// arguments give an empty string. Returned arguments count too, since the caller sends them as
// well as getting them back.
QString ExportedMethod::inSignature() const {
    QString s;
    for (const auto& a : args)
        s += signatureOf(a.type);
    return s;
}

ClassExporter::ClassExporter(QString progId, QString dispatchInterface, QString dbusInterface, QString pathSegment)
    : progId_(std::move(progId)), dispatchInterface_(std::move(dispatchInterface)),
      dbusInterface_(std::move(dbusInterface)), pathSegment_(std::move(pathSegment)) {}

// Duplicates are not rejected. Both findMethod overloads return the first match, so the order of
// adding decides which one answers.
void ClassExporter::addMethod(ExportedMethod method) {
    methods_.push_back(std::move(method));
}

// Get and Set carry the same dispid and differ only in kind, which is how findMethod(dispid, kind)
// tells them apart. readRecord goes to the getter alone, as the setter returns nothing.
void ClassExporter::addProperty(const ExportedProperty& property,
                                std::function<QVariant(automation::DispatchObject&)> readRecord) {
    properties_.push_back(property);
    addMethod({QStringLiteral("Get") + property.name,
               property.dispid,
               InvokeKind::PropertyGet,
               {},
               property.type,
               std::move(readRecord)});
    if (property.writable)
        addMethod({QStringLiteral("Set") + property.name,
                   property.dispid,
                   InvokeKind::PropertyPut,
                   {{QStringLiteral("value"), property.type}},
                   WireType::None,
                   {}});
}

void ClassExporter::addIndexedProperty(const QString& name, int32_t dispid, std::vector<WireArg> indexes, WireType type,
                                       bool writable) {
    // The index list is copied here, not moved, because the setter below extends the same list.
    addMethod({QStringLiteral("Get") + name, dispid, InvokeKind::PropertyGet, indexes, type, {}});
    if (writable) {
        // The new value comes after the indexes: with one Int32 index and a String value, the
        // getter takes "i" and the setter "is".
        indexes.push_back({QStringLiteral("value"), type});
        addMethod(
            {QStringLiteral("Set") + name, dispid, InvokeKind::PropertyPut, std::move(indexes), WireType::None, {}});
    }
}

void ClassExporter::addMembers(const automation::InterfaceInfo& members, const std::vector<RecordReader>& records) {
    for (const auto& m : members.members()) {
        const QString name = QString::fromStdString(m.name);
        WireType type = wireTypeOf(m.type);
        std::function<QVariant(automation::DispatchObject&)> readRecord;
        // wireTypeOf gives None for a Record, which would look like a member without a result, so
        // both the type and the reading function come from the matching reader.
        if (m.type == automation::ValueType::Record) {
            auto reader = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.member == name; });
            // A missing reader stops the export with an exception. Members handled before this one
            // stay in the exporter, so it should not be used after the throw.
            if (reader == records.end())
                throw std::logic_error("no reader for the record " + members.interfaceName() + "." + m.name);
            type = reader->type;
            readRecord = reader->read;
        }
        std::vector<WireArg> args;
        for (const auto& p : m.parameters)
            args.push_back(
                {QString::fromStdString(p.name), wireTypeOf(p.type), (p.flags & automation::param::Returned) != 0});
        // kinds is a bit mask, so a single member can carry both get and put. The Method bit is
        // tested first and wins over the property bits; without it, the presence of parameters
        // decides between a plain and an indexed property.
        if (m.kinds & uint8_t(InvokeKind::Method))
            addMethod({name, m.dispid, InvokeKind::Method, std::move(args), type, std::move(readRecord)});
        else if (args.empty())
            addProperty({name, m.dispid, type, (m.kinds & uint8_t(InvokeKind::PropertyPut)) != 0},
                        std::move(readRecord));
        else
            addIndexedProperty(name, m.dispid, std::move(args), type,
                               (m.kinds & uint8_t(InvokeKind::PropertyPut)) != 0);
    }
}

const ExportedMethod* ClassExporter::findMethod(const QString& name) const {
    for (const auto& m : methods_)
        if (m.name == name)
            return &m;
    return nullptr;
}

// The kind must be equal, not merely contained in a mask, so a combined value such as get plus put
// finds nothing and returns null.
const ExportedMethod* ClassExporter::findMethod(int32_t dispid, InvokeKind kind) const {
    for (const auto& m : methods_)
        if (m.dispid == dispid && m.kind == kind)
            return &m;
    return nullptr;
}

// Knows only what went through addProperty. Indexed properties are missing here because a D-Bus
// property takes no arguments; they are reached through their Get and Set methods.
const ExportedProperty* ClassExporter::findProperty(const QString& name) const {
    for (const auto& p : properties_)
        if (p.name == name)
            return &p;
    return nullptr;
}

QString ClassExporter::introspectionXml(const automation::EventSource* events) const {
    QString xml = QStringLiteral("  <interface name=\"") % dbusInterface_ % QStringLiteral("\">\n");
    for (const auto& m : methods_) {
        xml += QStringLiteral("    <method name=\"") % m.name % QStringLiteral("\">\n");
        for (const auto& a : m.args)
            xml += QStringLiteral("      <arg name=\"") % a.name % QStringLiteral("\" type=\"") % signatureOf(a.type) %
                   QStringLiteral("\" direction=\"in\"/>\n");
        if (m.result != WireType::None)
            xml += QStringLiteral("      <arg name=\"result\" type=\"") % signatureOf(m.result) %
                   QStringLiteral("\" direction=\"out\"/>\n");
        // A returned argument is listed a second time, as output after the result. A method with
        // inputs a and b, where b is returned, replies with result, then b.
        for (const auto& a : m.args)
            if (a.returned)
                xml += QStringLiteral("      <arg name=\"") % a.name % QStringLiteral("\" type=\"") %
                       signatureOf(a.type) % QStringLiteral("\" direction=\"out\"/>\n");
        xml += QStringLiteral("    </method>\n");
    }
    for (const auto& p : properties_)
        xml += QStringLiteral("    <property name=\"") % p.name % QStringLiteral("\" type=\"") % signatureOf(p.type) %
               QStringLiteral("\" access=\"") % QLatin1String(p.writable ? "readwrite" : "read") %
               QStringLiteral("\"/>\n");
    if (events) {
        for (const auto& e : events->eventTable().members()) {
            xml += QStringLiteral("    <signal name=\"") % QString::fromStdString(e.name) % QStringLiteral("\">\n");
            // Event parameters are known here only by number, so they get made-up names and the
            // variant type: two parameters become arg0 and arg1, both "v".
            for (int16_t i = 0; i < e.parameters; ++i)
                xml +=
                    QStringLiteral("      <arg name=\"arg") % QString::number(i) % QStringLiteral("\" type=\"v\"/>\n");
            xml += QStringLiteral("    </signal>\n");
        }
    }
    xml += QStringLiteral("  </interface>\n");
    return xml;
}

} // namespace server
