#pragma once

namespace ui {

// The screen-wide mouse pointer, by the Basic pointer numbers: 0 default, 1 arrow,
// 2 cross, 3 I-beam, 5 size all, 6 size NE-SW, 7 size N-S, 8 size NW-SE, 9 size W-E,
// 10 up arrow, 11 hourglass, 12 no drop, 13 arrow and hourglass, 14 arrow and question
// mark, 15 size all. Any pointer but 0 holds over every window of the program until
// set back to 0. Unknown numbers count as 0.
void SetScreenMousePointer(int pointer);
int ScreenMousePointer();

} // namespace ui
