#include "SvgDrawing.h"

#include "drawhost/drawing/Bands.h"
#include "drawhost/drawing/FitRect.h"
#include "drawhost/drawing/FittedAnd.h"
#include "drawhost/drawing/Raster.h"
#include "drawhost/drawing/ReadDrawingFile.h"
#include "drawhost/interface/DrawingErrors.h"
#include "drawhost/interface/FormatModule.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdint>
#include <cstring>

namespace drawhost {

namespace {

// cairo's antialias setting alone is overridden per shape by librsvg, and a plain user
// rule loses to a file's own presentation attributes, hence !important.
constexpr const char* kAliasedStylesheet =
    "* { shape-rendering: crispEdges !important; text-rendering: optimizeSpeed !important }";

struct HandleDeleter {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
using HandlePtr = std::unique_ptr<RsvgHandle, HandleDeleter>;

std::string takeMessage(GError* error) {
    std::string text = error && error->message ? error->message : "unknown error";
    if (error)
        g_error_free(error);
    return text;
}

const char* unitName(RsvgUnit unit) {
    switch (unit) {
    case RSVG_UNIT_PX:
        return "px";
    case RSVG_UNIT_IN:
        return "in";
    case RSVG_UNIT_CM:
        return "cm";
    case RSVG_UNIT_MM:
        return "mm";
    case RSVG_UNIT_PT:
        return "pt";
    case RSVG_UNIT_PC:
        return "pc";
    default:
        return nullptr;
    }
}

// A handle on the file's bytes, references resolved beside `path`, with the
// rendering stylesheet. Throws DrawingError.
HandlePtr loadSvgHandle(const std::string& path, const std::string& bytes) {
    GInputStream* stream =
        g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
    GFile* base = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    HandlePtr handle(rsvg_handle_new_from_stream_sync(stream, base, RSVG_HANDLE_FLAGS_NONE, nullptr, &error));
    g_object_unref(base);
    g_object_unref(stream);
    if (!handle)
        throw DrawingError(errc::Corrupt, path + " is not an SVG file librsvg can read: " + takeMessage(error));
    rsvg_handle_set_dpi(handle.get(), 96.0);
    if (!rsvg_handle_set_stylesheet(handle.get(), reinterpret_cast<const guint8*>(kAliasedStylesheet),
                                    std::strlen(kAliasedStylesheet), &error))
        throw DrawingError(errc::RenderFailed, "librsvg refused the rendering stylesheet: " + takeMessage(error));
    return handle;
}

class SvgDrawing final : public Drawing {
public:
    SvgDrawing(std::string path, std::string bytes, SheetInfo info, double widthPx, double heightPx)
        : path_(std::move(path)), bytes_(std::move(bytes)), info_(std::move(info)), widthPx_(widthPx),
          heightPx_(heightPx) {}

    std::vector<SheetInfo> sheets() const override { return {info_}; }

    void render(size_t index, RasterView target) const override {
        if (index != 0)
            throw DrawingError(errc::NoSuchSheet, "an SVG drawing has one sheet only");
        // Aliased, a stroke thinner than a pixel covers no pixel centre where it falls
        // between them, and vanishes: one revision would show a line the other lacks.
        // Below kSupersampleBelowWidth the sheet is drawn at twice the size and each
        // 2 x 2 block AND-combined, so every stroke leaves at least one dark pixel.
        if (target.width < kSupersampleBelowWidth) {
            Raster big(target.width * 2, target.height * 2);
            draw(big.view());
            drawFittedAnd(big.row(0), big.width(), big.height(), big.width(), target);
        } else {
            draw(target);
        }
    }

private:
    static constexpr int32_t kSupersampleBelowWidth = 3000;

    // Draws the whole sheet in bands of rows, each on its own thread with its own
    // handle (librsvg handles are not to be shared between threads). A band is the
    // same surface moved up by whole pixels, so its pixels are those of the whole.
    void draw(RasterView target) const {
        const FitRect fit = fitCentred(widthPx_, heightPx_, target.width, target.height);
        forEachBand(target.height, kMinBandRows, [&](int32_t top, int32_t rows) {
            RasterView band{target.pixels + static_cast<size_t>(top) * target.stride, target.width, rows,
                            target.stride};
            fillWhite(band);
            if (fit.scale > 0)
                drawBand(band, RsvgRectangle{fit.leftPx, fit.topPx - top, fit.widthPx, fit.heightPx});
        });
    }

    void drawBand(RasterView band, const RsvgRectangle& viewport) const {
        HandlePtr handle = loadSvgHandle(path_, bytes_);
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(band.pixels), CAIRO_FORMAT_RGB24,
                                                band.width, band.height, band.stride * 4);
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        GError* error = nullptr;
        const gboolean ok = rsvg_handle_render_document(handle.get(), cr, &viewport, &error);
        const cairo_status_t status = cairo_status(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
        if (!ok)
            throw DrawingError(errc::RenderFailed, "librsvg could not draw the SVG: " + takeMessage(error));
        if (status != CAIRO_STATUS_SUCCESS)
            throw DrawingError(errc::RenderFailed,
                               std::string("cairo failed drawing the SVG: ") + cairo_status_to_string(status));
    }

    static constexpr int32_t kMinBandRows = 256;

    std::string path_;  // for resolving references to other files
    std::string bytes_; // the file as read at opening, so every band draws the same
    SheetInfo info_;
    double widthPx_;
    double heightPx_;
};

} // namespace

std::unique_ptr<Drawing> openSvgDrawing(const std::string& path) {
    bool tooLarge = false; // never, without a limit
    std::string bytes = readDrawingFile(path, SIZE_MAX, tooLarge);
    HandlePtr handle = loadSvgHandle(path, bytes);

    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength width{}, height{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle.get(), &hasWidth, &width, &hasHeight, &height, &hasViewBox, &viewBox);
    double widthPx = 0, heightPx = 0;
    SheetInfo info;
    info.name = "Sheet1";
    info.nameMadeUp = true;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &widthPx, &heightPx)) {
        const char* unit = unitName(width.unit);
        if (unit && width.unit == height.unit) {
            info.width = width.length;
            info.height = height.length;
            info.units = unit;
        } else {
            info.width = widthPx;
            info.height = heightPx;
            info.units = "px";
        }
    } else if (hasViewBox) {
        // Width and height relative to a viewport that a file has not: the viewBox
        // gives the size, in user units (px).
        widthPx = viewBox.width;
        heightPx = viewBox.height;
        info.width = widthPx;
        info.height = heightPx;
        info.units = "px";
    }
    if (!(widthPx > 0) || !(heightPx > 0))
        throw DrawingError(errc::Corrupt, path + " has no size: neither width and height nor a viewBox");
    return std::make_unique<SvgDrawing>(path, std::move(bytes), std::move(info), widthPx, heightPx);
}

} // namespace drawhost

TAVRELLO_FORMAT_MODULE(drawhost::openSvgDrawing)
