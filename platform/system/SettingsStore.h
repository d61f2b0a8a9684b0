#pragma once

#include <string>

namespace sys {

// The per-user settings store: text values under an application and a section, kept
// in an INI file under the XDG config folder ($XDG_CONFIG_HOME/<app>/<app>.ini).
// Tavrello's own values live under application "Tavrello", section "Options".
class SettingsStore {
public:
    static constexpr const char* kApplication = "Tavrello";
    static constexpr const char* kSection = "Options";

    // The stored text, or `defaultValue` when the key has none.
    static std::string GetSetting(const std::string& application, const std::string& section, const std::string& key,
                                  const std::string& defaultValue = "");
    // Writes the value and flushes it to disk (the file is replaced atomically). Throws
    // AutomationError 75 (path/file access) when the store can't be written.
    static void SaveSetting(const std::string& application, const std::string& section, const std::string& key,
                            const std::string& value);

    // Tavrello's own section.
    static std::string get(const std::string& key, const std::string& defaultValue = "") {
        return GetSetting(kApplication, kSection, key, defaultValue);
    }
    static void save(const std::string& key, const std::string& value) {
        SaveSetting(kApplication, kSection, key, value);
    }

    // The file the values of `application` live in.
    static std::string fileName(const std::string& application = kApplication);
};

} // namespace sys
