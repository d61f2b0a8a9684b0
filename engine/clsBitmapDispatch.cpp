#include "clsBitmap.h"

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

namespace id {
constexpr int32_t BMPSource = 0x40030005;
constexpr int32_t ImageDC = 0x68030005;
constexpr int32_t Width = 0x68030004;
constexpr int32_t Height = 0x68030003;
constexpr int32_t Array3DVal = 0x68030002;
constexpr int32_t BMInfo = 0x68030001;
constexpr int32_t Array3D = 0x68030000;
constexpr int32_t SetBitmap = 0x60030006;
constexpr int32_t Compare = 0x60030008;
constexpr int32_t Overlay = 0x60030009;
constexpr int32_t OverlayAdded = 0x6003000A;
constexpr int32_t OverlayRemoved = 0x6003000B;
constexpr int32_t ZoomBitmap = 0x6003000C;
constexpr int32_t ZoomBitmap2 = 0x6003000D;
constexpr int32_t CreateCBF = 0x6003000E;
constexpr int32_t CreateGIF = 0x6003000F;
constexpr int32_t CreateBMP = 0x60030010;
constexpr int32_t DisplayImage = 0x60030011;
constexpr int32_t DisplayImage2 = 0x60030012;
constexpr int32_t DisplayZoomedImage = 0x60030013;
constexpr int32_t SaveCompare = 0x60030014;
constexpr int32_t LoadPicWithImage = 0x60030015;
constexpr int32_t SetBitmap2 = 0x60030016;
} // namespace id

// A bitmap argument: empty is "not set" (the callee reports 91), anything but a
// bitmap of this engine is a type mismatch.
clsBitmap* bitmapArgument(const Variant& v) {
    if (v.isEmpty())
        return nullptr;
    auto* b = dynamic_cast<clsBitmap*>(v.object().get());
    if (!b && v.object())
        throw AutomationError(err::TypeMismatch, "Type mismatch: a clsBitmap object was expected");
    return b;
}

Variant automationBool(bool b) {
    return Variant::fromBool(b);
}

int16_t optionalInt16(const std::vector<Variant>& args, size_t i) {
    return i < args.size() && !args[i].isEmpty() ? args[i].toInt16() : int16_t(0);
}

} // namespace

const automation::DispatchTable& clsBitmap::Table() {
    static const automation::DispatchTable table("_clsBitmap",
                                                 {
                                                     {"BMPSource", id::BMPSource, Get | Put, 0, 0},
                                                     {"ImageDC", id::ImageDC, Get, 0, 0},
                                                     {"Width", id::Width, Get, 0, 0},
                                                     {"Height", id::Height, Get, 0, 0},
                                                     {"Array3DVal", id::Array3DVal, Get | Put, 3, 0},
                                                     {"BMInfo", id::BMInfo, Get, 0, 0},
                                                     {"Array3D", id::Array3D, Get, 0, 0},
                                                     {"SetBitmap", id::SetBitmap, Call, 3, 2},
                                                     {"Compare", id::Compare, Call, 7, 1},
                                                     {"Overlay", id::Overlay, Call, 2, 0},
                                                     {"OverlayAdded", id::OverlayAdded, Call, 2, 0},
                                                     {"OverlayRemoved", id::OverlayRemoved, Call, 2, 0},
                                                     {"ZoomBitmap", id::ZoomBitmap, Call, 5, 0},
                                                     {"ZoomBitmap2", id::ZoomBitmap2, Call, 6, 0},
                                                     {"CreateCBF", id::CreateCBF, Call, 2, 0},
                                                     {"CreateGIF", id::CreateGIF, Call, 2, 0},
                                                     {"CreateBMP", id::CreateBMP, Call, 2, 0},
                                                     {"DisplayImage", id::DisplayImage, Call, 1, 0},
                                                     {"DisplayImage2", id::DisplayImage2, Call, 4, 0},
                                                     {"DisplayZoomedImage", id::DisplayZoomedImage, Call, 8, 1},
                                                     {"SaveCompare", id::SaveCompare, Call, 2, 0},
                                                     {"LoadPicWithImage", id::LoadPicWithImage, Call, 1, 0},
                                                     {"SetBitmap2", id::SetBitmap2, Call, 1, 0},
                                                 });
    return table;
}

