#include "clsBitmap.h"

#include "BmpReader.h"
#include "platform/automation/AutomationError.h"
#include "platform/gdi/Gdi.h"

#include <cstring>
#include <new>

namespace engine {

using automation::AutomationError;
namespace err = automation::err;

clsBitmap::clsBitmap() = default;

clsBitmap::~clsBitmap() {
    releaseHandles();
}

void clsBitmap::releaseHandles() {
    // Failures are ignored; the device context goes first so that its bitmap is free.
    gdi::DeleteDC(static_cast<gdi::HDC>(imageDC_));
    gdi::DeleteObject(static_cast<gdi::HGDIOBJ>(bmpSource_));
    imageDC_ = 0;
    bmpSource_ = 0;
}

size_t clsBitmap::elementIndex(int16_t i, int16_t iPixel, int16_t iScanline) const {
    if (i < 1 || i > channels_ || iPixel < 1 || iPixel > width_ || iScanline < 1 || iScanline > height_)
        throw AutomationError(err::SubscriptOutOfRange,
                              "Subscript out of range: Array3D(" + std::to_string(i) + ", " + std::to_string(iPixel) +
                                  ", " + std::to_string(iScanline) + ") is outside (1.." + std::to_string(channels_) +
                                  ", 1.." + std::to_string(width_) + ", 1.." + std::to_string(height_) + ")");
    return (static_cast<size_t>(iScanline - 1) * static_cast<size_t>(width_) + static_cast<size_t>(iPixel - 1)) *
               static_cast<size_t>(channels_) +
           static_cast<size_t>(i - 1);
}

uint8_t clsBitmap::Array3DVal(int16_t i, int16_t iPixel, int16_t iScanline) const {
    return pixels_.data()[elementIndex(i, iPixel, iScanline)];
}

void clsBitmap::setArray3DVal(int16_t i, int16_t iPixel, int16_t iScanline, uint8_t value) {
    pixels_.data()[elementIndex(i, iPixel, iScanline)] = value;
}

namespace {

// Width and height as SetBitmap will allocate them, checked before anything is made:
// error 9 for a size of 0 or less (a window or device context given without one),
// error 7 beyond the bitmap limit, which sizes from a client never pass.
void checkSetBitmapSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        throw AutomationError(err::SubscriptOutOfRange,
                              "Subscript out of range: SetBitmap needs a width and height for a window or device "
                              "context (got " +
                                  std::to_string(width) + " x " + std::to_string(height) + ")");
    if (int64_t(width) * height > gdi::kMaxBitmapPixels)
        throw AutomationError(err::OutOfMemory, "Out of memory: a " + std::to_string(width) + " x " +
                                                    std::to_string(height) + " bitmap is larger than the limit of " +
                                                    std::to_string(gdi::kMaxBitmapPixels) + " pixels");
}

// The image size field of a 32-bit DIB, in 64 bits so that no size can wrap it.
int32_t imageBytesOf32Bit(int32_t width, int32_t height) {
    const int64_t bytes = ((int64_t(width) * 32 + 31) / 32) * 4 * int64_t(height);
    if (bytes > INT32_MAX)
        throw AutomationError(err::Overflow, "Overflow: a " + std::to_string(width) + " x " + std::to_string(height) +
                                                 " bitmap has more bytes than biSizeImage holds");
    return static_cast<int32_t>(bytes);
}

} // namespace

