// Puts DXF drawings among the formats the host opens. Linked whole into the host, so
// that this object is there although nothing refers to it.

#include "drawhost/dxf/DxfDrawing.h"
#include "drawhost/interface/DrawingFormats.h"

namespace drawhost::dxf {
namespace {

std::unique_ptr<Drawing> openDxf(const std::string& path, OpenMode /*mode: a DXF file holds no model to rebuild*/) {
    return openDxfDrawing(path);
}

const DrawingFormat kDxf("dxf", "*.dxf", openDxf);

} // namespace
} // namespace drawhost::dxf
