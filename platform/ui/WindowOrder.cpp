#include "WindowOrder.h"

#include <QWidget>
#include <QWindow>

namespace ui {

void SetWindowTopmost(QWidget* window, bool topmost) {
    if (!window)
        return;
    QWidget* top = window->window();
    Qt::WindowFlags flags = top->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, topmost);
    if (QWindow* handle = top->windowHandle()) {
        // setWindowFlags() would re-create the native window, which hides it and may move
        // it; telling the existing window changes only its band.
        top->overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        top->setWindowFlags(flags);
    }
    if (top->isVisible())
        top->raise();
}

bool IsWindowTopmost(const QWidget* window) {
    return window && window->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void BringWindowToTop(QWidget* window) {
    if (!window)
        return;
    QWidget* top = window->window();
    top->raise();
    top->activateWindow();
}

bool EnableWindow(QWidget* window, bool enable) {
    if (!window)
        return false;
    const bool wasDisabled = !window->isEnabled();
    window->setEnabled(enable);
    return wasDisabled;
}

} // namespace ui
