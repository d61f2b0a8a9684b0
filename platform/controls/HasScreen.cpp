/*
 * Answers from the running application object and Qt's platform name, so the result is false
 * before a QGuiApplication exists.
 */
#include "HasScreen.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace controls {

bool HasScreen() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return !platform.startsWith(QLatin1String("offscreen")) && !platform.startsWith(QLatin1String("minimal"));
}

} // namespace controls
