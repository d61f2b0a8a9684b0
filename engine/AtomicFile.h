#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <sys/uio.h>
#include <vector>

namespace engine {

// A result file written in full or not at all: the bytes go to a fresh temporary file
// (mkstemp) in the target's folder, which is renamed over the target once complete.
// A failure removes the temporary file and leaves any earlier target as it was; a
// symbolic link planted under the target's name is replaced, never written through.
//
// Errors are AutomationErrors that name the path: 76 the folder does not exist,
// 70 permission denied, 61 disk full, 75 any other path or file access failure.
// The Basic error number for a system error of writing a file: 76 path not found, 70
// permission denied, 61 disk full, 75 any other.
int32_t fileErrorNumber(int error);

class AtomicFile {
public:
    explicit AtomicFile(std::string targetPath);
    ~AtomicFile(); // removes the temporary file unless commit() succeeded
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(const void* data, size_t size);
    // Several buffers in one system call where the kernel takes them.
    void writev(const iovec* parts, int count);
    struct Part {
        const void* data;
        size_t size;
    };
    // The same for buffers the caller holds as const.
    void writev(std::initializer_list<Part> parts);
    // Writes at `offset` from the start, leaving the position of write() as it was.
    // Several threads may call it at once for ranges that do not overlap.
    void writeAt(uint64_t offset, const void* data, size_t size);
    // Closes the file (checking the close) and renames it into place. No fsync: a
    // result set is cheap to write again, and the rename keeps readers from seeing
    // a partial file.
    void commit();
    // Closes the file (checking the close) and leaves it complete under its temporary
    // name, which it returns: for a caller that puts several files in place together
    // (ResultSetCommit::adopt). The caller owns the file from here on.
    std::string keep();
    // When the target exists, starts writing the file's data to disk now, without
    // waiting for it to get there (sync_file_range). ext4 does this in a rename over an
    // existing file, its guard against empty files after a crash for programs that do
    // not sync, and waits there for the disk's queue; started on the thread that wrote
    // the file, that wait overlaps with whatever else runs, and the rename finds it
    // done. Nothing else changes: a failure here is the rename's or the disk's later.
    void startWritebackIfReplacing();

    const std::string& targetPath() const { return target_; }

private:
    [[noreturn]] void fail(const char* action, int error);
    void writeAll(std::vector<iovec> rest);

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
};

} // namespace engine
