// Text values: code pages, escapes, control codes and the MTEXT inline codes.

#include "DxfFixture.h"
#include "drawhost/dxf/Font.h"
#include "drawhost/dxf/FontChoice.h"
#include "drawhost/dxf/Renderer.h"
#include "drawhost/dxf/TextCodec.h"
#include "drawhost/dxf/TextLayout.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

using namespace drawhost::dxf;

namespace {

TEST(TextCodec, CodePagesAndUnicodeEscapes) {
    TextCodec cp1252("ANSI_1252", false);
    // In code page 1252 byte B0 is the degree sign and byte 80 the euro sign, which plain Latin-1
    // would not give.
    EXPECT_EQ(cp1252.decode("\xb0 \x80"), "\u00b0 \u20ac");
    EXPECT_EQ(cp1252.decode("M\\U+00D8 12"), "M\u00d8 12");
    // The bytes C3 A9 form a valid UTF-8 sequence, so they come out as one é although the codec
    // was told 1252, where they would read as two characters.
    EXPECT_EQ(cp1252.decode("already UTF-8 \xc3\xa9"), "already UTF-8 \u00e9");
    TextCodec cp1251("ANSI_1251", false);
    // The same byte C0 would be À in code page 1252, so this fails if the code page name is
    // ignored. On its own it is no valid UTF-8 either.
    EXPECT_EQ(cp1251.decode("\xc0"), "\u0410");
    TextCodec utf8("ANSI_1252", true);
    EXPECT_EQ(utf8.decode("\xe2\x88\x85 \\U+2205"), "\u2205 \u2205");
    // The escape takes four hex digits. With two it is no escape, and the text stays as written.
    EXPECT_EQ(utf8.decode("bad \\U+12"), "bad \\U+12");
}

TEST(TextCodec, PercentCodes) {
    // A third percent sign makes a literal one, so "100%%%" gives "100%", while %%u switches
    // underlining and leaves no character behind.
    EXPECT_EQ(resolvePercentCodes("45%%d %%p0.1 %%c8 100%%% %%uunder"), "45\u00b0 \u00b10.1 \u00d88 100% under");
}

struct MTextCase {
    const char* raw;
    std::vector<std::string> lines; // the runs of each line, joined
};

TEST(MText, InlineCodesAreAppliedOrDropped) {
    // The three stack separators /, ^ and # all come out as a slash. In the fourth case the plain
    // 1 is followed by the stack 1/2, hence "11/2". The last case shows that ^J breaks a line just
    // as \P does.
    const MTextCase cases[] = {
        {"one\\Ptwo", {"one", "two"}},
        {"{\\fArial|b1|i0|c0|p34;Bold} text", {"Bold text"}},
        {"a\\~b \\{x\\} c\\\\d", {"a b {x} c\\d"}},
        {"1\\S1/2; in \\S3^4; \\S5#8;", {"11/2 in 3/4 5/8"}},
        {"\\A1;\\LUnder\\l \\Oover\\o \\W0.8;narrow", {"Under over narrow"}},
        {"line^Jnext", {"line", "next"}},
    };
    for (const auto& c : cases) {
        auto lines = parseMText(c.raw, 2.5);
        std::vector<std::string> got;
        for (auto& l : lines) {
            std::string s;
            // A format change may split a line into several runs, so they are joined and the table
            // need not say where the splits fall.
            for (auto& r : l.runs)
                s += r.text;
            got.push_back(s);
        }
        EXPECT_EQ(got, c.lines) << c.raw;
    }
}

TEST(MText, HeightAndColourCodesChangeTheirRunOnly) {
    // \H2x multiplies the current height, 2.5 * 2 = 5, while \H7 sets it outright. The closing
    // brace restores both height and colour for "c"; \H7 stands outside braces and so holds for
    // "d". An aci of -1 means that no colour code applies to the run.
    auto lines = parseMText("a{\\H2x;\\C1;b}c\\H7;d", 2.5);
    ASSERT_EQ(lines.size(), 1u);
    const auto& runs = lines[0].runs;
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_DOUBLE_EQ(runs[0].height, 2.5);
    EXPECT_DOUBLE_EQ(runs[1].height, 5.0);
    EXPECT_EQ(runs[1].aci, 1);
    EXPECT_DOUBLE_EQ(runs[2].height, 2.5);
    EXPECT_EQ(runs[2].aci, -1);
    EXPECT_DOUBLE_EQ(runs[3].height, 7.0);
}

TEST(MText, WrapsAtTheReferenceWidthAndStacksLinesDownward) {
    FontSet fonts;
    const Font& font = fonts.regular();
    MTextE m;
    m.text = "word word word word word word";
    m.height = 1;
    m.width = 8; // about two words a line
    auto runs = layoutMText(m, fonts);
    ASSERT_GE(runs.size(), 3u);
    // The f of glyphToLocal is the baseline's y. Drawing y grows upwards, so a later line has a
    // smaller f.
    double y0 = runs.front().glyphToLocal.f, y1 = runs.back().glyphToLocal.f;
    EXPECT_LT(y1, y0);
    // Multiplying by a turns the advance from font units into drawing units, which holds because
    // the text is not rotated. The advance measures pen travel rather than ink, and 8.5 leaves
    // half a unit above the width of 8.
    for (auto& r : runs)
        EXPECT_LE(font.advance(r.utf8) * r.glyphToLocal.a, 8.5) << r.utf8;
}

// The vertical extent of placed runs: the first run's cap top and the last run's
// descender, in the entity's coordinates (no rotation in these cases).
struct VerticalBox {
    double top, bottom;
};
VerticalBox boxOf(const std::vector<PlacedRun>& runs, const Font& font) {
    const Affine& first = runs.front().glyphToLocal;
    const Affine& last = runs.back().glyphToLocal;
    return {first.f - first.d * font.capHeight(), last.f + last.d * font.glyphDescender()};
}

TEST(MText, AttachmentPlacesTheBoxFromCapTopToTheLastDescender) {
    FontSet fonts;
    const Font& font = fonts.regular();
    // With a descender near zero, the middle and bottom cases below would pass whether or not the
    // layout counted it.
    ASSERT_GT(font.glyphDescender(), 0.1) << "the font's 'p' reaches below the baseline";
    struct Case {
        int attachment;
        const char* text;
        double expectTop, expectMiddle, expectBottom; // NAN: not checked
    };
    // Attachments 1 and 2 hang the box from its top, 4 and 5 centre it, 7 and 9 stand it on its
    // bottom. The insertion point has y = 10, so that is the expected value in whichever column is
    // checked. The two-line texts show that the box runs from the first line to the last.
    const Case cases[] = {
        {1, "HH", 10, NAN, NAN},      {4, "HH", NAN, 10, NAN},      {7, "HH", NAN, NAN, 10},
        {2, "HH\\PHH", 10, NAN, NAN}, {5, "HH\\PHH", NAN, 10, NAN}, {9, "HH\\PHH", NAN, NAN, 10},
    };
    for (const Case& c : cases) {
        MTextE m;
        m.text = c.text;
        m.p = {20, 10};
        m.height = 2.5;
        m.attachment = c.attachment;
        auto runs = layoutMText(m, fonts);
        ASSERT_FALSE(runs.empty());
        VerticalBox b = boxOf(runs, font);
        double capTop = b.top, descender = b.bottom;
        // The difference reduces to d * capHeight, so it checks the scale of the glyphs apart from
        // where the box was placed.
        EXPECT_NEAR(runs.front().glyphToLocal.f - capTop, -2.5, 1e-9) << "the cap height is the text height";
        if (!std::isnan(c.expectTop)) {
            EXPECT_NEAR(capTop, c.expectTop, 1e-9) << c.attachment << " " << c.text;
        }
        if (!std::isnan(c.expectMiddle)) {
            EXPECT_NEAR((capTop + descender) / 2, c.expectMiddle, 1e-9) << c.attachment << " " << c.text;
        }
        if (!std::isnan(c.expectBottom)) {
            EXPECT_NEAR(descender, c.expectBottom, 1e-9) << c.attachment << " " << c.text;
        }
    }
}

TEST(Text, MiddleAndBottomAlignmentsCountTheDescender) {
    FontSet fonts;
    const Font& font = fonts.regular();
    TextE t;
    t.text = "HH";
    t.height = 2.5;
    t.p1 = {0, 0};
    t.p2 = {20, 10};
    // The alignment point is p2 here. As p1 lies at y = 0, the expected 10 would not come out if
    // the text were placed by p1.
    t.hasP2 = true;
    t.hAlign = 4; // "Middle"
    VerticalBox b = boxOf(layoutText(t, fonts), font);
    EXPECT_NEAR((b.top + b.bottom) / 2, 10, 1e-9);
    // Horizontal alignment goes back to 0 so that vAlign alone decides the height in the next two
    // checks.
    t.hAlign = 0;
    t.vAlign = 1; // bottom
    b = boxOf(layoutText(t, fonts), font);
    EXPECT_NEAR(b.bottom, 10, 1e-9);
    // Unlike hAlign 4, this leaves the descender out: the middle lies half the cap height, 2.5 / 2
    // = 1.25, below the cap top.
    t.vAlign = 2; // middle: of the capitals
    b = boxOf(layoutText(t, fonts), font);
    EXPECT_NEAR(b.top - 1.25, 10, 1e-9);
}

TEST(Text, WhatCairoCannotTakeBecomesAReplacementAndTheSheetStillDraws) {
    // These are the noncharacters U+FFFF, U+FFFE, U+FDD0 and U+10FFFF, correctly encoded, and each
    // becomes one replacement character. The literal is split before "B" because a hex escape
    // would otherwise swallow it as a further digit.
    EXPECT_EQ(sanitizeUtf8("A\xEF\xBF\xBF"
                           "B \xEF\xBF\xBE \xEF\xB7\x90 \xF4\x8F\xBF\xBF"),
              "A\uFFFDB \uFFFD \uFFFD \uFFFD");
    // Ill-formed input is replaced byte by byte: two marks for C0 AF, three for ED A0 80 and one
    // for FF.
    EXPECT_EQ(sanitizeUtf8("\xC0\xAF \xED\xA0\x80 \xFF \xC3\xA9"), "\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD \uFFFD \u00E9")
        << "overlong forms, encoded surrogates and stray bytes; the rest stays";
    // From AC1021 on, DXF text is UTF-8, so the raw bytes in the last two cases reach the decoder
    // as UTF-8 and not as code page characters.
    const std::string ac1021 = dxftest::groups({{9, "$ACADVER"}, {1, "AC1021"}});
    const struct {
        const char* what;
        std::string value; // group 1 of a TEXT and of an MTEXT
        std::string header;
    } cases[] = {
        {"\\U+FFFF", "A\\U+FFFFB", ""},
        {"\\U+FFFE", "A\\U+FFFEB", ""},
        {"\\U+FFFFFFFF", "A\\U+FFFFFFFFB", ""},
        {"\\U+FDD0", "A\\U+FDD0B", ""},
        {"raw U+FFFF in an AC1021 file",
         "A\xEF\xBF\xBF"
         "B",
         ac1021},
        {"a raw encoded surrogate in an AC1021 file",
         "A\xED\xA0\x80"
         "B",
         ac1021},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same value goes through both text paths. The MTEXT sits 20 units below the TEXT, so
        // with a height of 10 they do not overlap.
        const std::string entities = "0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n10\n1\n" + c.value +
                                     "\n0\nMTEXT\n8\n0\n10\n0\n20\n-20\n40\n10\n1\n" + c.value + "\n";
        // Catching the error here turns it into a failure of this case, and the remaining cases
        // still run.
        try {
            const auto drawing = dxftest::open(dxftest::drawing(entities, "", "", c.header));
            const dxftest::Raster r = dxftest::render(*drawing, drawing->initialSheet(), 200, 100);
            EXPECT_GT(r.inkCount(), 100u) << "the letters around it are drawn";
        } catch (const drawhost::DrawingError& e) {
            ADD_FAILURE() << "error " << e.code() << ": " << e.what();
        }
    }
}

TEST(Text, ADrawingThatCairoRefusesStopsAtTheEntityAndNamesItsLine) {
    // A scene made by hand, past the sanitizer: the second text is no UTF-8.
    FontSet fonts;
    Scene scene;
    Affine identity;
    scene.texts = {TextRun{"ok", identity}, TextRun{"\xFF", identity}, TextRun{"never drawn", identity}};
    for (uint32_t k = 0; k < 3; ++k) {
        Item it;
        it.kind = Item::Text;
        it.first = k;
        it.count = 1;
        it.line = 40 + 10 * k;
        scene.items.push_back(it);
    }
    std::vector<uint32_t> px(40 * 20, 0xFFFFFFFF);
    // Cairo draws straight into px without copying it, so the vector has to outlive the surface.
    // The stride is 40 pixels of 4 bytes, 160.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()),
                                                                   CAIRO_FORMAT_RGB24, 40, 20, 160);
    cairo_t* cr = cairo_create(surface);
    RenderTarget target{cr, 40, 20};
    Affine scale;
    scale.a = scale.d = 10;
    renderScene(scene, SceneSet{}, fonts, scale, 1, nullptr, target);
    EXPECT_EQ(target.failedAtLine, 50u);
    // A cairo context keeps its first error, so the status can still be read after renderScene
    // returns, but it must be read before cairo_destroy.
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_INVALID_STRING);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST(FontChoice, FontsTheDrawingNamesMapByFamilyAndWidth) {
    struct Case {
        const char* name;
        uint8_t face;
        double widthScale, obliqueDeg;
    };
    const double n = kNarrowWidthScale, i = kItalicObliqueDeg;
    // Directory, extension and letter case do not matter. Italic is expressed as an oblique angle
    // and not as a face of its own. "Century Gothic" and "gothice.shx" differ, so "gothic" within
    // a name does not settle the family. Unknown and empty names fall back to sans at full width.
    const Case cases[] = {
        {"txt", kFaceSans, 1, 0},
        {"arial.ttf", kFaceSans, 1, 0},
        {"C:\\Windows\\Fonts\\Arial.TTF", kFaceSans, 1, 0},
        {"arialbd.ttf", kFaceSansBold, 1, 0},
        {"arialn.ttf", kFaceSans, n, 0},
        {"Arial Narrow", kFaceSans, n, 0},
        {"isocp.shx", kFaceSans, n, 0},
        {"ISOCPEUR", kFaceSans, n, 0},
        {"isocpeui.ttf", kFaceSans, n, i},
        {"romans.shx", kFaceSans, 1, 0},
        {"romanc.shx", kFaceSerif, 1, 0},
        {"Times New Roman", kFaceSerif, 1, 0},
        {"timesbi.ttf", kFaceSerifBold, 1, i},
        {"georgiaz.ttf", kFaceSerifBold, 1, i},
        {"cour.ttf", kFaceMono, 1, 0},
        {"Consolas", kFaceMono, 1, 0},
        {"monotxt.shx", kFaceMono, 1, 0},
        {"Century Gothic", kFaceSans, 1, 0},
        {"gothice.shx", kFaceSerif, 1, 0},
        {"italic.shx", kFaceSans, 1, i},
        {"unknown-font.shx", kFaceSans, 1, 0},
        {"", kFaceSans, 1, 0},
    };
    for (const Case& c : cases) {
        FaceChoice f = chooseFace(c.name);
        // The faces are uint8_t, which gtest would print as characters; as int a mismatch shows
        // numbers.
        EXPECT_EQ(int(f.face), int(c.face)) << c.name;
        EXPECT_DOUBLE_EQ(f.widthScale, c.widthScale) << c.name;
        EXPECT_DOUBLE_EQ(f.obliqueDeg, c.obliqueDeg) << c.name;
    }
    FaceChoice flagged = chooseFace("Arial", true, true);
    EXPECT_EQ(int(flagged.face), int(kFaceSansBold)) << "bold and italic from the style's own flags";
    EXPECT_DOUBLE_EQ(flagged.obliqueDeg, i);
}

