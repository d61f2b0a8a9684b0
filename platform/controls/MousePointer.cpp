/*
 * Keeps at most one override cursor of its own on Qt's stack, with current telling which.
 */
#include "MousePointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace controls {

namespace {
int current = vbDefault;
}

int ScreenMousePointer() { return current; }

void SetScreenMousePointer(int pointer) {
    if (pointer == current)
        return;
    // Overrides stack up in Qt, so the old one is popped before another is pushed.
    if (current != vbDefault)
        QGuiApplication::restoreOverrideCursor();
    current = pointer;
    if (pointer == vbHourglass)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else if (pointer != vbDefault)
        QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
}

} // namespace controls
