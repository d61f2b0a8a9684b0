// libFuzzer target for the string-table reader: any bytes either parse into a table
// whose every text is valid UTF-8 and cuts to 511 bytes on a character boundary, as
// LoadString cuts it, or fail with a StringTableError.

#include "platform/system/StringTable.h"
#include "platform/system/Utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const sys::StringTable table =
            sys::StringTable::parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.tsv");
        size_t seen = 0;
        for (uint32_t id = 0; id <= 65536 && seen < table.size(); ++id) {
            const std::string* text = table.find(id);
            if (!text)
                continue;
            ++seen;
            if (id == 0 || id > 65535 || !sys::isValidUtf8(*text))
                std::abort();
            const size_t cut = sys::utf8PrefixLength(*text, 511);
            if (cut > 511 || !sys::isValidUtf8(std::string_view(*text).substr(0, cut)))
                std::abort();
        }
        if (seen != table.size())
            std::abort();
    } catch (const sys::StringTableError&) {
    }
    return 0;
}
