/*
 * Converts automation values to D-Bus values and back, both for loose variants and for arguments
 * of a declared type. Incoming values are judged by the type they arrived with, and
 * argumentFromDBus leaves plain types to variantFromDBus. Outgoing ones are coerced to the
 * declared WireType by argumentToDBus, so that the message gets the signature the method promises.
 * Object references go through the caller's ObjectResolver in both directions, which keeps
 * exporting and proxy making out of the conversion. No state is kept between calls.
 */
#include "VariantCodec.h"

#include "engine/HeadlessPictureBox.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/DifferenceList.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <limits>

namespace server {

using automation::AutomationError;
using automation::Variant;
namespace err = automation::err;

namespace {

// Being noreturn lets the converters below end a branch, or the whole function, with this call and
// no return value.
[[noreturn]] void typeMismatch(const QString& what) {
    throw AutomationError(err::TypeMismatch, "Type mismatch: " + what.toStdString());
}

// Range check for the unsigned and 64-bit types, which have no automation type of their own here.
// A u of 3000000000 raises Overflow instead of wrapping to a negative number.
Variant int32FromWide(qint64 v) {
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw AutomationError(err::Overflow, "Overflow: the value does not fit into a 32-bit integer");
    return Variant::fromInt32(static_cast<int32_t>(v));
}

Variant differenceListFrom(const DifferencePairs& pairs) {
    std::vector<automation::DifferenceEntry> entries;
    entries.reserve(static_cast<size_t>(pairs.size()));
    for (const auto& p : pairs)
        entries.push_back({p.x, p.y});
    return automation::makeDifferenceList(std::move(entries));
}

// A reference to nothing becomes Empty without asking the resolver, so resolvers need not handle
// that case.
Variant objectFrom(const ObjectRef& ref, ObjectResolver& resolver) {
    if (ref.isNothing())
        return {};
    return Variant::fromObject(resolver.resolve(ref));
}

// Handles containers that QtDBus delivers still encoded. The signature has to be read first,
// because it decides which C++ type the data may be cast to.
Variant fromStructured(const QDBusArgument& arg, ObjectResolver& resolver) {
    const QString sig = arg.currentSignature();
    if (sig == QLatin1String("(so)"))
        return objectFrom(qdbus_cast<ObjectRef>(arg), resolver);
    if (sig == QLatin1String("a(nn)"))
        return differenceListFrom(qdbus_cast<DifferencePairs>(arg));
    if (sig == QLatin1String("av")) {
        if (qdbus_cast<QVariantList>(arg).isEmpty())
            return {};
        typeMismatch(QStringLiteral("a non-empty av is no automation value (an empty one is Empty)"));
    }
    typeMismatch(QStringLiteral("the D-Bus type %1 is no automation value").arg(sig));
}

} // namespace

// Picks the automation type from the D-Bus type alone; no coercion between kinds happens here, so
// a string "5" stays a String. Nested variants are unwrapped by recursion: a v holding a v holding
// the int 5 gives Int32 5.
Variant variantFromDBus(const QVariant& inner, ObjectResolver& resolver) {
    switch (inner.metaType().id()) {
    case QMetaType::UChar:
        return Variant::fromByte(inner.value<uchar>());
    case QMetaType::Short:
        return Variant::fromInt16(inner.value<short>());
    case QMetaType::Int:
        return Variant::fromInt32(inner.toInt());
    case QMetaType::Double:
        return Variant::fromDouble(inner.toDouble());
    case QMetaType::Bool:
        return Variant::fromBool(inner.toBool());
    case QMetaType::QString:
        return Variant::fromString(inner.toString().toStdString());
    case QMetaType::UShort:
        // No range check is needed: the largest ushort, 65535, fits into 32 bits.
        return Variant::fromInt32(inner.value<ushort>());
    case QMetaType::UInt:
        return int32FromWide(inner.toUInt());
    case QMetaType::LongLong:
        return int32FromWide(inner.toLongLong());
    case QMetaType::ULongLong: {
        // Values above the qint64 maximum are clamped before the cast. Cast directly,
        // 18446744073709551615 would become -1 and pass the range check; clamped, it is still far
        // too large and raises Overflow.
        qulonglong v = inner.toULongLong();
        return int32FromWide(v > qulonglong(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                                : qint64(v));
    }
    case QMetaType::QVariantList:
        if (inner.toList().isEmpty())
            return {};
        typeMismatch(QStringLiteral("a non-empty av is no automation value (an empty one is Empty)"));
    default:
        break;
    }
    // These types get their ids at run time, so they cannot be case labels in the switch above.
    if (inner.metaType() == QMetaType::fromType<QDBusArgument>())
        return fromStructured(inner.value<QDBusArgument>(), resolver);
    if (inner.metaType() == QMetaType::fromType<QDBusVariant>())
        return variantFromDBus(inner.value<QDBusVariant>().variant(), resolver);
    // Values already decoded to their C++ type take the same path as encoded ones.
    if (inner.metaType() == QMetaType::fromType<ObjectRef>())
        return objectFrom(inner.value<ObjectRef>(), resolver);
    if (inner.metaType() == QMetaType::fromType<DifferencePairs>())
        return differenceListFrom(inner.value<DifferencePairs>());
    typeMismatch(QStringLiteral("the D-Bus value of type %1 is no automation value")
                     .arg(QString::fromLatin1(inner.metaType().name())));
}

// Reads the pairs of a list in order, directly when it is a DifferenceList. Other arrays need a
// second dimension that covers 1 and 2, taken as x and y.
DifferencePairs differencePairsOf(const Variant& list) {
    const auto& array = list.array();
    DifferencePairs pairs;
    if (const auto* diff = dynamic_cast<const automation::DifferenceList*>(array.get())) {
        pairs.reserve(static_cast<qsizetype>(diff->size()));
        for (const auto& e : diff->entries())
            pairs.push_back({e.x, e.y});
        return pairs;
    }
    // A list built some other way: read it through its automation view.
    if (array->lowerBound(2) > 1 || array->upperBound(2) < 2)
        typeMismatch(QStringLiteral("the array is no difference list (its second dimension lacks 1 and 2)"));
    // Rows below 1 are skipped: an array (0 To 3, 1 To 2) gives the three pairs of rows 1 to 3,
    // and (0 To 0, 1 To 2) gives an empty list.
    for (int32_t k = std::max(array->lowerBound(1), 1); k <= array->upperBound(1); ++k)
        pairs.push_back({array->element(k, 1).toInt16(), array->element(k, 2).toInt16()});
    return pairs;
}

// The C++ type put into the QVariant decides the D-Bus type, so each case names it exactly: a
// short travels as n, an int32_t as i.
QVariant variantToDBus(const Variant& value, ObjectResolver& resolver) {
    switch (value.type()) {
    case automation::VarType::Empty:
        // D-Bus has no null value; an empty av stands for Empty, and variantFromDBus reads it back
        // as such.
        return QVariant::fromValue(QVariantList{});
    case automation::VarType::Byte:
        return QVariant::fromValue<uchar>(static_cast<uchar>(value.toInt32()));
    case automation::VarType::Int16:
        return QVariant::fromValue<short>(value.toInt16());
    case automation::VarType::Int32:
        return QVariant::fromValue<int32_t>(value.toInt32());
    case automation::VarType::Double:
        return QVariant::fromValue<double>(value.toDouble());
    case automation::VarType::Bool:
        return QVariant::fromValue<bool>(value.toBool());
    case automation::VarType::String:
        return QVariant::fromValue(QString::fromStdString(value.toString()));
    // Any array is sent as a difference list; one without columns 1 and 2 raises a type mismatch
    // in differencePairsOf.
    case automation::VarType::Array:
        return QVariant::fromValue(differencePairsOf(value));
    case automation::VarType::Object:
        // An object path may not be an empty string in D-Bus, so a null object is sent with the
        // path "/" and an empty bus name.
        if (!value.object())
            return QVariant::fromValue(ObjectRef{QString(), QDBusObjectPath(QStringLiteral("/"))});
        return QVariant::fromValue(resolver.refFor(value.object()));
    }
    return {};
}

Variant argumentFromDBus(WireType type, const QVariant& wire, ObjectResolver& resolver) {
    switch (type) {
    case WireType::Variant:
        return variantFromDBus(wire.value<QDBusVariant>().variant(), resolver);
    case WireType::PictureBox:
        // The wire value is ignored: whatever the caller sent, the method gets a new picture box
        // of this process.
        return Variant::fromObject(std::make_shared<engine::HeadlessPictureBox>());
    case WireType::None:
    case WireType::BitmapInfo:
        typeMismatch(QStringLiteral("a record cannot be passed in"));
    default:
        return variantFromDBus(wire, resolver);
    }
}

// Coerces first and encodes second, so the declared type wins over the value's own: an Int16
// passed for an Int32 argument travels as i, not n.
QVariant argumentToDBus(WireType type, const Variant& value, ObjectResolver& resolver) {
    switch (type) {
    case WireType::Bool:
        return QVariant::fromValue<bool>(value.toBool());
    case WireType::Byte: {
        int32_t v = value.toInt32();
        // Without this check the cast would wrap, turning 256 into 0 and -1 into 255.
        if (v < 0 || v > 255)
            throw AutomationError(err::Overflow, "Overflow: the value does not fit into a byte");
        return QVariant::fromValue<uchar>(static_cast<uchar>(v));
    }
    case WireType::Int16:
        return QVariant::fromValue<short>(value.toInt16());
    case WireType::Int32:
        return QVariant::fromValue<int32_t>(value.toInt32());
    case WireType::Double:
        return QVariant::fromValue<double>(value.toDouble());
    case WireType::String:
        return QVariant::fromValue(QString::fromStdString(value.toString()));
    case WireType::Variant:
    case WireType::PictureBox:
        // The QDBusVariant wrapper makes the argument a v; without it the message would carry the
        // inner type and its signature would not match.
        return QVariant::fromValue(QDBusVariant(variantToDBus(value, resolver)));
    case WireType::Object:
    case WireType::PeerObject: {
        // Empty holds no object, so it is answered before object() is asked. A null object gets
        // the same reference from variantToDBus.
        if (value.isEmpty())
            return QVariant::fromValue(ObjectRef{QString(), QDBusObjectPath(QStringLiteral("/"))});
        return variantToDBus(Variant::fromObject(value.object()), resolver);
    }
    case WireType::DifferenceList:
        return QVariant::fromValue(differencePairsOf(value));
    case WireType::None:
    case WireType::BitmapInfo:
        break;
    }
    typeMismatch(QStringLiteral("a record is returned only by its own member"));
}

} // namespace server
