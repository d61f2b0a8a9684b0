/*
 * Finds widgets again by their 32-bit window handle through one shared map. The map does not own
 * them: QPointer turns null when its widget is destroyed, so a handle still registered then yields
 * nullptr.
 */
#include "WindowHandles.h"

#include <QPointer>
#include <QWidget>

#include <unordered_map>

namespace controls {

namespace {
std::unordered_map<gdi::HWND, QPointer<QWidget>>& handles() {
    static std::unordered_map<gdi::HWND, QPointer<QWidget>> map;
    return map;
}
} // namespace

QWidget* WidgetFromHandle(gdi::HWND window) {
    auto it = handles().find(window);
    return it == handles().end() ? nullptr : it->second.data();
}

namespace detail {
void registerWidget(gdi::HWND window, QWidget* widget) {
    if (window != 0)
        handles()[window] = widget;
}
void unregisterWidget(gdi::HWND window) {
    handles().erase(window);
}
} // namespace detail

} // namespace controls
