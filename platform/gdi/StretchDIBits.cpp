#include "Gdi.h"

#include "GdiInternal.h"
#include "StretchMapping.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gdi {

namespace {

// A source DIB as StretchDIBits reads it: unpadded rows, 24 or 32 bits per pixel.
struct SourceDib {
    const uint8_t* bits;
    int32_t width;
    int32_t height; // absolute
    bool bottomUp;
    int32_t bpp; // bytes per pixel
    size_t rowBytes;

    // Scan line s counted from the bottom, 0-based.
    const uint8_t* scan(int64_t s) const {
        const int64_t stored = bottomUp ? s : height - 1 - s;
        return bits + static_cast<size_t>(stored) * rowBytes;
    }
};

bool readSource(const void* bits, const BITMAPINFO* info, SourceDib& out) {
    if (!bits || !info)
        return false;
    const BITMAPINFOHEADER& h = info->BMIHeader;
    if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == INT32_MIN)
        return false;
    out.bits = static_cast<const uint8_t*>(bits);
    out.width = h.biWidth;
    out.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    out.bottomUp = h.biHeight > 0;
    out.bpp = h.biBitCount / 8;
    out.rowBytes = static_cast<size_t>(out.width) * static_cast<size_t>(out.bpp);
    return true;
}

// One destination column: where it goes and the in-image source columns it combines.
struct Column {
    int32_t destX;
    int32_t begin; // absolute source columns, begin < end
    int32_t end;
};

// The per-call scratch rows; kept between calls so that redrawing a pane allocates
// nothing.
struct Scratch {
    std::vector<Column> columns;
    std::vector<uint8_t> combined; // AND / OR of the rows of a span
    std::vector<uint32_t> sums;    // HALFTONE: per-byte sums of the rows of a span
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

inline uint32_t bgrx(uint32_t b, uint32_t g, uint32_t r) { return b | g << 8 | r << 16 | 0xFF000000u; }

template <int Bpp>
inline uint32_t pixelOf(const uint8_t* p) {
    return bgrx(p[0], p[1], p[2]);
}

// Horizontal pass of the logical modes over a row whose span rows are already
// combined. `row` points at source column 0.
template <int Bpp, bool And>
void writeLogical(const uint8_t* row, const std::vector<Column>& columns, uint32_t* out) {
    for (const Column& c : columns) {
        const uint8_t* p = row + static_cast<size_t>(c.begin) * Bpp;
        uint32_t b = p[0], g = p[1], r = p[2];
        for (int32_t x = c.begin + 1; x < c.end; ++x) {
            p += Bpp;
            if constexpr (And) {
                b &= p[0];
                g &= p[1];
                r &= p[2];
            } else {
                b |= p[0];
                g |= p[1];
                r |= p[2];
            }
        }
        out[c.destX] = bgrx(b, g, r);
    }
}

template <int Bpp>
void writeFirst(const uint8_t* row, const std::vector<Column>& columns, uint32_t* out) {
    for (const Column& c : columns)
        out[c.destX] = pixelOf<Bpp>(row + static_cast<size_t>(c.begin) * Bpp);
}

template <int Bpp>
void writeAverage(const uint32_t* sums, int64_t rows, const std::vector<Column>& columns, uint32_t* out) {
    for (const Column& c : columns) {
        uint64_t b = 0, g = 0, r = 0;
        for (int32_t x = c.begin; x < c.end; ++x) {
            const uint32_t* p = sums + static_cast<size_t>(x) * Bpp;
            b += p[0];
            g += p[1];
            r += p[2];
        }
        const uint64_t n = static_cast<uint64_t>(rows) * static_cast<uint64_t>(c.end - c.begin);
        out[c.destX] = bgrx(uint32_t((b + n / 2) / n), uint32_t((g + n / 2) / n), uint32_t((r + n / 2) / n));
    }
}

// Draws every destination row of the clipped rectangle. `first`/`last` bound the
// source bytes that any column reads, so the row combine touches nothing else.
// Returns how many destination rows were drawn.
template <int Bpp>
int32_t drawRows(const SourceDib& src, const PixelView& dst, int32_t mode, int32_t yDest, int32_t destHeight, int32_t ySrc,
              int32_t srcHeight, int32_t sourceColumnFirst, int32_t sourceColumnEnd) {
    Scratch& s = scratch();
    const size_t byteFirst = static_cast<size_t>(sourceColumnFirst) * Bpp;
    const size_t byteEnd = static_cast<size_t>(sourceColumnEnd) * Bpp;
    const int32_t rowFirst = std::max(0, -yDest);
    const int32_t rowEnd = static_cast<int32_t>(std::min<int64_t>(destHeight, int64_t(dst.height) - yDest));
    int32_t drawn = 0;
    for (int32_t rowPane = rowFirst; rowPane < rowEnd; ++rowPane) {
        // Pane rows run down from the top; the mapping counts up from the bottom.
        const int64_t fromBottom = destHeight - 1 - rowPane;
        const StretchSpan span = stretchSpan(fromBottom, srcHeight, destHeight);
        const int64_t scanFirst = std::max<int64_t>(ySrc + span.begin, 0);
        const int64_t scanEnd = std::min<int64_t>(ySrc + span.end, src.height);
        if (scanFirst >= scanEnd)
            continue; // outside the image: the destination keeps its pixels
        uint32_t* out = dst.row(yDest + rowPane);
        ++drawn;
        const uint8_t* first = src.scan(scanFirst);
        if (mode == HALFTONE) {
            std::fill(s.sums.begin() + byteFirst, s.sums.begin() + byteEnd, 0u);
            for (int64_t sl = scanFirst; sl < scanEnd; ++sl) {
                const uint8_t* in = src.scan(sl);
                for (size_t k = byteFirst; k < byteEnd; ++k)
                    s.sums[k] += in[k];
            }
            writeAverage<Bpp>(s.sums.data(), scanEnd - scanFirst, s.columns, out);
            continue;
        }
        if (mode == COLORONCOLOR) {
            writeFirst<Bpp>(first, s.columns, out);
            continue;
        }
        const uint8_t* row = first;
        if (scanEnd - scanFirst > 1) {
            // Combine the span's rows byte by byte over the columns in use: one pass
            // over contiguous memory that the compiler vectorises.
            uint8_t* acc = s.combined.data();
            std::memcpy(acc + byteFirst, first + byteFirst, byteEnd - byteFirst);
            for (int64_t sl = scanFirst + 1; sl < scanEnd; ++sl) {
                const uint8_t* in = src.scan(sl);
                if (mode == WHITEONBLACK)
                    for (size_t k = byteFirst; k < byteEnd; ++k)
                        acc[k] |= in[k];
                else
                    for (size_t k = byteFirst; k < byteEnd; ++k)
                        acc[k] &= in[k];
            }
            row = acc;
        }
        if (mode == WHITEONBLACK)
            writeLogical<Bpp, false>(row, s.columns, out);
        else
            writeLogical<Bpp, true>(row, s.columns, out);
    }
    return drawn;
}

} // namespace

