// Renders one sheet of a DXF file to a PNG, for the comparison against ezdxf and the
// benchmark: dxf_render IN.dxf OUT.png WIDTHxHEIGHT [SHEET]. Lists the sheets with
// dxf_render IN.dxf --sheets. Exit 0 on success, 1 on a drawing error, 2 on bad usage.

#include "drawhost/dxf/DxfDrawing.h"

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[2], "--sheets") == 0) {
        try {
            auto d = drawhost::dxf::openDxfDrawing(argv[1]);
            auto sheets = d->sheets();
            for (size_t i = 0; i < sheets.size(); ++i)
                std::printf("%s%s\t%g\t%g\t%s\n", i == d->initialSheet() ? "*" : "", sheets[i].name.c_str(),
                            sheets[i].width, sheets[i].height, sheets[i].units.c_str());
            return 0;
        } catch (const drawhost::DrawingError& e) {
            std::fprintf(stderr, "error %d: %s\n", e.code(), e.what());
            return 1;
        }
    }
    int w = 0, h = 0;
    if (argc < 4 || std::sscanf(argv[3], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0 || w > 20000 || h > 20000) {
        std::fprintf(stderr, "usage: dxf_render IN.dxf OUT.png WIDTHxHEIGHT [SHEET]\n       dxf_render IN.dxf --sheets\n");
        return 2;
    }
    try {
        auto d = drawhost::dxf::openDxfDrawing(argv[1]);
        size_t index = d->initialSheet();
        if (argc > 4) {
            auto sheets = d->sheets();
            index = sheets.size();
            for (size_t i = 0; i < sheets.size(); ++i)
                if (sheets[i].name == argv[4])
                    index = i;
            if (index == sheets.size()) {
                std::fprintf(stderr, "error: no sheet named '%s'\n", argv[4]);
                return 1;
            }
        }
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        drawhost::RasterView view{reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s)), w, h,
                                  cairo_image_surface_get_stride(s) / 4};
        d->render(index, view);
        cairo_surface_mark_dirty(s);
        cairo_status_t st = cairo_surface_write_to_png(s, argv[2]);
        cairo_surface_destroy(s);
        if (st != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "error: cannot write %s: %s\n", argv[2], cairo_status_to_string(st));
            return 1;
        }
        return 0;
    } catch (const drawhost::DrawingError& e) {
        std::fprintf(stderr, "error %d: %s\n", e.code(), e.what());
        return 1;
    }
}
