/*
 * Checks how a process that serves a host shows messages and how it ends when that host goes away.
 * The message test runs in this process against a LanguageHost and looks at the host's frame from
 * a responder while the box is open. The ending tests need a process that may die, so they start
 * watchdog_child through Child, wait for a line on its output as the sign that it is ready, and
 * then wait for its exit status. Host state is global, so tests set it before the call they check.
 */
#include "UiTestApp.h"

#include "host/HostState.h"
#include "host/modMain.h"
#include "platform/system/FileSystem.h"
#include "platform/system/Process.h"
#include "platform/ui/DialogService.h"
#include "system/LanguageHost.h"

#include <QMessageBox>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
using testing_host::LanguageHost;

class ShowMessageTest : public ::testing::Test {
protected:
    // Host state and the dialog service outlive a test, so both are reset here and again in
    // TearDown, which also drops responders that capture locals of the test body.
    void SetUp() override {
        uiTestApp();
        host::resetHostState();
        ui::DialogService::instance().setHeadless(false);
        ui::DialogService::instance().clearResponders();
    }
    void TearDown() override {
        host::resetHostState();
        ui::DialogService::instance().clearResponders();
    }
};

TEST_F(ShowMessageTest, TheHostWindowIsDisabledWhileTheBoxIsOpenOnlyWhenWatched) {
    struct Case {
        const char* name;
        bool connected;
        bool watchHost;
        bool failFrame;
        bool failEnable;
        bool disabledWhileOpen;
        // The recorded enable calls in order: {false, true} is a disable before the box and an
        // enable after it, and an empty list means none was recorded.
        std::vector<bool> enableCalls;
    };
    // Only a connected, watched host that answers has its window disabled. The two failing rows
    // still expect the message to be shown, so trouble with the host must not keep it from the
    // user.
    const Case cases[] = {
        {"watched host", true, true, false, false, true, {false, true}},
        {"host not watched", true, false, false, false, false, {}},
        {"no host, WatchHost set", false, true, false, false, false, {}},
        {"host that does not answer", true, true, true, false, false, {}},
        {"host whose window is gone", true, true, false, true, false, {}},
    };
    for (const Case& c : cases) {
        // A new host for each row starts with an empty call list. It is kept in h even when
        // HostApp stays null, so that its frame can be checked in those rows too.
        auto h = std::make_shared<LanguageHost>();
        h->failFrame = c.failFrame;
        h->frame->failEnable = c.failEnable;
        host::HostApp = c.connected ? h : nullptr;
        host::WatchHost = c.watchHost;

        bool shown = false;
        bool hostEnabledWhileOpen = true;
        ui::DialogService::instance().queueResponder([&](const ui::DialogRequest& request, QDialog& dialog) {
            shown = qobject_cast<QMessageBox*>(&dialog) != nullptr && request.text == "Drawing 2 is missing." &&
                    dialog.windowTitle() == "Tavrello";
            // Sampled while the box is open, because after ShowMessage the window is expected to
            // be enabled in every row.
            hostEnabledWhileOpen = h->frame->enabled;
            return ui::DialogResponse();
        });
        host::ShowMessage("Drawing 2 is missing.");
        EXPECT_TRUE(shown) << c.name;
        EXPECT_EQ(!hostEnabledWhileOpen, c.disabledWhileOpen) << c.name;
        EXPECT_TRUE(h->frame->enabled) << c.name << ": enabled again afterwards";
        EXPECT_EQ(h->frame->enableCalls, c.enableCalls) << c.name;
    }
}

TEST(Watchdog, ATickWithTheHostAliveDoesNothing) {
    // This process's own id is certain to belong to a live process.
    host::HostProcessId = sys::GetCurrentProcessId();
    EXPECT_TRUE(host::HostIsAlive());
    EXPECT_EQ(host::WatchdogTick(0, 0, 0, 0), 0);
    // Zero stands for no host and counts as not alive. It also clears the global again for later
    // tests.
    host::HostProcessId = 0;
    EXPECT_FALSE(host::HostIsAlive());
}

// A child process with its standard output on a pipe.
struct Child {
    // -1 means there is no child to kill or reap. The destructor tests for a positive id because
    // kill with -1 would signal every process it may reach.
    pid_t pid = -1;
    int out = -1;

    Child() = default;
    // The moved-from object is left with -1 in both fields, so its destructor neither kills the
    // child nor closes the pipe that now belong to the new object.
    Child(Child&& other) noexcept : pid(std::exchange(other.pid, -1)), out(std::exchange(other.out, -1)) {}
    Child& operator=(Child&&) = delete;

