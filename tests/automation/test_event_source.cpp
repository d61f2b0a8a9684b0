/*
 * Checks how an event reaches its sinks when the list of sinks changes during the raise. Raiser
 * makes raising callable from the test and declares a single event with id 1.
 */
#include "platform/automation/AutomationError.h"
#include "platform/automation/EventSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace automation;

namespace {

class Raiser : public EventSource {
public:
    const DispatchTable& eventTable() const override {
        static const DispatchTable table("__Raiser", {{"evtTaskDone", 1, uint8_t(InvokeKind::Method), 0, 0}});
        return table;
    }
    void raise(int32_t dispid) { raiseEvent(dispid); }
};

} // namespace

TEST(EventSource, RaisesToTheSinksConnectedAtThatMomentAndToleratesDisconnectsWhileRaising) {
    Raiser source;
    std::vector<std::string> calls;
    // Declared before the first sink, which captures it by reference and reads it only when the
    // event is raised, after the second connection has set it.
    uint32_t second = 0;
    uint32_t first = source.connectSink([&](const DispatchMember& e, const std::vector<Variant>&) {
        calls.push_back("1:" + e.name);
        source.disconnectSink(second); // a sink that drops another before its turn
    });
    second = source.connectSink([&](const DispatchMember&, const std::vector<Variant>&) { calls.push_back("2"); });
    uint32_t third = 0;
    third = source.connectSink([&](const DispatchMember&, const std::vector<Variant>&) {
        calls.push_back("3");
        source.disconnectSink(third); // and one that drops itself
    });
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);

    source.raise(1);
    // Sink 1 drops sink 2 before its turn, so "2" is missing; sink 3 still runs, then drops
    // itself, which leaves one.
    EXPECT_EQ(calls, (std::vector<std::string>{"1:evtTaskDone", "3"}));
    EXPECT_EQ(source.sinkCount(), 1u);

    calls.clear();
    source.disconnectSink(12345); // unknown cookies are ignored
    source.raise(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"1:evtTaskDone"}));

    try {
        // The event table has only id 1, so 7 must raise an error and not pass silently.
        source.raise(7);
        FAIL() << "an event outside the source interface was raised";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), err::ObjectDoesNotSupport);
    }
}
