#pragma once

#include <string>
#include <string_view>

namespace engine {

// A file name, or a message that holds one, as it is shown. Names on Linux are bytes:
// valid UTF-8 is kept as it is, and every other byte, and every control character,
// is written as \xNN, so that a name that is no text can still be told from others
// and typed back. Text that is printable already comes back unchanged.
std::string PrintableText(std::string_view text);

} // namespace engine
