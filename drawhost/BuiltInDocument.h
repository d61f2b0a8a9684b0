#pragma once

#include "drawhost/interface/Drawing.h"
#include "platform/automation/DispatchObject.h"
#include "platform/gdi/Gdi.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class clsBitmap;
}

namespace drawhost {

// One drawing file open in the built-in host (document type 3). Its title is the file
// name; its path is exactly the text it was opened by. The first sheet the drawing
// names as initial is current when it opens.
class BuiltInDocument final : public automation::DispatchObject {
public:
    static constexpr int32_t kDrawingType = 3;
    // The largest picture SaveBMP draws, and the largest picture file it reads: 2^28
    // pixels (16384 x 16384, a gigabyte of 32-bit pixels), the engine's bitmap limit.
    static constexpr int64_t kMaxPixels = gdi::kMaxBitmapPixels;

    BuiltInDocument(std::string path, std::unique_ptr<Drawing> drawing);

    std::string GetPathName() const { return path_; }
    std::string GetTitle() const { return title_; }
    // Reads the file again, so that the next picture shows what changed on disk since
    // the document was opened (a FreeCAD document is also computed again by FreeCAD). The current sheet stays current
    // if it still exists. Throws AutomationError when the file can no longer be read; the old drawing stays.
    bool ForceRebuild();
    std::shared_ptr<automation::DispatchObject> GetCurrentSheet() const;
    bool ActivateSheet(const std::string& name);
    bool SelectByID(const std::string& name, const std::string& type, double x, double y, double z);
    void ViewZoomToSelection() { zoomedToSelection_ = true; }
    void GraphicsRedraw2() {}
    // Renders the current sheet fitted and centred into width x height pixels and
    // writes it as a 24-bit BMP (see BmpWriter). Throws AutomationError.
    bool SaveBMP(const std::string& path, int32_t width, int32_t height);
    // Our own: the picture SaveBMP draws, as a Tavrello.clsBitmap holding exactly what
    // SetBitmap2 of SaveBMP's file would hold, without the file. Throws AutomationError.
    std::shared_ptr<engine::clsBitmap> RenderBitmap(int32_t width, int32_t height);
    int32_t GetBlockingState() const { return 0; }
    int32_t GetType() const { return kDrawingType; }
    // Every sheet, one row each: name, width, height, units, name made up, empty, and the
    // entities left out as "TYPE COUNT, ...".
    automation::Variant GetSheetList() const;

    const Drawing& drawing() const { return *drawing_; }
    const std::vector<SheetInfo>& sheetList() const { return sheets_; }
    size_t currentSheet() const { return current_; }
    const std::string& selection() const { return selected_; }

    static const automation::DispatchTable& Table();
    const automation::DispatchTable& dispatchTable() const override { return Table(); }
    automation::Variant invoke(int32_t dispid, automation::InvokeKind kind,
                               std::vector<automation::Variant>& args) override;

private:
    std::optional<size_t> findSheet(const std::string& name) const;

    std::string path_;
    std::string title_;
    std::unique_ptr<Drawing> drawing_;
    std::vector<SheetInfo> sheets_;
    size_t current_ = 0;
    std::string selected_;
    bool zoomedToSelection_ = false;
};

// The automation error for a drawing error: 75 for a file that can't be written, 7 for
// memory, 5 for a bad size, E_FAIL for the rest; the message is kept.
[[noreturn]] void throwAsAutomationError(const DrawingError& e);

} // namespace drawhost
