/*
 * Loads numbered texts from a UTF-8 file that has an id, a tab and a text on each line. load()
 * checks the file and reads it whole, then parse() splits it into lines and passes the two parts
 * to parseId() and unescape(). The first fault ends the load with a StringTableError, so a caller
 * gets a complete table or none. Lookups are then answered from memory.
 */
#include "StringTable.h"

#include "Utf8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

// A table holds at most 65535 texts; anything this large is not one.
constexpr off_t kMaxTableBytes = off_t{64} * 1024 * 1024;

// Works in one pass from left to right, each escape using up two characters: two backslashes and
// an "n" give one backslash and an "n", not a line break.
std::string unescape(std::string_view raw, const std::string& file, int line) {
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            text += raw[i];
            continue;
        }
        if (i + 1 == raw.size())
            throw StringTableError(file, line, "a backslash ends the text; write \\\\ for one");
        switch (raw[++i]) {
        case 't':
            text += '\t';
            break;
        case 'n':
            text += '\n';
            break;
        case '\\':
            text += '\\';
            break;
        default:
            throw StringTableError(file, line, std::string("unknown escape \\") + raw[i]);
        }
    }
    return text;
}

// Takes decimal digits only, so a sign or a space is an error. Leading zeros are accepted: 007 is
// id 7.
uint16_t parseId(std::string_view field, const std::string& file, int line) {
    if (field.empty())
        throw StringTableError(file, line, "no id before the tab");
    uint32_t id = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            throw StringTableError(file, line, "id \"" + std::string(field) + "\" is not a number");
        id = id * 10 + static_cast<uint32_t>(c - '0');
        // Stopping here keeps a long run of digits from overflowing: the value never passes 65535
        // * 10 + 9 = 655359. It also means that 70000x is reported as out of range, not as no
        // number.
        if (id > 65535)
            break;
    }
    if (id < 1 || id > 65535)
        throw StringTableError(file, line, "id " + std::string(field) + " is outside 1..65535");
    return static_cast<uint16_t>(id);
}

} // namespace

StringTableError::StringTableError(std::string file, int line, const std::string& reason)
    : std::runtime_error(line > 0 ? file + ":" + std::to_string(line) + ": " + reason : file + ": " + reason),
      file_(std::move(file)), line_(line) {}

StringTable StringTable::parse(std::string_view content, const std::string& fileName) {
    // Editors on other systems like to start UTF-8 files with a byte order mark.
    if (content.substr(0, 3) == "\xEF\xBB\xBF")
        content.remove_prefix(3);

    StringTable table;
    int lineNumber = 0;
    size_t pos = 0;
    while (pos < content.size()) {
        // The last line may lack its newline; pos then ends up past the content and the loop
        // stops.
        size_t end = content.find('\n', pos);
        if (end == std::string_view::npos)
            end = content.size();
        std::string_view line = content.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;

        // Drops the carriage return of a CRLF line end, which would otherwise become part of the
        // text.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Comes before comments are skipped, so a comment must be valid UTF-8 too.
        if (!isValidUtf8(line))
            throw StringTableError(fileName, lineNumber, "invalid UTF-8");
        if (line.empty() || line.front() == '#')
            continue;

        // The first tab separates; later ones belong to the text, which may also be empty.
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            throw StringTableError(fileName, lineNumber, "no tab between id and text");
        const uint16_t id = parseId(line.substr(0, tab), fileName, lineNumber);
        std::string text = unescape(line.substr(tab + 1), fileName, lineNumber);
        // emplace() doesn't replace an existing entry and reports false for it, so a repeated id
        // is caught here, also when written as 7 and 007.
        if (!table.texts_.emplace(id, std::move(text)).second)
            throw StringTableError(fileName, lineNumber, "id " + std::to_string(id) + " appears twice");
    }
    return table;
}

StringTable StringTable::load(const std::string& path) {
    // What is not a regular file is refused before it is opened, and the open does not
    // wait (a FIFO without a writer would hold the program for ever); the name is
    // checked again on the open file, since it may have changed in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw StringTableError(path, 0, std::string("cannot open: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw StringTableError(path, 0, "not a regular file");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw StringTableError(path, 0, std::string("cannot open: ") + std::strerror(errno));
    // Closes the descriptor on every way out from here, the exceptions of parse() included.
    struct Closer {
        int fd;
        explicit Closer(int open) : fd(open) {}
        Closer(const Closer&) = delete;
        Closer& operator=(const Closer&) = delete;
        Closer(Closer&&) = delete;
        Closer& operator=(Closer&&) = delete;
        ~Closer() { ::close(fd); }
    } const closer(fd);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw StringTableError(path, 0, "not a regular file");
    // Checked before the buffer is allocated, since the buffer takes its size from this value.
    if (st.st_size > kMaxTableBytes)
        throw StringTableError(path, 0, "too large for a string table");
    std::string content(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    // pread() may return less than was asked for, so each round continues at `done`. Bytes added
    // to the file after its size was taken are not read.
    while (done < content.size()) {
        const ssize_t n = ::pread(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw StringTableError(path, 0, std::string("read failed: ") + std::strerror(errno));
        if (n == 0)
            break; // shorter than it was a moment ago: what is there is the table
        done += static_cast<size_t>(n);
    }
    // Cuts off the zero bytes left at the end when the file turned out shorter.
    content.resize(done);
    return parse(content, path);
}

const std::string* StringTable::find(uint32_t id) const {
    // Must come before the cast to 16 bits, which would turn 65537 into 1 and find another text.
    // The pointer returned below refers into the table and is valid only while the table lives.
    if (id < 1 || id > 65535)
        return nullptr;
    auto it = texts_.find(static_cast<uint16_t>(id));
    return it == texts_.end() ? nullptr : &it->second;
}

} // namespace sys
