/*
 * Loads a drawing file into memory, reporting an oversized one through a flag and other failures
 * by exception.
 */
#include "ReadDrawingFile.h"

#include "drawhost/interface/Drawing.h"
#include "drawhost/interface/DrawingErrors.h"

#include "engine/PrintableText.h"
#include "engine/ReadableFile.h"

#include <cerrno>
#include <cstring>

namespace drawhost {

std::string readDrawingFile(const std::string& path, size_t maxBytes, bool& tooLarge) {
    tooLarge = false;
    const engine::ReadableFile file(path);
    if (!file)
        throw DrawingError(file.failure() == engine::ReadableFile::Failure::Missing ? errc::FileNotFound
                                                                                    : errc::Unreadable,
                           file.message(path));
    if (file.size() > maxBytes) {
        tooLarge = true;
        return {};
    }
    std::string bytes;
    int error = 0;
    // The limit is passed again because the file can grow after its size was looked at; EFBIG then
    // ends the same way as the check above, with the flag set and an empty string, not with an
    // exception.
    if (!file.readAll(bytes, maxBytes, error)) {
        if (error == EFBIG) {
            tooLarge = true;
            return {};
        }
        throw DrawingError(errc::Unreadable,
                           "cannot read " + engine::PrintableText(path) + ": " + std::strerror(error));
    }
    return bytes;
}

} // namespace drawhost
