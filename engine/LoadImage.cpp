/*
 * Reads a BMP file into memory and copies its pixels into a new GDI bitmap, turning a failed read
 * or copy into a 0 handle.
 */
#include "LoadImage.h"

#include "BmpReader.h"
#include "platform/automation/AutomationError.h"
#include "platform/gdi/Gdi.h"

namespace engine {

gdi::HBITMAP LoadImageA(const std::string& path) {
    try {
        LoadedBmp bmp = ReadBmpFile(path, BmpForms::AnyRgb);
        const gdi::HDC dc = gdi::CreateCompatibleDC(0);
        const gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(dc, bmp.width, bmp.height);
        gdi::BITMAPINFO info{};
        // The positive height declares the rows bottom-up; 3 or 4 channels become 24 or 32 bits.
        info.BMIHeader = {40, bmp.width, bmp.height, 1, int16_t(bmp.channels * 8), 0, 0, 0, 0, 0, 0};
        // Success means every scan line was copied; after a partial copy the bitmap is deleted
        // below.
        const bool copied = bitmap != 0 && gdi::SetDIBits(dc, bitmap, 0, static_cast<gdi::UINT>(bmp.height),
                                                          bmp.pixels.data(), &info, gdi::DIB_RGB_COLORS) == bmp.height;
        gdi::DeleteDC(dc);
        if (!copied) {
            gdi::DeleteObject(bitmap);
            return 0;
        }
        return bitmap;
    } catch (const automation::AutomationError&) {
        return 0; // the loader's callers only learn that nothing was loaded
    }
}

} // namespace engine
