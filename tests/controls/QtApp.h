#pragma once

// One QApplication for the whole test executable (offscreen platform).

#include <QApplication>

namespace testsupport {

inline QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "controls_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app =
        QApplication::instance() ? static_cast<QApplication*>(QApplication::instance()) : new QApplication(argc, argv);
    return *app;
}

} // namespace testsupport
