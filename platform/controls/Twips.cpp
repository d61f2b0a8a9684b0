/*
 * Converts between twips and pixels with one ratio per axis, taken from the primary screen and
 * kept for the whole run. Whole-pixel conversions round; ScaleX and ScaleY keep fractions.
 */
#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace controls {

namespace {

struct Ratio {
    double x = 15.0;
    double y = 15.0;
};

// 96 dpi gives 1440 / 96 = 15 and 120 dpi gives 12. Without a screen or a positive dpi the default
// of 15 stands.
Ratio readRatio() {
    Ratio r;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const double dpiX = screen->logicalDotsPerInchX();
        const double dpiY = screen->logicalDotsPerInchY();
        if (dpiX > 0)
            r.x = 1440.0 / dpiX;
        if (dpiY > 0)
            r.y = 1440.0 / dpiY;
    }
    return r;
}

const Ratio& ratio() {
    // The first call fixes the ratio, even if it found no screen then.
    static const Ratio r = readRatio();
    return r;
}

double convert(double value, ScaleMode from, ScaleMode to, double twipsPerPixel) {
    if (from == to)
        return value;
    // With just two modes, the source mode settles the direction.
    return from == ScaleMode::Twips ? value / twipsPerPixel : value * twipsPerPixel;
}

} // namespace

double TwipsPerPixelX() {
    return ratio().x;
}
double TwipsPerPixelY() {
    return ratio().y;
}

int TwipsToPixelsX(double twips) {
    return static_cast<int>(std::lround(twips / TwipsPerPixelX()));
}
int TwipsToPixelsY(double twips) {
    return static_cast<int>(std::lround(twips / TwipsPerPixelY()));
}

double ScaleX(double value, ScaleMode from, ScaleMode to) {
    return convert(value, from, to, TwipsPerPixelX());
}
double ScaleY(double value, ScaleMode from, ScaleMode to) {
    return convert(value, from, to, TwipsPerPixelY());
}

} // namespace controls
