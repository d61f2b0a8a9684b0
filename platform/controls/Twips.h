#pragma once

// Twips (1/1440 inch) are the unit in which forms and controls are laid out; pixels
// are what Qt places. The ratio comes from the primary screen's logical dpi (15 twips
// per pixel at 96 dpi) and is read once, at the first call.

namespace controls {

double TwipsPerPixelX();
double TwipsPerPixelY();

// Twips to whole pixels, rounded to the nearest pixel.
int TwipsToPixelsX(double twips);
int TwipsToPixelsY(double twips);

// Scale modes of a picture box or form, with the toolkit's numbers.
enum class ScaleMode { Twips = 1, Pixels = 3 };

// Converts a horizontal or vertical extent between the two scale modes.
double ScaleX(double value, ScaleMode from, ScaleMode to);
double ScaleY(double value, ScaleMode from, ScaleMode to);

} // namespace controls
