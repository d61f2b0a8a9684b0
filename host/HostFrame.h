#pragma once

#include <cstdint>

namespace host {

// The host's main window.
class HostFrame {
public:
    virtual ~HostFrame() = default;

    // The main window's handle; 0 when the host has no window of its own.
    virtual int32_t GetHWnd() = 0;
    // Enables or disables input to the main window. On Windows this was EnableWindow
    // on the handle from GetHWnd; here the host does it, since a handle of another
    // process means nothing to this one.
    virtual void EnableWindow(bool enable) = 0;
};

} // namespace host
