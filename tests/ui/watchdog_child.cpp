// Plays a Tavrello process that serves a host: it sets the host-integration state
// itself, starts the watchdog and opens a modal message box that nobody closes, so
// the only way out is the watchdog.
//
//   watchdog_child HOST_PID WATCH_HOST(0|1)   prints "box open" once the box is up
//   watchdog_child timers                     prints the timers two connects start

#include "host/HostState.h"
#include "host/modMain.h"
#include "platform/system/Process.h"
#include "platform/ui/WindowlessTimers.h"
#include "system/LanguageHost.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "timers") == 0) {
        QCoreApplication app(argc, argv);
        host::WatchHost = true;
        host::HostProcessId = sys::GetCurrentProcessId();
        host::StartWatchdog();
        host::StartWatchdog();
        host::WatchHost = false;
        host::StartWatchdog();
        std::printf("%d\n", ui::ActiveTimerCount());
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: watchdog_child HOST_PID 0|1 | timers\n");
        return 2;
    }
    QApplication app(argc, argv);
    host::HostApp = std::make_shared<testing_host::LanguageHost>();
    host::HostProcessId = std::atoi(argv[1]);
    host::WatchHost = std::strcmp(argv[2], "1") == 0;
    host::OwnProcessId = sys::GetCurrentProcessId();
    host::StartWatchdog();

    // Runs from the message box's own loop, so the box is up when the parent hears it.
    QTimer::singleShot(0, [] {
        std::printf("box open\n");
        std::fflush(stdout);
    });
    host::ShowMessage("Waiting for the host to go.");
    return 3; // nobody closes the box: reaching here is a fault
}
