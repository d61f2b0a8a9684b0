#include "drawhost/dxf/FontChoice.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace drawhost::dxf {

namespace {

// The file name without folder and extension, or the family name, in lower case and
// without spaces, hyphens and underscores: "C:\Fonts\Times New Roman.ttf" gives
// "timesnewroman".
std::string keyOf(std::string_view name) {
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && name.size() - dot <= 4)
        name = name.substr(0, dot);
    std::string key;
    for (char ch : name)
        if (std::isalnum((unsigned char)ch))
            key += char(std::tolower((unsigned char)ch));
    return key;
}

bool startsWith(const std::string& s, std::string_view p) {
    return s.compare(0, p.size(), p) == 0;
}
bool contains(const std::string& s, std::string_view p) {
    return s.find(p) != std::string::npos;
}
template <size_t N> bool startsWithAny(const std::string& s, const std::string_view (&list)[N]) {
    return std::any_of(std::begin(list), std::end(list), [&](std::string_view p) { return startsWith(s, p); });
}

// Families by the start of their key. Order matters where one key starts another
// ("romans" is the sans-like Roman Simplex, "romanc" the serif Roman Complex).
constexpr std::string_view kMono[] = {"cour",           "consola",
                                      "lucidaconsole",  "lucidasanstypewriter",
                                      "monotxt",        "liberationmono",
                                      "dejavusansmono", "nimbusmono",
                                      "mono",           "ocr",
                                      "simsun"};
constexpr std::string_view kSerif[] = {
    "times",   "georgia", "garamond",        "cambria",     "bookantiqua", "palatino",    "century",
    "bookman", "minion",  "liberationserif", "dejavuserif", "nimbusroman", "romanc",      "romand",
    "romant",  "complex", "italicc",         "italict",     "serif",       "baskerville", "constantia"};
// The file names Windows gives its fonts' bold and italic variants: a family stem and a
// suffix ("arialbd", "timesi", "georgiaz" for bold italic).
constexpr std::string_view kStems[] = {"arial",   "arialn",  "times",  "cour",    "verdana", "calibri", "georgia",
                                       "consola", "cambria", "tahoma", "segoeui", "trebuc",  "isocpeu", "isocteu"};

bool isStemWith(const std::string& key, std::string_view suffix) {
    if (key.size() <= suffix.size() || key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    std::string stem = key.substr(0, key.size() - suffix.size());
    return std::any_of(std::begin(kStems), std::end(kStems), [&](std::string_view s) { return stem == s; });
}

// A serif family by its key: the Gothic shapes (English, German, Italian) read as
// blackletter, the other "gothic" names are sans; Roman Simplex is sans-like.
bool isSerifKey(const std::string& key) {
    if (startsWith(key, "gothice") || startsWith(key, "gothicg") || startsWith(key, "gothici"))
        return true;
    return !startsWith(key, "romans") && !contains(key, "gothic") && startsWithAny(key, kSerif);
}

} // namespace

FaceChoice chooseFace(std::string_view name, bool bold, bool italic) {
    const std::string key = keyOf(name);
    FaceChoice c;
    uint8_t family = kFaceSans;
    if (startsWithAny(key, kMono))
        family = kFaceMono;
    else if (isSerifKey(key))
        family = kFaceSerif;
    if (contains(key, "bold") || contains(key, "black") || contains(key, "heavy") || isStemWith(key, "bd") ||
        isStemWith(key, "b") || isStemWith(key, "bi") || isStemWith(key, "z"))
        bold = true;
    if (contains(key, "italic") || contains(key, "oblique") || contains(key, "slant") || startsWith(key, "script") ||
        isStemWith(key, "i") || isStemWith(key, "bi") || isStemWith(key, "z"))
        italic = true;
    if (contains(key, "narrow") || contains(key, "condensed") || contains(key, "cond") || contains(key, "compressed") ||
        startsWith(key, "arialn") || startsWith(key, "isocp") || startsWith(key, "isoct") ||
        startsWith(key, "iso3098") || startsWith(key, "swiss721cn"))
        c.widthScale = kNarrowWidthScale;
    c.face = uint8_t(family + (bold ? 1 : 0));
    c.obliqueDeg = italic ? kItalicObliqueDeg : 0;
    return c;
}

} // namespace drawhost::dxf
