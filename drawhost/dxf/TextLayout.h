#pragma once

// Places the glyph runs of TEXT, ATTRIB and MTEXT in the entity's own coordinates.

#include "drawhost/dxf/Document.h"
#include "drawhost/dxf/Font.h"

#include <string>
#include <vector>

namespace drawhost::dxf {

struct PlacedRun {
    std::string utf8;
    Affine glyphToLocal; // glyph space (em, y down) to the entity's coordinates
    int32_t aci = -1;    // MTEXT \C override, -1: the entity's colour
    int32_t rgb = -1;    // MTEXT \c override
    uint8_t face = kFaceSans;
};

// `style` is the text's STYLE entry, or null: its face and, for MTEXT, its width
// factor and oblique angle (TEXT carries its own).
std::vector<PlacedRun> layoutText(const TextE& t, const FontSet& fonts, const TextStyle* style = nullptr);
std::vector<PlacedRun> layoutMText(const MTextE& t, const FontSet& fonts, const TextStyle* style = nullptr);

// The MTEXT string split into lines of runs, inline codes applied or dropped.
struct MTextRun {
    std::string text;
    double height = 0;      // cap height in drawing units
    double widthFactor = 1; // the style's, or \W
    double obliqueDeg = 0;  // the style's, or \Q
    FaceChoice face;        // the style's, or \f / \F
    int32_t aci = -1, rgb = -1;
    double horizontalScale() const { return widthFactor * face.widthScale; }
    double slantDeg() const { return obliqueDeg + face.obliqueDeg; }
};
struct MTextLine {
    std::vector<MTextRun> runs;
    bool startsColumn = false; // after \N, which breaks columns (a plain line break without them)
};
// `base` gives the height, width factor, oblique angle and face at the start.
std::vector<MTextLine> parseMText(const std::string& s, const MTextRun& base);
std::vector<MTextLine> parseMText(const std::string& s, double height);

} // namespace drawhost::dxf
