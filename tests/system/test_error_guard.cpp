// The guard at the places where an error stops: what it writes to standard error,
// and that it writes each error of a place once.

#include "platform/automation/AutomationError.h"
#include "platform/system/ErrorGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Standard error while `f` runs.
template <class F> std::string stderrOf(F&& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST(ErrorGuard, SaysWhatStoppedWhereOnceAPlaceAndText) {
    struct Case {
        const char* what;
        std::function<void()> raise;
        std::string expected;
    };
    const Case cases[] = {
        {"a std::exception", [] { throw std::runtime_error("no memory for the pane"); }, "no memory for the pane"},
        {"an automation error", [] { throw automation::AutomationError(5, "Invalid procedure call: x"); },
         "5: Invalid procedure call: x"},
        {"an HRESULT", [] { throw automation::AutomationError(automation::err::E_FAIL, "Unspecified error"); },
         "0x80004005: Unspecified error"},
        {"no std::exception", [] { throw 42; }, "an exception that is no std::exception"},
    };
    for (const Case& c : cases) {
        const auto guardedLine = [&] { return sys::guarded(c.raise); }; // one place for every case
        bool result = true;
        const std::string first = stderrOf([&] { result = guardedLine(); });
        EXPECT_FALSE(result) << c.what;
        EXPECT_EQ(first.rfind("tavrello: stopped at system/test_error_guard.cpp:", 0), 0u) << c.what << ": " << first;
        EXPECT_NE(first.find(": " + c.expected + "\n"), std::string::npos) << c.what << ": " << first;
        EXPECT_EQ(stderrOf(guardedLine), "") << c.what << ": the same error at the same place again";
    }
    std::string quiet = stderrOf([] { EXPECT_TRUE(sys::guarded([] {})); });
    EXPECT_EQ(quiet, "");
}
