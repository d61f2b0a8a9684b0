#include "DrawingFormats.h"

#include "DrawingErrors.h"
#include "FormatModule.h"

#include "engine/ReadableFile.h"

#include <algorithm>
#include <cctype>
#include <strings.h>
#include <vector>

namespace drawhost {

namespace {

std::string lowerExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

bool isRasterExtension(const std::string& ext) {
    static const char* const kRaster[] = {"png", "jpg", "jpeg", "bmp", "gif", "tif", "tiff"};
    return std::any_of(std::begin(kRaster), std::end(kRaster), [&](const char* e) { return ext == e; });
}

// What every reader would otherwise find out in its own words: the file must be
// there, be a regular file (a FIFO or device would hang a reader) and be readable.
void checkFile(const std::string& path) {
    const engine::ReadableFile file(path);
    if (!file)
        throw DrawingError(file.failure() == engine::ReadableFile::Failure::Missing ? errc::FileNotFound
                                                                                    : errc::Unreadable,
                           file.message(path));
}

struct BuiltInFormat {
    std::string extension;
    std::string pattern;
    DrawingOpener open;
};

// Filled before main runs, by each format's DrawingFormat object, and only read after.
std::vector<BuiltInFormat>& builtInFormats() {
    static std::vector<BuiltInFormat> formats;
    return formats;
}

const BuiltInFormat* builtInFormat(const std::string& ext) {
    for (const BuiltInFormat& f : builtInFormats())
        if (f.extension == ext)
            return &f;
    return nullptr;
}

} // namespace

DrawingFormat::DrawingFormat(const char* extension, const char* pattern, DrawingOpener open) {
    std::vector<BuiltInFormat>& formats = builtInFormats();
    formats.push_back({extension, pattern, open});
    // Registration order follows the link, so the dialog's list is put in an order of its own.
    std::sort(formats.begin(), formats.end(), [](const BuiltInFormat& a, const BuiltInFormat& b) {
        return strcasecmp(a.pattern.c_str(), b.pattern.c_str()) < 0;
    });
}

std::unique_ptr<Drawing> openDrawing(const std::string& path, OpenMode mode) {
    checkFile(path);
    const std::string ext = lowerExtension(path);
    if (ext == "pdf")
        return openThroughModule("pdf", "PDF", path);
    if (ext == "svg")
        return openThroughModule("svg", "SVG", path);
    if (isRasterExtension(ext))
        return openThroughModule("raster", "raster picture", path);
    if (const BuiltInFormat* format = builtInFormat(ext))
        return format->open(path, mode);
    throw DrawingError(errc::UnsupportedFormat, path + ": unsupported drawing format" +
                                                    (ext.empty() ? std::string() : " '." + ext + "'") +
                                                    " (supported: " + drawingFilePatterns() + ")");
}

std::string drawingFilePatterns() {
    std::string patterns = "*.pdf *.svg";
    for (const BuiltInFormat& f : builtInFormats())
        patterns += " " + f.pattern;
    patterns += " *.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff";
    return patterns;
}

} // namespace drawhost
