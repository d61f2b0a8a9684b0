#include "clsBitmap.h"

#include "BmpWriter.h"
#include "PictureBoxCalls.h"
#include "ScratchPictureBox.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/gdi/Gdi.h"

#include <cstring>
#include <new>

namespace engine {

using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;
namespace err = automation::err;

namespace {

constexpr int16_t kPixels = picture::PictureBox::ScalePixels;
constexpr int16_t kTwips = picture::PictureBox::ScaleTwips;
constexpr int32_t kGreen = 0x00FF00; // RGB(0, 255, 0)
constexpr int32_t kBlue = 0xFF0000;  // RGB(0, 0, 255)

const char* const kConverterProgId = "corvaneClasses.clsGrfConvert";

[[noreturn]] void notLoaded(const char* what) {
    throw AutomationError(err::SubscriptOutOfRange,
                          std::string("Subscript out of range: the bitmap has no pixels to ") + what +
                              " (it was never loaded)");
}

} // namespace

void clsBitmap::CreateBMP(const Variant& PixBox, const std::string& sFileNameDiffBMP) {
    PictureBoxCalls box(PixBox);
    box.setWidth(box.ScaleX(width_, kPixels, kTwips));
    box.setHeight(box.ScaleY(height_, kPixels, kTwips));
    stretchFromArray(box.hDC(), width_, height_, 0, 0, width_, height_);
    box.Refresh();
    box.Image();
    // The file holds the whole image, written from the array: what the borderless box
    // now shows, pixel for pixel, whatever border the caller's box may have.
    writeBmpFromArray(sFileNameDiffBMP);
}

void clsBitmap::writeBmpFromArray(const std::string& path) const {
    if (!isLoaded())
        notLoaded("write");
    WriteBmpFile(path, {pixels_.data(), width_, height_, channels_});
}

void clsBitmap::convertThroughScratchBox(const std::string& bmpPath, const std::string& outPath, const char* method) {
    PictureBoxCalls box(frmPix::Picture3());
    // Both sizes go through ScaleX, as the scratch box has square pixels.
    box.setWidth(box.ScaleX(width_, kPixels, kTwips));
    box.setHeight(box.ScaleX(height_, kPixels, kTwips));
    stretchFromArray(box.hDC(), width_, height_, 0, 0, width_, height_);
    box.Refresh();
    box.Image();
    WriteBmpFile(bmpPath, {pixels_.data(), width_, height_, channels_});

    {
        // A fresh converter for every call; the BMP exists before it is asked, and the
        // output name is set before the conversion.
        std::shared_ptr<automation::DispatchObject> converter =
            automation::ClassRegistry::instance().create(kConverterProgId);
        std::vector<Variant> in{Variant::fromString(bmpPath)};
        converter->invokeByName("InFileName", InvokeKind::PropertyPut, in);
        std::vector<Variant> out{Variant::fromString(outPath)};
        converter->invokeByName("OutFileName", InvokeKind::PropertyPut, out);
        std::vector<Variant> none;
        converter->invokeByName(method, InvokeKind::Method, none);
    }
    box.setPicture(std::make_shared<picture::Picture>());
}

void clsBitmap::CreateCBF(const std::string& sFileNameBMP, const std::string& sFileNameCBF) {
    convertThroughScratchBox(sFileNameBMP, sFileNameCBF, "BMPtoCBF");
}

void clsBitmap::CreateGIF(const std::string& sFileNameBMP, const std::string& sFileNameGIF) {
    convertThroughScratchBox(sFileNameBMP, sFileNameGIF, "makeGIF");
}

std::shared_ptr<clsBitmap> clsBitmap::copyOfArray() const {
    if (!isLoaded())
        notLoaded("copy");
    // Made from the array, not from ImageDC: a file-loaded object's device context
    // holds only its 1 x 1 placeholder.
    auto copy = std::make_shared<clsBitmap>();
    copy->imageDC_ = static_cast<int32_t>(gdi::CreateCompatibleDC(0));
    copy->bmpSource_ =
        static_cast<int32_t>(gdi::CreateCompatibleBitmap(static_cast<gdi::HDC>(copy->imageDC_), width_, height_));
    gdi::DeleteObject(
        gdi::SelectObject(static_cast<gdi::HDC>(copy->imageDC_), static_cast<gdi::HBITMAP>(copy->bmpSource_)));
    try {
        copy->pixels_ = PixelBuffer(pixels_.size(), false);
    } catch (const std::bad_alloc&) {
        throw AutomationError(err::OutOfMemory, "Out of memory for a copy of a " + std::to_string(width_) + " x " +
                                                    std::to_string(height_) + " bitmap");
    }
    std::memcpy(copy->pixels_.data(), pixels_.data(), pixels_.size());
    copy->width_ = width_;
    copy->height_ = height_;
    copy->channels_ = channels_;
    copy->bmInfo_ = bmInfo_;
    return copy;
}

void clsBitmap::SaveCompare(const std::string& CompareFileName, const Variant& PixBox) {
    std::shared_ptr<clsBitmap> copy = copyOfArray();
    if (!lastAdditions_ || !lastRemovals_)
        throw AutomationError(err::TypeMismatch, "Type mismatch: SaveCompare has no difference lists (this bitmap was "
                                                 "not the receiver of a Compare)");
    // The lists of the last Compare, shared with the caller's, in the viewer's
    // default colours.
    Variant additions = Variant::fromArray(lastAdditions_);
    Variant removals = Variant::fromArray(lastRemovals_);
    copy->OverlayAdded(kGreen, additions);
    copy->OverlayRemoved(kBlue, removals);
    PictureBoxCalls box(PixBox);
    box.setPicture(std::make_shared<picture::Picture>());
    copy->DisplayImage(Variant::fromInt32(static_cast<int32_t>(box.hDC())));
    copy->CreateBMP(PixBox, CompareFileName);
}

void clsBitmap::LoadPicWithImage(const Variant& PixBox) {
    PictureBoxCalls box(PixBox);
    if (!isLoaded())
        notLoaded("make a picture from");
    // The picture gets a bitmap of its own, a copy of the image, and deletes it when
    // the box lets go of it.
    const gdi::HDC dc = gdi::CreateCompatibleDC(0);
    const gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(dc, width_, height_);
    gdi::DeleteDC(dc);
    if (bitmap == 0)
        throw AutomationError(err::OutOfMemory, "Out of memory for a picture of " + std::to_string(width_) + " x " +
                                                    std::to_string(height_) + " pixels");
    const BITMAPINFO info = bmInfo_;
    gdi::SetDIBits(0, bitmap, 0, static_cast<gdi::UINT>(height_), pixels_.data(), &info, gdi::DIB_RGB_COLORS);
    box.setPicture(std::make_shared<picture::Picture>(bitmap, true));
}

} // namespace engine
