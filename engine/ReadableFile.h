#pragma once

#include <cstddef>
#include <string>

namespace engine {

// A named file opened for reading, which must be a regular file. What is not one is
// refused without waiting: the name is looked at before the open, and the open itself
// does not block (a FIFO without a writer would hold the caller, and with it a server
// that has other clients, for ever) and is checked again, since the name may have
// changed in between.
class ReadableFile {
public:
    enum class Failure {
        None,
        Missing,    // nothing by that name (or a folder on the way is missing)
        Folder,     // a folder stands there
        NotRegular, // a FIFO, device or socket
        Unreadable, // it exists but can't be opened or looked at: error()
    };

    explicit ReadableFile(const std::string& path);
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    explicit operator bool() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    Failure failure() const { return failure_; }
    int error() const { return error_; }  // errno of an Unreadable file
    size_t size() const { return size_; } // bytes, as the open file reports them
    // Why the file can't be read, without the path: "file not found", "a folder, not a
    // file", "not a regular file (a FIFO)", or the system's text ("Permission denied").
    std::string reason() const;
    // The failure as a message that names the file (escaped as PrintableText does):
    // "file not found: P", "P is a folder, not a file", "P is not a regular file (a
    // FIFO)", "cannot read P: Permission denied".
    std::string message(const std::string& path) const;

    // Up to `size` bytes from `offset`, fewer only at the end of the file; -1 with
    // errno set when a read fails.
    long long readAt(void* buffer, size_t size, unsigned long long offset) const;
    // The whole file. False with errno in `error` when a read fails; files larger than
    // `maxBytes` are not read (false, error EFBIG).
    bool readAll(std::string& out, size_t maxBytes, int& error) const;

private:
    int fd_ = -1;
    Failure failure_ = Failure::None;
    int error_ = 0;
    unsigned fileType_ = 0; // st_mode & S_IFMT of what stands there
    size_t size_ = 0;
};

} // namespace engine
