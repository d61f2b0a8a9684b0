#pragma once

#include <cstdint>
#include <string>

namespace sys {

// The user's default locale id, as the system reports it: taken from the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty ("ja_JP.UTF-8" is 1041,
// "zh_TW" 1028, "de_DE@euro" 1031). A name without territory takes the language's
// main locale ("ja" 1041); "C", "POSIX", nothing set, or an unknown name give 1033.
int32_t GetUserDefaultLCID();

// The locale id of one locale name; 1033 when unknown.
int32_t localeIdFromName(const std::string& localeName);

} // namespace sys
