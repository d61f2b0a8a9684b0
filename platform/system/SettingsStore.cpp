/*
 * Reads and writes single text settings through QSettings. Each call opens the application's store
 * anew and addresses the value by section and key, so no store object is kept between calls. A
 * save is flushed and its status checked before it returns, and a failure reaches the caller as an
 * exception.
 */
#include "SettingsStore.h"

#include "platform/automation/AutomationError.h"

#include <QSettings>

namespace sys {

namespace {

// The name is passed as both organisation and application, which is why folder and file share it.
QSettings openStore(const std::string& application) {
    const QString app = QString::fromStdString(application);
    return {QSettings::IniFormat, QSettings::UserScope, app, app};
}

QString keyPath(const std::string& section, const std::string& key) {
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

} // namespace

std::string SettingsStore::GetSetting(const std::string& application, const std::string& section,
                                      const std::string& key, const std::string& defaultValue) {
    QSettings store = openStore(application);
    const QVariant value = store.value(keyPath(section, key));
    // Invalid means that the key is absent; a key saved with an empty text returns that text, not
    // the default.
    if (!value.isValid())
        return defaultValue;
    return value.toString().toStdString();
}

void SettingsStore::SaveSetting(const std::string& application, const std::string& section, const std::string& key,
                                const std::string& value) {
    QSettings store = openStore(application);
    store.setValue(keyPath(section, key), QString::fromStdString(value));
    // setValue() reports no write error itself; status() is asked after the flush, when the file
    // has been written or refused.
    store.sync();
    if (store.status() != QSettings::NoError)
        throw automation::AutomationError(automation::err::PathFileAccess, "Cannot write setting " + section + "/" +
                                                                               key + " to " +
                                                                               store.fileName().toStdString());
}

std::string SettingsStore::fileName(const std::string& application) {
    return openStore(application).fileName().toStdString();
}

} // namespace sys
