#pragma once

#include <cstddef>
#include <string>

namespace drawhost {

// The bytes of a drawing file, for the readers that parse from memory. The file is
// read through engine::ReadableFile, so that a FIFO or device put in its place after
// the host looked at the name is refused, never waited for. Throws DrawingError
// (FileNotFound, Unreadable) with the file's name; a file of more than `maxBytes` is
// not read: `tooLarge` is set and nothing is returned.
std::string readDrawingFile(const std::string& path, size_t maxBytes, bool& tooLarge);

} // namespace drawhost
