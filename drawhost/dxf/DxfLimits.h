#pragma once

// Bounds that keep any input, however hostile, from exhausting memory or time.
// A drawing that exceeds one is refused with an error that names the limit.

#include <cstddef>
#include <cstdint>

namespace drawhost::dxf {

constexpr size_t kMaxFileBytes = size_t(1) << 30;   // 1 GiB of DXF text
constexpr size_t kMaxEntities = 5'000'000;          // entities read from the file
constexpr int kMaxNestingDepth = 32;                // INSERT inside INSERT ...
constexpr size_t kMaxPrimitives = 4'000'000;        // drawn path pieces and texts after expanding blocks
constexpr size_t kMaxSplineControlPoints = 100'000; // per SPLINE
constexpr int kMaxSplineDegree = 15;
constexpr size_t kMaxPolylineVertices = 1'000'000;             // per polyline
constexpr size_t kMaxHatchPatternSegments = 2'000'000;         // pattern dashes per HATCH
constexpr double kMaxHatchPatternWork = 5e7;                   // pattern lines x boundary edges per HATCH
constexpr size_t kMaxViewports = 64;                           // drawn viewports per layout
constexpr int64_t kMaxArrayCells = 100'000;                    // columns x rows of one INSERT
constexpr size_t kMaxTextBytes = 1 << 20;                      // one TEXT or MTEXT string
constexpr uint64_t kMaxPictureFileBytes = uint64_t(256) << 20; // one IMAGE's file
constexpr int64_t kMaxPicturePixels = int64_t(16) << 20;       // one picture; larger ones are read scaled down
constexpr int64_t kMaxPicturePixelsTotal = int64_t(64) << 20;  // all pictures of a drawing
constexpr size_t kMaxProxyGraphicsBytes = size_t(64) << 20;    // one entity's proxy graphics
constexpr size_t kMaxLinetypeMarks = 10'000;                   // texts and shapes of a linetype on one path

} // namespace drawhost::dxf
