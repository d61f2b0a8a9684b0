#pragma once

// Services that tie Tavrello's windows and process to the host's: the one message box,
// window order, and the watchdog that ends this process once the host's has gone.

#include <cstdint>
#include <string>

class QWidget;

namespace host {

// The period of the watchdog, in milliseconds.
inline constexpr int kWatchdogPeriodMs = 1000;

// Puts one of our windows into the top-most band (true) or out of it (false); its
// position, size and visibility stay. True then false leaves it in front of all others
// without staying on top.
void SetTopmost(QWidget* window, bool& topmost);

// The one way the program shows a message: an OK-only box without icon titled
// "Tavrello", through the dialog service (headless: one line on standard error). While
// it is open and WatchHost is true with a host connected, the host's main window is
// disabled, and enabled again once the box is closed. A host that fails to answer
// does not keep the message from being shown.
void ShowMessage(const std::string& prompt);

// True while the host's process (HostProcessId) runs and can be queried; a process
// that is gone, a zombie, or one we may not query counts as not alive.
bool HostIsAlive();

// The watchdog's tick: when the host is not alive, this process ends at once with exit
// code 0, without closing a window, saving a setting or raising an event. The four
// arguments are those of a system timer callback and are ignored. Returns 0.
int32_t WatchdogTick(int32_t window, int32_t message, int32_t timerId, int32_t time);

// When WatchHost is true, starts one more window-less 1000 ms timer that calls
// WatchdogTick; it runs from the event loop, also while a message box is open, and is
// never stopped.
void StartWatchdog();

} // namespace host
