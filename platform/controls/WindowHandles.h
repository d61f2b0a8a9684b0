#pragma once

#include "platform/gdi/GdiTypes.h"

class QWidget;

namespace controls {

// Forms and picture boxes are windows of the GDI layer: each has a 32-bit handle
// (hWnd) under which code written against handles (owner windows of dialogs, window
// device contexts) finds the widget again.
QWidget* WidgetFromHandle(gdi::HWND window);

namespace detail {
void registerWidget(gdi::HWND window, QWidget* widget);
void unregisterWidget(gdi::HWND window);
} // namespace detail

} // namespace controls
