#pragma once

namespace controls {

// Whether a window this program shows reaches a screen someone can look at: true on
// the platforms of a display (xcb, wayland, ...), false on the offscreen and minimal
// platforms, where a shown window draws nowhere, and without a QGuiApplication.
bool HasScreen();

} // namespace controls
