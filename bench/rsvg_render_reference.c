/* The floor for rendering an SVG: librsvg draws the file into a white RGB24 cairo
 * surface of the given size, fitted and centred, with antialiasing off and nothing
 * encoded or written. Usage: rsvg_render_reference FILE.svg WIDTH HEIGHT */
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s FILE.svg WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    const int width = atoi(argv[2]), height = atoi(argv[3]);
    GError* error = NULL;
    GFile* file = g_file_new_for_path(argv[1]);
    RsvgHandle* handle = rsvg_handle_new_from_gfile_sync(file, RSVG_HANDLE_FLAGS_NONE, NULL, &error);
    g_object_unref(file);
    if (!handle) {
        fprintf(stderr, "%s\n", error->message);
        return 1;
    }
    const char* css = "* { shape-rendering: crispEdges !important; text-rendering: optimizeSpeed !important }";
    rsvg_handle_set_stylesheet(handle, (const guint8*)css, strlen(css), NULL);
    double w = 0, h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
        RsvgRectangle vb;
        gboolean hw, hh, hv;
        RsvgLength lw, lh;
        rsvg_handle_get_intrinsic_dimensions(handle, &hw, &lw, &hh, &lh, &hv, &vb);
        w = vb.width;
        h = vb.height;
    }
    const double scale = width / w < height / h ? width / w : height / h;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    RsvgRectangle viewport = {(width - w * scale) / 2, (height - h * scale) / 2, w * scale, h * scale};
    if (!rsvg_handle_render_document(handle, cr, &viewport, &error)) {
        fprintf(stderr, "%s\n", error->message);
        return 1;
    }
    cairo_surface_flush(surface);
    /* Touch the result so nothing of the drawing can be skipped. */
    volatile unsigned char sink = cairo_image_surface_get_data(surface)[(size_t)width * 4 * (height / 2)];
    (void)sink;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return 0;
}
