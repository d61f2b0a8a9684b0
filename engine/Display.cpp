/*
 * Draws the bitmap's pixel array onto a GDI device context: whole, fitted to a box, or from a
 * chosen source rectangle. The Display and Zoom methods work out the target and the sizes, then
 * all end in stretchFromArray, which throws for an unloaded bitmap and otherwise makes the
 * StretchDIBits call with the destination at (0, 0). The Display methods draw to the caller's
 * context, the Zoom methods to the object's own imageDC_.
 */
#include "clsBitmap.h"

#include "FitRect.h"
#include "platform/automation/AutomationError.h"
#include "platform/gdi/Gdi.h"

namespace engine {

using automation::AutomationError;
using automation::Variant;
namespace err = automation::err;

namespace {

int32_t checkedDifference(int32_t to, int32_t from, const char* what) {
    // Widened first, because the 32-bit subtraction could itself overflow: 2147483647 - (-1) gives
    // 2147483648 here and throws.
    const int64_t d = int64_t(to) - int64_t(from);
    if (d < INT32_MIN || d > INT32_MAX)
        throw AutomationError(err::Overflow, std::string("Overflow: ") + what + " = " + std::to_string(to) + " - " +
                                                 std::to_string(from) + " does not fit into a 32-bit integer");
    return static_cast<int32_t>(d);
}

} // namespace

void clsBitmap::stretchFromArray(uint32_t destDC, int32_t destWidth, int32_t destHeight, int32_t xSrc, int32_t ySrc,
                                 int32_t srcWidth, int32_t srcHeight) const {
    if (!isLoaded())
        throw AutomationError(err::SubscriptOutOfRange,
                              "Subscript out of range: the bitmap has no pixels to draw (it was never loaded)");
    // The destination's own stretch mode applies; a handle that is no device context
    // draws nothing, and the callers are told nothing either way.
    const BITMAPINFO info = bmInfo_;
    gdi::StretchDIBits(destDC, 0, 0, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, pixels_.data(), &info,
                       gdi::DIB_RGB_COLORS, gdi::SRCCOPY);
}

void clsBitmap::DisplayImage(const Variant& DestDC) {
    // The handle arrives as a signed number, and the cast keeps its bits: -1 becomes 0xFFFFFFFF.
    const auto dc = static_cast<uint32_t>(DestDC.toInt32());
    stretchFromArray(dc, width_, height_, 0, 0, width_, height_);
}

void clsBitmap::DisplayImage2(const Variant& DestDC, const Variant& DestWidth, const Variant& DestHeight,
                              Variant& ZoomFactor) {
    const auto dc = static_cast<uint32_t>(DestDC.toInt32());
    const FitResult fit = FitImage(width_, height_, DestWidth.toInt32(), DestHeight.toInt32());
    // Tested here as well as in stretchFromArray, so that a bitmap without pixels throws before
    // the caller's ZoomFactor is overwritten.
    if (!isLoaded())
        throw AutomationError(err::SubscriptOutOfRange,
                              "Subscript out of range: the bitmap has no pixels to draw (it was never loaded)");
    ZoomFactor = Variant::fromDouble(fit.zoomFactor);
    stretchFromArray(dc, fit.widthPx, fit.heightPx, 0, 0, width_, height_);
}

void clsBitmap::DisplayZoomedImage(const Variant& DestDC, const Variant& DestWidth, const Variant& DestHeight,
                                   const Variant& ULX, const Variant& ULY, const Variant& SrcWidth,
                                   const Variant& SrcHeight) {
    // ULY counts rows up from the bottom row, as source rectangles of a bottom-up DIB do.
    stretchFromArray(static_cast<uint32_t>(DestDC.toInt32()), DestWidth.toInt32(), DestHeight.toInt32(), ULX.toInt32(),
                     ULY.toInt32(), SrcWidth.toInt32(), SrcHeight.toInt32());
}

void clsBitmap::ZoomBitmap(const Variant& /*PixBox: not used*/, int32_t ULX, int32_t ULY, int32_t LRX, int32_t LRY) {
    // The destination is the bitmap's own size, so a smaller selection is enlarged to width_ x
    // height_.
    ZoomBitmap2(width_, height_, ULX, ULY, LRX, LRY);
}

void clsBitmap::ZoomBitmap2(int32_t DestWidth, int32_t DestHeight, int32_t ULX, int32_t ULY, int32_t LRX, int32_t LRY) {
    // The LR corner is exclusive: ULX = 10 and LRX = 30 give 20 columns, 10 to 29. Swapped corners
    // give a negative size, which is passed on as it is.
    const int32_t srcWidth = checkedDifference(LRX, ULX, "LRX - ULX");
    const int32_t srcHeight = checkedDifference(LRY, ULY, "LRY - ULY");
    // For a file-loaded object the device context holds only the 1 x 1 placeholder.
    stretchFromArray(static_cast<uint32_t>(imageDC_), DestWidth, DestHeight, ULX, ULY, srcWidth, srcHeight);
}

} // namespace engine
