/*
 * Builds DXF text for tests and gives access to the pixels it renders to. The string helpers write
 * code and value lines for entities and blocks; drawing() wraps them in sections and ends with
 * EOF, open() turns the text into a Drawing, and render() paints one sheet into a Raster that can
 * be queried. Fragments are joined by plain concatenation, so each must consist of whole code and
 * value pairs ending in a newline.
 */
#pragma once

// Small DXF drawings written in the tests, and a raster to render them into.

#include "drawhost/dxf/DxfDrawing.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace dxftest {

// Group pairs "code\nvalue\n".
inline std::string groups(std::initializer_list<std::pair<int, std::string>> gs) {
    std::string out;
    for (auto& [code, value] : gs)
        out += std::to_string(code) + "\n" + value + "\n";
    return out;
}

inline std::string section(const std::string& name, const std::string& body) {
    return groups({{0, "SECTION"}, {2, name}}) + body + groups({{0, "ENDSEC"}});
}

// A drawing of `entities` in model space, with optional header, tables and blocks.
inline std::string drawing(const std::string& entities, const std::string& blocks = "", const std::string& tables = "",
                           const std::string& header = "") {
    // Empty optional parts are left out altogether, while ENTITIES is written even when it has no
    // content.
    std::string out;
    if (!header.empty())
        out += section("HEADER", header);
    if (!tables.empty())
        out += section("TABLES", tables);
    if (!blocks.empty())
        out += section("BLOCKS", blocks);
    out += section("ENTITIES", entities);
    out += groups({{0, "EOF"}});
    return out;
}

inline std::string line(double x1, double y1, double x2, double y2, const std::string& extra = "") {
    // The stream prints six significant digits by default, so 1234.567 is written as 1234.57.
    std::ostringstream s;
    s << "0\nLINE\n8\n0\n" << extra << "10\n" << x1 << "\n20\n" << y1 << "\n11\n" << x2 << "\n21\n" << y2 << "\n";
    return s.str();
}

inline std::string block(const std::string& name, const std::string& entities, double bx = 0, double by = 0) {
    std::ostringstream s;
    s << "0\nBLOCK\n8\n0\n2\n"
      << name << "\n70\n0\n10\n"
      << bx << "\n20\n"
      << by << "\n"
      << entities << "0\nENDBLK\n8\n0\n";
    return s.str();
}

inline std::string insert(const std::string& name, double x, double y, const std::string& extra = "") {
    std::ostringstream s;
    s << "0\nINSERT\n8\n0\n2\n" << name << "\n10\n" << x << "\n20\n" << y << "\n" << extra;
    return s.str();
}

// The starting fill 0x12345678 is not white, so pixels that a render leaves untouched count as
// ink.
struct Raster {
    int width, height;
    std::vector<uint32_t> px;
    Raster(int w, int h) : width(w), height(h), px(size_t(w) * size_t(h), 0x12345678) {}
    // The view points into px, so the Raster must outlive it.
    drawhost::RasterView view() { return {px.data(), width, height, width}; }
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF; }
    bool ink(int x, int y) const { return at(x, y) != 0xFFFFFF; }
    size_t inkCount() const {
        size_t n = 0;
        for (uint32_t p : px)
            n += (p & 0xFFFFFF) != 0xFFFFFF;
        return n;
    }
};

inline Raster render(const drawhost::Drawing& d, size_t sheet, int w, int h) {
    Raster r(w, h);
    d.render(sheet, r.view());
    return r;
}

// A real drawing of tests/data/real.
inline std::string realDrawingPath(const std::string& rel) {
    // A non-empty environment variable wins over the path compiled in; with neither, the result is
    // relative to the working directory.
    const char* src = std::getenv("TAVRELLO_SOURCE_DIR");
#ifdef DXF_TEST_SOURCE_DIR
    if (!src || !*src)
        src = DXF_TEST_SOURCE_DIR;
#endif
    return std::string(src ? src : ".") + "/tests/data/real/" + rel;
}

inline std::unique_ptr<drawhost::Drawing> open(const std::string& text) {
    return drawhost::dxf::openDxfText(text, "test.dxf");
}

} // namespace dxftest
