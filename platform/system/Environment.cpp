/*
 * Looks up an environment variable; a name that is empty or holds '=' counts as unset.
 */
#include "Environment.h"

#include <cstdlib>

namespace sys {

std::string Environ(const std::string& name) {
    if (name.empty() || name.find('=') != std::string::npos)
        return {};
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

} // namespace sys