// The horizontal scale and the slant of a placed run: glyph x maps to (a, b), glyph y to
// (c, d); the slant is c / d (d < 0, since glyph y points down).
double xScale(const PlacedRun& r) {
    // The length of the image of glyph x stays the same under rotation, so this works for turned
    // text too.
    return std::hypot(r.glyphToLocal.a, r.glyphToLocal.b);
}
double slantDeg(const PlacedRun& r) {
    // Both signs are flipped so that the divisor is positive. With c = -0.268 and d = -1 the slant
    // is 15 degrees. This reads the slant correctly for unrotated text.
    return std::atan(-r.glyphToLocal.c / -r.glyphToLocal.d) * 180 / kPi;
}

TEST(MText, TheStylesWidthFactorAndObliqueApplyAsOnTextAndInlineCodesOverride) {
    FontSet fonts;
    TextStyle style;
    style.widthFactor = 0.5;
    style.obliqueDeg = 15;
    style.face = chooseFace("times.ttf");
    MTextE m;
    m.height = 2;
    m.text = "plain {\\W0.8;wide} {\\Q-10;back} {\\fCourier New|b1;mono}";
    auto runs = layoutMText(m, fonts, &style);
    ASSERT_EQ(runs.size(), 6u); // "plain ", "wide", " ", "back", " ", "mono"
    // The factor that makes the capitals 2 units high, taken from the serif face that the style
    // chose. An inline \W replaces the style's factor: 0.8 is expected, not 0.5 * 0.8 = 0.4.
    const double em = 2 / fonts.face(kFaceSerif).capHeight();
    EXPECT_NEAR(xScale(runs[0]), em * 0.5, 1e-9);
    EXPECT_NEAR(slantDeg(runs[0]), 15, 1e-9);
    EXPECT_EQ(int(runs[0].face), int(kFaceSerif));
    EXPECT_NEAR(xScale(runs[1]), em * 0.8, 1e-9) << "\\W sets the width factor";
    EXPECT_NEAR(slantDeg(runs[3]), -10, 1e-9) << "\\Q sets the oblique angle";
    EXPECT_EQ(int(runs[5].face), int(kFaceMonoBold)) << "\\f picks the face";

    // The same text without a style falls back to the regular face, width factor 1 and no slant.
    auto unstyled = layoutMText(m, fonts);
    EXPECT_NEAR(xScale(unstyled[0]), 2 / fonts.regular().capHeight(), 1e-9);
    EXPECT_NEAR(slantDeg(unstyled[0]), 0, 1e-9);
}

