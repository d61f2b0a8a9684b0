// Text values: code pages, escapes, control codes and the MTEXT inline codes.

#include "DxfFixture.h"
#include "drawhost/dxf/Font.h"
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
    EXPECT_EQ(cp1252.decode("\xb0 \x80"), "\u00b0 \u20ac");
    EXPECT_EQ(cp1252.decode("M\\U+00D8 12"), "M\u00d8 12");
    EXPECT_EQ(cp1252.decode("already UTF-8 \xc3\xa9"), "already UTF-8 \u00e9");
    TextCodec cp1251("ANSI_1251", false);
    EXPECT_EQ(cp1251.decode("\xc0"), "\u0410");
    TextCodec utf8("ANSI_1252", true);
    EXPECT_EQ(utf8.decode("\xe2\x88\x85 \\U+2205"), "\u2205 \u2205");
    EXPECT_EQ(utf8.decode("bad \\U+12"), "bad \\U+12");
}

TEST(TextCodec, PercentCodes) {
    EXPECT_EQ(resolvePercentCodes("45%%d %%p0.1 %%c8 100%%% %%uunder"), "45\u00b0 \u00b10.1 \u00d88 100% under");
}

struct MTextCase {
    const char* raw;
    std::vector<std::string> lines; // the runs of each line, joined
};

TEST(MText, InlineCodesAreAppliedOrDropped) {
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
            for (auto& r : l.runs)
                s += r.text;
            got.push_back(s);
        }
        EXPECT_EQ(got, c.lines) << c.raw;
    }
}

TEST(MText, HeightAndColourCodesChangeTheirRunOnly) {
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
    double y0 = runs.front().glyphToLocal.f, y1 = runs.back().glyphToLocal.f;
    EXPECT_LT(y1, y0);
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
    ASSERT_GT(font.glyphDescender(), 0.1) << "the font's 'p' reaches below the baseline";
    struct Case {
        int attachment;
        const char* text;
        double expectTop, expectMiddle, expectBottom; // NAN: not checked
    };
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
    t.hasP2 = true;
    t.hAlign = 4; // "Middle"
    VerticalBox b = boxOf(layoutText(t, fonts), font);
    EXPECT_NEAR((b.top + b.bottom) / 2, 10, 1e-9);
    t.hAlign = 0;
    t.vAlign = 1; // bottom
    b = boxOf(layoutText(t, fonts), font);
    EXPECT_NEAR(b.bottom, 10, 1e-9);
    t.vAlign = 2; // middle: of the capitals
    b = boxOf(layoutText(t, fonts), font);
    EXPECT_NEAR(b.top - 1.25, 10, 1e-9);
}

TEST(Text, WhatCairoCannotTakeBecomesAReplacementAndTheSheetStillDraws) {
    EXPECT_EQ(sanitizeUtf8("A\xEF\xBF\xBF"
                           "B \xEF\xBF\xBE \xEF\xB7\x90 \xF4\x8F\xBF\xBF"),
              "A\uFFFDB \uFFFD \uFFFD \uFFFD");
    EXPECT_EQ(sanitizeUtf8("\xC0\xAF \xED\xA0\x80 \xFF \xC3\xA9"), "\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD \uFFFD \u00E9")
        << "overlong forms, encoded surrogates and stray bytes; the rest stays";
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
        const std::string entities = "0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n10\n1\n" + c.value +
                                     "\n0\nMTEXT\n8\n0\n10\n0\n20\n-20\n40\n10\n1\n" + c.value + "\n";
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
    Font font;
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
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()),
                                                                   CAIRO_FORMAT_RGB24, 40, 20, 160);
    cairo_t* cr = cairo_create(surface);
    RenderTarget target{cr, 40, 20};
    Affine scale;
    scale.a = scale.d = 10;
    renderScene(scene, SceneSet{}, font, scale, 1, nullptr, target);
    EXPECT_EQ(target.failedAtLine, 50u);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_INVALID_STRING);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace
