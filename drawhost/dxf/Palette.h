#pragma once

#include <cstdint>

namespace drawhost::dxf {

// The DXF colour index (ACI) as 0xRRGGBB. Index 7 (white on a dark screen) prints black on
// the white sheet; indexes outside 1..255 give black.
uint32_t aciToRgb(int index);

} // namespace drawhost::dxf
