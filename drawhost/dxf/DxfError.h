#pragma once

// Error numbers of the DXF reader; the message always names the file and, where the
// fault lies in the file, its line number.

#include "drawhost/interface/Drawing.h"

#include <string>

namespace drawhost::dxf {

enum DxfErrorCode : int32_t {
    kErrFileNotFound = 53, // as the Basic "file not found"
    kErrNotDxf = 1001,     // no DXF structure at all
    kErrBinaryDxf = 1002,  // binary DXF, which this reader refuses
    kErrTruncated = 1003,  // ends inside a section, table, block or group pair
    kErrMalformed = 1004,  // a group code or value that does not parse
    kErrBlockCycle = 1005, // a block inserts itself, directly or through others
    kErrLimit = 1006,      // one of the limits in DxfLimits.h
    kErrRender = 1007,     // cairo could not draw
    kErrSheetIndex = 1008, // render() of a sheet that does not exist
};

inline DrawingError dxfError(DxfErrorCode code, const std::string& message) {
    return DrawingError(code, message);
}

} // namespace drawhost::dxf
