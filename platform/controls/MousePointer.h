#pragma once

namespace controls {

// The screen-wide mouse pointer, with the toolkit's numbers: 0 default, 11 hourglass.
// Setting it shows that pointer over every window of the program until it is set
// back to 0.
inline constexpr int vbDefault = 0;
inline constexpr int vbHourglass = 11;

int ScreenMousePointer();
void SetScreenMousePointer(int pointer);

} // namespace controls