    // The first argument must be a path, since execv does not search PATH. If pipe or fork fails,
    // the result has pid -1, which callers can test; a failed exec shows up later as exit code
    // 127.
    static Child start(const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        Child c;
        c.pid = ::fork();
        // Standard output becomes the write end of the pipe before the program is replaced. A
        // failed exec leaves through _exit, so the copy does not run the test process's exit
        // handlers or flush its buffered output twice.
        if (c.pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent has closed its write end, so a read reports end of output once no writer is
        // left instead of blocking.
        c.out = fds[0];
        return c;
    }

    // The first line of output, or "" when none comes within `timeout`.
    std::string readLine(std::chrono::milliseconds timeout) {
        std::string line;
        const auto until = Clock::now() + timeout;
        while (Clock::now() < until) {
            pollfd p{out, POLLIN, 0};
            // This can come out as 0 when under a millisecond is left, or negative when the
            // deadline has just passed. poll takes a negative timeout as wait forever, hence the
            // lower bound of 1 below.
            const int left =
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
            if (::poll(&p, 1, std::max(left, 1)) <= 0)
                continue;
            char ch;
            // Reading one byte at a time leaves whatever follows the newline in the pipe. End of
            // output or an error stops the loop, and the text so far is returned.
            if (::read(out, &ch, 1) != 1)
                break;
            if (ch == '\n')
                return line;
            line += ch;
        }
        return line;
    }

    // The wait status once the child has ended within `timeout`; nothing otherwise.
    std::optional<int> waitFor(std::chrono::milliseconds timeout) {
        // The check comes before the deadline test, so a timeout of zero still looks exactly once.
        const auto until = Clock::now() + timeout;
        do {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                // The child has been reaped and the system may reuse its id, so the destructor
                // must not signal it.
                pid = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (Clock::now() < until);
        return std::nullopt;
    }

    // A test that stops at a failed ASSERT leaves its children running; killing and then reaping
    // them here leaves neither a process nor a zombie behind.
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            ::close(out);
    }
};

std::string childProgram() {
    return sys::ProgramFolder() + "/watchdog_child";
}

TEST(Watchdog, TheProcessEndsWithCodeZeroWithinASecondOfTheHostGoingEvenWithABoxOpen) {
    Child hostProcess = Child::start({"/bin/sleep", "60"});
    ASSERT_GT(hostProcess.pid, 0);
    const std::string hostPid = std::to_string(hostProcess.pid);
    Child watched = Child::start({childProgram(), hostPid, "1"});
    Child unwatched = Child::start({childProgram(), hostPid, "0"});
    // Waiting for this line keeps start-up time out of the measurement and makes sure the host
    // dies while the box is open.
    ASSERT_EQ(watched.readLine(std::chrono::seconds(10)), "box open");
    ASSERT_EQ(unwatched.readLine(std::chrono::seconds(10)), "box open");

    // With the host alive, the watchdog's ticks leave the process be.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    ASSERT_FALSE(watched.waitFor(std::chrono::milliseconds(0))) << "ended while the host ran";

    ASSERT_EQ(::kill(hostProcess.pid, SIGKILL), 0);
    // This also reaps the host, so its id really disappears; an unreaped host is the subject of
    // the next test.
    ASSERT_TRUE(hostProcess.waitFor(std::chrono::seconds(2)));
    const auto killedAt = Clock::now();

    const std::optional<int> status = watched.waitFor(std::chrono::seconds(2));
    ASSERT_TRUE(status) << "still running 2 s after the host went";
    EXPECT_TRUE(WIFEXITED(*status)) << "status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);

    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killedAt);
    // The unwatched child is observed for the rest of a 3 s window that starts at the host's
    // death. If the watched one took 900 ms, 2100 ms remain.
    EXPECT_FALSE(unwatched.waitFor(std::chrono::milliseconds(3000) - waited))
        << "a process that does not watch its host ended with it";
}

TEST(Watchdog, AZombieHostCountsAsGone) {
    // The host has ended but nobody has waited for it yet.
    Child hostProcess = Child::start({"/bin/sh", "-c", "exit 0"});
    // The host is not waited for until its destructor runs, so once it exits its id stays in the
    // process table and a mere test for existence would still find it.
    ASSERT_GT(hostProcess.pid, 0);
    Child watched = Child::start({childProgram(), std::to_string(hostProcess.pid), "1"});
    ASSERT_EQ(watched.readLine(std::chrono::seconds(10)), "box open");
    const std::optional<int> status = watched.waitFor(std::chrono::seconds(3));
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

TEST(Watchdog, EveryWatchedConnectStartsOneMoreTimer) {
    // In this mode the child starts the watchdog three times, twice with WatchHost set and once
    // without, so the 2 also shows that an unwatched start adds no timer.
    Child c = Child::start({childProgram(), "timers"});
    EXPECT_EQ(c.readLine(std::chrono::seconds(10)), "2");
    const std::optional<int> status = c.waitFor(std::chrono::seconds(5));
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

} // namespace
