#pragma once

#include <functional>

namespace ui {

// Timers that belong to no window, run from the thread's event loop (also from the
// loop of a modal dialog or message box) and live until killed or the process ends.
// Ids are positive and never reused. Must be used from the thread that owns them.
int SetTimer(int periodMs, std::function<void()> callback);
bool KillTimer(int timerId);
int ActiveTimerCount();

} // namespace ui
