/*
 * Turns a POSIX locale name into a numeric locale id by searching one constant table twice, first
 * with the territory and then with the language alone. Reading the environment only picks the name
 * and hands it on, so both entry points share the same parsing and the same fallback. Nothing is
 * cached, so a changed variable takes effect at the next call.
 */
#include "UserLocale.h"

#include <cstdlib>
#include <cstring>

namespace sys {

namespace {

struct LocaleEntry {
    const char* name; // language_TERRITORY, or the language alone for its main locale
    int32_t id;
};

constexpr int32_t kEnglishUs = 1033;

// Matching is exact and case-sensitive. A language without a row of its own is found only through
// a listed territory: "sk_SK" gives 1051, but "sk" gives 1033.
constexpr LocaleEntry kLocales[] = {
    {"zh_TW", 1028},
    {"ja_JP", 1041},
    {"ko_KR", 1042},
    {"zh_CN", 2052},
    {"zh_HK", 3076},
    {"zh_SG", 4100},
    {"zh_MO", 5124},
    {"en_US", 1033},
    {"en_GB", 2057},
    {"en_AU", 3081},
    {"en_CA", 4105},
    {"en_NZ", 5129},
    {"en_IE", 6153},
    {"de_DE", 1031},
    {"de_CH", 2055},
    {"de_AT", 3079},
    {"fr_FR", 1036},
    {"fr_BE", 2060},
    {"fr_CA", 3084},
    {"fr_CH", 4108},
    {"it_IT", 1040},
    {"it_CH", 2064},
    {"es_ES", 3082},
    {"es_MX", 2058},
    {"pt_BR", 1046},
    {"pt_PT", 2070},
    {"nl_NL", 1043},
    {"nl_BE", 2067},
    {"sv_SE", 1053},
    {"da_DK", 1030},
    {"nb_NO", 1044},
    {"nn_NO", 2068},
    {"fi_FI", 1035},
    {"pl_PL", 1045},
    {"cs_CZ", 1029},
    {"sk_SK", 1051},
    {"hu_HU", 1038},
    {"ru_RU", 1049},
    {"uk_UA", 1058},
    {"tr_TR", 1055},
    {"el_GR", 1032},
    {"he_IL", 1037},
    {"ar_SA", 1025},
    {"th_TH", 1054},
    {"vi_VN", 1066},
    {"ro_RO", 1048},
    {"bg_BG", 1026},
    {"hr_HR", 1050},
    {"sl_SI", 1060},
    {"et_EE", 1061},
    {"lv_LV", 1062},
    {"lt_LT", 1063},
    // A language alone means its main locale.
    {"zh", 2052},
    {"ja", 1041},
    {"ko", 1042},
    {"en", 1033},
    {"de", 1031},
    {"fr", 1036},
    {"it", 1040},
    {"es", 3082},
    {"pt", 2070},
    {"nl", 1043},
    {"sv", 1053},
    {"da", 1030},
    {"nb", 1044},
    {"no", 1044},
    {"fi", 1035},
    {"pl", 1045},
    {"cs", 1029},
    {"hu", 1038},
    {"ru", 1049},
    {"tr", 1055},
};

} // namespace

int32_t localeIdFromName(const std::string& localeName) {
    // language[_TERRITORY][.codeset][@modifier]
    std::string name = localeName.substr(0, localeName.find_first_of(".@"));
    for (const LocaleEntry& e : kLocales)
        if (name == e.name)
            return e.id;
    // Reached for a territory that is not listed: "de_LU.UTF-8" is cut to "de_LU", misses, then
    // matches "de" and gives 1031. Without an underscore the whole name is searched again.
    const std::string language = name.substr(0, name.find('_'));
    for (const LocaleEntry& e : kLocales)
        if (language == e.name)
            return e.id;
    return kEnglishUs;
}

int32_t GetUserDefaultLCID() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first non-empty variable decides even when its name is unknown: LC_ALL=C gives 1033
        // whatever LANG holds.
        if (value && *value)
            return localeIdFromName(value);
    }
    return kEnglishUs;
}

} // namespace sys
