/*
 * Exposes the bitmap class to late-bound callers by pairing member names and dispatch ids with
 * small handlers that unpack Variant arguments, call the C++ method and wrap its result. A single
 * function-local table holds those rows, and both Table() and invoke go through it, so what is
 * described and what is run can't drift apart. A call enters invoke, is matched to a row by the
 * member table, and its handler works on the caller's argument vector in place, which is how
 * output arguments travel back. Registration comes on top: a factory under the class name lets
 * clients create the object, and the converter class is registered along with it.
 */
#include "clsBitmapDispatch.h"

#include "clsGrfConvert.h"

#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"

namespace engine {

using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;
namespace err = automation::err;

namespace {

using namespace automation::member;
using automation::param::Optional;
using automation::param::Returned;
using T = automation::ValueType;
using Args = std::vector<Variant>;

// A bitmap argument: empty is "not set" (the callee reports 91), anything but a
// bitmap of this engine is a type mismatch.
clsBitmap* bitmapArgument(const Variant& v) {
    // Tested first so that an omitted bitmap never reaches the object cast below.
    if (v.isEmpty())
        return nullptr;
    // The cast gives null both for a null object reference and for an object of another class, so
    // the next test looks at the object itself: a null reference passes on as "not set", and only
    // a real object of the wrong class raises the error.
    auto* b = dynamic_cast<clsBitmap*>(v.object().get());
    if (!b && v.object())
        throw AutomationError(err::TypeMismatch, "Type mismatch: a clsBitmap object was expected");
    // The pointer is borrowed and carries no ownership, so it is for use during the call and not
    // for keeping.
    return b;
}

Variant boolean(bool b) {
    return Variant::fromBool(b);
}

// Covers both ways to leave an argument out: a vector too short to reach index i, and an empty
// Variant in its place. The size test has to come first, or args[i] would read past the end. The 0
// tells SetBitmap to take the size from the bitmap itself.
int16_t optionalInt16(const Args& args, size_t i) {
    return i < args.size() && !args[i].isEmpty() ? args[i].toInt16() : int16_t(0);
}

// White stands in for a missing colour, the same value as the default of BGColor in the
// declaration of Compare. That C++ default doesn't apply here, because the handler passes the
// argument explicitly, so the two have to be changed together.
int32_t optionalColor(const Args& args, size_t i) {
    return i < args.size() && !args[i].isEmpty() ? args[i].toInt32() : 0xFFFFFF;
}

} // namespace

// Dispatch ids and slot order are those of the type library; clients bind to both.
const automation::MemberTable<clsBitmap>& clsBitmapMembers() {
    // Built on the first call and shared from then on. The handlers capture nothing and get the
    // object as their first parameter, so one table serves all bitmaps. A row reads: name, id,
    // permitted kinds of access, parameters, result type, the handler for a get or call, and last
    // the handler for a put.
    static const automation::MemberTable<clsBitmap> members(
        "_clsBitmap",
        {
            {"BMPSource",
             0x40030005,
             Get | Put,
             {},
             T::Int32,
             [](clsBitmap& b, Args&) { return Variant::fromInt32(b.BMPSource()); },
             [](clsBitmap& b, Args& a) { b.setBMPSource(a[0].toInt32()); }},
            {"ImageDC",
             0x68030005,
             Get,
             {},
             T::Int32,
             [](clsBitmap& b, Args&) { return Variant::fromInt32(b.ImageDC()); }},
            {"Width", 0x68030004, Get, {}, T::Int32, [](clsBitmap& b, Args&) { return Variant::fromInt32(b.Width()); }},
            {"Height",
             0x68030003,
             Get,
             {},
             T::Int32,
             [](clsBitmap& b, Args&) { return Variant::fromInt32(b.Height()); }},
            {"Array3DVal",
             0x68030002,
             Get | Put,
             {{"i", T::Int16}, {"iPixel", T::Int16}, {"iScanline", T::Int16}},
             T::Byte,
             [](clsBitmap& b, Args& a) {
                 // Indices are 1-based and run channel, column, scan line; one out of range leaves
                 // as error 9 from elementIndex.
                 return Variant::fromByte(b.Array3DVal(a[0].toInt16(), a[1].toInt16(), a[2].toInt16()));
             },
             [](clsBitmap& b, Args& a) {
                 // In a put the new value follows the indices, hence a[3] here and a[0] for
                 // BMPSource, which has none. The mask keeps the low 8 bits instead of refusing
                 // larger numbers: 300 is stored as 44 and -1 as 255.
                 b.setArray3DVal(a[0].toInt16(), a[1].toInt16(), a[2].toInt16(),
                                 static_cast<uint8_t>(a[3].toInt16() & 0xFF));
             }},
            // A record: the D-Bus server reads it from the object, a Variant cannot hold it.
            {"BMInfo", 0x68030001, Get, {}, T::Record},
            {"Array3D",
             0x68030000,
             Get,
             {},
             T::Byte,
             [](clsBitmap& b, Args&) { return Variant::fromByte(b.Array3D()); }},
            {"SetBitmap",
             0x60030006,
             Call,
             {{"NewBitmap", T::Int32}, {"maxWidth", T::Int16, Optional}, {"maxHeight", T::Int16, Optional}},
             T::Bool,
             [](clsBitmap& b, Args& a) {
                 // With both sizes left out, a bitmap handle loads at its own size, while a window
                 // or device context ends up as 0 x 0 and is refused with error 9.
                 return boolean(b.SetBitmap(a[0].toInt32(), optionalInt16(a, 1), optionalInt16(a, 2)));
             }},
            {"Compare",
             0x60030008,
             Call,
             {{"BMP", T::Object},
              {"BaseLineBMP", T::Object},
              {"AddColor", T::Variant, Returned},
              {"RemoveColor", T::Variant, Returned},
              {"CompareArrayNew", T::DifferenceList, Returned},
              {"CompareArrayBL", T::DifferenceList, Returned},
              {"BGColor", T::Int32, Optional}},
             T::Bool,
             [](clsBitmap& b, Args& a) {
                 // Elements 2 to 5 bind to non-const references, so Compare writes the colours and
                 // lists straight into the caller's vector. Copying them into locals first would
                 // lose the results.
                 return boolean(b.Compare(bitmapArgument(a[0]), bitmapArgument(a[1]), a[2], a[3], a[4], a[5],
                                          optionalColor(a, 6)));
             }},
            {"Overlay",
             0x60030009,
             Call,
             {{"colorOriginal", T::Int32}, {"colorRevised", T::Int32}},
             T::Bool,
             [](clsBitmap& b, Args& a) { return boolean(b.Overlay(a[0].toInt32(), a[1].toInt32())); }},
            {"OverlayAdded",
             0x6003000A,
             Call,
             {{"colorRevised", T::Int32}, {"CompareArrayNew", T::DifferenceList}},
             T::Bool,
             [](clsBitmap& b, Args& a) { return boolean(b.OverlayAdded(a[0].toInt32(), a[1])); }},
            {"OverlayRemoved",
             0x6003000B,
             Call,
             {{"colorOriginal", T::Int32}, {"CompareArrayBL", T::DifferenceList}},
             T::Bool,
             [](clsBitmap& b, Args& a) { return boolean(b.OverlayRemoved(a[0].toInt32(), a[1])); }},
            {"ZoomBitmap",
             0x6003000C,
             Call,
             {{"PixBox", T::PictureBox}, {"ULX", T::Int32}, {"ULY", T::Int32}, {"LRX", T::Int32}, {"LRY", T::Int32}},
             T::None,
             [](clsBitmap& b, Args& a) {
                 b.ZoomBitmap(a[0], a[1].toInt32(), a[2].toInt32(), a[3].toInt32(), a[4].toInt32());
                 // Handlers have to return a Variant, so a member without a result hands back an
                 // empty one.
                 return Variant();
             }},
            {"ZoomBitmap2",
             0x6003000D,
             Call,
             {{"DestWidth", T::Int32},
              {"DestHeight", T::Int32},
              {"ULX", T::Int32},
              {"ULY", T::Int32},
              {"LRX", T::Int32},
              {"LRY", T::Int32}},
             T::None,
             [](clsBitmap& b, Args& a) {
                 // The destination size comes before the source rectangle, the reverse of what a
                 // reader coming from ZoomBitmap's corner-only list might expect.
                 b.ZoomBitmap2(a[0].toInt32(), a[1].toInt32(), a[2].toInt32(), a[3].toInt32(), a[4].toInt32(),
                               a[5].toInt32());
                 return Variant();
             }},
            {"CreateCBF",
             0x6003000E,
             Call,
             {{"sFileNameBMP", T::String}, {"sFileNameCBF", T::String}},
             T::None,
             [](clsBitmap& b, Args& a) {
                 b.CreateCBF(a[0].toString(), a[1].toString());
                 return Variant();
             }},
            {"CreateGIF",
             0x6003000F,
             Call,
             {{"sFileNameBMP", T::String}, {"sFileNameGIF", T::String}},
             T::None,
             [](clsBitmap& b, Args& a) {
                 b.CreateGIF(a[0].toString(), a[1].toString());
                 return Variant();
             }},
            {"CreateBMP",
             0x60030010,
             Call,
             {{"PixBox", T::PictureBox}, {"sFileNameDiffBMP", T::String}},
             T::None,
             [](clsBitmap& b, Args& a) {
                 // The picture box comes first and the file name second; SaveCompare below has
                 // them the other way round.
                 b.CreateBMP(a[0], a[1].toString());
                 return Variant();
             }},
            {"DisplayImage",
             0x60030011,
             Call,
             {{"DestDC", T::Int32}},
             T::None,
             [](clsBitmap& b, Args& a) {
                 // Passed on unconverted, since DisplayImage takes the Variant and does its own
                 // conversion.
                 b.DisplayImage(a[0]);
                 return Variant();
             }},
            {"DisplayImage2",
             0x60030012,
             Call,
             {{"DestDC", T::Int32},
              {"DestWidth", T::Double},
              {"DestHeight", T::Double},
              {"ZoomFactor", T::Double, Returned}},
             T::None,
             [](clsBitmap& b, Args& a) {
                 // The fourth argument is an output that DisplayImage2 sets through its reference.
                 b.DisplayImage2(a[0], a[1], a[2], a[3]);
                 return Variant();
             }},
            {"DisplayZoomedImage",
             0x60030013,
             Call,
             {{"DestDC", T::Int32},
              {"DestWidth", T::Double},
              {"DestHeight", T::Double},
              {"ULX", T::Double},
              {"ULY", T::Double},
              {"SrcWidth", T::Double},
              {"SrcHeight", T::Double},
              {"ZoomFactor", T::Double, Optional}},
             T::None,
             [](clsBitmap& b, Args& a) { // the optional ZoomFactor is accepted and not used
                 b.DisplayZoomedImage(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
                 return Variant();
             }},
            {"SaveCompare",
             0x60030014,
             Call,
             {{"CompareFileName", T::String}, {"PixBox", T::PictureBox}},
             T::None,
             [](clsBitmap& b, Args& a) {
                 b.SaveCompare(a[0].toString(), a[1]);
                 return Variant();
             }},
            {"LoadPicWithImage",
             0x60030015,
             Call,
             {{"PixBox", T::PictureBox}},
             T::None,
             [](clsBitmap& b, Args& a) {
                 b.LoadPicWithImage(a[0]);
                 return Variant();
             }},
            {"SetBitmap2",
             0x60030016,
             Call,
             {{"BitmapName", T::String}},
             T::Bool,
             [](clsBitmap& b, Args& a) { return boolean(b.SetBitmap2(a[0].toString())); }},
        });
    // The reference stays good until the program ends, so callers may hold on to it.
    return members;
}

// Needs no instance, so the members can be described before a bitmap exists.
const automation::DispatchTable& clsBitmap::Table() {
    return clsBitmapMembers().dispatchTable();
}

// Nothing is caught here, so an AutomationError thrown by a handler or by the bitmap goes on to
// the caller unchanged.
Variant clsBitmap::invoke(int32_t dispid, InvokeKind kind, std::vector<Variant>& args) {
    return clsBitmapMembers().invoke(*this, dispid, kind, args);
}

// Call this before clients create either class by name. What gets registered is a factory: a run
// of it makes a new, empty bitmap with no pixels until one of the loading methods succeeds.
void registerEngineClasses() {
    automation::ClassRegistry::instance().registerClass("Tavrello.clsBitmap",
                                                        [] { return std::make_shared<clsBitmap>(); });
    registerConverterClass();
}

} // namespace engine
