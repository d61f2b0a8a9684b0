#pragma once

// The structured D-Bus forms of automation values: objects as (so), difference lists
// as a(nn), BITMAPINFO as a struct in field order.

#include "platform/gdi/GdiTypes.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QList>
#include <QMetaType>
#include <QString>

namespace server {

// An automation object: the bus name of the process that serves it and its path.
// ("", "/") stands for Nothing, the empty object reference.
struct ObjectRef {
    QString busName;
    QDBusObjectPath path;

    bool isNothing() const { return busName.isEmpty() && (path.path().isEmpty() || path.path() == QLatin1String("/")); }
};

// One difference-list entry: column x (1 = leftmost), row y from the top (1 = top).
// Entry k of the D-Bus array is row k of the automation list (1..n); an empty array
// is the empty list (0..0, 0..2).
struct DifferencePair {
    qint16 x = 0;
    qint16 y = 0;
};
using DifferencePairs = QList<DifferencePair>;

// BITMAPINFO as ((iiinniiiiii)(yyyy)): BMIHeader, then bmiColors[0].
struct BitmapInfoRecord {
    gdi::BITMAPINFO info{};
};

QDBusArgument& operator<<(QDBusArgument& a, const ObjectRef& v);
const QDBusArgument& operator>>(const QDBusArgument& a, ObjectRef& v);
QDBusArgument& operator<<(QDBusArgument& a, const DifferencePair& v);
const QDBusArgument& operator>>(const QDBusArgument& a, DifferencePair& v);
QDBusArgument& operator<<(QDBusArgument& a, const BitmapInfoRecord& v);
const QDBusArgument& operator>>(const QDBusArgument& a, BitmapInfoRecord& v);

// Makes the types above known to Qt D-Bus; call once before the first message.
void registerWireTypes();

} // namespace server

Q_DECLARE_METATYPE(server::ObjectRef)
Q_DECLARE_METATYPE(server::DifferencePair)
Q_DECLARE_METATYPE(server::BitmapInfoRecord)
