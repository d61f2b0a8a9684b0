// Puts FreeCAD documents among the formats the host opens. Linked whole into the host,
// so that this object is there although nothing refers to it.

#include "drawhost/freecad/FreecadDrawing.h"
#include "drawhost/interface/DrawingFormats.h"

namespace drawhost {
namespace {

std::unique_ptr<Drawing> openFreecad(const std::string& path, OpenMode mode) {
    return openFreecadDrawing(path, mode == OpenMode::Rebuilt);
}

const DrawingFormat kFreecad("fcstd", "*.FCStd", openFreecad);

} // namespace
} // namespace drawhost
