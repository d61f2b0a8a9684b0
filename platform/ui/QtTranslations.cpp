/*
 * Looks up the Qt locale for a language folder and swaps the installed Qt translator for it. The
 * shared pointer to the current translator lets each switch remove the previous one first, so at
 * most one of ours is installed.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <utility>

namespace ui {

namespace {

// The one translator of ours; owned by the application object, so it goes with it.
QPointer<QTranslator> g_installed;

void removeInstalled() {
    // The QPointer turns null when the translator is destroyed, by the application or by the
    // delete below, so a second removal does nothing.
    if (g_installed) {
        QCoreApplication::removeTranslator(g_installed);
        delete g_installed;
    }
}

} // namespace

std::string qtLocaleForLanguage(const std::string& languageFolder) {
    static const std::pair<const char*, const char*> kLocales[] = {
        {"german", "de"},     {"french", "fr"},     {"spanish", "es"},
        {"italian", "it"},    {"japanese", "ja"},   {"korean", "ko"},
        {"portuguese", "pt"}, {"russian", "ru"},    {"polish", "pl"},
        {"czech", "cs"},      {"turkish", "tr"},    {"swedish", "sv"},
        {"dutch", "nl"},      {"chinese", "zh_TW"}, {"chinese-simplified", "zh_CN"},
    };
    std::string lower = languageFolder;
    // Lowers ASCII letters only, independent of the C locale; other bytes pass unchanged. "German"
    // thus matches "german".
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const auto& [folder, locale] : kLocales)
        if (lower == folder)
            return locale;
    return {};
}

bool useQtTranslations(const std::string& languageFolder) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    // Done before the lookup and the load, so that either of them failing leaves Qt's English
    // texts rather than the previous language.
    removeInstalled();
    const std::string locale = qtLocaleForLanguage(languageFolder);
    if (locale.empty())
        return false;
    auto* translator = new QTranslator(application);
    if (!translator->load(QLocale(QString::fromStdString(locale)), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    // Remembered only after a successful load; a failed translator is deleted above and never
    // recorded.
    g_installed = translator;
    return true;
}

} // namespace ui
