#pragma once

class QWidget;

namespace ui {

// Puts the window into the top-most band (true) or takes it out (false) and brings it
// in front either way; position, size and visibility stay as they are. A window that
// is not shown only changes band.
void SetWindowTopmost(QWidget* window, bool topmost);
bool IsWindowTopmost(const QWidget* window);

// Raises the window in front of its siblings and gives it the input focus.
void BringWindowToTop(QWidget* window);

// Enables or disables input to the window; returns true when it was disabled before,
// as the system call does.
bool EnableWindow(QWidget* window, bool enable);

} // namespace ui
