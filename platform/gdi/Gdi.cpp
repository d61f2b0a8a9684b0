/*
 * Keeps bitmaps and device contexts in one handle table and copies pixels between them in memory.
 * A memory DC reaches pixels through its selected bitmap, a window DC through the Surface
 * registered for its window or installed as the screen; DCPixels hides that difference from
 * BitBlt. A failed call reports 0, FALSE or an empty view. A bitmap is created, selected, drawn
 * on, swapped out and then deleted, and a DC from GetWindowDC goes back through ReleaseDC so that
 * its surface's acquire and release balance.
 */
#include "Gdi.h"

#include "GdiInternal.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <variant>
#include <vector>

namespace gdi {

namespace {

struct BitmapObject {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels; // BGRX, top row first, no padding
    // The memory DC that holds this bitmap, or 0 when free. It stays 0 for the stock bitmap, which
    // many DCs hold at once.
    HDC selectedInto = 0;
};

struct DCObject {
    HBITMAP selected = 0; // memory DCs only
    HWND window = 0;      // window DCs only
    bool isWindowDC = false;
    int32_t stretchMode = BLACKONWHITE;
};

struct WindowEntry {
    Surface* surface = nullptr;
};

using Object = std::variant<BitmapObject, DCObject>;

// Objects and windows have separate maps but share one range of numbers, so a handle never means
// both. Surfaces are borrowed pointers.
struct HandleTable {
    std::unordered_map<HANDLE32, Object> objects;
    std::unordered_map<HWND, WindowEntry> windows;
    Surface* screen = nullptr;
    HANDLE32 next = 0x00010000;
    HBITMAP stockBitmap = 0;

    // Steps by 4 past numbers still in use; the first handle is 0x00010004. A counter that wraps
    // to a small value restarts there, so 0 is never given out and can mean failure.
    HANDLE32 allocate() {
        do {
            next += 4;
            if (next < 0x00010000)
                next = 0x00010004;
        } while (objects.contains(next) || windows.contains(next));
        return next;
    }
};

HandleTable& table() {
    static HandleTable t;
    return t;
}

// Gives null for 0, an unknown handle or the handle of a DC. The pointer survives the adding of
// other objects, because unordered_map does not move its elements, but not the erasing of this
// one.
BitmapObject* findBitmap(HANDLE32 h) {
    if (h == 0)
        return nullptr;
    auto it = table().objects.find(h);
    return it == table().objects.end() ? nullptr : std::get_if<BitmapObject>(&it->second);
}

DCObject* findDC(HANDLE32 h) {
    if (h == 0)
        return nullptr;
    auto it = table().objects.find(h);
    return it == table().objects.end() ? nullptr : std::get_if<DCObject>(&it->second);
}

// A new memory DC holds a 1 x 1 bitmap of the system's, which SelectObject hands back
// and which deleting leaves in place, as with the platform's stock objects.
HBITMAP stockBitmap() {
    HandleTable& t = table();
    if (t.stockBitmap == 0) {
        BitmapObject b;
        b.width = b.height = 1;
        b.pixels.assign(1, 0xFF000000u);
        // Recorded in the table as well, so that SelectObject and DeleteObject can recognise this
        // bitmap by its handle.
        t.stockBitmap = t.allocate();
        t.objects.emplace(t.stockBitmap, std::move(b));
    }
    return t.stockBitmap;
}

// The stride equals the width because rows have no padding. The view points into the bitmap's own
// storage and ends with it.
PixelView viewOf(BitmapObject& b) {
    return PixelView{b.pixels.data(), b.width, b.height, b.width};
}

// Null for a memory DC, for a window unregistered since the DC was taken, and for window 0 with no
// screen installed.
Surface* surfaceOf(const DCObject& dc) {
    if (!dc.isWindowDC)
        return nullptr;
    if (dc.window == 0)
        return table().screen;
    auto it = table().windows.find(dc.window);
    return it == table().windows.end() ? nullptr : it->second.surface;
}

// Geometry of a DIB as handed to the transfers; rows are unpadded.
struct DibLayout {
    int32_t width = 0;
    int32_t height = 0; // absolute
    bool bottomUp = false;
    int32_t bytesPerPixel = 0;
    size_t rowBytes = 0;