int32_t StretchDIBits(HDC dc, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight, int32_t xSrc,
                      int32_t ySrc, int32_t srcWidth, int32_t srcHeight, const void* bits, const BITMAPINFO* info,
                      UINT usage, DWORD rop) {
    // Mirroring (negative sizes) is not drawn; neither is anything but a plain copy.
    if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0 || rop != SRCCOPY ||
        usage != DIB_RGB_COLORS)
        return 0;
    SourceDib src;
    if (!readSource(bits, info, src))
        return 0;
    const int32_t mode = GetStretchBltMode(dc);
    const PixelView dst = DCPixels(dc);
    if (mode == 0 || !dst.pixels)
        return 0;

    // Columns: clipped to the destination surface, and to the image on the source side.
    Scratch& s = scratch();
    s.columns.clear();
    const int32_t colFirst = std::max(0, -xDest);
    const int32_t colEnd = static_cast<int32_t>(std::min<int64_t>(destWidth, int64_t(dst.width) - xDest));
    int32_t sourceColumnFirst = src.width;
    int32_t sourceColumnEnd = 0;
    for (int32_t col = colFirst; col < colEnd; ++col) {
        const StretchSpan span = stretchSpan(col, srcWidth, destWidth);
        const int64_t begin = std::max<int64_t>(xSrc + span.begin, 0);
        const int64_t end = std::min<int64_t>(xSrc + span.end, src.width);
        if (begin >= end)
            continue;
        s.columns.push_back({xDest + col, static_cast<int32_t>(begin), static_cast<int32_t>(end)});
        sourceColumnFirst = std::min(sourceColumnFirst, static_cast<int32_t>(begin));
        sourceColumnEnd = std::max(sourceColumnEnd, static_cast<int32_t>(end));
    }
    if (s.columns.empty())
        return 0;
    if (mode == HALFTONE) {
        if (s.sums.size() < src.rowBytes)
            s.sums.resize(src.rowBytes);
    } else if (s.combined.size() < src.rowBytes) {
        s.combined.resize(src.rowBytes);
    }

    const int32_t drawn =
        src.bpp == 3
            ? drawRows<3>(src, dst, mode, yDest, destHeight, ySrc, srcHeight, sourceColumnFirst, sourceColumnEnd)
            : drawRows<4>(src, dst, mode, yDest, destHeight, ySrc, srcHeight, sourceColumnFirst, sourceColumnEnd);
    if (drawn == 0)
        return 0;
    detail::markChanged(dc);
    return srcHeight;
}

} // namespace gdi
