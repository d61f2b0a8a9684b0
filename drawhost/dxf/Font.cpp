/*
 * Finds the DejaVu families through fontconfig, opens them as cairo faces and measures text with
 * them. The Font constructor resolves the family, then builds the face, the options and a scaled
 * font of size 1000; advance and inkRight measure with that scaled font and divide back to size 1.
 * FontSet makes its fonts on demand and shares them. Text should go through sanitizeUtf8 before it
 * is measured: a string cairo rejects leaves the scaled font in a lasting error state, after which
 * both measurements return 0.
 */
#include "drawhost/dxf/Font.h"

#include "drawhost/dxf/TextCodec.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>

namespace drawhost::dxf {

namespace {

constexpr double kMeasureSize = 1000; // measured large, since metrics are fixed-point

const char* familyOf(FaceId face) {
    switch (face) {
    case kFaceSerif:
    case kFaceSerifBold:
        return "DejaVu Serif";
    case kFaceMono:
    case kFaceMonoBold:
        return "DejaVu Sans Mono";
    default:
        return "DejaVu Sans";
    }
}

bool isBold(FaceId face) {
    return face == kFaceSansBold || face == kFaceSerifBold || face == kFaceMonoBold;
}

// The family fontconfig picks for a DejaVu family (any of its kind when DejaVu is missing).
std::string pickFamily(const char* wanted) {
    std::string family = wanted;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(wanted));
    if (!pat)
        return family;
    // FcFontMatch expects both substitutions to have run on the pattern; the null config means
    // fontconfig's current one.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    if (match) {
        FcChar8* name = nullptr;
        // The string belongs to `match`, so it is copied into `family` before the pattern is
        // destroyed.
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
            family = reinterpret_cast<const char*>(name);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return family;
}

} // namespace

namespace {

// The code point of the well-formed UTF-8 sequence at `s[i]` and its length; length 0
// when there is none (a stray byte, an overlong form, a surrogate, beyond U+10FFFF).
char32_t decodeAt(std::string_view s, size_t i, size_t& length) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char lead = byte(0);
    // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
    // byte (10xxxxxx) fits no case and gives 0.
    length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > s.size()) {
        length = 0;
        return 0;
    }
    // The mask keeps the payload bits of the lead. For E2 82 AC, 0xE2 & 0x0F is 2, and the two
    // continuation bytes make it 0x82 and then 0x20AC.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) {
            length = 0;
            return 0;
        }
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    // Indexed by length, the least code point that needs that many bytes. C0 80 decodes to 0,
    // below 0x80, and is refused as overlong.
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        length = 0;
    return cp;
}

// Code points that cairo refuses in a string besides malformed ones: the
// noncharacters U+FDD0..U+FDEF and the last two of every plane (U+FFFE, U+FFFF, ...).
bool isNoncharacter(char32_t cp) {
    // The mask drops the plane and the lowest bit, so U+1FFFF gives 0xFFFE just as U+FFFE does.
    return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

} // namespace

std::string sanitizeUtf8(std::string_view s) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        size_t length = 0;
        const char32_t cp = decodeAt(s, i, length);
        if (length == 0) {
            out += kReplacement;
            // Stepping a single byte lets decoding resume at the next character: E2 82 41 gives
            // two replacements and then "A".
            ++i;
        } else {
            if (isNoncharacter(cp))
                out += kReplacement;
            else
                out.append(s.substr(i, length));
            i += length;
        }
    }
    return out;
}

Font::Font() : Font(kFaceSans) {}

// `face_` is created from `family_`, which works because the class declares `family_` first.
Font::Font(FaceId id)
    : family_(pickFamily(familyOf(id))),
      face_(cairo_toy_font_face_create(family_.c_str(), CAIRO_FONT_SLANT_NORMAL,
                                       isBold(id) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL)),
      options_(cairo_font_options_create()) {
    cairo_font_options_set_antialias(options_, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options_, CAIRO_HINT_STYLE_NONE);
    // Without metric hinting, widths are not rounded to whole pixels and scale linearly to other
    // sizes.
    cairo_font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_OFF);
    cairo_matrix_t fm, ctm;
    cairo_matrix_init_scale(&fm, kMeasureSize, kMeasureSize);
    cairo_matrix_init_identity(&ctm);
    measure_ = cairo_scaled_font_create(face_, &fm, &ctm, options_);
    // If the font fails or a measure is not positive, the defaults in the class stand.
    if (cairo_scaled_font_status(measure_) == CAIRO_STATUS_SUCCESS) {
        cairo_text_extents_t te;
        cairo_scaled_font_text_extents(measure_, "H", &te);
        if (te.height > 0)
            capHeight_ = te.height / kMeasureSize;
        cairo_scaled_font_text_extents(measure_, "p", &te);
        // Cairo's y grows downwards from the baseline, so bearing plus height is the ink's bottom:
        // -560 + 768 gives 208, or 0.208 at size 1.
        if (te.y_bearing + te.height > 0)
            glyphDescender_ = (te.y_bearing + te.height) / kMeasureSize;
        cairo_font_extents_t fe;
        cairo_scaled_font_extents(measure_, &fe);
        if (fe.descent > 0)
            descent_ = fe.descent / kMeasureSize;
    }
}

Font::~Font() {
    if (measure_)
        cairo_scaled_font_destroy(measure_);
    if (options_)
        cairo_font_options_destroy(options_);
    if (face_)
        cairo_font_face_destroy(face_);
}

const Font& FontSet::face(uint8_t id) const {
    size_t i = id < kFaceCount ? size_t(id) : size_t(kFaceSans);
    // Threads that ask for the same face at once wait for one construction. The reference returned
    // stays valid as long as the FontSet.
    std::call_once(once_[i], [&] { faces_[i] = std::make_unique<Font>(FaceId(i)); });
    return *faces_[i];
}

double Font::advance(std::string_view utf8) const {
    if (utf8.empty() || cairo_scaled_font_status(measure_) != CAIRO_STATUS_SUCCESS)
        return 0;
    // The copy supplies the terminating zero that cairo needs and a string_view need not have.
    std::string s(utf8);
    cairo_text_extents_t te;
    cairo_scaled_font_text_extents(measure_, s.c_str(), &te);
    double a = te.x_advance / kMeasureSize;
    return std::isfinite(a) ? a : 0;
}

double Font::inkRight(std::string_view utf8) const {
    if (utf8.empty() || cairo_scaled_font_status(measure_) != CAIRO_STATUS_SUCCESS)
        return 0;
    std::string s(utf8);
    cairo_text_extents_t te;
    cairo_scaled_font_text_extents(measure_, s.c_str(), &te);
    // Trailing spaces widen the advance but have no ink, so they do not count here.
    double r = (te.x_bearing + te.width) / kMeasureSize;
    return std::isfinite(r) ? r : 0;
}

} // namespace drawhost::dxf
