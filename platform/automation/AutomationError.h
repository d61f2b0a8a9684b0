#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace automation {

// Basic run-time error numbers that callers of the automation interfaces see.
namespace err {
inline constexpr int32_t InvalidCall = 5;
inline constexpr int32_t Overflow = 6;
inline constexpr int32_t OutOfMemory = 7;
inline constexpr int32_t SubscriptOutOfRange = 9;
inline constexpr int32_t DivisionByZero = 11;
inline constexpr int32_t TypeMismatch = 13;
inline constexpr int32_t FileNotFound = 53;
inline constexpr int32_t DiskFull = 61;
inline constexpr int32_t InputPastEnd = 62;
inline constexpr int32_t PermissionDenied = 70;
inline constexpr int32_t PathFileAccess = 75;
inline constexpr int32_t PathNotFound = 76;
inline constexpr int32_t ObjectNotSet = 91;
inline constexpr int32_t InvalidFileFormat = 321;
inline constexpr int32_t CannotCreateObject = 429;
inline constexpr int32_t ObjectDoesNotSupport = 438;
inline constexpr int32_t ArgumentNotOptional = 449;
// HRESULTs travel in the same field; they are negative as 32-bit integers.
inline constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);
} // namespace err

// The one error type that crosses the automation boundary: a number that callers
// may test and a message that names the thing and the reason.
class AutomationError : public std::runtime_error {
public:
    AutomationError(int32_t number, const std::string& message) : std::runtime_error(message), number_(number) {}

    int32_t number() const noexcept { return number_; }

private:
    int32_t number_;
};

} // namespace automation
