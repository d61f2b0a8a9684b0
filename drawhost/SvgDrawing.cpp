#include "SvgDrawing.h"

#include "DrawingErrors.h"
#include "FitRect.h"
#include "Raster.h"
#include "RasterDrawing.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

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
    case RSVG_UNIT_PX: return "px";
    case RSVG_UNIT_IN: return "in";
    case RSVG_UNIT_CM: return "cm";
    case RSVG_UNIT_MM: return "mm";
    case RSVG_UNIT_PT: return "pt";
    case RSVG_UNIT_PC: return "pc";
    default: return nullptr;
    }
}

class SvgDrawing final : public Drawing {
public:
    SvgDrawing(HandlePtr handle, SheetInfo info, double widthPx, double heightPx)
        : handle_(std::move(handle)), info_(std::move(info)), widthPx_(widthPx), heightPx_(heightPx) {}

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

    void draw(RasterView target) const {
        fillWhite(target);
        const FitRect fit = fitCentred(widthPx_, heightPx_, target.width, target.height);
        if (fit.scale <= 0)
            return;
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(target.pixels), CAIRO_FORMAT_RGB24,
                                                target.width, target.height, target.stride * 4);
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        const RsvgRectangle viewport{fit.leftPx, fit.topPx, fit.widthPx, fit.heightPx};
        GError* error = nullptr;
        const gboolean ok = rsvg_handle_render_document(handle_.get(), cr, &viewport, &error);
        const cairo_status_t status = cairo_status(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
        if (!ok)
            throw DrawingError(errc::RenderFailed, "librsvg could not draw the SVG: " + takeMessage(error));
        if (status != CAIRO_STATUS_SUCCESS)
            throw DrawingError(errc::RenderFailed, std::string("cairo failed drawing the SVG: ") +
                                                       cairo_status_to_string(status));
    }

    HandlePtr handle_;
    SheetInfo info_;
    double widthPx_;
    double heightPx_;
};

} // namespace

std::unique_ptr<Drawing> openSvgDrawing(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    HandlePtr handle(rsvg_handle_new_from_gfile_sync(file, RSVG_HANDLE_FLAGS_NONE, nullptr, &error));
    g_object_unref(file);
    if (!handle)
        throw DrawingError(errc::Corrupt, path + " is not an SVG file librsvg can read: " + takeMessage(error));
    rsvg_handle_set_dpi(handle.get(), 96.0);
    if (!rsvg_handle_set_stylesheet(handle.get(), reinterpret_cast<const guint8*>(kAliasedStylesheet),
                                    std::strlen(kAliasedStylesheet), &error))
        throw DrawingError(errc::RenderFailed, "librsvg refused the rendering stylesheet: " + takeMessage(error));

    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength width{}, height{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle.get(), &hasWidth, &width, &hasHeight, &height, &hasViewBox, &viewBox);
    double widthPx = 0, heightPx = 0;
    SheetInfo info;
    info.name = "Sheet1";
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
    return std::make_unique<SvgDrawing>(std::move(handle), std::move(info), widthPx, heightPx);
}

} // namespace drawhost
