#pragma once

#include <QApplication>

// The one QApplication of the test process, made on first use. Dialogs are real; the
// offscreen platform shows them without a display.
inline QApplication& uiTestApp() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
