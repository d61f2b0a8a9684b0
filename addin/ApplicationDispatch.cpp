#include "Application.h"

#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"

namespace host::addin {

using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;
namespace err = automation::err;

namespace {

using namespace automation::member;

// Dispatch ids of the type library.
namespace id {
constexpr int32_t StartCompare = 0x60030000;
constexpr int32_t StartCompare2 = 0x60030001;
constexpr int32_t makeEvent = 0x60030004;
constexpr int32_t UpdateStartCompare = 0x60030009;
constexpr int32_t CompareDrawings = 0x6003000A;
constexpr int32_t evtTaskDone = 1;
} // namespace id

} // namespace

const automation::DispatchTable& Application::Table() {
    static const automation::DispatchTable table("_Application",
                                                 {
                                                     {"StartCompare", id::StartCompare, Call, 0, 0},
                                                     {"StartCompare2", id::StartCompare2, Call, 1, 0},
                                                     {"makeEvent", id::makeEvent, Call, 0, 0},
                                                     {"UpdateStartCompare", id::UpdateStartCompare, Call, 0, 0},
                                                     {"CompareDrawings", id::CompareDrawings, Call, 4, 0},
                                                 });
    return table;
}

const automation::DispatchTable& Application::EventTable() {
    static const automation::DispatchTable table("__Application", {
                                                                      {"evtTaskDone", id::evtTaskDone, Call, 0, 0},
                                                                  });
    return table;
}

Variant Application::invoke(int32_t dispid, InvokeKind kind, std::vector<Variant>& args) {
    const automation::DispatchMember* m = &Table().require(dispid, kind);
    automation::checkArgumentCount(*m, args);
    switch (dispid) {
    case id::StartCompare:
        StartCompare();
        return {};
    case id::StartCompare2:
        StartCompare2(args[0]);
        return {};
    case id::makeEvent:
        makeEvent();
        return {};
    case id::UpdateStartCompare:
        return Variant::fromInt32(UpdateStartCompare());
    case id::CompareDrawings: {
        std::string filename1 = args[0].toString();
        std::string filename2 = args[1].toString();
        std::string results = args[2].toString();
        int32_t options = args[3].toInt32();
        const int32_t result = CompareDrawings(filename1, filename2, results, options);
        args[0] = Variant::fromString(filename1);
        args[1] = Variant::fromString(filename2);
        args[2] = Variant::fromString(results);
        args[3] = Variant::fromInt32(options);
        return Variant::fromInt32(result);
    }
    default:
        throw AutomationError(err::ObjectDoesNotSupport,
                              "Object doesn't support this property or method: _Application." + m->name);
    }
}

void registerApplicationClass() {
    automation::ClassRegistry::instance().registerClass(kApplicationProgId,
                                                        [] { return std::make_shared<Application>(); });
}

} // namespace host::addin
