#pragma once

#include "platform/gdi/Surface.h"

#include <QImage>

namespace controls {

// The screen as the device context of window 0 (GetWindowDC(0), which SetBitmap(0, w,
// h) copies from): each time a device context is taken, a picture of the whole
// primary screen is grabbed through Qt (QScreen::grabWindow(0)) and held until the
// last one is given back. Where no picture can be had (a Wayland compositor that
// allows none), no device context is made.
class ScreenSurface final : public gdi::Surface {
public:
    gdi::PixelView pixels() override;
    bool acquire() override;
    void release() override;

private:
    QImage grabbed_; // Format_RGB32: BGRX in memory, the fourth byte 0xFF
    int users_ = 0;
};

// Makes the screen reachable through GetWindowDC(0) when the program shows windows on
// a display (the xcb and wayland platforms); on the offscreen and minimal platforms
// there is no screen to copy, and window 0 stays unknown, as without a display.
// Call once, after the application object is made. True when installed.
bool InstallScreenSurface();

} // namespace controls
