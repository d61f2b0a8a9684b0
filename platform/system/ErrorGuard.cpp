#include "ErrorGuard.h"

#include "platform/automation/AutomationError.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string_view>

namespace sys {

namespace {

// The folder and name of the file, as the source tree names it: the compiler's path
// is the build machine's.
std::string_view shortFileName(std::string_view path) {
    const size_t last = path.rfind('/');
    if (last == std::string_view::npos || last == 0)
        return path;
    const size_t folder = path.rfind('/', last - 1);
    return folder == std::string_view::npos ? path : path.substr(folder + 1);
}

std::string numberText(int32_t number) {
    if (number >= 0)
        return std::to_string(number);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(number));
    return hex;
}

} // namespace

std::string describeException(std::exception_ptr error) {
    if (!error)
        return "no exception";
    try {
        std::rethrow_exception(std::move(error));
    } catch (const automation::AutomationError& e) {
        return numberText(e.number()) + ": " + e.what();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is no std::exception";
    }
}

void logStoppedException(std::exception_ptr error, CodePlace where) noexcept {
    // The lines already written; bounded, so that a flood of distinct texts costs no
    // more than its lines.
    static std::mutex mutex;
    static std::set<std::string> written;
    constexpr size_t kRemembered = 256;
    try {
        const std::string line = "tavrello: stopped at " + std::string(shortFileName(where.file)) + ":" +
                                 std::to_string(where.line) + ": " + describeException(std::move(error));
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (written.contains(line))
                return;
            if (written.size() < kRemembered)
                written.insert(line);
        }
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    } catch (...) {
        // No memory for the line: the error stops here all the same.
    }
}

void logCaught(const char* file, unsigned line) noexcept {
    logStoppedException(std::current_exception(), {file, line});
}

} // namespace sys