// Where the first run of each line begins: x of its origin, and its baseline.
std::vector<std::pair<double, double>> lineStarts(const std::vector<PlacedRun>& runs) {
    std::vector<std::pair<double, double>> out;
    // NaN equals nothing, so the first run is recorded whatever its baseline. After that a line
    // begins where the baseline differs from that of the run before.
    double lastY = NAN;
    for (const PlacedRun& r : runs)
        if (!(r.glyphToLocal.f == lastY)) {
            out.push_back({r.glyphToLocal.e, r.glyphToLocal.f});
            lastY = r.glyphToLocal.f;
        }
    return out;
}

TEST(MText, ColumnsBreakAtNStaticallyAndWhereFullDynamically) {
    FontSet fonts;
    const double pitch = 5.0 / 3.0 * 2; // baseline to baseline at height 2
    MTextE m;
    m.height = 2;
    m.columns.width = 30;
    m.columns.gutter = 5;

    m.text = "one\\Ptwo\\Nthree";
    m.columns.type = MTextColumns::Static;
    m.columns.count = 2;
    auto s = lineStarts(layoutMText(m, fonts));
    ASSERT_EQ(s.size(), 3u);
    EXPECT_NEAR(s[1].second, s[0].second - pitch, 1e-9) << "\\P is a line break";
    EXPECT_NEAR(s[2].first, 35, 1e-9) << "\\N starts the second column, a column and a gutter on";
    EXPECT_NEAR(s[2].second, s[0].second, 1e-9) << "at the top";

    m.text = "a\\Pb\\Pc\\Pd\\Pe\\Pf";
    m.columns.type = MTextColumns::Dynamic;
    m.columns.autoHeight = false;
    // Two lines need 2 + 3.33 = 5.33 plus the descender, which fits. A third would need 8.67 plus
    // the descender, which passes 9, so "c" opens the second column.
    m.columns.heights = {9, 9}; // two lines fit in 9 (cap 2, pitch 3.33, descender)
    m.columns.count = 2;
    s = lineStarts(layoutMText(m, fonts));
    ASSERT_EQ(s.size(), 6u);
    EXPECT_NEAR(s[1].first, 0, 1e-9);
    EXPECT_NEAR(s[2].first, 35, 1e-9) << "the third line flows into the second column";
    EXPECT_NEAR(s[2].second, s[0].second, 1e-9);
    // Four lines, "c" to "f", end up in the second column although its height holds two: with no
    // further column to flow into, they run on.
    EXPECT_NEAR(s[5].first, 35, 1e-9) << "the last column takes the rest";

    // Width, gutter and heights stay set, which shows that the type alone switches columns off.
    m.columns.type = MTextColumns::None;
    s = lineStarts(layoutMText(m, fonts));
    for (auto& start : s)
        EXPECT_NEAR(start.first, 0, 1e-9) << "without columns every line starts at the insertion point";
}

TEST(MText, AWordWrapsWhenItsInkPassesTheWidth) {
    FontSet fonts;
    const Font& font = fonts.regular();
    MTextE m;
    m.height = 1;
    m.text = "HH HH";
    double em = 1 / font.capHeight();
    // The right edge of the ink in drawing units. Both widths below are set from it, so the test
    // does not depend on the metrics of a particular font.
    double whole = font.inkRight("HH HH") * em;
    m.width = whole * 1.02; // the ink fits, and so does the trailing space's absence
    EXPECT_EQ(lineStarts(layoutMText(m, fonts)).size(), 1u);
    // At nine tenths of the ink width the second word no longer fits, and the text breaks at its
    // one space.
    m.width = whole * 0.9;
    EXPECT_EQ(lineStarts(layoutMText(m, fonts)).size(), 2u);
}

} // namespace
