// Text values: code pages, escapes, control codes and the MTEXT inline codes.

#include "drawhost/dxf/TextCodec.h"
#include "drawhost/dxf/TextLayout.h"

#include <gtest/gtest.h>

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
            for (auto& r : l)
                s += r.text;
            got.push_back(s);
        }
        EXPECT_EQ(got, c.lines) << c.raw;
    }
}

TEST(MText, HeightAndColourCodesChangeTheirRunOnly) {
    auto lines = parseMText("a{\\H2x;\\C1;b}c\\H7;d", 2.5);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 4u);
    EXPECT_DOUBLE_EQ(lines[0][0].height, 2.5);
    EXPECT_DOUBLE_EQ(lines[0][1].height, 5.0);
    EXPECT_EQ(lines[0][1].aci, 1);
    EXPECT_DOUBLE_EQ(lines[0][2].height, 2.5);
    EXPECT_EQ(lines[0][2].aci, -1);
    EXPECT_DOUBLE_EQ(lines[0][3].height, 7.0);
}

TEST(MText, WrapsAtTheReferenceWidthAndStacksLinesDownward) {
    Font font;
    MTextE m;
    m.text = "word word word word word word";
    m.height = 1;
    m.width = 8; // about two words a line
    auto runs = layoutMText(m, font);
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
    Font font;
    ASSERT_GT(font.glyphDescender(), 0.1) << "the font's 'p' reaches below the baseline";
    struct Case {
        int attachment;
        const char* text;
        double expectTop, expectMiddle, expectBottom; // NAN: not checked
    };
    const Case cases[] = {
        {1, "HH", 10, NAN, NAN},          {4, "HH", NAN, 10, NAN},          {7, "HH", NAN, NAN, 10},
        {2, "HH\\PHH", 10, NAN, NAN},     {5, "HH\\PHH", NAN, 10, NAN},     {9, "HH\\PHH", NAN, NAN, 10},
    };
    for (const Case& c : cases) {
        MTextE m;
        m.text = c.text;
        m.p = {20, 10};
        m.height = 2.5;
        m.attachment = c.attachment;
        auto runs = layoutMText(m, font);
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
    Font font;
    TextE t;
    t.text = "HH";
    t.height = 2.5;
    t.p1 = {0, 0};
    t.p2 = {20, 10};
    t.hasP2 = true;
    t.hAlign = 4; // "Middle"
    VerticalBox b = boxOf(layoutText(t, font), font);
    EXPECT_NEAR((b.top + b.bottom) / 2, 10, 1e-9);
    t.hAlign = 0;
    t.vAlign = 1; // bottom
    b = boxOf(layoutText(t, font), font);
    EXPECT_NEAR(b.bottom, 10, 1e-9);
    t.vAlign = 2; // middle: of the capitals
    b = boxOf(layoutText(t, font), font);
    EXPECT_NEAR(b.top - 1.25, 10, 1e-9);
}

} // namespace