    // Byte offset of DIB scan line s counted from the bottom.
    size_t offsetOfScan(int32_t s) const {
        // In a DIB of height 3, scan 0 is stored row 0 when bottom-up and row 2 when top-down.
        int32_t storedRow = bottomUp ? s : height - 1 - s;
        return static_cast<size_t>(storedRow) * rowBytes;
    }
};

// Accepts uncompressed 24-bit and 32-bit DIBs and leaves out untouched otherwise. The sign of the
// height gives the row order: -2 means two rows, top row first. INT32_MIN is refused because its
// negation does not fit.
bool layoutOf(const BITMAPINFO* info, DibLayout& out) {
    if (!info)
        return false;
    const BITMAPINFOHEADER& h = info->BMIHeader;
    if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == INT32_MIN)
        return false;
    out.width = h.biWidth;
    out.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    out.bottomUp = h.biHeight > 0;
    out.bytesPerPixel = h.biBitCount / 8;
    out.rowBytes = static_cast<size_t>(out.width) * static_cast<size_t>(out.bytesPerPixel);
    return true;
}

void fillBitmapInfo(const BitmapObject& b, BITMAPINFO* info) {
    BITMAPINFOHEADER& h = info->BMIHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = b.width;
    // A positive height describes the DIB as bottom-up, although the bitmap itself stores its top
    // row first.
    h.biHeight = b.height;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = b.width * 4 * b.height;
}

} // namespace

namespace detail {
// Tells the surface behind a window DC that its pixels were drawn on. A memory DC has no surface,
// so nothing happens for it.
void markChanged(HDC dc) {
    if (DCObject* d = findDC(dc))
        if (Surface* s = surfaceOf(*d))
            s->changed();
}
} // namespace detail

PixelView BitmapPixels(HBITMAP bitmap) {
    BitmapObject* b = findBitmap(bitmap);
    return b ? viewOf(*b) : PixelView{};
}

// The view is fetched anew at each call, since selecting another bitmap or losing the window
// changes what the DC reaches.
PixelView DCPixels(HDC dc) {
    DCObject* d = findDC(dc);
    if (!d)
        return {};
    if (d->isWindowDC) {
        Surface* s = surfaceOf(*d);
        return s ? s->pixels() : PixelView{};
    }
    return BitmapPixels(d->selected);
}

// The reference is only checked for being a live DC, or 0; nothing is taken from it.
HDC CreateCompatibleDC(HDC reference) {
    if (reference != 0 && !findDC(reference))
        return 0;
    HBITMAP stock = stockBitmap();
    HandleTable& t = table();
    DCObject dc;
    dc.selected = stock;
    HDC h = t.allocate();
    t.objects.emplace(h, dc);
    return h;
}

BOOL DeleteDC(HDC dc) {
    DCObject* d = findDC(dc);
    if (!d)
        return FALSE;
    // Frees the bitmap for another DC and for DeleteObject, which would otherwise go on refusing
    // it on account of a DC that no longer exists.
    if (BitmapObject* b = findBitmap(d->selected); b && d->selected != table().stockBitmap)
        b->selectedInto = 0;
    table().objects.erase(dc);
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int32_t width, int32_t height) {
    // The product is formed in 64 bits, because 65536 x 65536 would already overflow 32.
    if (!findDC(dc) || width <= 0 || height <= 0 || int64_t(width) * height > kMaxBitmapPixels)
        return 0;
    BitmapObject b;
    b.width = width;
    b.height = height;
    try {
        // New bitmaps are black, as the platform's are.
        b.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported like a bad size, with handle 0.
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    HandleTable& t = table();
    HBITMAP h = t.allocate();
    t.objects.emplace(h, std::move(b));
    return h;
}

// Returns the bitmap selected before, which callers keep so they can put it back before deleting
// their own. A result of 0 means nothing changed.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    DCObject* d = findDC(dc);
    BitmapObject* b = findBitmap(object);
    if (!d || !b || d->isWindowDC)
        return 0;
    // Must come before the selectedInto test, which would refuse a bitmap that this same DC
    // already holds.
    if (d->selected == object)
        return object;
    if (object != table().stockBitmap) {
        if (b->selectedInto != 0)
            return 0; // a bitmap can be selected into one DC at a time
        b->selectedInto = dc;
    }
    HBITMAP previous = d->selected;
    // The old bitmap becomes free to select elsewhere or delete. The stock bitmap carries no such
    // mark.
    if (BitmapObject* p = findBitmap(previous); p && previous != table().stockBitmap)
        p->selectedInto = 0;
    d->selected = object;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
    BitmapObject* b = findBitmap(object);
    if (!b)
        return FALSE;
    if (object == table().stockBitmap)
        return TRUE; // stock objects stay
    // Deleting a selected bitmap would leave its DC naming a dead handle, so it has to be swapped
    // out first, or its DC deleted.
    if (b->selectedInto != 0)
        return FALSE;
    table().objects.erase(object);
    return TRUE;
}

int32_t GetObjectA(HGDIOBJ object, int32_t bufferSize, void* buffer) {
    BitmapObject* b = findBitmap(object);
    if (!b || !buffer || bufferSize < static_cast<int32_t>(sizeof(BITMAP)))
        return 0;
    BITMAP bm{};
    bm.bmType = 0;
    bm.bmWidth = b->width;
    bm.bmHeight = b->height;
    bm.bmWidthBytes = b->width * 4;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 32;
    // The pixel address is not given out here; BitmapPixels is the way to it.
    bm.bmBits = 0;
    std::memcpy(buffer, &bm, sizeof bm);
    return sizeof(BITMAP);
}

// The surface is not owned and must stay alive until UnregisterWindow.
HWND RegisterWindow(Surface* surface) {
    if (!surface)
        return 0;
    HandleTable& t = table();
    HWND h = t.allocate();
    t.windows.emplace(h, WindowEntry{surface});
    return h;
}

void UnregisterWindow(HWND window) {
    HandleTable& t = table();
    t.windows.erase(window);
    // Device contexts of the window stay valid handles but reach no pixels.
}

// Null takes the screen away, and GetWindowDC(0) then returns 0.
void SetScreenSurface(Surface* surface) {
    table().screen = surface;
}

HDC GetWindowDC(HWND window) {
    HandleTable& t = table();
    if (window == 0 ? t.screen == nullptr : !t.windows.contains(window))
        return 0;
    Surface* surface = window == 0 ? t.screen : t.windows.at(window).surface;
    // Asked before a handle is made, so a surface that refuses leaves nothing to clean up.
    if (!surface->acquire())
        return 0;
    DCObject dc;
    dc.isWindowDC = true;
    dc.window = window;
    HDC h = t.allocate();
    t.objects.emplace(h, dc);
    return h;
}

// The window must be the one the DC was taken for; a mismatch returns 0 and keeps the DC.
int32_t ReleaseDC(HWND window, HDC dc) {
    DCObject* d = findDC(dc);
    if (!d || !d->isWindowDC || d->window != window)
        return 0;
    // Once the window is unregistered there is no surface left to tell, but the handle is still
    // freed.
    if (Surface* surface = surfaceOf(*d))
        surface->release();
    table().objects.erase(dc);
    return 1;
}

BOOL BitBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t xSrc, int32_t ySrc,
            DWORD rop) {
    if (rop != SRCCOPY || !findDC(dest) || !findDC(source))
        return FALSE;
    PixelView dst = DCPixels(dest);
    PixelView src = DCPixels(source);
    if (!dst.pixels || !src.pixels)
        return FALSE;
    // Clip the rectangle against both surfaces at once.
    int64_t x0 = 0, y0 = 0, x1 = width, y1 = height;
    // x0..x1 and y0..y1 are offsets within the rectangle, so one clip serves both sides. With x =
    // -2, xSrc = 0, width 10, a destination 5 wide and a source 20 wide, x0 is 2 and x1 is 7:
    // source columns 2..6 land on 0..4. The 64-bit sums cannot overflow.
    x0 = std::max<int64_t>({x0, -int64_t(x), -int64_t(xSrc)});
    y0 = std::max<int64_t>({y0, -int64_t(y), -int64_t(ySrc)});
    x1 = std::min<int64_t>({x1, int64_t(dst.width) - x, int64_t(src.width) - xSrc});
    y1 = std::min<int64_t>({y1, int64_t(dst.height) - y, int64_t(src.height) - ySrc});
    // A rectangle clipped away entirely still returns TRUE, but reports no change.
    if (x0 < x1 && y0 < y1) {
        for (int64_t r = y0; r < y1; ++r) {
            const uint32_t* from = src.row(static_cast<int32_t>(ySrc + r)) + xSrc + x0;
            uint32_t* to = dst.row(static_cast<int32_t>(y + r)) + x + x0;
            if (dst.pixels == src.pixels)
                std::memmove(to, from, static_cast<size_t>(x1 - x0) * 4);
            else
                std::memcpy(to, from, static_cast<size_t>(x1 - x0) * 4);
        }
        detail::markChanged(dest);
    }
    return TRUE;
}

