/*
 * Connects Application's automation interface to its C++ methods. A call enters through invoke,
 * which passes the dispatch id and arguments to one member table, where the matching entry's
 * lambda unpacks them, calls the method and wraps the result in a Variant. Table describes the
 * interface from that same list, so description and behaviour cannot drift apart.
 */
#include "Application.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/MemberTable.h"

namespace host::addin {

using automation::InvokeKind;
using automation::Variant;

namespace {

using namespace automation::member;
using Args = std::vector<Variant>;
using T = automation::ValueType;

// Dispatch ids and slot order are those of the type library; clients bind to both.
const automation::MemberTable<Application>& applicationMembers() {
    // Built once, on first use, and kept until the program ends, so references handed out by Table
    // stay valid. The lambdas capture nothing and get the object per call, so all instances share
    // it.
    static const automation::MemberTable<Application> members(
        "_Application",
        {
            {"StartCompare",
             0x60030000,
             Call,
             {},
             T::None,
             [](Application& a, Args&) {
                 a.StartCompare();
                 return Variant();
             }},
            {"StartCompare2",
             0x60030001,
             Call,
             {{"obj", T::Object}},
             T::None,
             [](Application& a, Args& args) {
                 a.StartCompare2(args[0]);
                 return Variant();
             }},
            {"makeEvent",
             0x60030004,
             Call,
             {},
             T::None,
             [](Application& a, Args&) {
                 a.makeEvent();
                 return Variant();
             }},
            {"UpdateStartCompare",
             0x60030009,
             Call,
             {},
             T::Int32,
             [](Application& a, Args&) { return Variant::fromInt32(a.UpdateStartCompare()); }},
            // By reference, as designed: what the call leaves in them goes back to the caller.
            {"CompareDrawings",
             0x6003000A,
             Call,
             {{"Filename1", T::String}, {"Filename2", T::String}, {"Results", T::String}, {"Options", T::Int32}},
             T::Int32,
             [](Application& a, Args& args) {
                 // CompareDrawings takes non-const references, which cannot bind to temporaries,
                 // hence the locals. If a conversion throws, no viewer window has been opened yet.
                 std::string filename1 = args[0].toString();
                 std::string filename2 = args[1].toString();
                 std::string results = args[2].toString();
                 int32_t options = args[3].toInt32();
                 const int32_t result = a.CompareDrawings(filename1, filename2, results, options);
                 // Reached only on a normal return: an exception leaves the caller's arguments as
                 // they were.
                 args[0] = Variant::fromString(filename1);
                 args[1] = Variant::fromString(filename2);
                 args[2] = Variant::fromString(results);
                 args[3] = Variant::fromInt32(options);
                 return Variant::fromInt32(result);
             }},
        });
    return members;
}

} // namespace

const automation::DispatchTable& Application::Table() {
    return applicationMembers().dispatchTable();
}

const automation::DispatchTable& Application::EventTable() {
    // Id 1 must match the raiseEvent(1) calls in unloadmyform and makeEvent.
    static const automation::DispatchTable table("__Application", {{"evtTaskDone", 1, Call, 0, 0}});
    return table;
}

Variant Application::invoke(int32_t dispid, InvokeKind kind, std::vector<Variant>& args) {
    return applicationMembers().invoke(*this, dispid, kind, args);
}

void registerApplicationClass() {
    // The factory must yield a shared_ptr, because ConnectToCorvane calls shared_from_this.
    automation::ClassRegistry::instance().registerClass(kApplicationProgId,
                                                        [] { return std::make_shared<Application>(); });
}

} // namespace host::addin
