/*
 * Writes a file under a temporary name and then either renames it over the target or hands it over
 * under that name. What is left to clean up is held in fd_ and temporary_: the constructor fills
 * both, commit() and keep() clear them step by step, and the destructor closes and deletes
 * whatever they still hold. Writing has to come before commit() or keep(), as both give up the
 * descriptor. Failed system calls go through fail(), which turns errno into an AutomationError.
 */
#include "AtomicFile.h"

#include "TemporaryFiles.h"

#include "platform/automation/AutomationError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace engine {

using automation::AutomationError;
namespace err = automation::err;

namespace {

const char* reasonOf(int32_t number) {
    switch (number) {
    case err::PathNotFound:
        return "Path not found";
    case err::PermissionDenied:
        return "Permission denied";
    case err::DiskFull:
        return "Disk full";
    default:
        return "Path/File access error";
    }
}

// mkostemp makes its file accessible to the owner alone, so the constructor applies this mode
// instead. The umask can only be read by setting it, hence the second call that puts it back. A
// mask of 022 gives 0644.
mode_t creationMode() {
    // What a plain create would give: 0666 less the process's umask.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

int32_t fileErrorNumber(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return err::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return err::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
        return err::DiskFull;
    default:
        return err::PathFileAccess;
    }
}

AtomicFile::AtomicFile(std::string targetPath) : target_(std::move(targetPath)) {
    // Such a path has no last component that a rename could replace.
    if (target_.empty() || target_.back() == '/')
        throw AutomationError(err::PathFileAccess, "Path/File access error: '" + target_ + "' is not a file name");
    // mkostemp writes the name it picked into this string, so it must be modifiable and afterwards
    // holds the real path.
    std::string tmpl = temporaryTemplate(target_);
    fd_ = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd_ < 0)
        fail("create a file in the folder of", errno);
    temporary_ = tmpl;
    if (::fchmod(fd_, creationMode()) != 0)
        fail("set the mode of", errno);
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

// Callers pass errno by value, so building the message can't change the code being reported.
void AtomicFile::fail(const char* action, int error) {
    const int32_t number = fileErrorNumber(error);
    throw AutomationError(number, std::string(reasonOf(number)) + ": cannot " + action + " '" + target_ +
                                      "': " + std::strerror(error));
}

// The kernel may take less than it was offered: if 60 of 100 bytes go out, the next round offers
// the remaining 40. EINTR means that nothing was taken, so the same call is repeated.
void AtomicFile::write(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("write", errno);
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
}

// Works on a copy because writeAll changes the entries as it advances.
void AtomicFile::writev(const iovec* parts, int count) {
    writeAll(std::vector<iovec>(parts, parts + count));
}

void AtomicFile::writev(std::initializer_list<Part> parts) {
    std::vector<iovec> rest;
    rest.reserve(parts.size());
    // iovec's base is not const, by POSIX, for readv's sake; writev only reads it.
    for (const Part& part : parts)
        rest.push_back({const_cast<void*>(part.data), part.size}); // NOLINT(cppcoreguidelines-pro-type-const-cast)
    writeAll(std::move(rest));
}

void AtomicFile::writeAll(std::vector<iovec> rest) {
    size_t at = 0;
    while (at < rest.size()) {
        const ssize_t n = ::writev(fd_, rest.data() + at, static_cast<int>(rest.size() - at));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("write", errno);
        }
        // Skip what the kernel took, which may end inside a buffer.
        auto done = static_cast<size_t>(n);
        // With buffers of 10 and 20 bytes and 15 taken, the first is passed, done drops to 5, and
        // the second resumes 5 bytes in with 15 left. Empty buffers are passed too, so they can't
        // stall the loop.
        while (at < rest.size() && done >= rest[at].iov_len)
            done -= rest[at++].iov_len;
        if (at < rest.size()) {
            rest[at].iov_base = static_cast<uint8_t*>(rest[at].iov_base) + done;
            rest[at].iov_len -= done;
        }
    }
}

void AtomicFile::writeAt(uint64_t offset, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("write", errno);
        }
        // Without this a call that takes nothing would repeat for ever; it is reported as a full
        // disk.
        if (n == 0)
            fail("write", ENOSPC);
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
}

void AtomicFile::commit() {
    const int fd = fd_;
    // Cleared before the close, so that the destructor can't close the same number again if the
    // close fails.
    fd_ = -1;
    if (::close(fd) != 0)
        fail("write", errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        fail("replace", errno);
    // Reached only after the rename; until then a failure leaves the name set and the destructor
    // deletes the file.
    temporary_.clear();
}

void AtomicFile::startWritebackIfReplacing() {
    struct stat target {};
    // Offset 0 with length 0 covers the file to its end.
    if (fd_ >= 0 && ::stat(target_.c_str(), &target) == 0 && S_ISREG(target.st_mode))
        ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

std::string AtomicFile::keep() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail("write", errno);
    // Emptying temporary_ stops the destructor from deleting the file the caller now owns.
    return std::exchange(temporary_, std::string());
}

} // namespace engine