Variant clsBitmap::invoke(int32_t dispid, InvokeKind kind, std::vector<Variant>& args) {
    const automation::DispatchMember* m = &Table().require(dispid, kind);
    if (kind == InvokeKind::PropertyPut) {
        automation::checkPutArguments(*m, args);
        if (dispid == id::BMPSource)
            setBMPSource(args[0].toInt32());
        else
            setArray3DVal(args[0].toInt16(), args[1].toInt16(), args[2].toInt16(),
                          static_cast<uint8_t>(args[3].toInt16() & 0xFF));
        return {};
    }
    automation::checkArgumentCount(*m, args);
    switch (dispid) {
    case id::BMPSource:
        return Variant::fromInt32(BMPSource());
    case id::ImageDC:
        return Variant::fromInt32(ImageDC());
    case id::Width:
        return Variant::fromInt32(Width());
    case id::Height:
        return Variant::fromInt32(Height());
    case id::Array3DVal:
        return Variant::fromByte(Array3DVal(args[0].toInt16(), args[1].toInt16(), args[2].toInt16()));
    case id::Array3D:
        return Variant::fromByte(Array3D());
    case id::SetBitmap:
        return automationBool(SetBitmap(args[0].toInt32(), optionalInt16(args, 1), optionalInt16(args, 2)));
    case id::SetBitmap2:
        return automationBool(SetBitmap2(args[0].toString()));
    case id::Compare: {
        const int32_t background = args.size() > 6 && !args[6].isEmpty() ? args[6].toInt32() : 0xFFFFFF;
        return automationBool(
            Compare(bitmapArgument(args[0]), bitmapArgument(args[1]), args[2], args[3], args[4], args[5], background));
    }
    case id::Overlay:
        return automationBool(Overlay(args[0].toInt32(), args[1].toInt32()));
    case id::OverlayAdded:
        return automationBool(OverlayAdded(args[0].toInt32(), args[1]));
    case id::OverlayRemoved:
        return automationBool(OverlayRemoved(args[0].toInt32(), args[1]));
    case id::ZoomBitmap:
        ZoomBitmap(args[0], args[1].toInt32(), args[2].toInt32(), args[3].toInt32(), args[4].toInt32());
        return {};
    case id::ZoomBitmap2:
        ZoomBitmap2(args[0].toInt32(), args[1].toInt32(), args[2].toInt32(), args[3].toInt32(), args[4].toInt32(),
                    args[5].toInt32());
        return {};
    case id::CreateCBF:
        CreateCBF(args[0].toString(), args[1].toString());
        return {};
    case id::CreateGIF:
        CreateGIF(args[0].toString(), args[1].toString());
        return {};
    case id::CreateBMP:
        CreateBMP(args[0], args[1].toString());
        return {};
    case id::DisplayImage:
        DisplayImage(args[0]);
        return {};
    case id::DisplayImage2:
        DisplayImage2(args[0], args[1], args[2], args[3]);
        return {};
    case id::DisplayZoomedImage: // the optional ZoomFactor is accepted and not used
        DisplayZoomedImage(args[0], args[1], args[2], args[3], args[4], args[5], args[6]);
        return {};
    case id::SaveCompare:
        SaveCompare(args[0].toString(), args[1]);
        return {};
    case id::LoadPicWithImage:
        LoadPicWithImage(args[0]);
        return {};
    default:
        throw AutomationError(err::ObjectDoesNotSupport,
                              "Object doesn't support this property or method: _clsBitmap." + m->name);
    }
}

void registerEngineClasses() {
    automation::ClassRegistry::instance().registerClass("Tavrello.clsBitmap",
                                                        [] { return std::make_shared<clsBitmap>(); });
    registerConverterClass();
}

} // namespace engine
