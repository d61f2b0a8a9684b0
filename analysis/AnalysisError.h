#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace analysis {

// The error numbers are Basic's, as everywhere else in Tavrello, so that a caller can
// hand them on as automation errors or map them to exit codes unchanged.
namespace err {
constexpr int32_t InvalidCall = 5;         // an argument out of its documented range
constexpr int32_t Overflow = 6;            // a picture larger than the lists can address
constexpr int32_t OutOfMemory = 7;         // a mask or a list could not be allocated
constexpr int32_t SubscriptOutOfRange = 9; // a list entry outside the picture
} // namespace err

// Why an analysis could not be done: a number from `err` and a message that names the
// argument and the reason. Nothing is half-done when one is thrown.
class AnalysisError : public std::runtime_error {
public:
    AnalysisError(int32_t number, const std::string& message) : std::runtime_error(message), number_(number) {}
    int32_t number() const noexcept { return number_; }

private:
    int32_t number_;
};

} // namespace analysis
