#pragma once

#include "drawhost/interface/Drawing.h"

#include <cstdint>
#include <memory>
#include <string>

namespace drawhost {

// A raster picture (PNG, JPEG, BMP, GIF, TIFF, whatever Qt's image readers take) as a
// drawing of one sheet "Sheet1", its size in pixels. Transparent pixels lie on white.
// Fitting shrinks by AND-combining every source pixel that falls on one raster pixel,
// so dark lines on white survive, and enlarges by pixel replication.
std::unique_ptr<Drawing> openRasterDrawing(const std::string& path);

} // namespace drawhost
