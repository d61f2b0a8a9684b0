#include "RasterDrawing.h"

#include "BuiltInDocument.h"
#include "drawhost/drawing/FittedAnd.h"
#include "drawhost/interface/DrawingErrors.h"
#include "drawhost/interface/FormatModule.h"

#include "engine/ReadableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QString>

namespace drawhost {

namespace {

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
        return {SheetInfo{"Sheet1", double(image_.width()), double(image_.height()), "px", true}};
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

std::unique_ptr<Drawing> openRasterDrawing(const std::string& path) {
    // Qt's reader opens the file through the descriptor of a file that is known to be
    // a regular one, so that a FIFO put in its place is refused, never waited for.
    const engine::ReadableFile opened(path);
    if (!opened)
        throw DrawingError(opened.failure() == engine::ReadableFile::Failure::Missing ? errc::FileNotFound
                                                                                      : errc::Unreadable,
                           opened.message(path));
    QFile file;
    if (!file.open(opened.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        throw DrawingError(errc::Unreadable, "cannot read " + path + ": " + file.errorString().toStdString());
    QImageReader reader(&file, QFileInfo(QString::fromStdString(path)).suffix().toLatin1());
    reader.setAutoTransform(true);
    // Qt's own limit (128 MB) would refuse ordinary scans: a 7000 x 5000 sheet at one
    // bit per pixel is a 30 KB file. The picture is held as 32-bit pixels, so the
    // limit (one for every reader of the process) is the largest picture the host
    // draws at that depth.
    QImageReader::setAllocationLimit(static_cast<int>((BuiltInDocument::kMaxPixels * 4) >> 20));
    const QSize size = reader.size();
    if (size.isValid() && int64_t(size.width()) * size.height() > BuiltInDocument::kMaxPixels)
        throw DrawingError(errc::OutOfMemory, path + " is a picture of " + std::to_string(size.width()) + " x " +
                                                  std::to_string(size.height()) +
                                                  " pixels, more than the largest the host draws (" +
                                                  std::to_string(BuiltInDocument::kMaxPixels >> 20) + " M pixels)");
    QImage image = reader.read();
    if (image.isNull())
        throw DrawingError(errc::Corrupt, path + " cannot be read as a picture: " + reader.errorString().toStdString());
    if (image.width() <= 0 || image.height() <= 0)
        throw DrawingError(errc::NoSheets, path + " is a picture without pixels");
    return std::make_unique<RasterDrawing>(onWhite(std::move(image)));
}

} // namespace drawhost

TAVRELLO_FORMAT_MODULE(drawhost::openRasterDrawing)
