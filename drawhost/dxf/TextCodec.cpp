/*
 * Converts raw DXF strings to UTF-8 and resolves the escapes written inside them.
 * TextCodec::decode first brings the bytes to UTF-8 through fromCodepage, then replaces \U+XXXX
 * escapes; resolvePercentCodes is a separate pass over text that is already UTF-8. The constructor
 * settles the conversion once: an iconv descriptor is held until destruction, or a null one
 * selects the built-in CP1252 table. Decoding is const but changes the descriptor's conversion
 * state, so one codec must not be used by two threads at the same time.
 */
#include "drawhost/dxf/TextCodec.h"

#include <iconv.h>

#include <cctype>
#include <cstring>

namespace drawhost::dxf {

namespace {

// CP1252's 0x80..0x9F; the rest of the upper half is Latin-1.
constexpr char16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// An empty result means that no converter is opened and the CP1252 table is used, which covers
// ANSI_1252 and unrecognised names alike. Case doesn't matter: "ansi_1251" gives "CP1251" and
// "dos850" gives "CP850".
std::string iconvNameOf(std::string_view codepage) {
    std::string cp;
    for (char ch : codepage)
        cp += char(std::toupper((unsigned char)ch));
    if (cp.rfind("ANSI_", 0) == 0) {
        std::string n = cp.substr(5);
        if (n == "1252" || n.empty())
            return "";
        if (n == "932")
            return "CP932";
        if (n == "936")
            return "GBK";
        if (n == "949")
            return "CP949";
        if (n == "950")
            return "BIG5";
        return "CP" + n;
    }
    if (cp.rfind("DOS", 0) == 0)
        return "CP" + cp.substr(3);
    return "";
}

// Returns -1 for a character that is no hex digit, which makes decode leave the escape as it
// stands.
int hexValue(char ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    ch = char(std::tolower((unsigned char)ch));
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

} // namespace

void appendUtf8(std::string& out, char32_t cp) {
    // Nothing that can't be text, nor a noncharacter, which cairo refuses.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE)
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        // For example U+00B0 becomes C2 B0: the upper bits go into the lead byte, the lower six
        // into the continuation byte.
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A stray
        // continuation byte matches none and gets 0. A sequence cut off by the end of the string
        // is refused too.
        size_t len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size())
            return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                return false;
        i += len;
    }
    return true;
}

TextCodec::TextCodec(std::string_view codepage, bool utf8) : utf8_(utf8) {
    if (!utf8_) {
        std::string name = iconvNameOf(codepage);
        if (!name.empty()) {
            iconv_t cd = iconv_open("UTF-8", name.c_str());
            // If iconv doesn't know the name, iconv_ stays null and the text falls back to the
            // CP1252 table.
            if (cd != reinterpret_cast<iconv_t>(-1)) // iconv_open's failure value
                iconv_ = cd;
        }
    }
}

TextCodec::~TextCodec() {
    if (iconv_)
        iconv_close((iconv_t)iconv_);
}

std::string TextCodec::fromCodepage(std::string_view raw) const {
    bool ascii = true;
    for (char ch : raw)
        if ((unsigned char)ch >= 0x80) {
            ascii = false;
            break;
        }
    // Many writers put UTF-8 into older versions regardless of $DWGCODEPAGE; text in a
    // single-byte code page is practically never valid UTF-8 by accident.
    if (ascii || utf8_ || isValidUtf8(raw))
        return std::string(raw);
    std::string out;
    if (iconv_) {
        // A call without buffers resets the descriptor, so that shift state left by an earlier
        // string can't affect this one.
        iconv((iconv_t)iconv_, nullptr, nullptr, nullptr, nullptr);
        out.resize(raw.size() * 4 + 16);
        // iconv takes its input without const: give it a copy it may not write rather than
        // casting the caller's away.
        std::string input(raw);
        char* in = input.data();
        size_t inLeft = raw.size();
        char* dst = out.data();
        size_t outLeft = out.size();
        while (inLeft > 0) {
            // iconv advances the pointers and counts even when it fails, so the loop carries on
            // from the sequence that stopped it.
            if (iconv((iconv_t)iconv_, &in, &inLeft, &dst, &outLeft) != (size_t)-1)
                break;
            // With fewer than four bytes left the next character might not fit; conversion ends
            // with what has been written so far.
            if (outLeft < 4)
                break;
            // An invalid or incomplete sequence: replace one byte and go on.
            *dst++ = '?';
            --outLeft;
            ++in;
            --inLeft;
        }
        // outLeft is the unused tail of the buffer, so the difference is the length actually
        // written.
        out.resize(out.size() - outLeft);
        return out;
    }
    // Bytes from 0xA0 up equal their code points: 0xE9 becomes U+00E9. Those from 0x80 to 0x9F go
    // through the table, where 0x80 is U+20AC.
    for (char ch : raw) {
        unsigned char c = ch;
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            appendUtf8(out, kCp1252High[c - 0x80]);
        else
            appendUtf8(out, c);
    }
    return out;
}

std::string TextCodec::decode(std::string_view raw) const {
    std::string s = fromCodepage(raw);
    if (s.find("\\U+") == std::string::npos && s.find("\\u+") == std::string::npos)
        return s;
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 2 < s.size() && (s[i + 1] == 'U' || s[i + 1] == 'u') && s[i + 2] == '+') {
            char32_t cp = 0;
            // An escape takes seven characters, as in "\U+00B0", with its digits at i + 3 to i +
            // 6. One cut short or with a bad digit is copied unchanged, starting with its
            // backslash.
            bool ok = i + 7 <= s.size();
            for (int k = 0; ok && k < 4; ++k) {
                int h = hexValue(s[i + 3 + k]);
                if (h < 0)
                    ok = false;
                else
                    cp = cp * 16 + h;
            }
            if (ok) {
                appendUtf8(out, cp);
                // Six here and one from the loop's own increment step over the whole escape.
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string resolvePercentCodes(std::string_view s) {
    // Text without a double percent sign has nothing to resolve and is returned as it is.
    if (s.find("%%") == std::string_view::npos)
        return std::string(s);
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // At least one character must follow the two percent signs, so "50%%" at the end of a
        // string keeps both.
        if (s[i] == '%' && i + 2 < s.size() && s[i + 1] == '%') {
            char c = char(std::tolower((unsigned char)s[i + 2]));
            if (c == 'd') {
                appendUtf8(out, 0x00B0);
                i += 2;
                continue;
            }
            if (c == 'p') {
                appendUtf8(out, 0x00B1);
                i += 2;
                continue;
            }
            if (c == 'c') {
                appendUtf8(out, 0x00D8);
                i += 2;
                continue;
            }
            if (c == '%') {
                out += '%';
                i += 2;
                continue;
            }
            // Only the code is removed; the text it applied to stays.
            if (c == 'u' || c == 'o' || c == 'k') {
                i += 2;
                continue;
            }
            if (std::isdigit((unsigned char)c) && i + 4 < s.size() && std::isdigit((unsigned char)s[i + 3]) &&
                std::isdigit((unsigned char)s[i + 4])) {
                // The three digits are a decimal code point: "%%065" gives 6 * 10 + 5 = 65, the
                // letter A.
                int v = (s[i + 2] - '0') * 100 + (s[i + 3] - '0') * 10 + (s[i + 4] - '0');
                appendUtf8(out, char32_t(v));
                i += 4;
                continue;
            }
        }
        // An unknown code comes through here one character at a time, so "%%x" stays "%%x".
        out += s[i];
    }
    return out;
}

} // namespace drawhost::dxf
