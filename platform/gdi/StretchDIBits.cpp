#include "Gdi.h"

#include "GdiInternal.h"
#include "StretchMapping.h"

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
    // Scan lines s to s + n - 1 into out[0, n).
    void scans(int64_t s, int64_t n, const uint8_t** out) const {
        for (int64_t r = 0; r < n; ++r)
            out[r] = scan(s + r);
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
    std::vector<uint32_t> taps;    // BLACKONWHITE / WHITEONBLACK: see buildTaps
    size_t tapColumns = 0;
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

inline uint32_t load32(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// Horizontal pass of the logical modes over a row whose span rows are already
// combined: each column ANDs (or ORs) its pixels as whole 32-bit words, as the colour
// bytes combine independently and the fourth is replaced. The first `tapColumns`
// columns take four loads at their precomputed byte offsets and no branch; the others
// (spans of more than four pixels, and spans that end the row, whose last 24-bit pixel
// is read byte by byte so that nothing past the row is read) loop over their pixels.
// `row` points at source column 0 and holds `rowWidth` pixels.
template <int Bpp, bool And> void writeLogical(const uint8_t* row, int32_t rowWidth, const Scratch& s, uint32_t* out) {
    auto op = [](uint32_t a, uint32_t b) { return And ? a & b : a | b; };
    const uint32_t* t = s.taps.data();
    for (size_t k = 0; k < s.tapColumns; ++k, t += 4)
        out[s.columns[k].destX] =
            op(op(load32(row + t[0]), load32(row + t[1])), op(load32(row + t[2]), load32(row + t[3]))) | 0xFF000000u;
    for (size_t k = s.tapColumns; k < s.columns.size(); ++k) {
        const Column& c = s.columns[k];
        const uint8_t* p = row + static_cast<size_t>(c.begin) * Bpp;
        const int32_t n = c.end - c.begin;
        const bool byteWise = Bpp == 3 && c.end == rowWidth;
        uint32_t v = 0xFFFFFFFFu * And;
        for (int32_t i = 0; i < n - (byteWise ? 1 : 0); ++i)
            v = op(v, load32(p + static_cast<size_t>(i) * Bpp));
        if (byteWise) {
            const uint8_t* q = p + static_cast<size_t>(n - 1) * Bpp;
            v = op(v, uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16);
        }
        out[c.destX] = v | 0xFF000000u;
    }
}

// The byte offsets of four pixels of each column whose AND (or OR) is the column's
// (first, second, third and last, a pixel repeated where a span has fewer), for the
// leading columns of at most four pixels that writeLogical may read as whole words.
template <int Bpp> void buildTaps(Scratch& s, int32_t rowWidth) {
    s.taps.clear();
    s.tapColumns = 0;
    if (static_cast<uint64_t>(rowWidth) * Bpp > UINT32_MAX)
        return;
    for (const Column& c : s.columns) {
        if (c.end - c.begin > 4 || (Bpp == 3 && c.end == rowWidth))
            break;
        const int32_t last = c.end - 1;
        for (int32_t x : {c.begin, std::min(c.begin + 1, last), std::min(c.begin + 2, last), last})
            s.taps.push_back(static_cast<uint32_t>(x) * Bpp);
        ++s.tapColumns;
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

// The widest register every build of the target has: 16 bytes where SSE2 is there
// (all of x86-64), else 8.
#ifdef __SSE2__
using Lane = __m128i;
inline Lane loadLane(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void storeLane(uint8_t* p, Lane v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
template <bool And> inline Lane combineLanes(Lane a, Lane b) {
    return And ? _mm_and_si128(a, b) : _mm_or_si128(a, b);
}
#else
using Lane = uint64_t;
inline Lane loadLane(const uint8_t* p) {
    return load64(p);
}
inline void storeLane(uint8_t* p, Lane v) {
    std::memcpy(p, &v, sizeof v);
}
template <bool And> inline Lane combineLanes(Lane a, Lane b) {
    return And ? a & b : a | b;
}
#endif

// acc[first, end) = rows[0] op ... op rows[N - 1], and op acc itself unless Seed: one
// pass over the bytes, a register at a time, with the row count fixed so that the
// loop holds nothing but loads, the combine and a store. Each row is prefetched
// 2 KB ahead: the rows of a span are N streams side by side, which the hardware
// prefetchers alone follow at about two thirds of the speed of one stream.
template <bool And, int N, bool Seed>
void combineBatch(const uint8_t* const* rows, size_t first, size_t end, uint8_t* acc) {
    constexpr size_t kStep = 4 * sizeof(Lane) >= 64 ? 4 * sizeof(Lane) : 64;
    constexpr size_t kAhead = 2048;
    size_t k = first;
    for (; k + kStep <= end; k += kStep) {
#pragma GCC unroll 4
        for (int r = 0; r < N; ++r)
            __builtin_prefetch(rows[r] + k + kAhead);
#pragma GCC unroll 8
        for (size_t j = 0; j < kStep; j += sizeof(Lane)) {
            Lane v = loadLane(rows[0] + k + j);
#pragma GCC unroll 4
            for (int r = 1; r < N; ++r)
                v = combineLanes<And>(v, loadLane(rows[r] + k + j));
            if constexpr (!Seed)
                v = combineLanes<And>(v, loadLane(acc + k + j));
            storeLane(acc + k + j, v);
        }
    }
    for (; k < end; ++k) {
        uint8_t v = Seed ? rows[0][k] : acc[k];
        for (int r = Seed ? 1 : 0; r < N; ++r)
            v = And ? uint8_t(v & rows[r][k]) : uint8_t(v | rows[r][k]);
        acc[k] = v;
    }
}

template <bool And, bool Seed>
void combineBatch(int n, const uint8_t* const* rows, size_t first, size_t end, uint8_t* acc) {
    switch (n) {
    case 1:
        return combineBatch<And, 1, Seed>(rows, first, end, acc);
    case 2:
        return combineBatch<And, 2, Seed>(rows, first, end, acc);
    case 3:
        return combineBatch<And, 3, Seed>(rows, first, end, acc);
    default:
        return combineBatch<And, 4, Seed>(rows, first, end, acc);
    }
}

// acc[first, end) = AND (or OR) of the same bytes of every scan line of the span,
// whole rows at a time in batches of up to four scan lines: a shrink by up to four
// (4500 x 3375 into a pane of 1200 x 900 is 3.75) reads each source byte once and
// writes the accumulator once.
template <bool And>
void combineRows(const SourceDib& src, int64_t scanFirst, int64_t scanEnd, size_t first, size_t end, uint8_t* acc) {
    constexpr int64_t kBatch = 4;
    const uint8_t* rows[kBatch];
    const int64_t count = scanEnd - scanFirst;
    for (int64_t done = 0; done < count;) {
        const int n = static_cast<int>(std::min(kBatch, count - done));
        src.scans(scanFirst + done, n, rows);
        if (done == 0)
            combineBatch<And, true>(n, rows, first, end, acc);
        else
            combineBatch<And, false>(n, rows, first, end, acc);
        done += n;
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
        src.scans(scanFirst + done, batch, rows);
        const bool seed = done == 0;
        size_t k = first;
        for (; k + 8 <= end; k += 8) {
            uint64_t even = 0, odd = 0;
            for (int64_t r = 0; r < batch; ++r) {
                const uint64_t w = load64(rows[r] + k);
                even += w & kLow;
                odd += (w >> 8) & kLow;
            }
            for (size_t lane = 0; lane < 4; ++lane) {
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

// Columns that map one to one are contiguous on both sides: a plain conversion of the
// row, which points at source column 0.
template <int Bpp> void writeIdentityColumns(const uint8_t* row, const Scratch& s, uint32_t* out) {
    const Column& c = s.columns.front();
    writeIdentity<Bpp>(row + static_cast<size_t>(c.begin) * Bpp, static_cast<int32_t>(s.columns.size()), out + c.destX);
}

// What the destination rows of one call share.
struct RowJob {
    int32_t mode = 0;
    bool identityColumns = false;
    // Bytes [byteFirst, byteEnd) of a source row are all that any column reads, so the
    // row combine touches nothing else.
    size_t byteFirst = 0;
    size_t byteEnd = 0;
};

// BLACKONWHITE and WHITEONBLACK: the span's scan lines combined, then the columns.
template <int Bpp>
void drawLogicalRow(const SourceDib& src, Scratch& s, const RowJob& job, int64_t scanFirst, int64_t scanEnd,
                    uint32_t* out) {
    const bool orRows = job.mode == WHITEONBLACK;
    const uint8_t* row = src.scan(scanFirst);
    if (scanEnd - scanFirst > 1) {
        if (orRows)
            combineRows<false>(src, scanFirst, scanEnd, job.byteFirst, job.byteEnd, s.combined.data());
        else
            combineRows<true>(src, scanFirst, scanEnd, job.byteFirst, job.byteEnd, s.combined.data());
        row = s.combined.data();
    }
    if (job.identityColumns)
        writeIdentityColumns<Bpp>(row, s, out);
    else if (orRows)
        writeLogical<Bpp, false>(row, src.width, s, out);
    else
        writeLogical<Bpp, true>(row, src.width, s, out);
}

// One destination row from the source scan lines [scanFirst, scanEnd), counted from the
// bottom.
template <int Bpp>
void drawRow(const SourceDib& src, Scratch& s, const RowJob& job, int64_t scanFirst, int64_t scanEnd, uint32_t* out) {
    const uint8_t* first = src.scan(scanFirst);
    if (job.identityColumns && scanEnd - scanFirst == 1) {
        // One source pixel per destination pixel: every mode shows it as it is.
        writeIdentityColumns<Bpp>(first, s, out);
        return;
    }
    if (job.mode == HALFTONE) {
        sumRows(src, scanFirst, scanEnd, job.byteFirst, job.byteEnd, s.sums.data());
        writeAverage<Bpp>(s.sums.data(), scanEnd - scanFirst, s.columns, out, s.average);
        return;
    }
    if (job.mode == COLORONCOLOR) {
        if (job.identityColumns)
            writeIdentityColumns<Bpp>(first, s, out);
        else
            writeFirst<Bpp>(first, s.columns, out);
        return;
    }
    drawLogicalRow<Bpp>(src, s, job, scanFirst, scanEnd, out);
}

// Draws every destination row of the clipped rectangle. Source columns
// [sourceColumnFirst, sourceColumnEnd) are all that any column reads.
// Returns how many destination rows were drawn.
template <int Bpp>
int32_t drawRows(const SourceDib& src, const PixelView& dst, int32_t mode, int32_t yDest, int32_t destHeight,
                 int32_t ySrc, int32_t srcHeight, int32_t sourceColumnFirst, int32_t sourceColumnEnd,
                 bool identityColumns) {
    Scratch& s = scratch();
    if (mode != HALFTONE && mode != COLORONCOLOR && !identityColumns)
        buildTaps<Bpp>(s, src.width);
    const RowJob job{mode, identityColumns, static_cast<size_t>(sourceColumnFirst) * Bpp,
                     static_cast<size_t>(sourceColumnEnd) * Bpp};
    const int32_t rowFirst = std::max(0, -yDest);
    const int32_t rowEnd = static_cast<int32_t>(std::min<int64_t>(destHeight, int64_t(dst.height) - yDest));
    int32_t drawn = 0;
    // Destination rows are independent; they go in the order of the source in memory
    // (for a bottom-up DIB, from the bottom of the pane up), so that the span rows are
    // read as ascending streams, which the prefetchers follow best.
    const int32_t count = rowEnd - rowFirst;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t rowPane = src.bottomUp ? rowEnd - 1 - k : rowFirst + k;
        // Pane rows run down from the top; the mapping counts up from the bottom.
        const int64_t fromBottom = destHeight - 1 - rowPane;
        const StretchSpan span = stretchSpan(fromBottom, srcHeight, destHeight);
        const int64_t scanFirst = std::max<int64_t>(ySrc + span.begin, 0);
        const int64_t scanEnd = std::min<int64_t>(ySrc + span.end, src.height);
        if (scanFirst >= scanEnd)
            continue; // outside the image: the destination keeps its pixels
        drawRow<Bpp>(src, s, job, scanFirst, scanEnd, dst.row(yDest + rowPane));
        ++drawn;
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
