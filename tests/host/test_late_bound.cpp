// A host of another make, reached only by member name: by-reference results come back
// through the argument list, and a host without our LastErrorText still gives a reason.

#include "host/DrawingRendering.h"
#include "host/HostObject.h"
#include "host/LateBoundHost.h"
#include "platform/automation/AutomationError.h"

#include <gtest/gtest.h>

namespace {

using automation::InvokeKind;
using automation::Variant;

// Knows ActivateDoc2 and OpenDoc6 only; neither finds anything, and OpenDoc6 reports
// error 7 and warning 1 through its by-reference arguments.
class ForeignHost final : public automation::DispatchObject {
public:
    const automation::DispatchTable& dispatchTable() const override {
        static const automation::DispatchTable table("ForeignApp", {
                                                                       {"ActivateDoc2", 1, 1, 3, 0},
                                                                       {"OpenDoc6", 2, 1, 6, 0},
                                                                   });
        return table;
    }
    Variant invoke(int32_t dispid, InvokeKind, std::vector<Variant>& args) override {
        calls.push_back(dispid);
        if (dispid == 1) {
            args.at(2) = Variant::fromInt32(2);
            return Variant::fromObject(nullptr);
        }
        openedPath = args.at(0).toString();
        args.at(4) = Variant::fromInt32(7);
        args.at(5) = Variant::fromInt32(1);
        return {};
    }
    std::vector<int32_t> calls;
    std::string openedPath;
};

TEST(LateBoundHost, ByReferenceResultsAndAMissingLastErrorText) {
    auto foreign = std::make_shared<ForeignHost>();
    auto app = host::asHostApplication(foreign);
    ASSERT_TRUE(dynamic_cast<host::LateBoundHost*>(app.get()));

    int32_t errors = 0, warnings = 0;
    EXPECT_EQ(app->OpenDoc6("/d/a.pdf", 3, 3, "", errors, warnings), nullptr);
    EXPECT_EQ(errors, 7);
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(app->LastErrorText(), "");

    std::string reason;
    EXPECT_FALSE(host::RenderDrawing(*app, "/d/a.pdf", "a.pdf", "/nowhere/x.bmp", 4, 2, 0, 0, &reason));
    EXPECT_EQ(foreign->calls, (std::vector<int32_t>{2, 1, 2}));
    EXPECT_EQ(foreign->openedPath, "/d/a.pdf");
    EXPECT_NE(reason.find("error 7"), std::string::npos) << reason;

    // A member it lacks is error 438, passed on as the host's failure.
    try {
        app->ExitApp();
        FAIL() << "expected an error";
    } catch (const automation::AutomationError& e) {
        EXPECT_EQ(e.number(), automation::err::ObjectDoesNotSupport);
    }
}

TEST(LateBoundHost, NoObjectIsErrorNinetyOne) {
    try {
        host::asHostApplication(nullptr);
        FAIL() << "expected an error";
    } catch (const automation::AutomationError& e) {
        EXPECT_EQ(e.number(), automation::err::ObjectNotSet);
    }
}

} // namespace
