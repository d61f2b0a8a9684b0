#pragma once

// A rendering written as the result file it will become (what WriteBmpFile writes of
// it: a set's Original or Revised), straight after rendering, under a temporary name
// beside the result sets, on a thread of its own while the run goes on. So each
// rendering is written once, from the array it was rendered into, and the array can go
// as soon as the file is written; the set takes the file over when it is committed.

#include <future>
#include <memory>
#include <string>

namespace engine {
class clsBitmap;
}

namespace comparison {

class StagedPicture {
public:
    StagedPicture() = default;
    ~StagedPicture(); // waits for the write, and removes the file unless a set took it
    StagedPicture(StagedPicture&& other) noexcept;
    StagedPicture& operator=(StagedPicture&& other) noexcept;
    StagedPicture(const StagedPicture&) = delete;
    StagedPicture& operator=(const StagedPicture&) = delete;

    // Starts writing `picture` under a temporary name beside `target` (a result file's
    // path). The picture is let go once written. Any file staged before is removed.
    void start(std::shared_ptr<const engine::clsBitmap> picture, const std::string& target);

    // Whether anything was started.
    bool started() const { return started_; }
    // Waits until the picture is written and let go (the file may still be on its way
    // to the disk).
    void waitForPixels();
    // Waits for the write; empty when the file is complete, else why it is not (the
    // AutomationError's message, naming the file).
    const std::string& wait();
    // Waits, and hands the complete file over (its temporary name); empty when it is
    // not complete.
    std::string release();

private:
    void discard();

    bool started_ = false;
    std::future<std::string> writing_;
    std::shared_future<void> pixelsGone_;
    std::string path_;
    std::string error_;
};

} // namespace comparison
