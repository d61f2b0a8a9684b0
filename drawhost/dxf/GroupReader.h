#pragma once

// Splits ASCII DXF text into group pairs (code, value) with their line numbers. Every
// numeric value is parsed and checked here, so later stages never see a malformed one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drawhost::dxf {

struct Group {
    int32_t code = 0;
    uint32_t line = 0;     // line of the group code, from 1
    double number = 0;     // the value when the code is numeric (integers clamped to 32 bits)
    std::string_view text; // the value line, without its line ending
};

enum class ValueKind { Text, Double, Integer };
ValueKind valueKindOf(int32_t code);

// Reads all groups of `text`, which must stay alive as long as the groups. Throws
// DrawingError (kErrNotDxf, kErrBinaryDxf, kErrTruncated, kErrMalformed).
std::vector<Group> readGroups(std::string_view text, const std::string& fileName);

} // namespace drawhost::dxf
