#pragma once

// Which of the installed faces stands in for a font a drawing names. Only the six
// faces of Debian's fonts-dejavu-core are used (DejaVu Sans, Serif and Sans Mono, each
// regular and bold), so a drawing renders the same on every machine with the
// project's package set; narrow fonts are drawn narrower and italic ones slanted.

#include <cstdint>
#include <string_view>

namespace drawhost::dxf {

enum FaceId : uint8_t {
    kFaceSans = 0,
    kFaceSansBold,
    kFaceSerif,
    kFaceSerifBold,
    kFaceMono,
    kFaceMonoBold,
    kFaceCount
};

struct FaceChoice {
    uint8_t face = kFaceSans;
    double widthScale = 1; // times the text's own width factor
    double obliqueDeg = 0; // added to the text's own oblique angle
};

// The slant that stands in for an italic face.
constexpr double kItalicObliqueDeg = 12;
// How much narrower than DejaVu Sans a narrow or condensed font is drawn.
constexpr double kNarrowWidthScale = 0.82;

// `name` is a family name ("Arial Narrow"), a font file ("isocp.shx", "timesbd.ttf")
// or a path to one; `bold` and `italic` come from the drawing where it says so.
// Unknown names are drawn with DejaVu Sans.
FaceChoice chooseFace(std::string_view name, bool bold = false, bool italic = false);

} // namespace drawhost::dxf
