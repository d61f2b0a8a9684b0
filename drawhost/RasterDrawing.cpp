#include "RasterDrawing.h"

#include "DrawingErrors.h"
#include "FitRect.h"
#include "Raster.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace drawhost {

namespace {

// For every one of `to` target pixels, the first source pixel and one past the last
// that map onto it: [floor(t * from / to), floor((t + 1) * from / to)), never empty.
std::vector<std::pair<int32_t, int32_t>> sourceSpans(int32_t from, int32_t to) {
    std::vector<std::pair<int32_t, int32_t>> spans(static_cast<size_t>(to));
    for (int32_t t = 0; t < to; ++t) {
        const auto first = static_cast<int32_t>(static_cast<int64_t>(t) * from / to);
        auto last = static_cast<int32_t>(static_cast<int64_t>(t + 1) * from / to);
        spans[static_cast<size_t>(t)] = {first, std::max(last, first + 1)};
    }
    return spans;
}

// Puts the picture on white: each pixel blended by its alpha, so that transparent
// areas are background and not black.
QImage onWhite(QImage image) {
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            const auto blend = [a](uint32_t c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            row[x] = 0xFF000000u | blend((p >> 16) & 0xFF) << 16 | blend((p >> 8) & 0xFF) << 8 | blend(p & 0xFF);
        }
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

class RasterDrawing final : public Drawing {
public:
    explicit RasterDrawing(QImage image) : image_(std::move(image)) {}

    std::vector<SheetInfo> sheets() const override {
        return {SheetInfo{"Sheet1", double(image_.width()), double(image_.height()), "px"}};
    }

    void render(size_t index, RasterView target) const override {
        if (index != 0)
            throw DrawingError(errc::NoSuchSheet, "a raster drawing has one sheet only");
        drawFittedAnd(reinterpret_cast<const uint32_t*>(image_.constBits()), image_.width(), image_.height(),
                      static_cast<int32_t>(image_.bytesPerLine() / 4), target);
    }

private:
    QImage image_; // Format_RGB32: 0xFFRRGGBB, which is BGRX in memory
};

} // namespace

void drawFittedAnd(const uint32_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, RasterView target) {
    fillWhite(target);
    const FitRect fit = fitCentred(srcWidth, srcHeight, target.width, target.height);
    if (fit.scale <= 0)
        return;
    const int32_t fitW = std::clamp<int32_t>(static_cast<int32_t>(std::lround(fit.widthPx)), 1, target.width);
    const int32_t fitH = std::clamp<int32_t>(static_cast<int32_t>(std::lround(fit.heightPx)), 1, target.height);
    const int32_t left = (target.width - fitW) / 2;
    const int32_t top = (target.height - fitH) / 2;
    const auto columns = sourceSpans(srcWidth, fitW);
    const auto rows = sourceSpans(srcHeight, fitH);

    // Rows first: AND the source rows of one target row into `combined`, then each
    // target pixel ANDs its span of `combined`. Both passes walk contiguous rows.
    std::vector<uint32_t> combined(static_cast<size_t>(srcWidth));
    for (int32_t ty = 0; ty < fitH; ++ty) {
        const auto [y0, y1] = rows[static_cast<size_t>(ty)];
        const uint32_t* first = src + static_cast<size_t>(y0) * srcStride;
        std::copy(first, first + srcWidth, combined.begin());
        for (int32_t y = y0 + 1; y < y1; ++y) {
            const uint32_t* r = src + static_cast<size_t>(y) * srcStride;
            for (int32_t x = 0; x < srcWidth; ++x)
                combined[static_cast<size_t>(x)] &= r[x];
        }
        uint32_t* out = target.pixels + static_cast<size_t>(top + ty) * target.stride + left;
        for (int32_t tx = 0; tx < fitW; ++tx) {
            const auto [x0, x1] = columns[static_cast<size_t>(tx)];
            uint32_t v = combined[static_cast<size_t>(x0)];
            for (int32_t x = x0 + 1; x < x1; ++x)
                v &= combined[static_cast<size_t>(x)];
            out[tx] = v | 0xFF000000u;
        }
    }
}

std::unique_ptr<Drawing> openRasterDrawing(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw DrawingError(errc::Corrupt, path + " cannot be read as a picture: " + reader.errorString().toStdString());
    if (image.width() <= 0 || image.height() <= 0)
        throw DrawingError(errc::NoSheets, path + " is a picture without pixels");
    return std::make_unique<RasterDrawing>(onWhite(std::move(image)));
}

} // namespace drawhost
