#pragma once

// What the built-in drawing host asks of one opened drawing file, whatever its format.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace drawhost {

struct SheetInfo {
    std::string name;
    double width = 0; // in the drawing's units
    double height = 0;
    std::string units; // "mm", "in", "pt", "px", ...
    // The host made the name up ("Sheet3" for an unlabelled PDF page, "Sheet1" for a
    // picture), so it says nothing of what is on the sheet: such sheets pair by content.
    bool nameMadeUp = false;
    // Nothing is drawn on it (an empty default DXF layout): listed, but never current
    // and never paired, so it makes no sheet of another drawing unmatched.
    bool empty = false;
    // What the picture of the sheet leaves out: entities the renderer cannot draw (or
    // draws only as a stand-in), counted by their type in the format's own words (DXF
    // entity names: {"3DSOLID": 4, "IMAGE": 1}). Empty when the picture is complete.
    std::map<std::string, int64_t> skipped{};
};

// Pixels the renderers draw into: 32-bit BGRX (cairo's RGB24 layout on this
// platform), top row first, `stride` pixels from one row to the next.
struct RasterView {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

// A rendered picture handed over row by row, for formats whose renderer keeps its own
// pixels: row `yFromTop` is `count` pixels placed from column `left`, white elsewhere,
// or all white when `row` gives nullptr. Pixels are BGRX words (bytesPerPixel 4) or
// B, G, R bytes (3, the BMP's own form). The pointer stays valid until the picture is
// done with; `row` may be called from several threads at once.
struct RowSource {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 4;
    std::function<const uint8_t*(int32_t yFromTop, int32_t& left, int32_t& count)> row;
};

// Why a drawing could not be opened or rendered; `code` is non-zero.
class DrawingError : public std::runtime_error {
public:
    DrawingError(int32_t code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int32_t code() const noexcept { return code_; }

private:
    int32_t code_;
};

class Drawing {
public:
    virtual ~Drawing() = default;

    virtual std::vector<SheetInfo> sheets() const = 0;
    // The sheet that is current when the document opens.
    virtual size_t initialSheet() const { return 0; }
    // Draws sheet `index` fitted into the raster with its aspect kept, centred, white
    // around it and as its background; aliased and deterministic. Throws DrawingError.
    virtual void render(size_t index, RasterView target) const = 0;
    // Optional: renders as render() does into width x height, but hands the picture to
    // `consume` as rows of the renderer's own pixels, which saves a full-size raster
    // and a copy. False when the format has no such path (then render() is used).
    virtual bool renderRows(size_t /*index*/, int32_t /*width*/, int32_t /*height*/,
                            const std::function<void(const RowSource&)>& /*consume*/) const {
        return false;
    }
};

} // namespace drawhost
