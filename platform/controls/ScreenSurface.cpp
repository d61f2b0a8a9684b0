/*
 * Lends out the pixels of the primary screen from one grabbed picture that all current users
 * share. The first acquire grabs and converts it, later ones just raise the count, and the last
 * release drops it, after which pixels gives an empty view.
 */
#include "ScreenSurface.h"

#include "platform/gdi/Gdi.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace controls {

gdi::PixelView ScreenSurface::pixels() {
    if (grabbed_.isNull())
        return {};
    return {reinterpret_cast<uint32_t*>(grabbed_.bits()), grabbed_.width(), grabbed_.height(),
            static_cast<int32_t>(grabbed_.bytesPerLine() / 4)};
}

bool ScreenSurface::acquire() {
    if (users_ > 0) {
        // A nested user sees the picture already held; it is not grabbed afresh.
        ++users_;
        return true;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QPixmap picture = screen->grabWindow(0);
    if (picture.isNull())
        return false;
    grabbed_ = picture.toImage().convertToFormat(QImage::Format_RGB32);
    if (grabbed_.isNull())
        return false;
    users_ = 1;
    return true;
}

void ScreenSurface::release() {
    if (users_ > 0 && --users_ == 0)
        grabbed_ = QImage();
}

bool InstallScreenSurface() {
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland")))
        return false;
    // Static because the GDI layer keeps the bare pointer.
    static ScreenSurface screen;
    gdi::SetScreenSurface(&screen);
    return true;
}

} // namespace controls
