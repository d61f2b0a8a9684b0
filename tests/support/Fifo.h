#pragma once

// A FIFO for the tests of readers that must refuse one at once. Should a reader open
// it and wait for a writer after all, a writer comes after `patience` and goes again,
// so that the reader sees an empty file and the test fails instead of hanging.

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

class Fifo {
public:
    explicit Fifo(std::string path, std::chrono::milliseconds patience = std::chrono::seconds(5))
        : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo failed for " + path_);
        watcher_ = std::thread([this, patience] {
            const auto deadline = std::chrono::steady_clock::now() + patience;
            while (!stop_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (std::chrono::steady_clock::now() < deadline)
                    continue;
                // Succeeds only while a reader holds the FIFO open.
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                    readerWaited_ = true;
                }
            }
        });
    }
    ~Fifo() {
        stop_ = true;
        watcher_.join();
        ::unlink(path_.c_str());
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    const std::string& path() const { return path_; }
    // True when a reader opened the FIFO and had to be let go.
    bool readerWaited() const { return readerWaited_; }

private:
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> readerWaited_{false};
    std::thread watcher_;
};

} // namespace testsupport
