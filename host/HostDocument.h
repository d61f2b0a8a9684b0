#pragma once

#include "Forward.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace automation {
class DispatchObject;
}
namespace engine {
class clsBitmap;
}

namespace host {

// One sheet as a host that lists its sheets describes it.
struct SheetDescription {
    std::string name;
    double width = 0; // in `units`
    double height = 0;
    std::string units;
    bool nameMadeUp = false; // the host numbered it ("Sheet3"): the name says nothing
    bool empty = false;      // nothing is drawn on it
    // Entities its picture leaves out, by type ({"3DSOLID": 4}); empty when the host draws
    // everything or does not say.
    std::map<std::string, int64_t> skipped{};
};

// One document open in the host. Every call that fails throws (an
// automation::AutomationError, or whatever the host's transport throws).
class HostDocument {
public:
    virtual ~HostDocument() = default;

    // The full path the document was opened from.
    virtual std::string GetPathName() = 0;
    // Rebuilds the document from its source before the next picture.
    virtual bool ForceRebuild() = 0;
    virtual std::string GetTitle() = 0;
    // The sheet that is current; none when the document has no sheets.
    virtual std::shared_ptr<HostSheet> GetCurrentSheet() = 0;
    virtual bool ActivateSheet(const std::string& name) = 0;
    // `type` is "SHEET" for a sheet; the coordinates are 0 for a sheet.
    virtual bool SelectByID(const std::string& name, const std::string& type, double x, double y, double z) = 0;
    virtual void ViewZoomToSelection() = 0;
    virtual void GraphicsRedraw2() = 0;
    // Writes the current view as a 24-bit bottom-up BMP of width x height pixels,
    // pixels at offset 54, in the form clsBitmap::SetBitmap2 reads.
    virtual bool SaveBMP(const std::string& path, int32_t width, int32_t height) = 0;
    // 0 when the document takes commands.
    virtual int32_t GetBlockingState() = 0;
    virtual int32_t GetType() = 0;
    // The sketch being edited; none when no sketch is active.
    virtual std::shared_ptr<automation::DispatchObject> GetActiveSketch2() = 0;

    // --- our own: every sheet in the document's order. Empty when the host does not
    // list its sheets; then only the current sheet is known.
    virtual std::vector<SheetDescription> GetSheetList() { return {}; }
    // --- our own: the picture SaveBMP would write of the current view, in memory: a
    // bitmap holding what SetBitmap2 of that file would hold. None when the host has no
    // such member (or is in another process); then SaveBMP and a file it is.
    virtual std::shared_ptr<engine::clsBitmap> RenderBitmap(int32_t /*width*/, int32_t /*height*/) { return nullptr; }
};

} // namespace host
