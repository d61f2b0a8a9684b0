#include "modMain.h"

#include "HostState.h"
#include "platform/system/ErrorGuard.h"
#include "platform/system/Process.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/MousePointer.h"
#include "platform/ui/WindowOrder.h"
#include "platform/ui/WindowlessTimers.h"

#include <QString>

#include <memory>

namespace host {

namespace {

// Disables the host's main window for as long as it lives. Host errors are swallowed:
// a host that died or hangs up must not cost the user the message.
class HostWindowDisabled {
public:
    HostWindowDisabled() {
        try {
            std::shared_ptr<HostFrame> frame = HostApp->Frame();
            if (!frame)
                return;
            frame->GetHWnd();
            frame->EnableWindow(false);
            frame_ = std::move(frame);
        } catch (...) {
            frame_.reset();
        }
    }
    ~HostWindowDisabled() {
        if (!frame_)
            return;
        try {
            frame_->EnableWindow(true);
        } catch (...) {
            sys::logCaught(); // a destructor throws nothing
        }
    }
    HostWindowDisabled(const HostWindowDisabled&) = delete;
    HostWindowDisabled& operator=(const HostWindowDisabled&) = delete;
    HostWindowDisabled(HostWindowDisabled&&) = delete;
    HostWindowDisabled& operator=(HostWindowDisabled&&) = delete;

private:
    std::shared_ptr<HostFrame> frame_;
};

} // namespace

void SetTopmost(QWidget* window, bool& topmost) {
    ui::SetWindowTopmost(window, topmost);
}

void ShowMessage(const std::string& prompt) {
    // A message asks for the user: nothing is busy while it is open, and the busy
    // pointer would hold over the box.
    ui::SetScreenMousePointer(0);
    const QString text = QString::fromStdString(prompt);
    if (!HostApp || !WatchHost) {
        ui::DialogService::instance().showMessage(text);
        return;
    }
    HostWindowDisabled disabled;
    ui::DialogService::instance().showMessage(text);
}

bool HostIsAlive() {
    return sys::ProcessIsAlive(HostProcessId);
}

int32_t WatchdogTick(int32_t /*window*/, int32_t /*message*/, int32_t /*timerId*/, int32_t /*time*/) {
    if (HostIsAlive())
        return 0;
    // Ends this very process whatever OwnProcessId says: a stale or wrong id must never
    // take another process down.
    sys::ExitProcess(0);
}

void StartWatchdog() {
    if (!WatchHost)
        return;
    ui::SetTimer(kWatchdogPeriodMs, [] { WatchdogTick(0, 0, 0, 0); });
}

} // namespace host
