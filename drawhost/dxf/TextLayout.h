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
    int32_t aci = -1;     // MTEXT \C override, -1: the entity's colour
    int32_t rgb = -1;     // MTEXT \c override
};

std::vector<PlacedRun> layoutText(const TextE& t, const Font& font);
std::vector<PlacedRun> layoutMText(const MTextE& t, const Font& font);

// The MTEXT string split into lines of runs, inline codes applied or dropped.
struct MTextRun {
    std::string text;
    double height = 0;      // cap height in drawing units
    double widthFactor = 1;
    int32_t aci = -1, rgb = -1;
};
using MTextLine = std::vector<MTextRun>;
std::vector<MTextLine> parseMText(const std::string& s, double height);

} // namespace drawhost::dxf
