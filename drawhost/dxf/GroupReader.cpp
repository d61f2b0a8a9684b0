/*
 * Turns the text of an ASCII DXF file into a flat list of groups, each a code line followed by a
 * value line. readGroups refuses binary files, then draws lines from a LineCursor in pairs;
 * groupCodeOf checks the first of each pair and readValue parses the second by the kind
 * valueKindOf gives for the code. The first error throws with the file name and, where one
 * applies, the line, so a caller gets the complete list or none.
 */
#include "drawhost/dxf/GroupReader.h"

#include "drawhost/dxf/DxfError.h"
#include "drawhost/dxf/DxfLimits.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace drawhost::dxf {

// The kind also decides how strict reading is: a bad value fails for a Double or Integer code,
// while codes outside these ranges are Text and accept whatever the line holds. Code 40 is a
// Double, 70 an Integer, 330 Text.
ValueKind valueKindOf(int32_t code) {
    if ((code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239) ||
        (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059))
        return ValueKind::Double;
    if ((code >= 60 && code <= 99) || (code >= 160 && code <= 179) || (code >= 270 && code <= 299) ||
        (code >= 370 && code <= 389) || (code >= 400 && code <= 409) || (code >= 420 && code <= 429) ||
        (code >= 440 && code <= 459) || (code >= 1060 && code <= 1071))
        return ValueKind::Integer;
    return ValueKind::Text;
}

namespace {

// The length is given because the literal holds a zero byte, at which a plain conversion would
// stop.
constexpr std::string_view kBinarySentinel("AutoCAD Binary DXF\r\n\x1a\0", 22);

std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

bool parseDouble(std::string_view s, double& out) {
    s = trim(s);
    // from_chars takes a minus sign but no plus.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be used up, so "1.5x" fails. from_chars also reads "inf" and "nan",
    // which the last test refuses.
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

bool parseInteger(std::string_view s, double& out) {
    s = trim(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc() && p == s.data() + s.size() && !s.empty()) {
        // Values are clamped, not wrapped: 4294967295 becomes 2147483647. A number too long even
        // for long long fails above and is clamped on the decimal path below.
        out = double(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
        return true;
    }
    // Some writers put decimals ("0.0", "0.1") into integer groups; take the whole part.
    double d = 0;
    if (parseDouble(s, d)) {
        // Truncation goes towards zero: "2.7" gives 2 and "-2.7" gives -2.
        out = std::trunc(std::clamp<double>(d, INT32_MIN, INT32_MAX));
        return true;
    }
    return false;
}

// Hands out lines with \n, \r\n or a lone \r as the ending.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}
    // Empty lines are handed out and counted like others, which keeps codes and values paired. An
    // ending at the very end of the text adds no further line.
    bool next(std::string_view& line) {
        if (pos_ >= text_.size())
            return false;
        size_t start = pos_;
        size_t e = start;
        while (e < text_.size() && text_[e] != '\n' && text_[e] != '\r')
            ++e;
        line = text_.substr(start, e - start);
        if (e < text_.size() && text_[e] == '\r') {
            ++e;
            if (e < text_.size() && text_[e] == '\n')
                ++e;
        } else if (e < text_.size()) {
            ++e; // '\n'
        }
        pos_ = e;
        ++lineNo_;
        return true;
    }
    // The number of the line last handed out, counted from 1.
    uint32_t lineNo() const { return lineNo_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
    uint32_t lineNo_ = 0;
};

// The group code on a code line, or an error naming the line: a file whose first group
// code is not one is not DXF at all.
int groupCodeOf(std::string_view c, uint32_t codeLineNo, bool first, const std::string& fileName) {
    int code = 0;
    auto [p, ec] = std::from_chars(c.data(), c.data() + c.size(), code);
    // The code must fill the trimmed line, so an empty line or "10a" is refused as well as a
    // number out of range.
    if (ec == std::errc() && p == c.data() + c.size() && code >= -5 && code <= 1071)
        return code;
    if (first)
        throw dxfError(kErrNotDxf,
                       fileName + ": not a DXF file (line " + std::to_string(codeLineNo) + " is not a group code)");
    throw dxfError(kErrMalformed, fileName + ": line " + std::to_string(codeLineNo) + ": malformed group code '" +
                                      std::string(c.substr(0, 40)) + "'");
}

// Parses the value of a group by the kind its code gives.
void readValue(Group& g, std::string_view valueLine, const std::string& fileName) {
    ValueKind kind = valueKindOf(g.code);
    bool ok = true;
    if (kind == ValueKind::Double)
        ok = parseDouble(valueLine, g.number);
    else if (kind == ValueKind::Integer)
        ok = parseInteger(valueLine, g.number);
    else if (g.code == 0 || g.code == 2 || g.code == 9)
        g.text = trim(valueLine);
    if (!ok)
        throw dxfError(kErrMalformed, fileName + ": line " + std::to_string(g.line + 1) + ": malformed value '" +
                                          std::string(trim(valueLine).substr(0, 40)) + "' for group code " +
                                          std::to_string(g.code));
}

} // namespace

std::vector<Group> readGroups(std::string_view text, const std::string& fileName) {
    if (text.substr(0, kBinarySentinel.size()) == kBinarySentinel)
        throw dxfError(kErrBinaryDxf, fileName + ": binary DXF is not supported; save the drawing as ASCII DXF");
    // A UTF-8 byte order mark would otherwise make the first code line unreadable.
    if (text.size() >= 3 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
        (unsigned char)text[2] == 0xBF)
        text.remove_prefix(3);

    std::vector<Group> groups;
    // A guess of 12 bytes a group; a wrong one only costs regrowth or spare memory.
    groups.reserve(text.size() / 12);
    LineCursor lines(text);
    std::string_view codeLine, valueLine;
    while (lines.next(codeLine)) {
        uint32_t codeLineNo = lines.lineNo();
        std::string_view c = trim(codeLine);
        // Once a group has been read, a blank code line is an error, since skipping it could shift
        // the pairing of codes and values.
        if (c.empty() && groups.empty())
            continue; // blank lines before the first group
        const int code = groupCodeOf(c, codeLineNo, groups.empty(), fileName);
        if (!lines.next(valueLine))
            throw dxfError(kErrTruncated, fileName + ": line " + std::to_string(codeLineNo) +
                                              ": the file ends after group code " + std::to_string(code));
        Group g;
        g.code = code;
        g.line = codeLineNo;
        // Set before parsing so that number groups keep their raw line too.
        g.text = valueLine;
        readValue(g, valueLine, fileName);
        // The file may open with a comment (999) instead of code 0. Only the code is tested here,
        // not the value.
        if (groups.empty() && code != 0 && code != 999)
            throw dxfError(kErrNotDxf, fileName + ": not a DXF file (it does not begin with a 0 SECTION group)");
        groups.push_back(g);
        // Tested inside the loop, so an oversized file stops at the first group beyond the limit
        // instead of filling memory.
        if (groups.size() > kMaxEntities * 64)
            throw dxfError(kErrLimit, fileName + ": more than " + std::to_string(kMaxEntities * 64) + " groups");
    }
    if (groups.empty())
        throw dxfError(kErrNotDxf, fileName + ": not a DXF file (it holds no groups)");
    return groups;
}

} // namespace drawhost::dxf
