/*
 * Picks the reader for a drawing file by its extension alone; the contents are left for that
 * reader to judge. openDrawing first makes sure the file can be read, then hands PDF, SVG and
 * raster pictures to format modules and calls the DXF and FreeCAD readers directly where they are
 * built in. Failures found here are thrown as DrawingError.
 */
#include "DrawingFormats.h"

#include "DrawingErrors.h"
#include "FormatModule.h"

#include "engine/ReadableFile.h"

#ifdef TAVRELLO_HAVE_DXF
#include "FreecadDrawing.h"
#include "drawhost/dxf/DxfDrawing.h"
#endif

#include <algorithm>
#include <cctype>

namespace drawhost {

namespace {

std::string lowerExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/v1.2/plan" has no extension, while
    // "/v1.2/plan.PDF" gives "pdf".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    // Taken as unsigned char because tolower is undefined for the negative values a plain char can
    // have.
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

} // namespace

std::unique_ptr<Drawing> openDrawing(const std::string& path, OpenMode mode) {
    // Checked before the extension, so a missing file is reported as missing even if its format is
    // unsupported too.
    checkFile(path);
    const std::string ext = lowerExtension(path);
    if (ext == "pdf")
        return openThroughModule("pdf", "PDF", path);
    if (ext == "svg")
        return openThroughModule("svg", "SVG", path);
    if (isRasterExtension(ext))
        return openThroughModule("raster", "raster picture", path);
    // Matched even without the reader, so that the message can blame this build rather than call
    // the format unknown.
    if (ext == "dxf") {
#ifdef TAVRELLO_HAVE_DXF
        return dxf::openDxfDrawing(path);
#else
        throw DrawingError(errc::UnsupportedFormat, path + ": DXF drawings are not supported by this build");
#endif
    }
    if (ext == "fcstd") {
#ifdef TAVRELLO_HAVE_DXF
        // The one format here for which `mode` makes a difference.
        return openFreecadDrawing(path, mode == OpenMode::Rebuilt);
#else
        throw DrawingError(errc::UnsupportedFormat, path + ": FreeCAD documents are not supported by this build");
#endif
    }
    throw DrawingError(errc::UnsupportedFormat, path + ": unsupported drawing format" +
                                                    (ext.empty() ? std::string() : " '." + ext + "'") +
                                                    " (supported: " + drawingFilePatterns() + ")");
}

// Kept in step with openDrawing by hand. Patterns are separated by single spaces, which
// GetOpenFileName turns into semicolons, so no pattern may contain a space.
std::string drawingFilePatterns() {
    std::string patterns = "*.pdf *.svg";
#ifdef TAVRELLO_HAVE_DXF
    patterns += " *.dxf *.FCStd";
#endif
    patterns += " *.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff";
    return patterns;
}

} // namespace drawhost
