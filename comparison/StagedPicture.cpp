#include "StagedPicture.h"

#include "RenderedSheet.h"

#include "engine/AtomicFile.h"
#include "engine/BmpWriter.h"
#include "engine/clsBitmap.h"

#include <exception>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace comparison {

namespace {

// The picture a writer thread holds, let go once its pixels are in the file (or the
// write failed), with word to whoever waits for that memory.
class PixelsWritten {
public:
    PixelsWritten(std::shared_ptr<const engine::clsBitmap> pixels, std::shared_ptr<std::promise<void>> gone)
        : pixels_(std::move(pixels)), gone_(std::move(gone)) {}
    ~PixelsWritten() { now(); }
    PixelsWritten(const PixelsWritten&) = delete;
    PixelsWritten& operator=(const PixelsWritten&) = delete;
    PixelsWritten(PixelsWritten&&) = delete;
    PixelsWritten& operator=(PixelsWritten&&) = delete;

    const engine::clsBitmap& pixels() const { return *pixels_; }
    void now() {
        if (!gone_)
            return;
        pixels_.reset();
        gone_->set_value();
        gone_.reset();
    }

private:
    std::shared_ptr<const engine::clsBitmap> pixels_;
    std::shared_ptr<std::promise<void>> gone_;
};

} // namespace

StagedPicture::~StagedPicture() {
    discard();
}

StagedPicture::StagedPicture(StagedPicture&& other) noexcept
    : started_(std::exchange(other.started_, false)), writing_(std::move(other.writing_)),
      pixelsGone_(std::move(other.pixelsGone_)), path_(std::move(other.path_)), error_(std::move(other.error_)) {}

StagedPicture& StagedPicture::operator=(StagedPicture&& other) noexcept {
    if (this != &other) {
        discard();
        started_ = std::exchange(other.started_, false);
        writing_ = std::move(other.writing_);
        pixelsGone_ = std::move(other.pixelsGone_);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
    }
    return *this;
}

void StagedPicture::start(std::shared_ptr<const engine::clsBitmap> picture, const std::string& target) {
    discard();
    started_ = true;
    auto gone = std::make_shared<std::promise<void>>();
    pixelsGone_ = gone->get_future().share();
    auto write = [picture = std::move(picture), target, gone]() mutable {
        // Let go here, not with the task's closure, so that the pixels go as soon as
        // they are written, before the wait for the disk.
        PixelsWritten letGo(std::move(picture), std::move(gone));
        engine::AtomicFile file(target);
        engine::WriteBmpFile(file, pixelsOf(letGo.pixels()));
        letGo.now();
        file.startWritebackIfReplacing();
        return file.keep();
    };
    try {
        writing_ = std::async(std::launch::async, write);
    } catch (const std::system_error&) {
        // No thread to be had: written here and now instead.
        writing_ = std::async(std::launch::deferred, std::move(write));
        writing_.wait();
    }
}

void StagedPicture::waitForPixels() {
    if (pixelsGone_.valid())
        pixelsGone_.wait();
}

const std::string& StagedPicture::wait() {
    if (writing_.valid()) {
        try {
            path_ = writing_.get();
        } catch (const std::exception& e) {
            error_ = e.what();
        }
    }
    return error_;
}

std::string StagedPicture::release() {
    wait();
    return std::exchange(path_, std::string());
}

void StagedPicture::discard() {
    wait();
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
    error_.clear();
    pixelsGone_ = {};
    started_ = false;
}

} // namespace comparison
