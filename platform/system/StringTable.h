#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sys {

// Why a string table did not load: the file and line (0 for the file as a whole).
class StringTableError : public std::runtime_error {
public:
    StringTableError(std::string file, int line, const std::string& reason);
    const std::string& file() const { return file_; }
    int line() const { return line_; }

private:
    std::string file_;
    int line_;
};

// The string table of a language: UTF-8 text, one `ID<TAB>TEXT` per line, ids 1 to
// 65535, `#` at the start of a comment line, empty lines skipped, a CR before the line
// end dropped, escapes \t \n \\ in the text. Any malformed line (no tab, an id that is
// not a number or out of range, a duplicate id, invalid UTF-8, an unknown escape)
// fails the whole table: a broken translation never loads half-way.
class StringTable {
public:
    static StringTable parse(std::string_view content, const std::string& fileName = "<text>");
    static StringTable load(const std::string& path);

    // The text of `id`, or nullptr when the table has none.
    const std::string* find(uint32_t id) const;
    size_t size() const { return texts_.size(); }

private:
    std::map<uint16_t, std::string> texts_;
};

} // namespace sys
