#pragma once

// Turns DXF string values into UTF-8: the file's code page before R2007, UTF-8 from
// R2007 on, and the \U+XXXX escapes and %% control codes that DXF text uses.

#include <string>
#include <string_view>

namespace drawhost::dxf {

class TextCodec {
public:
    // `codepage` is $DWGCODEPAGE ("ANSI_1252", ...); `utf8` is true from AC1021 on.
    TextCodec(std::string_view codepage, bool utf8);
    ~TextCodec();
    TextCodec(const TextCodec&) = delete;
    TextCodec& operator=(const TextCodec&) = delete;

    // The raw value in UTF-8, with \U+XXXX escapes resolved.
    std::string decode(std::string_view raw) const;

private:
    std::string fromCodepage(std::string_view raw) const;
    bool utf8_;
    void* iconv_ = nullptr; // iconv_t, or null for Latin-1 / CP1252 done by hand
};

bool isValidUtf8(std::string_view s);
void appendUtf8(std::string& out, char32_t cp);
// %%d, %%p, %%c, %%% and %%nnn of single-line TEXT; %%u / %%o (under/overline) dropped.
std::string resolvePercentCodes(std::string_view s);

} // namespace drawhost::dxf
