// Names as the viewer shows them, the recent list and what a drop means.

#include "viewer/FileNames.h"

#include <gtest/gtest.h>

namespace {

using namespace viewer;

TEST(FileNames, TitlesNameTheSetOrTheDrawings) {
    struct Case {
        const char* path;
        const char* name;
    };
    // The ending is matched without regard to case and cut off, so plan.COMPARE.Bmp shows as plan.
    // A file whose whole name is that ending keeps it, since cutting would leave nothing to show;
    // other endings stay.
    const Case sets[] = {
        {"/r/gantry_rev.Compare.BMP", "gantry_rev"},
        {"/r/plan.compare.bmp", "plan"},
        {"plan.COMPARE.Bmp", "plan"},
        {"/r/plan.bmp", "plan.bmp"},
        {"/r/.Compare.BMP", ".Compare.BMP"},
        {"/r/x.Original.BMP", "x.Original.BMP"},
    };
    for (const Case& c : sets)
        EXPECT_EQ(ResultSetName(c.path), c.name) << c.path;
    EXPECT_TRUE(IsCompareFile("/r/a.CoMpArE.bMp"));
    EXPECT_FALSE(IsCompareFile("/r/a.Compare.BMP.txt"));
    EXPECT_EQ(ComparisonName("/d/bracket_A.pdf", "/e/bracket_B.pdf"), "bracket_A.pdf \u2192 bracket_B.pdf");
    EXPECT_EQ(WindowTitle("gantry_rev"), "gantry_rev \u2014 Tavrello");
    // With no set or drawings open the title is the bare program name, without a leading dash.
    EXPECT_EQ(WindowTitle(""), "Tavrello");
}

TEST(FileNames, TheRecentListIsNewestFirstWithoutRepeatsAndAtMostEight) {
    std::vector<std::string> list;
    // Ten additions to a list of at most eight push s1 and s2 off the end, leaving s10 at the
    // front and s3 at the back.
    for (int i = 1; i <= 10; ++i)
        list = WithRecent(list, "/r/s" + std::to_string(i));
    ASSERT_EQ(list.size(), kRecentMax);
    EXPECT_EQ(list.front(), "/r/s10");
    EXPECT_EQ(list.back(), "/r/s3");
    // s5 is already in the list, so it moves to the front and nothing drops off.
    list = WithRecent(list, "/r/s5");
    EXPECT_EQ(list.size(), kRecentMax);
    EXPECT_EQ(list[0], "/r/s5");
    EXPECT_EQ(std::count(list.begin(), list.end(), "/r/s5"), 1);
    // An empty path returns the list unchanged.
    EXPECT_EQ(WithRecent(list, ""), list);
}

TEST(FileNames, ADropOpensOneSetOrTakesOneOrTwoDrawings) {
    using K = DropPlan::Kind;
    struct Case {
        std::vector<std::string> paths;
        K kind;
    };
    // A result set is accepted only alone; mixed with a drawing or with a second set it is
    // refused, as are no paths and three drawings.
    const Case cases[] = {
        {{"/r/a.Compare.BMP"}, K::OpenResultSet},          {{"/d/a.pdf"}, K::Drawings},
        {{"/d/a.pdf", "/d/b.dxf"}, K::Drawings},           {{}, K::Refuse},
        {{"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"}, K::Refuse}, {{"/r/a.Compare.BMP", "/r/b.Compare.BMP"}, K::Refuse},
        {{"/d/a.pdf", "/r/a.Compare.BMP"}, K::Refuse},
    };
    for (const Case& c : cases) {
        const DropPlan plan = PlanDrop(c.paths);
        EXPECT_EQ(plan.kind, c.kind) << c.paths.size() << " paths";
        // An accepted drop must keep its paths in the order dropped, as that order tells the two
        // drawings apart.
        if (plan.kind != K::Refuse) {
            EXPECT_EQ(plan.paths, c.paths);
        }
    }
}

} // namespace
