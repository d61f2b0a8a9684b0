#pragma once

#include "platform/automation/AutomationError.h"

#include <functional>

namespace testsupport {

// The automation error number that `f` raises, 0 when it raises none.
inline int errorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const automation::AutomationError& e) {
        return e.number();
    }
    return 0;
}

} // namespace testsupport
