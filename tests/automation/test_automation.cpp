/*
 * Tests the automation layer within the test process: number conversions of Variant, the array
 * form of difference lists, and the creation of objects by program id. Failures are compared by
 * error number, which errorNumberOf takes from the lambda it runs.
 */
#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/DifferenceList.h"
#include "platform/automation/Variant.h"

#include "support/ErrorNumber.h"

#include <gtest/gtest.h>

using namespace automation;
using testsupport::errorNumberOf;

TEST(Variant, NumbersRoundHalvesToEvenAndReportOverflow) {
    struct Case {
        double in;
        int32_t out;
    };
    // Halves go to the even neighbour, so 1.5 and 2.5 both give 2, while 2.5001 is past the half
    // and gives 3. The smallest 32-bit value still fits.
    for (Case c : {Case{0.5, 0},
                   {1.5, 2},
                   {2.5, 2},
                   {-0.5, 0},
                   {-1.5, -2},
                   {2.4999, 2},
                   {2.5001, 3},
                   {-2147483648.0, INT32_MIN}})
        EXPECT_EQ(Variant::fromDouble(c.in).toInt32(), c.out) << c.in;
    // The half rounds to the even 2147483648, one more than an int32_t holds. Likewise 32768 is
    // one too many for 16 bits.
    EXPECT_EQ(errorNumberOf([] { Variant::fromDouble(2147483647.5).toInt32(); }), err::Overflow);
    EXPECT_EQ(errorNumberOf([] { Variant::fromInt32(32768).toInt16(); }), err::Overflow);
    EXPECT_EQ(Variant::fromBool(true).toInt32(), -1) << "automation True";
    EXPECT_EQ(Variant::fromString(" 42 ").toInt32(), 42);
    EXPECT_EQ(errorNumberOf([] { Variant::fromString("4x").toInt32(); }), err::TypeMismatch);
    EXPECT_EQ(errorNumberOf([] { Variant::fromInt32(1).array(); }), err::TypeMismatch);
}

TEST(DifferenceList, AutomationViewHasTheDesignedBoundsAndTypes) {
    // An empty list still has a row 0 with three empty cells, so its bounds can be read without an
    // error.
    Variant empty = emptyDifferenceList();
    const SafeArray2D& e = *empty.array();
    EXPECT_EQ(e.lowerBound(1), 0);
    EXPECT_EQ(e.upperBound(1), 0);
    EXPECT_EQ(e.upperBound(2), 2);
    for (int j = 0; j <= 2; ++j)
        EXPECT_TRUE(e.element(0, j).isEmpty());

    // Rows count from 1 and column 0 stays empty: {5, 1} puts 5 at (1, 1) and 1 at (1, 2).
    Variant two = makeDifferenceList({{5, 1}, {2, 2}});
    const SafeArray2D& a = *two.array();
    EXPECT_EQ(a.lowerBound(1), 1);
    EXPECT_EQ(a.upperBound(1), 2);
    EXPECT_TRUE(a.element(1, 0).isEmpty());
    EXPECT_EQ(a.element(1, 1).type(), VarType::Int16);
    EXPECT_EQ(a.element(1, 1).toInt32(), 5);
    EXPECT_EQ(a.element(2, 2).toInt32(), 2);
    EXPECT_EQ(errorNumberOf([&] { a.element(3, 1); }), err::SubscriptOutOfRange);
    EXPECT_EQ(errorNumberOf([&] { a.element(1, 3); }), err::SubscriptOutOfRange);
    EXPECT_EQ(sizeof(DifferenceEntry), 4u) << "two 16-bit values an entry";
}

TEST(ClassRegistry, CreatesByProgramIdAndLaterRegistrationsWin) {
    struct Dummy : DispatchObject {
        // Tells which of the two factories made the object.
        int tag;
        explicit Dummy(int t) : tag(t) {}
        const DispatchTable& dispatchTable() const override {
            static DispatchTable t("_Dummy", {{"Tag", 1, uint8_t(InvokeKind::PropertyGet), 0, 0}});
            return t;
        }
        Variant invoke(int32_t, InvokeKind, std::vector<Variant>&) override { return Variant::fromInt32(tag); }
    };
    auto& r = ClassRegistry::instance();
    EXPECT_EQ(errorNumberOf([&] { r.create("Test.Nothing"); }), err::CannotCreateObject);
    r.registerClass("Test.Dummy", [] { return std::make_shared<Dummy>(1); });
    r.registerClass("Test.Dummy", [] { return std::make_shared<Dummy>(2); });
    auto o = r.create("Test.Dummy");
    std::vector<Variant> args;
    EXPECT_EQ(o->invokeByName("tag", InvokeKind::PropertyGet, args).toInt32(), 2) << "names ignore case";
    EXPECT_EQ(errorNumberOf([&] { o->invokeByName("Nope", InvokeKind::Method, args); }), err::ObjectDoesNotSupport);
    // The registry is one instance for the whole process, so the entry is removed for the tests
    // that follow.
    r.unregisterClass("Test.Dummy");
}
