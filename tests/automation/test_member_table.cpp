// A class's members as rows: the dispatch table and the late-bound calls made from
// them, and what a call that does not fit its row gets.

#include "platform/automation/AutomationError.h"
#include "platform/automation/MemberTable.h"

#include "support/ErrorNumber.h"

#include <gtest/gtest.h>

using namespace automation;
using testsupport::errorNumberOf;

namespace {

// The object that the late-bound calls act on. The rows' handlers read and write its fields
// directly, so a test can check a call by its result or by the field. It starts with all zeros,
// and the tests that make calls each create one of their own.
struct Counter {
    int32_t value = 0;
    uint8_t cells[2][3] = {};
};

using Args = std::vector<Variant>;
using T = ValueType;
using namespace member;

// The table is built on the first call and then shared by all the tests. It holds no Counter: the
// target is passed to each invoke. The order of the rows matters, because the tests compare them
// by slot and read slot 3 as "Add".
const MemberTable<Counter>& counterMembers() {
    static const MemberTable<Counter> members(
        "_Counter", {
                        {"Value",
                         0x40000001,
                         Get | Put,
                         {},
                         T::Int32,
                         [](Counter& c, Args&) { return Variant::fromInt32(c.value); },
                         [](Counter& c, Args& a) { c.value = a[0].toInt32(); }},
                        {"Cell",
                         0x40000002,
                         Get | Put,
                         {{"row", T::Int16}, {"column", T::Int16}},
                         T::Byte,
                         [](Counter& c, Args& a) { return Variant::fromByte(c.cells[a[0].toInt16()][a[1].toInt16()]); },
                         [](Counter& c, Args& a) {
                             // The value of a put comes after the indices, so here it is a[2],
                             // while "Value", which has no indices, finds it in a[0]. The
                             // arguments 1, 2, 9 set cells[1][2] to 9. The cast keeps only the low
                             // byte.
                             c.cells[a[0].toInt16()][a[1].toInt16()] = static_cast<uint8_t>(a[2].toInt16());
                         }},
                        {"Info", 0x40000003, Get, {}, T::Record},
                        {"Add",
                         0x60000001,
                         Call,
                         {{"by", T::Int32}, {"times", T::Int32, param::Optional}},
                         T::Int32,
                         [](Counter& c, Args& a) {
                             // An optional argument that is left out makes the vector shorter, so
                             // the size must be tested before a[1] is read. A missing factor
                             // counts as 1: from 5, the argument 2 gives 7, and then 2 and 3 give
                             // 13.
                             c.value += a[0].toInt32() * (a.size() > 1 ? a[1].toInt32() : 1);
                             return Variant::fromInt32(c.value);
                         }},
                        {"Swap",
                         0x60000002,
                         Call,
                         {{"other", T::Variant, param::Returned}},
                         T::None,
                         [](Counter& c, Args& a) {
                             // a[0] is both input and output, so the old value must be saved
                             // before c.value is overwritten. Writing to a[0] is what carries the
                             // result back to the caller's vector.
                             const int32_t old = c.value;
                             c.value = a[0].toInt32();
                             a[0] = Variant::fromInt32(old);
                             return Variant();
                         }},
                    });
    return members;
}

} // namespace

TEST(MemberTable, TheDispatchTableIsMadeFromTheRowsInSlotOrder) {
    const DispatchTable& table = counterMembers().dispatchTable();
    EXPECT_EQ(table.interfaceName(), "_Counter");
    // What one slot should hold. The parameter count includes the optional ones, so "Add" has 2
    // with 1 optional. The value of a put is not counted: "Cell" has 2 although writing it takes 3
    // arguments.
    struct Row {
        const char* name;
        int32_t dispid;
        uint8_t kinds;
        int16_t parameters, optional;
    };
    const Row rows[] = {{"Value", 0x40000001, Get | Put, 0, 0},
                        {"Cell", 0x40000002, Get | Put, 2, 0},
                        {"Info", 0x40000003, Get, 0, 0},
                        {"Add", 0x60000001, Call, 2, 1},
                        {"Swap", 0x60000002, Call, 1, 0}};
    // The loop indexes both lists with the same i, so a difference in size has to stop the test
    // here.
    ASSERT_EQ(table.members().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const DispatchMember& m = table.members()[i];
        EXPECT_EQ(m.name, rows[i].name) << "slot " << i;
        EXPECT_EQ(m.dispid, rows[i].dispid) << rows[i].name;
        EXPECT_EQ(m.kinds, rows[i].kinds) << rows[i].name;
        EXPECT_EQ(m.parameters, rows[i].parameters) << rows[i].name;
        EXPECT_EQ(m.optionalParameters, rows[i].optional) << rows[i].name;
    }
    EXPECT_EQ(counterMembers().members()[3].parameters[1].name, "times");
}

