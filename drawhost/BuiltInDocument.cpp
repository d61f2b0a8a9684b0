/*
 * Offers one drawing file to automation clients as a document object. A call comes in through
 * invoke, which picks the method by its id, converts the arguments and wraps the result in a
 * Variant. The sheet list is a copy taken when the drawing is opened or rebuilt, and current_ is
 * an index into it that decides which sheet SaveBMP and RenderBitmap draw. Drawing failures are
 * raised as DrawingError and turned into AutomationError before they leave the methods that open
 * or render.
 */
#include "BuiltInDocument.h"

#include "BmpWriter.h"
#include "BuiltInSheet.h"
#include "DispatchHelpers.h"
#include "drawhost/drawing/Raster.h"
#include "drawhost/interface/DrawingErrors.h"
#include "drawhost/interface/DrawingFormats.h"
#include "engine/PrintableText.h"
#include "engine/clsBitmap.h"

#include "platform/automation/SafeArray.h"

#include <algorithm>

namespace drawhost {

using automation::AutomationError;
using automation::Variant;
namespace err = automation::err;
using namespace dispatch;

// Does not return, so code after a catch block that calls it runs only on success. Codes without a
// case of their own go out as E_FAIL. A failed write thus changes type twice: writeBmp24 turns the
// AutomationError of the file into WriteFailed, and here it becomes PathFileAccess with the text
// carried along.
void throwAsAutomationError(const DrawingError& e) {
    int32_t number = err::E_FAIL;
    switch (e.code()) {
    case errc::WriteFailed:
        number = err::PathFileAccess;
        break;
    case errc::OutOfMemory:
        number = err::OutOfMemory;
        break;
    case errc::BadSize:
        number = err::InvalidCall;
        break;
    case errc::FileNotFound:
        number = err::FileNotFound;
        break;
    default:
        break;
    }
    // A path in the message may hold bytes that are no text; clients get them escaped.
    throw AutomationError(number, engine::PrintableText(e.what()));
}

// The drawing must not be null, as its sheets are read right here.
BuiltInDocument::BuiltInDocument(std::string path, std::unique_ptr<Drawing> drawing)
    : path_(std::move(path)), drawing_(std::move(drawing)) {
    const size_t slash = path_.rfind('/');
    // The title is what follows the last slash: "/plans/house.dxf" gives "house.dxf". A path with
    // no slash is its own title.
    title_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    sheets_ = drawing_->sheets();
    // Kept within the list: with 3 sheets, an initial sheet of 7 becomes 2. With no sheets
    // current_ is 0, which is then no valid index, so code that looks into sheets_ must check for
    // that first.
    current_ = std::min(drawing_->initialSheet(), sheets_.empty() ? size_t(0) : sheets_.size() - 1);
}

// Names are compared exactly, capitals included. Where two sheets share a name the first one is
// found, so the second cannot be activated by name.
std::optional<size_t> BuiltInDocument::findSheet(const std::string& name) const {
    for (size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i].name == name)
            return i;
    return std::nullopt;
}

bool BuiltInDocument::ForceRebuild() {
    // The file is opened into a separate object first. If that fails, the exception leaves the old
    // drawing, its sheet list and the current sheet as they were.
    std::unique_ptr<Drawing> fresh;
    try {
        fresh = openDrawing(path_, OpenMode::Rebuilt);
    } catch (const DrawingError& e) {
        throwAsAutomationError(e);
    }
    // The current sheet is remembered by name, because its index can change with the file: if B
    // was at 1 and the file now holds A, C, B, current_ becomes 2. It must be read before sheets_
    // is replaced below.
    const std::string currentName = current_ < sheets_.size() ? sheets_[current_].name : std::string();
    drawing_ = std::move(fresh);
    sheets_ = drawing_->sheets();
    // If the sheet is gone, the choice falls back to the drawing's initial sheet, limited to the
    // list as in the constructor.
    current_ = findSheet(currentName)
                   .value_or(std::min(drawing_->initialSheet(), sheets_.empty() ? size_t(0) : sheets_.size() - 1));
    return true;
}

// Null when the drawing has no sheets. Otherwise a new object is made on each call, so two calls
// give different objects for the same sheet.
std::shared_ptr<automation::DispatchObject> BuiltInDocument::GetCurrentSheet() const {
    if (sheets_.empty())
        return nullptr;
    return std::make_shared<BuiltInSheet>(sheets_[current_].name);
}

