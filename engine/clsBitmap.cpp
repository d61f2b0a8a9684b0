#include "clsBitmap.h"

#include "BmpReader.h"
#include "platform/automation/AutomationError.h"
#include "platform/gdi/Gdi.h"

#include <new>

namespace engine {

using automation::AutomationError;
namespace err = automation::err;

clsBitmap::clsBitmap() = default;

clsBitmap::~clsBitmap() { releaseHandles(); }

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

bool clsBitmap::SetBitmap(int32_t NewBitmap, int16_t maxWidth, int16_t maxHeight) {
    // A second load lets go of what the first one made.
    gdi::DeleteDC(static_cast<gdi::HDC>(imageDC_));
    if (bmpSource_ != NewBitmap)
        gdi::DeleteObject(static_cast<gdi::HGDIOBJ>(bmpSource_));
    channels_ = 0;
    width_ = height_ = 0;
    pixels_ = PixelBuffer();
    lastAdditions_.reset();
    lastRemovals_.reset();

    bool ok = true;
    bmpSource_ = NewBitmap;
    imageDC_ = static_cast<int32_t>(gdi::CreateCompatibleDC(0));
    if (imageDC_ == 0)
        ok = false;

    gdi::BITMAP bm{};
    const auto source = static_cast<gdi::HANDLE32>(NewBitmap);
    if (gdi::GetObjectA(source, sizeof bm, &bm) != 0) {
        gdi::HGDIOBJ displaced = gdi::SelectObject(static_cast<gdi::HDC>(imageDC_), source);
        gdi::DeleteObject(displaced);
    } else {
        const gdi::HWND window = source;
        const gdi::HDC windowDC = gdi::GetWindowDC(window);
        // Without a window DC the handle is taken to be a device context itself.
        const gdi::HDC from = windowDC != 0 ? windowDC : source;
        gdi::DeleteDC(static_cast<gdi::HDC>(imageDC_));
        imageDC_ = static_cast<int32_t>(gdi::CreateCompatibleDC(from));
        bmpSource_ = static_cast<int32_t>(gdi::CreateCompatibleBitmap(from, maxWidth, maxHeight));
        gdi::HGDIOBJ displaced = gdi::SelectObject(static_cast<gdi::HDC>(imageDC_), static_cast<gdi::HBITMAP>(bmpSource_));
        gdi::DeleteObject(displaced);
        gdi::BitBlt(static_cast<gdi::HDC>(imageDC_), 0, 0, maxWidth, maxHeight, from, 0, 0, gdi::SRCCOPY);
        if (windowDC != 0)
            gdi::ReleaseDC(window, windowDC);
    }

    const int32_t width = maxWidth != 0 ? maxWidth : bm.bmWidth;
    const int32_t height = maxHeight != 0 ? maxHeight : bm.bmHeight;
    gdi::BITMAPINFOHEADER& h = bmInfo_.BMIHeader;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = 0;
    h.biSizeImage = ((width * 32 + 31) / 32) * 4 * height;

    if (width <= 0 || height <= 0)
        throw AutomationError(err::SubscriptOutOfRange,
                              "Subscript out of range: SetBitmap needs a width and height for a window or device "
                              "context (got " + std::to_string(width) + " x " + std::to_string(height) + ")");
    try {
        pixels_ = PixelBuffer(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, true);
    } catch (const std::bad_alloc&) {
        throw AutomationError(err::OutOfMemory, "Out of memory for a " + std::to_string(width) + " x " +
                                                    std::to_string(height) + " bitmap");
    }
    width_ = width;
    height_ = height;
    channels_ = 4;
    if (gdi::GetDIBits(static_cast<gdi::HDC>(imageDC_), static_cast<gdi::HBITMAP>(bmpSource_), 0,
                       static_cast<gdi::UINT>(height), pixels_.data(), &bmInfo_, gdi::DIB_RGB_COLORS) == 0)
        ok = false;
    return ok;
}

bool clsBitmap::SetBitmap2(const std::string& BitmapName) {
    // Everything is read and made before the object changes, so a failure leaves it
    // as it was.
    LoadedBmp loaded = ReadBmpFile(BitmapName);
    const gdi::HDC dc = gdi::CreateCompatibleDC(0);
    const gdi::HBITMAP placeholder = gdi::CreateCompatibleBitmap(dc, 1, 1);
    gdi::DeleteObject(gdi::SelectObject(dc, placeholder));

    releaseHandles();
    imageDC_ = static_cast<int32_t>(dc);
    bmpSource_ = static_cast<int32_t>(placeholder);
    bmInfo_.BMIHeader = loaded.header;
    width_ = loaded.header.biWidth;
    height_ = loaded.header.biHeight;
    channels_ = 3;
    pixels_ = std::move(loaded.pixels);
    lastAdditions_.reset();
    lastRemovals_.reset();
    return true;
}

} // namespace engine
