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

// (sum + n / 2) / n, rounded half up, with a multiply where n is small: for a 32-bit
// dividend, floor(x / n) = (x * (floor((2^64 - 1) / n) + 1)) >> 64 exactly.
class Averager {
public:
    uint32_t operator()(uint64_t sum, uint64_t n) {
        const uint64_t x = sum + n / 2;
        if (n == 1)
            return static_cast<uint32_t>(sum);
        if (n >= kTable || x > UINT32_MAX)
            return static_cast<uint32_t>(x / n);
        uint64_t& m = reciprocals_[n];
        if (m == 0)
            m = UINT64_MAX / n + 1;
        return static_cast<uint32_t>((static_cast<unsigned __int128>(m) * x) >> 64);
    }

private:
    static constexpr uint64_t kTable = 4096;
    uint64_t reciprocals_[kTable] = {};
};

// The per-call scratch rows; kept between calls so that redrawing a pane allocates
// nothing.
struct Scratch {
    std::vector<Column> columns;
    std::vector<uint8_t> combined; // AND / OR of the rows of a span
    std::vector<uint32_t> sums;    // HALFTONE: per-byte sums of the rows of a span
    Averager average;
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

inline uint32_t bgrx(uint32_t b, uint32_t g, uint32_t r) {
    return b | g << 8 | r << 16 | 0xFF000000u;
}

template <int Bpp> inline uint32_t pixelOf(const uint8_t* p) {
    return bgrx(p[0], p[1], p[2]);
}

// Horizontal pass of the logical modes over a row whose span rows are already
// combined. `row` points at source column 0.
template <int Bpp, bool And> void writeLogical(const uint8_t* row, const std::vector<Column>& columns, uint32_t* out) {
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

template <int Bpp> void writeFirst(const uint8_t* row, const std::vector<Column>& columns, uint32_t* out) {
    for (const Column& c : columns)
        out[c.destX] = pixelOf<Bpp>(row + static_cast<size_t>(c.begin) * Bpp);
}

template <int Bpp>
void writeAverage(const uint32_t* sums, int64_t rows, const std::vector<Column>& columns, uint32_t* out,
                  Averager& average) {
    for (const Column& c : columns) {
        uint64_t b = 0, g = 0, r = 0;
        for (int32_t x = c.begin; x < c.end; ++x) {
            const uint32_t* p = sums + static_cast<size_t>(x) * Bpp;
            b += p[0];
            g += p[1];
            r += p[2];
        }
        const uint64_t n = static_cast<uint64_t>(rows) * static_cast<uint64_t>(c.end - c.begin);
        out[c.destX] = bgrx(average(b, n), average(g, n), average(r, n));
    }
}

inline uint64_t load64(const uint8_t* p) {
    uint64_t v = 0;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint32_t load32(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// acc[first, end) = AND (or OR) of the same bytes of every scan line of the span, in
// one pass that reads each source byte once and writes the accumulator once; eight
// bytes at a time, as the bytes combine independently.
template <bool And>
void combineRows(const SourceDib& src, int64_t scanFirst, int64_t scanEnd, size_t first, size_t end, uint8_t* acc) {
    const uint8_t* rows[64];
    const int64_t count = scanEnd - scanFirst;
    for (int64_t done = 0; done < count;) {
        // Spans of more than 64 scan lines (extreme shrinks) go in batches.
        const int64_t batch = std::min<int64_t>(64, count - done);
        for (int64_t r = 0; r < batch; ++r)
            rows[r] = src.scan(scanFirst + done + r);
        const bool seed = done == 0;
        size_t k = first;
        for (; k + 8 <= end; k += 8) {
            uint64_t v = seed ? load64(rows[0] + k) : load64(acc + k);
            for (int64_t r = seed ? 1 : 0; r < batch; ++r)
                v = And ? v & load64(rows[r] + k) : v | load64(rows[r] + k);
            std::memcpy(acc + k, &v, 8);
        }
        for (; k < end; ++k) {
            uint8_t v = seed ? rows[0][k] : acc[k];
            for (int64_t r = seed ? 1 : 0; r < batch; ++r)
                v = And ? uint8_t(v & rows[r][k]) : uint8_t(v | rows[r][k]);
            acc[k] = v;
        }
        done += batch;
    }
}

// sums[first, end) = the sum of the same bytes of every scan line of the span, in one
// pass that writes each sum once. Eight bytes at a time, as four 16-bit lanes of the
// even bytes and four of the odd ones: a batch of 64 scan lines sums to at most
// 64 x 255, which a lane holds.
void sumRows(const SourceDib& src, int64_t scanFirst, int64_t scanEnd, size_t first, size_t end, uint32_t* sums) {
    constexpr uint64_t kLow = 0x00FF00FF00FF00FFull;
    const uint8_t* rows[64];
    const int64_t count = scanEnd - scanFirst;
    for (int64_t done = 0; done < count;) {
        const int64_t batch = std::min<int64_t>(64, count - done);
        for (int64_t r = 0; r < batch; ++r)
            rows[r] = src.scan(scanFirst + done + r);
        const bool seed = done == 0;
        size_t k = first;
        for (; k + 8 <= end; k += 8) {
            uint64_t even = 0, odd = 0;
            for (int64_t r = 0; r < batch; ++r) {
                const uint64_t w = load64(rows[r] + k);
                even += w & kLow;
                odd += (w >> 8) & kLow;
            }
            for (int lane = 0; lane < 4; ++lane) {
                const uint32_t e = static_cast<uint32_t>(even >> (16 * lane)) & 0xFFFF;
                const uint32_t o = static_cast<uint32_t>(odd >> (16 * lane)) & 0xFFFF;
                sums[k + 2 * lane] = seed ? e : sums[k + 2 * lane] + e;
                sums[k + 2 * lane + 1] = seed ? o : sums[k + 2 * lane + 1] + o;
            }
        }
        for (; k < end; ++k) {
            uint32_t v = seed ? 0 : sums[k];
            for (int64_t r = 0; r < batch; ++r)
                v += rows[r][k];
            sums[k] = v;
        }
        done += batch;
    }
}

// One source pixel per destination pixel, side by side: a plain conversion to BGRX.
// Four 24-bit pixels are three 32-bit words.
template <int Bpp> void writeIdentity(const uint8_t* in, int32_t count, uint32_t* out) {
    int32_t i = 0;
    if constexpr (Bpp == 3) {
        for (; i + 4 <= count; i += 4, in += 12) {
            const uint32_t w0 = load32(in), w1 = load32(in + 4), w2 = load32(in + 8);
            out[i] = w0 | 0xFF000000u;
            out[i + 1] = (w0 >> 24 | w1 << 8) | 0xFF000000u;
            out[i + 2] = (w1 >> 16 | w2 << 16) | 0xFF000000u;
            out[i + 3] = w2 >> 8 | 0xFF000000u;
        }
        for (; i < count; ++i, in += 3)
            out[i] = pixelOf<3>(in);
    } else {
        for (; i < count; ++i, in += 4)
            out[i] = load32(in) | 0xFF000000u;
    }
}

// Draws every destination row of the clipped rectangle. Source columns
// [sourceColumnFirst, sourceColumnEnd) are all that any column reads, so the row
// combine touches nothing else.
// Returns how many destination rows were drawn.
template <int Bpp>
int32_t drawRows(const SourceDib& src, const PixelView& dst, int32_t mode, int32_t yDest, int32_t destHeight,
                 int32_t ySrc, int32_t srcHeight, int32_t sourceColumnFirst, int32_t sourceColumnEnd,
                 bool identityColumns) {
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
        if (identityColumns && scanEnd - scanFirst == 1) {
            // One source pixel per destination pixel: every mode shows it as it is.
            const Column& c = s.columns.front();
            writeIdentity<Bpp>(first + static_cast<size_t>(c.begin) * Bpp, static_cast<int32_t>(s.columns.size()),
                               out + c.destX);
            continue;
        }
        if (mode == HALFTONE) {
            sumRows(src, scanFirst, scanEnd, byteFirst, byteEnd, s.sums.data());
            writeAverage<Bpp>(s.sums.data(), scanEnd - scanFirst, s.columns, out, s.average);
            continue;
        }
        if (mode == COLORONCOLOR) {
            if (identityColumns)
                writeIdentity<Bpp>(first + static_cast<size_t>(s.columns.front().begin) * Bpp,
                                   static_cast<int32_t>(s.columns.size()), out + s.columns.front().destX);
            else
                writeFirst<Bpp>(first, s.columns, out);
            continue;
        }
        const uint8_t* row = first;
        if (scanEnd - scanFirst > 1) {
            if (mode == WHITEONBLACK)
                combineRows<false>(src, scanFirst, scanEnd, byteFirst, byteEnd, s.combined.data());
            else
                combineRows<true>(src, scanFirst, scanEnd, byteFirst, byteEnd, s.combined.data());
            row = s.combined.data();
        }
        if (identityColumns) {
            const Column& c = s.columns.front();
            writeIdentity<Bpp>(row + static_cast<size_t>(c.begin) * Bpp, static_cast<int32_t>(s.columns.size()),
                               out + c.destX);
            continue;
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
    SourceDib src{};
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
    // Same width on both sides: every column takes one source pixel, and the drawn
    // columns are contiguous on both sides, so rows convert without the column table.
    const bool identity = srcWidth == destWidth;
    if (mode == HALFTONE) {
        if (s.sums.size() < src.rowBytes)
            s.sums.resize(src.rowBytes);
    } else if (s.combined.size() < src.rowBytes) {
        s.combined.resize(src.rowBytes);
    }

    const int32_t drawn = src.bpp == 3 ? drawRows<3>(src, dst, mode, yDest, destHeight, ySrc, srcHeight,
                                                     sourceColumnFirst, sourceColumnEnd, identity)
                                       : drawRows<4>(src, dst, mode, yDest, destHeight, ySrc, srcHeight,
                                                     sourceColumnFirst, sourceColumnEnd, identity);
    if (drawn == 0)
        return 0;
    detail::markChanged(dc);
    return srcHeight;
}

} // namespace gdi
