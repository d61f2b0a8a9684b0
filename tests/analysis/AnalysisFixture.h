#pragma once

// Pictures made in code for the analysis tests, in the engine's layout, and the engine's
// own Compare run on them through BMP files, as a comparison after rendering does.

#include "analysis/BitRows.h"
#include "analysis/InkMask.h"
#include "analysis/PictureView.h"
#include "engine/clsBitmap.h"
#include "platform/automation/DifferenceList.h"
#include "platform/gdi/Gdi.h"
#include "support/BmpFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace analysisfixture {

using automation::DifferenceEntry;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// A picture that owns its pixels: rows bottom-up, unpadded, B, G, R(, X). Colours are
// RGB(r, g, b) = r | g << 8 | b << 16, as in the rest of Tavrello; (x, y) from the
// top-left, 0-based.
class Picture {
public:
    Picture(int32_t width, int32_t height, int32_t channels = 3, uint8_t fourth = 0)
        : width_(width), height_(height), channels_(channels),
          bits_(static_cast<size_t>(width) * height * channels, 0xFF) {
        if (channels == 4)
            for (size_t i = 3; i < bits_.size(); i += 4)
                bits_[i] = fourth;
    }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t channels() const { return channels_; }
    analysis::PictureView view() const { return {bits_.data(), width_, height_, channels_}; }

    uint8_t* at(int32_t x, int32_t y) {
        return bits_.data() + (static_cast<size_t>(height_ - 1 - y) * width_ + x) * channels_;
    }
    const uint8_t* at(int32_t x, int32_t y) const { return const_cast<Picture*>(this)->at(x, y); }
    void put(int32_t x, int32_t y, uint32_t rgb = kBlack) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            return;
        uint8_t* p = at(x, y);
        p[0] = static_cast<uint8_t>(rgb >> 16);
        p[1] = static_cast<uint8_t>(rgb >> 8);
        p[2] = static_cast<uint8_t>(rgb);
    }
    bool ink(int32_t x, int32_t y) const {
        const uint8_t* p = at(x, y);
        return !(p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF);
    }
    void fillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgb = kBlack) {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                put(x, y, rgb);
    }
    // A ring of radius r and stroke `stroke` around (cx, cy): a drilled hole.
    void ring(int32_t cx, int32_t cy, int32_t r, int32_t stroke = 1, uint32_t rgb = kBlack) {
        for (int32_t y = cy - r - stroke; y <= cy + r + stroke; ++y)
            for (int32_t x = cx - r - stroke; x <= cx + r + stroke; ++x) {
                const int64_t d2 = int64_t(x - cx) * (x - cx) + int64_t(y - cy) * (y - cy);
                if (d2 >= int64_t(r) * r && d2 < int64_t(r + stroke) * (r + stroke))
                    put(x, y, rgb);
            }
    }
    // The same picture moved right by dx and down by dy, white where nothing comes in.
    Picture shifted(int32_t dx, int32_t dy) const {
        Picture out(width_, height_, channels_);
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x) {
                const int32_t sx = x - dx, sy = y - dy;
                if (sx >= 0 && sy >= 0 && sx < width_ && sy < height_)
                    std::memcpy(out.at(x, y), at(sx, sy), static_cast<size_t>(channels_));
            }
        return out;
    }

    // A 24-bit BMP file of the picture (rows padded to four bytes), as renderings are.
    std::string writeBmp(const std::string& path) const {
        const size_t fileRow = (static_cast<size_t>(width_) * 3 + 3) & ~size_t(3);
        std::vector<uint8_t> file(54 + fileRow * height_, 0);
        auto put32 = [&](size_t at, int32_t v) { std::memcpy(file.data() + at, &v, 4); };
        file[0] = 'B';
        file[1] = 'M';
        put32(2, static_cast<int32_t>(file.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, width_);
        put32(22, height_);
        file[26] = 1;
        file[28] = 24;
        put32(34, static_cast<int32_t>(fileRow * height_));
        for (int32_t s = 0; s < height_; ++s)
            for (int32_t x = 0; x < width_; ++x)
                std::memcpy(file.data() + 54 + fileRow * s + 3 * static_cast<size_t>(x),
                            bits_.data() + (static_cast<size_t>(s) * width_ + x) * channels_, 3);
        testsupport::writeFile(path, file);
        return path;
    }

private:
    int32_t width_, height_, channels_;
    std::vector<uint8_t> bits_;
};

