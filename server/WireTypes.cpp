/*
 * Teaches QtDBus to write and read the structures of the drawing interfaces. Each type has a pair
 * of stream operators that must agree on order and nesting, because D-Bus carries no field names.
 * registerWireTypes makes the operators known to QtDBus and has to run before such a value is sent
 * or read.
 */
#include "WireTypes.h"

#include <QDBusMetaType>

namespace server {

// The begin and end calls make this one (so) value; without them it would be two separate
// arguments, s and o.
QDBusArgument& operator<<(QDBusArgument& a, const ObjectRef& v) {
    a.beginStructure();
    a << v.busName << v.path;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, ObjectRef& v) {
    a.beginStructure();
    a >> v.busName >> v.path;
    a.endStructure();
    return a;
}

// Writes the (nn) element of a difference list's a(nn).
QDBusArgument& operator<<(QDBusArgument& a, const DifferencePair& v) {
    a.beginStructure();
    a << v.x << v.y;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, DifferencePair& v) {
    a.beginStructure();
    a >> v.x >> v.y;
    a.endStructure();
    return a;
}

// Gives ((iiinniiiiii)(yyyy)): the header and the first colour entry, each a structure inside the
// outer one. The casts pin the wire types, whatever the fields' own types are.
QDBusArgument& operator<<(QDBusArgument& a, const BitmapInfoRecord& v) {
    // Packed fields are copied out one by one; QDBusArgument takes them by value.
    const gdi::BITMAPINFOHEADER& h = v.info.BMIHeader;
    const gdi::RGBQUAD& c = v.info.bmiColors[0];
    a.beginStructure();
    a.beginStructure();
    a << qint32(h.biSize) << qint32(h.biWidth) << qint32(h.biHeight) << qint16(h.biPlanes) << qint16(h.biBitCount)
      << qint32(h.biCompression) << qint32(h.biSizeImage) << qint32(h.biXPelsPerMeter) << qint32(h.biYPelsPerMeter)
      << qint32(h.biClrUsed) << qint32(h.biClrImportant);
    a.endStructure();
    a.beginStructure();
    a << uchar(c.rgbBlue) << uchar(c.rgbGreen) << uchar(c.rgbRed) << uchar(c.rgbReserved);
    a.endStructure();
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, BitmapInfoRecord& v) {
    // Extraction needs references, which cannot bind to packed fields, so the values go through
    // locals.
    qint32 size = 0, width = 0, height = 0, compression = 0, sizeImage = 0, xPels = 0, yPels = 0, clrUsed = 0,
           clrImportant = 0;
    qint16 planes = 0, bitCount = 0;
    uchar blue = 0, green = 0, red = 0, reserved = 0;
    a.beginStructure();
    a.beginStructure();
    a >> size >> width >> height >> planes >> bitCount >> compression >> sizeImage >> xPels >> yPels >> clrUsed >>
        clrImportant;
    a.endStructure();
    a.beginStructure();
    a >> blue >> green >> red >> reserved;
    a.endStructure();
    a.endStructure();
    // Filled by position: two fields of one type swapped here would still compile.
    v.info.BMIHeader = {size,      width, height, planes,  bitCount,    compression,
                        sizeImage, xPels, yPels,  clrUsed, clrImportant};
    v.info.bmiColors[0] = {blue, green, red, reserved};
    return a;
}

// The static's initialiser runs once, even with several threads, so every RemoteObject constructor
// can call this cheaply.
void registerWireTypes() {
    static const bool once = [] {
        qDBusRegisterMetaType<ObjectRef>();
        // The element needs its own registration, as QtDBus looks up its signature when it writes
        // the list.
        qDBusRegisterMetaType<DifferencePair>();
        qDBusRegisterMetaType<DifferencePairs>();
        qDBusRegisterMetaType<BitmapInfoRecord>();
        return true;
    }();
    (void)once;
}

} // namespace server
