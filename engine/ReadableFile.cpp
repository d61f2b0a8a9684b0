/*
 * The constructor settles everything once: it looks at the name, opens it, looks again at the open
 * descriptor, and keeps that descriptor only when each step passed. Otherwise the kind of failure,
 * the errno and the file type are kept, and reason() and message() turn them into text. Both
 * readers use pread, so they carry no file position from one call to the next.
 */
#include "ReadableFile.h"

#include "PrintableText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

ReadableFile::Failure failureOfType(unsigned type) {
    if (type == S_IFREG)
        return ReadableFile::Failure::None;
    return type == S_IFDIR ? ReadableFile::Failure::Folder : ReadableFile::Failure::NotRegular;
}

// ENOTDIR counts as missing too: when "a" is a plain file, nothing can stand at "a/b".
ReadableFile::Failure failureOfErrno(int e) {
    return e == ENOENT || e == ENOTDIR ? ReadableFile::Failure::Missing : ReadableFile::Failure::Unreadable;
}

} // namespace

ReadableFile::ReadableFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        // An empty path skips stat, so errno says nothing about it; ENOENT makes it Missing.
        error_ = path.empty() ? ENOENT : errno;
        failure_ = failureOfErrno(error_);
        return;
    }
    fileType_ = st.st_mode & S_IFMT;
    if ((failure_ = failureOfType(fileType_)) != Failure::None)
        return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error_ = errno;
        failure_ = failureOfErrno(error_);
        return;
    }
    // From here type and size come from the descriptor, which stays with the same file even if the
    // name is replaced.
    if (::fstat(fd, &st) != 0) {
        error_ = errno;
        failure_ = Failure::Unreadable;
        ::close(fd);
        return;
    }
    fileType_ = st.st_mode & S_IFMT;
    if ((failure_ = failureOfType(fileType_)) != Failure::None) {
        ::close(fd);
        return;
    }
    // Reads of a regular file never wait anyway; the flag goes for tidiness.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Set only after the last check, since operator bool tests just this; after a failure it stays
    // -1.
    fd_ = fd;
    size_ = static_cast<size_t>(st.st_size);
}

ReadableFile::~ReadableFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::string ReadableFile::reason() const {
    switch (failure_) {
    case Failure::None:
        return {};
    case Failure::Missing:
        return "file not found";
    case Failure::Folder:
        return "a folder, not a file";
    case Failure::NotRegular:
        return fileType_ == S_IFIFO                           ? "not a regular file (a FIFO)"
               : fileType_ == S_IFSOCK                        ? "not a regular file (a socket)"
               : fileType_ == S_IFCHR || fileType_ == S_IFBLK ? "not a regular file (a device)"
                                                              : "not a regular file";
    case Failure::Unreadable:
        break;
    }
    return std::strerror(error_);
}

std::string ReadableFile::message(const std::string& path) const {
    const std::string shown = PrintableText(path);
    switch (failure_) {
    case Failure::None:
        return {};
    case Failure::Missing:
        return "file not found: " + shown;
    case Failure::Folder:
    case Failure::NotRegular:
        return shown + " is " + reason();
    case Failure::Unreadable:
        break;
    }
    return "cannot read " + shown + ": " + reason();
}

// pread may return less than asked: for 10 bytes at offset 100, a first read of 4 leaves 6 to read
// at 104. An error gives -1 even when earlier rounds filled part of the buffer.
long long ReadableFile::readAt(void* buffer, size_t size, unsigned long long offset) const {
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long long>(done);
}

bool ReadableFile::readAll(std::string& out, size_t maxBytes, int& error) const {
    out.clear();
    if (fd_ < 0) {
        error = EBADF;
        return false;
    }
    char buffer[1 << 16];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (n == 0)
            return true;
        // Counted on the bytes read, not on size_, so a file that grows after the open is held to
        // the limit too. With maxBytes 100000, a first read of 65536 fits and a second full one
        // would make 131072: EFBIG, with the first 65536 bytes still in `out`.
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            error = EFBIG;
            return false;
        }
        out.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
}

} // namespace engine
