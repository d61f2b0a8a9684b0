#pragma once

#include <exception>
#include <string>
#include <utility>

namespace sys {

// Where in the source a guard stands. The defaults of the functions below give their
// caller's place (the compilers' __builtin_FILE and __builtin_LINE: the clang 14 of the
// checks has no std::source_location).
struct CodePlace {
    const char* file;
    unsigned line;
};

// What an exception says, for a log line: the number and message of an
// AutomationError ("5: Invalid procedure call: ..."), the what() of any other
// std::exception, and that it was no std::exception otherwise.
std::string describeException(std::exception_ptr error);

// Writes one line to standard error for an exception that stops at `where`:
// "tavrello: stopped at viewer/CommandDispatch.cpp:80: <what>". Each place writes each
// text once, so a handler that fails on every mouse move writes one line.
void logStoppedException(std::exception_ptr error, CodePlace where) noexcept;

// The same for a catch (...) block that stops the error itself (it cleans up, or
// returns a value of its own): logs the exception being handled.
void logCaught(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) noexcept;

// Runs `step`; an exception it throws stops here, is logged (above) and false is
// returned. For the places where an error must not travel on, such as a handler that
// Qt calls: say at the call why it stops there.
template <class F>
bool guarded(F&& step, const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) noexcept {
    try {
        std::forward<F>(step)();
        return true;
    } catch (...) {
        logStoppedException(std::current_exception(), {file, line});
        return false;
    }
}

} // namespace sys
