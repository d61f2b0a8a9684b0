#pragma once

#include <string>

namespace ui {

// The Qt locale of a string-table language folder, as the host names its languages:
// "german" is "de", "chinese" "zh_TW", "chinese-simplified" "zh_CN"; "" for
// "english" and for a name Qt has no translations under.
std::string qtLocaleForLanguage(const std::string& languageFolder);

// Puts Qt's own texts (the buttons and labels of its file, colour and message dialogs)
// into the language of `languageFolder`, so that they match the string table: loads
// qtbase_<locale>.qm from Qt's translations folder (Debian: qt6-translations-l10n)
// and installs it in place of the one installed before. English, a language Qt has
// no translation for, or a missing file leave Qt's English texts. True when a
// translation is installed; false also without an application object. Dialogs made
// afterwards show the new texts.
bool useQtTranslations(const std::string& languageFolder);

} // namespace ui
