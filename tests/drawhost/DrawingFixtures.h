#pragma once

// Small drawings made in code for the built-in host's tests, and where the checked-in
// ones are.

#include "drawhost/drawing/Raster.h"
#include "support/BmpFixture.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace fixtures {

// The environment's TAVRELLO_SOURCE_DIR, else the source tree this was built from.
inline std::string sourceDir() {
    const char* dir = std::getenv("TAVRELLO_SOURCE_DIR");
    return dir && *dir ? dir : TAVRELLO_BUILT_FROM;
}
inline std::string examples() {
    return sourceDir() + "/examples";
}
inline std::string realDrawings() {
    return sourceDir() + "/tests/data/real";
}

inline void writeText(const std::string& path, const std::string& text) {
    testsupport::writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// An SVG of w x h px with a black rectangle over all of it.
inline std::string blackSvg(int w, int h) {
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(w) + "' height='" + std::to_string(h) +
           "'><rect width='" + std::to_string(w) + "' height='" + std::to_string(h) + "' fill='black'/></svg>";
}

struct PdfPage {
    double widthPt, heightPt;
    std::string label;                  // empty: no label
    std::function<void(cairo_t*)> draw; // empty: a black page
};

// A PDF written by cairo, one page per entry.
inline void writePdf(const std::string& path, const std::vector<PdfPage>& pages) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), pages.at(0).widthPt, pages.at(0).heightPt);
    cairo_t* cr = cairo_create(surface);
    for (const auto& p : pages) {
        cairo_pdf_surface_set_size(surface, p.widthPt, p.heightPt);
        if (!p.label.empty())
            cairo_pdf_surface_set_page_label(surface, p.label.c_str());
        if (p.draw) {
            p.draw(cr);
        } else {
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_rectangle(cr, 0, 0, p.widthPt, p.heightPt);
            cairo_fill(cr);
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// A PDF assembled from object bodies ("<< /Type /Catalog ... >>"), numbered from 1,
// with a correct cross-reference table and `trailerExtra` in the trailer.
inline std::string handmadePdf(const std::vector<std::string>& objects, const std::string& trailerExtra = "") {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailerExtra +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Counts the pixels of the view that are not white.
inline size_t darkPixels(const drawhost::Raster& r, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    if (x1 < 0)
        x1 = r.width();
    if (y1 < 0)
        y1 = r.height();
    size_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += (r.row(y)[x] & 0xFFFFFF) != 0xFFFFFF;
    return n;
}

} // namespace fixtures