// Runs its scope on the portable paths only (no POPCNT, no PEXT), so that a test run on
// a processor with them also checks the code for one without.
class PortablePaths {
public:
    explicit PortablePaths(bool on) { analysis::bitrows::usePortablePathsOnly(on); }
    ~PortablePaths() { analysis::bitrows::usePortablePathsOnly(false); }
    PortablePaths(const PortablePaths&) = delete;
    PortablePaths& operator=(const PortablePaths&) = delete;
};

// A random picture: mostly white, with ink of random colours (some a byte off white,
// some colours that differ only in one channel) at about `density` of the pixels.
inline Picture randomPicture(std::mt19937& rng, int32_t width, int32_t height, int32_t channels, double density) {
    Picture p(width, height, channels, 0x5A);
    std::uniform_real_distribution<double> u(0, 1);
    const uint32_t palette[] = {kBlack, 0xFEFFFF, 0xFFFEFF, 0xFFFFFE, 0x0000FF, 0x00FF00, 0xFF0000, 0x808080};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (u(rng) < density)
                p.put(x, y, palette[rng() % 8]);
    return p;
}

// The picture as an engine bitmap: loaded from a 24-bit file, and for four bytes a
// pixel put through a 32-bit GDI bitmap, as a handle-loaded image is.
inline std::unique_ptr<engine::clsBitmap> engineBitmap(const Picture& p, const testsupport::TempDir& dir,
                                                       const std::string& name) {
    auto file = std::make_unique<engine::clsBitmap>();
    file->SetBitmap2(p.writeBmp(dir.file(name)));
    if (p.channels() == 3)
        return file;
    const gdi::HDC dc = gdi::CreateCompatibleDC(0);
    const gdi::HBITMAP bmp = gdi::CreateCompatibleBitmap(dc, file->Width(), file->Height());
    gdi::BITMAPINFO info = file->BMInfo();
    gdi::SetDIBits(dc, bmp, 0, file->Height(), file->bits(), &info, gdi::DIB_RGB_COLORS);
    gdi::DeleteDC(dc);
    auto handleLoaded = std::make_unique<engine::clsBitmap>();
    handleLoaded->SetBitmap(static_cast<int32_t>(bmp));
    return handleLoaded;
}

// Compare on the two pictures as after a rendering: the receiver a copy of drawing 2.
struct EngineCompare {
    std::unique_ptr<engine::clsBitmap> drawing1, drawing2, receiver;
    std::vector<DifferenceEntry> additions, removals;
};
inline EngineCompare engineCompare(const Picture& drawing1, const Picture& drawing2) {
    testsupport::TempDir dir;
    EngineCompare c;
    c.drawing1 = engineBitmap(drawing1, dir, "1.bmp");
    c.drawing2 = engineBitmap(drawing2, dir, "2.bmp");
    c.receiver = engineBitmap(drawing2, dir, "r.bmp");
    automation::Variant ac, rc;
    automation::Variant adds = automation::emptyDifferenceList(), rems = automation::emptyDifferenceList();
    c.receiver->Compare(c.drawing2.get(), c.drawing1.get(), ac, rc, adds, rems);
    c.additions = c.receiver->lastAdditions()->entries();
    c.removals = c.receiver->lastRemovals()->entries();
    return c;
}

inline bool sameEntries(const std::vector<DifferenceEntry>& a, const std::vector<DifferenceEntry>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

inline std::string show(const std::vector<DifferenceEntry>& list, size_t most = 12) {
    std::ostringstream s;
    s << list.size() << " entries:";
    for (size_t k = 0; k < list.size() && k < most; ++k)
        s << " (" << list[k].x << "," << list[k].y << ")";
    if (list.size() > most)
        s << " ...";
    return s.str();
}

// An ink mask from a predicate, for the reference checks.
template <typename Ink> analysis::InkMask maskOf(int32_t width, int32_t height, Ink&& ink) {
    analysis::InkMask m(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (ink(x, y))
                m.set(x, y);
    return m;
}

// The first pixel where two masks differ, for messages.
inline std::string firstDifference(const analysis::InkMask& got, const analysis::InkMask& want) {
    if (got.width() != want.width() || got.height() != want.height())
        return "size " + std::to_string(got.width()) + " x " + std::to_string(got.height()) + ", expected " +
               std::to_string(want.width()) + " x " + std::to_string(want.height());
    for (int32_t y = 0; y < want.height(); ++y)
        for (int32_t x = 0; x < want.width(); ++x)
            if (got.test(x, y) != want.test(x, y))
                return "at (" + std::to_string(x) + ", " + std::to_string(y) + ") got " +
                       (got.test(x, y) ? "ink" : "white") + ", expected " + (want.test(x, y) ? "ink" : "white");
    return "padding bits differ";
}

} // namespace analysisfixture