// Copies scan lines into the caller's buffer and returns how many, or with null bits fills in the
// header and returns the bitmap's height.
int32_t GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, void* bits, BITMAPINFO* info, UINT usage) {
    BitmapObject* b = findBitmap(bitmap);
    if (!findDC(dc) || !b || !info || usage != DIB_RGB_COLORS)
        return 0;
    if (!bits) {
        // Only the header is asked for.
        fillBitmapInfo(*b, info);
        return b->height;
    }
    DibLayout dib;
    if (!layoutOf(info, dib))
        return 0;
    const int64_t first = startScan;
    // Limited by both heights: from scan 2, asking for 10 lines with both heights 5 copies scans 2
    // to 4 and returns 3. The 64-bit sum keeps a huge count from wrapping.
    const auto last = std::min<int64_t>({int64_t(startScan) + scanLines, dib.height, b->height});
    if (first >= last)
        return 0;
    // Where the widths differ, the narrower one counts, and the remaining columns of the output
    // keep their old content.
    const ptrdiff_t cols = std::min(dib.width, b->width);
    auto* out = static_cast<uint8_t*>(bits);
    for (int64_t s = first; s < last; ++s) {
        // DIB scan lines count from the bitmap's bottom row.
        const uint32_t* src = b->pixels.data() + static_cast<size_t>(b->height - 1 - s) * b->width;
        uint8_t* dst = out + dib.offsetOfScan(static_cast<int32_t>(s));
        if (dib.bytesPerPixel == 4) {
            std::memcpy(dst, src, static_cast<size_t>(cols) * 4);
        } else {
            for (ptrdiff_t c = 0; c < cols; ++c) {
                const uint32_t p = src[c];
                // Blue goes first: pixel 0xFF112233 becomes the bytes 33 22 11, and the fourth
                // byte is dropped.
                dst[3 * c] = static_cast<uint8_t>(p);
                dst[3 * c + 1] = static_cast<uint8_t>(p >> 8);
                dst[3 * c + 2] = static_cast<uint8_t>(p >> 16);
            }
        }
    }
    return static_cast<int32_t>(last - first);
}

// The reverse of GetDIBits, with the same scan numbering and limits. Pixels outside the copied
// scans and columns stay as they were.
int32_t SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
                  UINT usage) {
    (void)dc; // the platform takes the DC only for palettes
    BitmapObject* b = findBitmap(bitmap);
    DibLayout dib;
    if (!b || !bits || usage != DIB_RGB_COLORS || !layoutOf(info, dib))
        return 0;
    const int64_t first = startScan;
    const auto last = std::min<int64_t>({int64_t(startScan) + scanLines, dib.height, b->height});
    if (first >= last)
        return 0;
    const ptrdiff_t cols = std::min(dib.width, b->width);
    const auto* in = static_cast<const uint8_t*>(bits);
    for (int64_t s = first; s < last; ++s) {
        uint32_t* dst = b->pixels.data() + static_cast<size_t>(b->height - 1 - s) * b->width;
        const uint8_t* src = in + dib.offsetOfScan(static_cast<int32_t>(s));
        if (dib.bytesPerPixel == 4) {
            for (ptrdiff_t c = 0; c < cols; ++c) {
                uint32_t p = 0;
                // Copied bytewise because the caller's buffer need not be aligned for 32-bit
                // reads.
                std::memcpy(&p, src + 4 * c, 4);
                // The fourth byte is forced to 0xFF whatever the DIB holds there, matching the
                // 24-bit path and new bitmaps.
                dst[c] = p | 0xFF000000u;
            }
        } else {
            for (ptrdiff_t c = 0; c < cols; ++c)
                dst[c] =
                    0xFF000000u | uint32_t(src[3 * c]) | uint32_t(src[3 * c + 1]) << 8 | uint32_t(src[3 * c + 2]) << 16;
        }
    }
    if (b->selectedInto)
        detail::markChanged(b->selectedInto);
    return static_cast<int32_t>(last - first);
}

// Stores the mode on the DC and returns the previous one; a mode out of range changes nothing and
// returns 0.
int32_t SetStretchBltMode(HDC dc, int32_t mode) {
    DCObject* d = findDC(dc);
    if (!d || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    int32_t previous = d->stretchMode;
    d->stretchMode = mode;
    return previous;
}

int32_t GetStretchBltMode(HDC dc) {
    DCObject* d = findDC(dc);
    return d ? d->stretchMode : 0;
}

// Leaves out the stock bitmap, which is made on first need and never deleted, so the count returns
// to its earlier value once everything created has been freed.
size_t LiveHandleCount() {
    HandleTable& t = table();
    return t.objects.size() - (t.stockBitmap ? 1 : 0) + t.windows.size();
}

} // namespace gdi
