/*
 * Maps pointer numbers to Qt cursor shapes and shows them through Qt's application-wide override
 * cursor. Two variables hold the state: the number last set, and whether an override of ours is
 * pushed. Setting 11, then 2, then 0 pushes a cursor, changes it in place and removes it.
 */
#include "MousePointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace ui {

namespace {

// Holds the number after unknown ones have been turned into 0, so setting 4 reads back as 0.
int g_pointer = 0;
bool g_overrideActive = false;

// Returns false for 0, 4 and numbers outside the list, leaving `shape` untouched.
bool shapeFor(int pointer, Qt::CursorShape& shape) {
    switch (pointer) {
    case 1:
        shape = Qt::ArrowCursor;
        return true;
    case 2:
        shape = Qt::CrossCursor;
        return true;
    case 3:
        shape = Qt::IBeamCursor;
        return true;
    case 5:
        shape = Qt::SizeAllCursor;
        return true;
    case 6:
        shape = Qt::SizeBDiagCursor;
        return true;
    case 7:
        shape = Qt::SizeVerCursor;
        return true;
    case 8:
        shape = Qt::SizeFDiagCursor;
        return true;
    case 9:
        shape = Qt::SizeHorCursor;
        return true;
    case 10:
        shape = Qt::UpArrowCursor;
        return true;
    case 11:
        shape = Qt::WaitCursor;
        return true;
    case 12:
        shape = Qt::ForbiddenCursor;
        return true;
    case 13:
        shape = Qt::BusyCursor;
        return true;
    case 14:
        shape = Qt::WhatsThisCursor;
        return true;
    case 15:
        shape = Qt::SizeAllCursor;
        return true;
    default:
        return false;
    }
}

} // namespace

void SetScreenMousePointer(int pointer) {
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (!shapeFor(pointer, shape))
        pointer = 0;
    g_pointer = pointer;
    // The number is stored before this exit, so it can be read back even without a GUI
    // application, where no cursor is changed.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Only our own one entry on Qt's override stack is touched, so a pointer pushed by
    // someone else survives.
    if (pointer == 0) {
        // Without this check a second 0 would pop an entry that belongs to someone else.
        if (g_overrideActive) {
            QGuiApplication::restoreOverrideCursor();
            g_overrideActive = false;
        }
    } else if (g_overrideActive) {
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(shape));
        g_overrideActive = true;
    }
}

int ScreenMousePointer() {
    return g_pointer;
}

} // namespace ui
