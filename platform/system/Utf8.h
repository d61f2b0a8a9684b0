#pragma once

#include <cstddef>
#include <string_view>

namespace sys {

// True when `text` is well-formed UTF-8: no stray continuation bytes, no overlong
// forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// The longest prefix of `text` of at most `maxBytes` bytes that does not end inside a
// multi-byte sequence; `text` must be valid UTF-8.
size_t utf8PrefixLength(std::string_view text, size_t maxBytes);

} // namespace sys
