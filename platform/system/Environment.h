#pragma once

#include <string>

namespace sys {

// The value of environment variable `name`; "" when it is not set.
std::string Environ(const std::string& name);

} // namespace sys