// An unknown name returns false and leaves the current sheet unchanged.
bool BuiltInDocument::ActivateSheet(const std::string& name) {
    const auto index = findSheet(name);
    if (!index)
        return false;
    current_ = *index;
    return true;
}

// Selecting records the name but does not move current_, so a picture saved afterwards still shows
// the sheet that was active. A refused call keeps the earlier selection.
bool BuiltInDocument::SelectByID(const std::string& name, const std::string& type, double /*x*/, double /*y*/,
                                 double /*z*/) {
    if (type != "SHEET" || !findSheet(name))
        return false;
    selected_ = name;
    return true;
}

namespace {

// The renderers abort the process when their memory runs out instead of failing, so a
// picture too large to be sure of is refused before drawing.
void checkPictureSize(int32_t width, int32_t height) {
    // Clients see this as an invalid call, while the limit below reaches them as out of memory.
    if (width <= 0 || height <= 0)
        throw DrawingError(errc::BadSize, "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                                              " pixels has no area");
    // Multiplied in 64 bits, since 50000 x 50000 is 2,500,000,000 and would overflow int32_t. The
    // message gives the limit in units of 1,048,576 pixels.
    if (static_cast<int64_t>(width) * height > BuiltInDocument::kMaxPixels)
        throw DrawingError(errc::OutOfMemory, "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                                                  " pixels is larger than the " +
                                                  std::to_string(BuiltInDocument::kMaxPixels >> 20) +
                                                  " M pixels allowed");
}

} // namespace

// Returns true or throws; failure is not reported as false. The size is checked before any drawing
// starts, so a refused size leaves an existing file at `path` untouched.
bool BuiltInDocument::SaveBMP(const std::string& path, int32_t width, int32_t height) {
    try {
        checkPictureSize(width, height);
        // With renderRows the rows go straight to the file, with no Raster made here. When it
        // returns false, the sheet is drawn into a full Raster instead and written from that.
        const bool direct =
            drawing_->renderRows(current_, width, height, [&](const RowSource& rows) { writeBmp24(path, rows); });
        if (!direct) {
            Raster raster(width, height);
            drawing_->render(current_, raster.view());
            writeBmp24(path, raster);
        }
    } catch (const DrawingError& e) {
        throwAsAutomationError(e);
    }
    return true;
}

// Takes the same two ways as SaveBMP, but packs the rows into memory, so no file is involved.
std::shared_ptr<engine::clsBitmap> BuiltInDocument::RenderBitmap(int32_t width, int32_t height) {
    engine::LoadedBmp picture;
    try {
        checkPictureSize(width, height);
        // The rows are packed into the picture's own buffer inside the callback, so nothing of the
        // row source is needed once renderRows returns.
        const bool direct = drawing_->renderRows(current_, width, height,
                                                 [&](const RowSource& rows) { picture = bottomUpPicture(rows); });
        if (!direct) {
            Raster raster(width, height);
            drawing_->render(current_, raster.view());
            picture = bottomUpPicture(raster);
        }
    } catch (const DrawingError& e) {
        throwAsAutomationError(e);
    }
    auto bitmap = std::make_shared<engine::clsBitmap>();
    bitmap->adoptPicture(std::move(picture));
    return bitmap;
}

// One row per sheet with seven columns: name, width, height, units, whether the name was made up,
// whether the sheet is empty, and what was skipped. Clients read the columns by position, so their
// order must stay.
Variant BuiltInDocument::GetSheetList() const {
    // Bounds of 0 to -1 make an array with no rows that still has its seven columns, so clients
    // get an array in this case too.
    if (sheets_.empty())
        return Variant::fromArray(std::make_shared<automation::VariantArray2D>(0, -1, 0, 6));
    auto rows = std::make_shared<automation::VariantArray2D>(0, static_cast<int32_t>(sheets_.size()) - 1, 0, 6);
    for (size_t i = 0; i < sheets_.size(); ++i) {
        const auto r = static_cast<int32_t>(i);
        rows->setElement(r, 0, Variant::fromString(sheets_[i].name));
        rows->setElement(r, 1, Variant::fromDouble(sheets_[i].width));
        rows->setElement(r, 2, Variant::fromDouble(sheets_[i].height));
        rows->setElement(r, 3, Variant::fromString(sheets_[i].units));
        rows->setElement(r, 4, Variant::fromBool(sheets_[i].nameMadeUp));
        rows->setElement(r, 5, Variant::fromBool(sheets_[i].empty));
        // What the reader counted but could not draw, as "TYPE COUNT" pairs: "3DSOLID 4, IMAGE 1".
        std::string skipped;
        for (const auto& [type, count] : sheets_[i].skipped)
            skipped += (skipped.empty() ? "" : ", ") + type + " " + std::to_string(count);
        rows->setElement(r, 6, Variant::fromString(skipped));
    }
    return Variant::fromArray(std::move(rows));
}

namespace {
// The ids count up from 1, so idRenderBitmap is 14, and inserting one in the middle renumbers
// those after it. A new member needs an id here, a row in Table and a case in invoke.
enum : int32_t {
    idGetPathName = 1,
    idForceRebuild,
    idGetTitle,
    idGetCurrentSheet,
    idActivateSheet,
    idSelectByID,
    idViewZoomToSelection,
    idGraphicsRedraw2,
    idSaveBMP,
    idGetBlockingState,
    idGetType,
    idGetActiveSketch2,
    idGetSheetList,
    idRenderBitmap,
};
} // namespace

// Built on the first call and shared by all documents. The first number after Call matches how
// many arguments invoke reads: 5 for SelectByID, 3 for SaveBMP, 2 for RenderBitmap.
const automation::DispatchTable& BuiltInDocument::Table() {
    static const automation::DispatchTable table("Document",
                                                 {
                                                     {"GetPathName", idGetPathName, Call, 0, 0},
                                                     {"ForceRebuild", idForceRebuild, Call, 0, 0},
                                                     {"GetTitle", idGetTitle, Call, 0, 0},
                                                     {"GetCurrentSheet", idGetCurrentSheet, Call, 0, 0},
                                                     {"ActivateSheet", idActivateSheet, Call, 1, 0},
                                                     {"SelectByID", idSelectByID, Call, 5, 3},
                                                     {"ViewZoomToSelection", idViewZoomToSelection, Call, 0, 0},
                                                     {"GraphicsRedraw2", idGraphicsRedraw2, Call, 0, 0},
                                                     {"SaveBMP", idSaveBMP, Call, 3, 0},
                                                     {"GetBlockingState", idGetBlockingState, Call, 0, 0},
                                                     {"GetType", idGetType, Call, 0, 0},
                                                     {"GetActiveSketch2", idGetActiveSketch2, Call, 0, 0},
                                                     {"GetSheetList", idGetSheetList, Call, 0, 0},
                                                     {"RenderBitmap", idRenderBitmap, Call, 2, 0},
                                                 });
    return table;
}

// The kind of call is ignored, so an id does the same however it is invoked. Arguments are read by
// position, and errors thrown by the methods pass through to the caller.
Variant BuiltInDocument::invoke(int32_t dispid, automation::InvokeKind /*kind*/, std::vector<Variant>& args) {
    member(Table(), dispid, args);
    switch (dispid) {
    case idGetPathName:
        return Variant::fromString(GetPathName());
    case idForceRebuild:
        return boolean(ForceRebuild());
    case idGetTitle:
        return Variant::fromString(GetTitle());
    case idGetCurrentSheet:
        return Variant::fromObject(GetCurrentSheet());
    case idActivateSheet:
        return boolean(ActivateSheet(text(args, 0)));
    case idSelectByID:
        return boolean(SelectByID(text(args, 0), text(args, 1), number(args, 2), number(args, 3), number(args, 4)));
    case idViewZoomToSelection:
        ViewZoomToSelection();
        return {};
    case idGraphicsRedraw2:
        GraphicsRedraw2();
        return {};
    case idSaveBMP:
        return boolean(SaveBMP(text(args, 0), long_(args, 1), long_(args, 2)));
    case idGetBlockingState:
        return Variant::fromInt32(GetBlockingState());
    case idGetType:
        return Variant::fromInt32(GetType());
    // Answers with a null object, not with the empty Variant that the calls without a result
    // return.
    case idGetActiveSketch2:
        return Variant::fromObject(nullptr);
    case idGetSheetList:
        return GetSheetList();
    case idRenderBitmap:
        return Variant::fromObject(RenderBitmap(long_(args, 0), long_(args, 1)));
    }
    // Reached only by an id that has no case above.
    return {};
}

} // namespace drawhost
