#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace controls {

// Property errors of the forms toolkit, with the toolkit's error numbers, so that
// callers can tell them apart the way the designed code does.
namespace err {
inline constexpr int32_t InvalidPropertyValue = 380;
} // namespace err

class ControlError : public std::runtime_error {
public:
    ControlError(int32_t number, const std::string& message) : std::runtime_error(message), number_(number) {}
    int32_t number() const noexcept { return number_; }

private:
    int32_t number_;
};

} // namespace controls