// The calls share one Counter and build on each other: value goes from 5 to 7, 13 and finally 40,
// so their order cannot be changed without new expected numbers.
TEST(MemberTable, CallsReachTheirRowsAndByReferenceArgumentsComeBack) {
    Counter c;
    const auto& members = counterMembers();
    Args value{Variant::fromInt32(5)};
    members.invoke(c, 0x40000001, InvokeKind::PropertyPut, value);
    Args none;
    EXPECT_EQ(members.invoke(c, 0x40000001, InvokeKind::PropertyGet, none).toInt32(), 5);

    Args once{Variant::fromInt32(2)};
    EXPECT_EQ(members.invoke(c, 0x60000001, InvokeKind::Method, once).toInt32(), 7) << "the optional one left out";
    Args thrice{Variant::fromInt32(2), Variant::fromInt32(3)};
    EXPECT_EQ(members.invoke(c, 0x60000001, InvokeKind::Method, thrice).toInt32(), 13);

    Args cell{Variant::fromInt16(1), Variant::fromInt16(2), Variant::fromInt16(9)};
    members.invoke(c, 0x40000002, InvokeKind::PropertyPut, cell);
    Args at{Variant::fromInt16(1), Variant::fromInt16(2)};
    EXPECT_EQ(members.invoke(c, 0x40000002, InvokeKind::PropertyGet, at).toInt32(), 9);

    Args other{Variant::fromInt32(40)};
    EXPECT_TRUE(members.invoke(c, 0x60000002, InvokeKind::Method, other).isEmpty());
    EXPECT_EQ(c.value, 40);
    EXPECT_EQ(other[0].toInt32(), 13) << "the by-reference argument holds the old value";
}

TEST(MemberTable, CallsThatDoNotFitTheirRowFailWithTheAutomationNumbers) {
    Counter c;
    const auto& members = counterMembers();
    struct Case {
        const char* what;
        int32_t dispid;
        InvokeKind kind;
        // How many arguments are passed, with the value of a put included. A write to "Cell" needs
        // two indices and a value, so 2 is one too few.
        size_t arguments;
        int32_t error;
    };
    const Case cases[] = {
        {"an unknown dispatch id", 0x60000009, InvokeKind::Method, 0, err::ObjectDoesNotSupport},
        {"a property called as a method", 0x40000001, InvokeKind::Method, 0, err::ObjectDoesNotSupport},
        {"a read-only property written", 0x40000003, InvokeKind::PropertyPut, 1, err::ObjectDoesNotSupport},
        {"a record, which a Variant cannot carry", 0x40000003, InvokeKind::PropertyGet, 0, err::ObjectDoesNotSupport},
        {"too few arguments", 0x60000001, InvokeKind::Method, 0, err::ArgumentNotOptional},
        {"too many arguments", 0x60000001, InvokeKind::Method, 3, err::InvalidCall},
        {"a write without its value", 0x40000002, InvokeKind::PropertyPut, 2, err::ArgumentNotOptional},
        {"a read with a value", 0x40000001, InvokeKind::PropertyGet, 1, err::InvalidCall},
    };
    for (const Case& k : cases) {
        // Every argument is the Int16 1, so in the argument cases only the count is wrong.
        Args args(k.arguments, Variant::fromInt16(1));
        EXPECT_EQ(errorNumberOf([&] { members.invoke(c, k.dispid, k.kind, args); }), k.error) << k.what;
    }
    // All the cases share c, so one check after the loop covers them all.
    EXPECT_EQ(c.value, 0) << "no failed call reached its row";
    // This is the record case from the list again, where its number was checked. Here it is the
    // text that counts, which names the interface and the member.
    try {
        Args none;
        members.invoke(c, 0x40000003, InvokeKind::PropertyGet, none);
    } catch (const AutomationError& e) {
        EXPECT_STREQ(e.what(), "Object doesn't support this property or method: _Counter.Info");
    }
}
