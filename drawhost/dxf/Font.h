#pragma once

// The faces DXF text is drawn with: the six of DejaVu Sans, Serif and Sans Mono through
// fontconfig (FontChoice.h says which stands in for a font the drawing names), with
// fixed options so that text renders the same everywhere.

#include "drawhost/dxf/FontChoice.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo_font_options cairo_font_options_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace drawhost::dxf {

// One face, measured at a font size of 1.
class Font {
public:
    Font(); // DejaVu Sans
    explicit Font(FaceId id);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Advance width of `utf8` at a font size of 1.
    double advance(std::string_view utf8) const;
    // Where the ink of `utf8` ends right of its start, at a font size of 1: what must fit
    // when a line is filled to a width.
    double inkRight(std::string_view utf8) const;
    double capHeight() const { return capHeight_; } // of "H", at size 1
    double descent() const { return descent_; }
    // How far the ink of "p" reaches below the baseline, at size 1: the bottom of an
    // MTEXT box lies this far below its last baseline.
    double glyphDescender() const { return glyphDescender_; }

    cairo_font_face_t* face() const { return face_; }
    const cairo_font_options_t* options() const { return options_; }
    const std::string& family() const { return family_; }

private:
    std::string family_;
    cairo_font_face_t* face_ = nullptr;
    cairo_font_options_t* options_ = nullptr;
    cairo_scaled_font_t* measure_ = nullptr;
    double capHeight_ = 0.73, descent_ = 0.24, glyphDescender_ = 0.21;
};

// The six faces, each made when it is first asked for; safe to share between threads.
class FontSet {
public:
    FontSet() = default;
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    const Font& face(uint8_t id) const;
    const Font& regular() const { return face(kFaceSans); }

private:
    mutable std::array<std::once_flag, kFaceCount> once_;
    mutable std::array<std::unique_ptr<Font>, kFaceCount> faces_;
};

// `s` as cairo takes a string: every byte that is no part of well-formed UTF-8, and
// every noncharacter (U+FFFE, U+FFFF, U+FDD0..U+FDEF, ...), replaced by U+FFFD. One
// such character in a text must not fail the whole sheet.
std::string sanitizeUtf8(std::string_view s);

} // namespace drawhost::dxf
