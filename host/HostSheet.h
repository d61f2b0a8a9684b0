#pragma once

#include <string>

namespace host {

// One sheet of a host document.
class HostSheet {
public:
    virtual ~HostSheet() = default;

    virtual std::string GetName() = 0;
};

} // namespace host
