// --sheet SPEC and the names of the result sets of a run.

#include "comparison/ResultSetName.h"
#include "comparison/SheetSpec.h"

#include <gtest/gtest.h>

using namespace comparison;

// The whole spec is tried as a name before it is split, so "A:B" stays one sheet. "1:3" is split
// because 1 is a valid index on the left, but "Nope:1" stays whole because "Nope" is no sheet. A
// spec without a split names the same sheet in both drawings.
TEST(SheetSpec, NamesWinOverIndicesAndColonsSplitOnlyWhereTheLeftNamesASheet) {
    const std::vector<std::string> names1{"Plan", "2", "A:B", "Detail"};
    struct Case {
        const char* spec;
        bool current;
        const char* drawing1;
        const char* drawing2;
    };
    const Case cases[] = {
        {"current", true, "", ""}, {"Plan", false, "Plan", "Plan"},          {"A:B", false, "A:B", "A:B"},
        {"1:3", false, "1", "3"},  {"Plan:Detail", false, "Plan", "Detail"}, {"Nope:1", false, "Nope:1", "Nope:1"},
    };
    for (const Case& c : cases) {
        const SheetChoice choice = parseSheetSpec(c.spec, names1);
        EXPECT_EQ(choice.current, c.current) << c.spec;
        EXPECT_EQ(choice.drawing1, c.drawing1) << c.spec;
        EXPECT_EQ(choice.drawing2, c.drawing2) << c.spec;
    }
    // "2" is a sheet's name: the name wins over the index 2.
    EXPECT_EQ(findSheet("2", names1), 1u);
    // Indices count from 1 in a spec and from 0 in the result, so "4" gives 3. With four sheets, 0
    // and 5 find nothing.
    EXPECT_EQ(findSheet("4", names1), 3u);
    EXPECT_EQ(findSheet("0", names1), std::nullopt);
    EXPECT_EQ(findSheet("5", names1), std::nullopt);
    EXPECT_EQ(findSheet("Detail ", names1), std::nullopt);
}

// Only a leading dot is replaced, so ".." becomes "_.", while the dot in "rev+1.2-x" stays. An
// empty name becomes "sheet".
TEST(ResultSetName, SheetNamesBecomeSafePartsOfFileNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Sheet1", "Sheet1"}, {"A/B C", "A_B_C"}, {"..", "_."},         {".hidden", "_hidden"},
        {"", "sheet"},        {"Größe", "Größe"}, {"a:b*c?", "a_b_c_"}, {"rev+1.2-x", "rev+1.2-x"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(safeSheetName(in), out) << in;
}

// "A/1" and "A 1" both turn into A_1, so both pairs get their indices added. "B-C" is unique and
// goes without its 3 and 4.
TEST(ResultSetName, BasesThatWouldCollideGetTheIndices) {
    const auto bases = setBases("/r/job", {{"A/1", "A/1", 1, 1}, {"A 1", "A 1", 2, 2}, {"B", "C", 3, 4}});
    EXPECT_EQ(bases, (std::vector<std::string>{"/r/job.A_1-A_1_1-1", "/r/job.A_1-A_1_2-2", "/r/job.B-C"}));
}