bool clsBitmap::SetBitmap(int32_t NewBitmap, int16_t maxWidth, int16_t maxHeight) {
    // The new device context, bitmap and array are made aside and the object takes
    // them only once the pixels are read: a failure, error or False, leaves it as it
    // was. A bitmap handle passes to the object even then, so it is deleted with
    // whatever else was made.
    const auto source = static_cast<gdi::HANDLE32>(NewBitmap);
    gdi::BITMAP bm{};
    const bool isBitmap = gdi::GetObjectA(source, sizeof bm, &bm) != 0;
    gdi::HDC dc = 0;
    gdi::HBITMAP bitmap = isBitmap ? source : 0;
    const auto discard = [&] {
        gdi::DeleteDC(dc);
        if (bitmap != static_cast<gdi::HBITMAP>(bmpSource_))
            gdi::DeleteObject(bitmap);
    };

    const int32_t width = maxWidth != 0 ? maxWidth : bm.bmWidth;
    const int32_t height = maxHeight != 0 ? maxHeight : bm.bmHeight;
    BITMAPINFO info = bmInfo_;
    try {
        checkSetBitmapSize(width, height);
        gdi::BITMAPINFOHEADER& h = info.BMIHeader;
        h.biSize = 40;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = 0;
        h.biSizeImage = imageBytesOf32Bit(width, height);
    } catch (...) {
        discard();
        throw;
    }

    if (isBitmap) {
        dc = gdi::CreateCompatibleDC(0);
    } else {
        const gdi::HWND window = source;
        const gdi::HDC windowDC = gdi::GetWindowDC(window);
        // Without a window DC the handle is taken to be a device context itself.
        const gdi::HDC from = windowDC != 0 ? windowDC : source;
        dc = gdi::CreateCompatibleDC(from);
        bitmap = gdi::CreateCompatibleBitmap(from, maxWidth, maxHeight);
        gdi::DeleteObject(gdi::SelectObject(dc, bitmap));
        gdi::BitBlt(dc, 0, 0, maxWidth, maxHeight, from, 0, 0, gdi::SRCCOPY);
        if (windowDC != 0)
            gdi::ReleaseDC(window, windowDC);
    }

    PixelBuffer pixels;
    try {
        pixels = PixelBuffer(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, true);
    } catch (const std::bad_alloc&) {
        discard();
        throw AutomationError(err::OutOfMemory, "Out of memory for a " + std::to_string(width) + " x " +
                                                    std::to_string(height) + " bitmap");
    }
    if (dc == 0 ||
        gdi::GetDIBits(dc, bitmap, 0, static_cast<gdi::UINT>(height), pixels.data(), &info, gdi::DIB_RGB_COLORS) == 0) {
        discard();
        return false;
    }

    // A second load lets go of what the first one made; the old device context goes
    // first, so that a bitmap loaded again can be selected into the new one.
    gdi::DeleteDC(static_cast<gdi::HDC>(imageDC_));
    if (static_cast<gdi::HBITMAP>(bmpSource_) != bitmap)
        gdi::DeleteObject(static_cast<gdi::HGDIOBJ>(bmpSource_));
    if (isBitmap)
        gdi::DeleteObject(gdi::SelectObject(dc, bitmap)); // displaces the context's initial bitmap
    imageDC_ = static_cast<int32_t>(dc);
    bmpSource_ = static_cast<int32_t>(bitmap);
    bmInfo_ = info;
    width_ = width;
    height_ = height;
    channels_ = 4;
    pixels_ = std::move(pixels);
    lastAdditions_.reset();
    lastRemovals_.reset();
    return true;
}

bool clsBitmap::SetBitmap2(const std::string& BitmapName) {
    // Everything is read and made before the object changes, so a failure leaves it
    // as it was.
    adoptPicture(ReadBmpFile(BitmapName));
    return true;
}

void clsBitmap::adoptPicture(LoadedBmp picture) {
    // 3 bytes a pixel as a BMP file has them, 4 as a copy of a bitmap loaded from a handle.
    if ((picture.channels != 3 && picture.channels != 4) || picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) *
                                    static_cast<size_t>(picture.channels))
        throw AutomationError(err::InvalidCall, "Invalid procedure call: a picture of " +
                                                    std::to_string(picture.width) + " x " +
                                                    std::to_string(picture.height) + " pixels without its pixels");
    const gdi::HDC dc = gdi::CreateCompatibleDC(0);
    const gdi::HBITMAP placeholder = gdi::CreateCompatibleBitmap(dc, 1, 1);
    gdi::DeleteObject(gdi::SelectObject(dc, placeholder));

    releaseHandles();
    imageDC_ = static_cast<int32_t>(dc);
    bmpSource_ = static_cast<int32_t>(placeholder);
    bmInfo_.BMIHeader = picture.header;
    width_ = picture.width;
    height_ = picture.height;
    channels_ = picture.channels;
    pixels_ = std::move(picture.pixels);
    lastAdditions_.reset();
    lastRemovals_.reset();
}

void clsBitmap::loadCopyOf(const clsBitmap& source) {
    if (!source.isLoaded())
        throw AutomationError(err::SubscriptOutOfRange,
                              "Subscript out of range: the bitmap to copy has no pixels (it was never loaded)");
    if (&source == this)
        return;
    PixelBuffer pixels;
    try {
        pixels = PixelBuffer(source.pixels_.size(), false);
    } catch (const std::bad_alloc&) {
        throw AutomationError(err::OutOfMemory, "Out of memory for a copy of a " + std::to_string(source.width_) +
                                                    " x " + std::to_string(source.height_) + " bitmap");
    }
    std::memcpy(pixels.data(), source.pixels_.data(), source.pixels_.size());
    LoadedBmp copy;
    copy.header = source.bmInfo_.BMIHeader;
    copy.channels = source.channels_;
    copy.width = source.width_;
    copy.height = source.height_;
    copy.pixels = std::move(pixels);
    adoptPicture(std::move(copy));
}

} // namespace engine
