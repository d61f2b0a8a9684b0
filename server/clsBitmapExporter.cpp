#include "clsBitmapExporter.h"

#include "ExporterRegistry.h"
#include "WireTypes.h"

#include "engine/clsBitmap.h"
#include "platform/automation/AutomationError.h"

namespace server {

using automation::InvokeKind;
using W = WireType;

namespace {

QVariant readBMInfo(automation::DispatchObject& object) {
    auto* bitmap = dynamic_cast<engine::clsBitmap*>(&object);
    if (!bitmap)
        throw automation::AutomationError(automation::err::TypeMismatch,
                                          "Type mismatch: BMInfo of an object that is no clsBitmap");
    return QVariant::fromValue(BitmapInfoRecord{bitmap->BMInfo()});
}

int32_t dispidOf(const char* name) {
    return engine::clsBitmap::Table().findByName(name)->dispid;
}

void method(ClassExporter& e, const char* name, std::vector<WireArg> args, WireType result = W::None) {
    e.addMethod({QString::fromLatin1(name), dispidOf(name), InvokeKind::Method, std::move(args), result, {}});
}

} // namespace

void registerClsBitmapExporter() {
    auto e =
        std::make_shared<ClassExporter>(QStringLiteral("Tavrello.clsBitmap"), QStringLiteral("_clsBitmap"),
                                        QStringLiteral("org.tavrello.Tavrello.clsBitmap"), QStringLiteral("clsBitmap"));
    // Slot order of _clsBitmap; optional arguments are always passed.
    e->addProperty({QStringLiteral("BMPSource"), dispidOf("BMPSource"), W::Int32, true});
    e->addProperty({QStringLiteral("ImageDC"), dispidOf("ImageDC"), W::Int32, false});
    e->addProperty({QStringLiteral("Width"), dispidOf("Width"), W::Int32, false});
    e->addProperty({QStringLiteral("Height"), dispidOf("Height"), W::Int32, false});
    e->addIndexedProperty(QStringLiteral("Array3DVal"), dispidOf("Array3DVal"),
                          {{"i", W::Int16}, {"iPixel", W::Int16}, {"iScanline", W::Int16}}, W::Byte, true);
    e->addProperty({QStringLiteral("BMInfo"), dispidOf("BMInfo"), W::BitmapInfo, false}, readBMInfo);
    e->addProperty({QStringLiteral("Array3D"), dispidOf("Array3D"), W::Byte, false});
    method(*e, "SetBitmap", {{"NewBitmap", W::Int32}, {"maxWidth", W::Int16}, {"maxHeight", W::Int16}}, W::Bool);
    method(*e, "Compare",
           {{"BMP", W::Object},
            {"BaseLineBMP", W::Object},
            {"AddColor", W::Variant, true},
            {"RemoveColor", W::Variant, true},
            {"CompareArrayNew", W::DifferenceList, true},
            {"CompareArrayBL", W::DifferenceList, true},
            {"BGColor", W::Int32}},
           W::Bool);
    method(*e, "Overlay", {{"colorOriginal", W::Int32}, {"colorRevised", W::Int32}}, W::Bool);
    method(*e, "OverlayAdded", {{"colorRevised", W::Int32}, {"CompareArrayNew", W::DifferenceList}}, W::Bool);
    method(*e, "OverlayRemoved", {{"colorOriginal", W::Int32}, {"CompareArrayBL", W::DifferenceList}}, W::Bool);
    method(*e, "ZoomBitmap",
           {{"PixBox", W::PictureBox}, {"ULX", W::Int32}, {"ULY", W::Int32}, {"LRX", W::Int32}, {"LRY", W::Int32}});
    method(*e, "ZoomBitmap2",
           {{"DestWidth", W::Int32},
            {"DestHeight", W::Int32},
            {"ULX", W::Int32},
            {"ULY", W::Int32},
            {"LRX", W::Int32},
            {"LRY", W::Int32}});
    method(*e, "CreateCBF", {{"sFileNameBMP", W::String}, {"sFileNameCBF", W::String}});
    method(*e, "CreateGIF", {{"sFileNameBMP", W::String}, {"sFileNameGIF", W::String}});
    method(*e, "CreateBMP", {{"PixBox", W::PictureBox}, {"sFileNameDiffBMP", W::String}});
    method(*e, "DisplayImage", {{"DestDC", W::Int32}});
    method(
        *e, "DisplayImage2",
        {{"DestDC", W::Int32}, {"DestWidth", W::Double}, {"DestHeight", W::Double}, {"ZoomFactor", W::Double, true}});
    method(*e, "DisplayZoomedImage",
           {{"DestDC", W::Int32},
            {"DestWidth", W::Double},
            {"DestHeight", W::Double},
            {"ULX", W::Double},
            {"ULY", W::Double},
            {"SrcWidth", W::Double},
            {"SrcHeight", W::Double},
            {"ZoomFactor", W::Double}});
    method(*e, "SaveCompare", {{"CompareFileName", W::String}, {"PixBox", W::PictureBox}});
    method(*e, "LoadPicWithImage", {{"PixBox", W::PictureBox}});
    method(*e, "SetBitmap2", {{"BitmapName", W::String}}, W::Bool);
    ExporterRegistry::instance().add(std::move(e));
}

} // namespace server
