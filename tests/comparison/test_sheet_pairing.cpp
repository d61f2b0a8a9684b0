// Pairing sheets by name and by content, from likeness tables made up for each case.

#include "comparison/SheetPairing.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace comparison;

namespace {

// Sheets named by page: a content id each; two sheets with the same id are the same
// drawing (likeness 0.95), a trailing "'" marks a changed revision of it (0.8), other
// pages share only a frame (0.3).
struct Page {
    std::string name;
    std::string content;
    bool madeUp = true;
    bool empty = false;
    bool failed = false;
};

std::vector<PairingSheet> sheets(const std::vector<Page>& pages) {
    std::vector<PairingSheet> out;
    for (const Page& p : pages)
        out.push_back({p.name, p.madeUp, p.empty, p.failed});
    return out;
}

double alike(const std::string& a, const std::string& b) {
    const auto base = [](std::string s) {
        while (!s.empty() && s.back() == '\'')
            s.pop_back();
        return s;
    };
    if (a == b)
        return 0.95;
    if (base(a) == base(b))
        return 0.8;
    return 0.3;
}

// "1-2 2-1 3-3 1- -4": 1-based pairs, an empty side for a sheet in one drawing only,
// and each pair's way in brackets when it is not content: "1-1(name)".
std::string describe(const std::vector<SheetPair>& pairs) {
    std::ostringstream s;
    for (size_t k = 0; k < pairs.size(); ++k) {
        const SheetPair& p = pairs[k];
        s << (k ? " " : "") << (p.sheet1 ? std::to_string(*p.sheet1 + 1) : "") << "-"
          << (p.sheet2 ? std::to_string(*p.sheet2 + 1) : "");
        if (p.sheet1 && p.sheet2 && p.pairedBy != PairedBy::Content)
            s << "(" << pairedByText(p.pairedBy) << ")";
    }
    return s.str();
}

std::string pair(const std::vector<Page>& a, const std::vector<Page>& b) {
    return describe(
        pairSheets(sheets(a), sheets(b), [&](size_t i, size_t j) { return alike(a[i].content, b[j].content); }));
}

std::vector<Page> numbered(const std::vector<std::string>& contents) {
    std::vector<Page> out;
    for (size_t i = 0; i < contents.size(); ++i)
        out.push_back({"Sheet" + std::to_string(i + 1), contents[i]});
    return out;
}

} // namespace

TEST(SheetPairing, PairsLikeAPersonWould) {
    struct Case {
        const char* what;
        std::vector<Page> drawing1, drawing2;
        std::string expected;
    };
    const Case cases[] = {
        {"one sheet each pairs whatever it shows", numbered({"a"}), numbered({"z"}), "1-1(order)"},
        {"same pages in order", numbered({"a", "b", "c"}), numbered({"a", "b'", "c"}), "1-1 2-2 3-3"},
        {"pages 1 and 2 swapped, page 6 gone, page 7 changed",
         numbered({"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10"}),
         numbered({"p2", "p1", "p3", "p4", "p5", "p7'", "p8", "p9", "p10"}), "1-2 2-1 3-3 4-4 5-5 6- 7-6 8-7 9-8 10-9"},
        {"a page inserted", numbered({"a", "b"}), numbered({"a", "n", "b"}), "1-1 2-3 -2"},
        {"a one-page drawing gains a page", numbered({"a"}), numbered({"a", "n"}), "1-1 -2"},
        {"nothing alike pairs nothing", numbered({"a", "b"}), numbered({"x", "y"}), "1- 2- -1 -2"},
        {"identical pages keep page order", numbered({"a", "a", "a"}), numbered({"a", "a", "a"}), "1-1 2-2 3-3"},
        {"the author's names pair first, whatever they show",
         {{"Plan", "a", false}, {"Elevation", "b", false}},
         {{"Elevation", "a", false}, {"Plan", "b", false}},
         "1-2(name) 2-1(name)"},
        {"named sheets left over pair by content",
         {{"Plan", "a", false}, {"Detail", "d", false}},
         {{"Plan", "a", false}, {"Detail B", "d'", false}},
         "1-1(name) 2-2"},
        {"empty sheets are left out and never unmatched",
         {{"Model", "a", false}, {"Layout1", "", false, true}},
         {{"Model", "a'", false}},
         "1-1(order)"},
        {"a sheet that failed pairs by name only",
         {{"Plan", "a", false}, {"Sheet2", "b", true, false, true}},
         {{"Plan", "a", false}, {"Sheet2", "b", true}},
         "1-1(name) 2- -2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pair(c.drawing1, c.drawing2), c.expected) << c.what;
}

TEST(SheetPairing, InOrderPairsByPosition) {
    const auto a = sheets({{"S1", "a"}, {"S2", "", true, true}, {"S3", "c"}});
    const auto b = sheets({{"S1", "a"}, {"S3", "c"}, {"S4", "d"}});
    EXPECT_EQ(describe(pairInOrder(a, b)), "1-1(order) 3-2(order) -3");
}

TEST(SheetPairing, AssignmentMaximisesTheTotalAndHonoursForbiddenPairs) {
    // The greedy choice (0.9 for row 0 with column 0) would leave row 1 with nothing.
    const std::vector<std::vector<double>> gain{{0.9, 0.8}, {0.85, -1.0}};
    const auto chosen = bestAssignment(gain, 2);
    ASSERT_TRUE(chosen[0] && chosen[1]);
    EXPECT_EQ(*chosen[0], 1u);
    EXPECT_EQ(*chosen[1], 0u);
    // Every pair forbidden: nothing is assigned.
    const auto none = bestAssignment({{-1.0, -1.0}}, 2);
    EXPECT_FALSE(none[0]);
}
