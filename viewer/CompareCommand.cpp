// The compare command, the paths it reads and the messages for bad input.

#include "frmPixViewer.h"

#include "Resolution.h"
#include "modBrowseFolder.h"

#include "engine/PrintableText.h"
#include "engine/ReadableFile.h"
#include "host/DrawingRendering.h"
#include "host/HostState.h"
#include "host/ResultsFolder.h"
#include "host/modMain.h"
#include "host/modResources.h"
#include "platform/automation/AutomationError.h"
#include "platform/system/ErrorGuard.h"
#include "platform/system/FileSystem.h"
#include "platform/system/SettingsStore.h"
#include "platform/ui/MousePointer.h"
#include "platform/ui/WindowOrder.h"

#include <QPointer>

namespace viewer {

namespace {

constexpr int16_t kHourglass = 11;
constexpr int16_t kDefaultPointer = 0;

// The message ids of the compare command's texts.
constexpr int32_t kMsgCompareFailed = 34;
constexpr int32_t kMsgNoResultsFolder = 35;
constexpr int32_t kMsgNoDrawing1 = 36;
constexpr int32_t kMsgNoDrawing2 = 37;
constexpr int32_t kMsgNoDrawings = 38;
constexpr int32_t kMsgDrawing1IsFolder = 200;
constexpr int32_t kMsgDrawing2IsFolder = 201;
constexpr int32_t kMsgBothAreFolders = 202;

// The pointer goes back to the default on every way out of the command, a stop for a
// window that closed meanwhile and an error included.
class HourglassScope {
public:
    HourglassScope() { ui::SetScreenMousePointer(kHourglass); }
    ~HourglassScope() { ui::SetScreenMousePointer(kDefaultPointer); }
    HourglassScope(const HourglassScope&) = delete;
    HourglassScope& operator=(const HourglassScope&) = delete;
    HourglassScope(HourglassScope&&) = delete;
    HourglassScope& operator=(HourglassScope&&) = delete;
};

std::string text(const controls::TextBox& box) {
    return box.Text().toStdString();
}

// The message when one drawing or both are no drawing files: a folder given for a
// drawing is called one.
struct FileMessage {
    int32_t id;
    const std::string& text;
};

FileMessage fileErrorMessage(bool valid1, bool valid2, bool folder1, bool folder2) {
    if (!valid1 && !valid2)
        return folder1 && folder2 ? FileMessage{kMsgBothAreFolders, host::resMsgBothAreFolders}
                                  : FileMessage{kMsgNoDrawings, host::resMsgNoDrawings};
    if (!valid1)
        return folder1 ? FileMessage{kMsgDrawing1IsFolder, host::resMsgDrawing1IsFolder}
                       : FileMessage{kMsgNoDrawing1, host::resMsgNoDrawing1};
    return folder2 ? FileMessage{kMsgDrawing2IsFolder, host::resMsgDrawing2IsFolder}
                   : FileMessage{kMsgNoDrawing2, host::resMsgNoDrawing2};
}

// Why a drawing path is no drawing file, for callers that show no message box.
std::string whyNoDrawing(const char* which, const std::string& path, const engine::ReadableFile& file) {
    if (path.empty())
        return std::string(which) + ": no file given";
    return std::string(which) + ": " +
           (file ? engine::PrintableText(path) + " is not a drawing file" : file.message(path));
}

} // namespace

void frmPixViewer::ResolutionToSize(const std::string& setting, int16_t& width, int16_t& height) {
    const RenderSize size = RenderSizeOfStep(ResolutionStep(setting));
    width = size.width;
    height = size.height;
}

void frmPixViewer::showMessageId(int32_t id, const std::string& message) {
    outcome.messageId = id;
    host::ShowMessage(message);
}

void frmPixViewer::ShowFileError(bool& bValid1, bool& bValid2) {
    if (bValid1 && bValid2)
        return;
    const engine::ReadableFile file1(host::Drawing1Path), file2(host::Drawing2Path);
    std::string reason;
    if (!bValid1)
        reason = whyNoDrawing("drawing 1", host::Drawing1Path, file1);
    if (!bValid2)
        reason += (reason.empty() ? "" : "; ") + whyNoDrawing("drawing 2", host::Drawing2Path, file2);
    const bool folder1 = !bValid1 && file1.failure() == engine::ReadableFile::Failure::Folder;
    const bool folder2 = !bValid2 && file2.failure() == engine::ReadableFile::Failure::Folder;
    const FileMessage message = fileErrorMessage(bValid1, bValid2, folder1, folder2);
    showMessageId(message.id, message.text);
    outcome.failureReason = reason;
}

void frmPixViewer::RunCompare(bool detached) {
    outcome = CommandOutcome{};
    if (!userCompare_)
        automated_ = true;
    if (Unloading != 0)
        return;
    HourglassScope hourglass;

    std::string whyNoFolder;
    host::ResultsFolder = host::resultsFolderFromEnvironment(&whyNoFolder);
    host::Drawing1Path = drawingPath(0, detached);
    host::Drawing2Path = drawingPath(1, detached);

    SetZoomAreaMode(false);

    int16_t width = 0, height = 0;
    ResolutionToSize(ResolutionOverride ? std::to_string(*ResolutionOverride)
                                        : sys::SettingsStore::get("Resolution", kDefaultResolution),
                     width, height);

    const bool ok1 = host::PathExists(host::Drawing1Path, 1);
    const bool ok2 = host::PathExists(host::Drawing2Path, 1);
    const bool ok3 = host::PathExists(host::ResultsFolder, 0);

    if (ok1 && ok2 && ok3) {
        if (!renderAndShow(width, height, detached))
            return; // the window went or was closed meanwhile: nothing more to do
    } else if (!ok1 || !ok2) {
        bool valid1 = ok1, valid2 = ok2;
        ShowFileError(valid1, valid2);
    } else {
        outcome.failureReason =
            whyNoFolder.empty() ? "the renderings folder " + host::ResultsFolder + " does not exist" : whyNoFolder;
        showMessageId(kMsgNoResultsFolder, host::resMsgNoResultsFolder);
    }

    // Focusing is a courtesy; a window that can't take the focus keeps its result.
    sys::guarded([&] { ui::BringWindowToTop(this); });
    afterCompare(outcome.compared);
}

bool frmPixViewer::renderAndShow(int16_t width, int16_t height, bool detached) {
    releaseBitmaps();
    // The rendering runs the host's event handling, where a call that closes this
    // window can arrive: the unload releases the window's bitmaps and the window
    // itself may go. The objects and results the rendering writes are therefore
    // held here and handed to the window only while it is still there.
    const BitmapRef draw1 = std::make_shared<engine::clsBitmap>();
    const BitmapRef draw2 = std::make_shared<engine::clsBitmap>();
    const BitmapRef compared = std::make_shared<engine::clsBitmap>();
    bmpDraw1 = draw1;
    bmpDraw2 = draw2;
    bmpCompare = compared;
    int32_t addColor = AddColor;
    int32_t removeColor = RemoveColor;
    automation::Variant additions = CompareArrayNew;
    automation::Variant removals = CompareArrayBL;
    std::string reason;
    const QPointer<frmPixViewer> alive(this);

    const bool ok = host::RenderAndCompare(host::Drawing1Path, host::Drawing2Path, host::ResultsFolder, width, height,
                                           *draw1, *draw2, *compared, addColor, removeColor, additions, removals,
                                           static_cast<int16_t>(detached), &reason);
    if (!alive)
        return false; // a window that has gone shows nothing, whatever the rendering did
    if (Unloading == 1) {
        outcome.failureReason = "the viewer window was closed while the drawings were rendered";
        return false;
    }
    AddColor = addColor;
    RemoveColor = removeColor;
    CompareArrayNew = std::move(additions);
    CompareArrayBL = std::move(removals);

    if (!ok) {
        releaseBitmaps();
        outcome.failureReason = reason;
        // The host knows why; the user is told on a second line.
        showMessageId(kMsgCompareFailed, reason.empty()
                                             ? host::resMsgCompareFailed
                                             : host::resMsgCompareFailed + "\n" + engine::PrintableText(reason));
        return true;
    }
    return showComparison(alive);
}

bool frmPixViewer::showComparison(const QPointer<frmPixViewer>& alive) {
    // The user's comparisons with the stored options (before the boxes paint the
    // lists); the automated one stays exact.
    if (userCompare_)
        applyStoredOptions(comparedSheet_);
    else
        forgetRegions();
    chkAdds->SetValue(1);
    chkRemoves->SetValue(1);
    if (!alive || Unloading == 1)
        return false;
    try {
        UpdateOverlay(chkAdds->Value() == 1, chkRemoves->Value() == 1);
    } catch (const automation::AutomationError&) {
        // The overlays are painted before pane 0 is redrawn at the old view, which
        // fails for a pane that has never shown a bitmap (it has no size yet); the
        // panes are drawn afresh right below.
    }
    bmpPane[0] = bmpCompare;
    bmpPane[1] = bmpDraw1;
    bmpPane[2] = bmpDraw2;
    for (int16_t i = 0; i <= lastPane(); ++i) {
        if (!alive || Unloading == 1)
            return false;
        DisplayPane(bmpPane[i], i);
    }
    outcome.compared = true;
    return true;
}

void frmPixViewer::remoteCompareDrawings(int32_t& Options, std::string& Results) {
    RunCompare((Options & 1) != 0);
    SaveResults(Results);
}

// ---- the paths

std::string frmPixViewer::drawingPath(int which, bool detached) const {
    // A path typed into a visible box counts only while no browsed path is held.
    const controls::TextBox& full = which == 0 || detached ? *txtDraw1Text : *txtDraw2Text;
    const controls::TextBox& shown = which == 0 || detached ? *txtDraw1Disp : *txtDraw2Disp;
    return !text(full).empty() ? text(full) : text(shown);
}

void frmPixViewer::browseInto(controls::TextBox& display, controls::TextBox& fullPath, const std::string& title) {
    // Errors are ignored step by step: a failing step is skipped.
    std::string file;
    sys::guarded([&] {
        if (sys::FileExists(text(display)))
            file = text(display);
    });
    std::string shown;
    if (modBrowseFolder::BrowseDrawing(file, shown, title) == 1) {
        if (!shown.empty())
            display.SetText(QString::fromStdString(shown));
        if (!file.empty())
            fullPath.SetText(QString::fromStdString(file));
    }
    sys::guarded([&] {
        activateWindow();
        setFocus();
    });
}

void frmPixViewer::cmdBrowserDraw1_Click() {
    browseInto(*txtDraw1Disp, *txtDraw1Text, "Drawing 1");
}

void frmPixViewer::cmdBrowserDraw2_Click() {
    browseInto(*txtDraw2Disp, *txtDraw2Text, "Drawing 2");
}

// Emptying a visible box forgets the path browsed for it.
// Not const: it changes the window's own controls, which the window holds by pointer.
// NOLINTNEXTLINE(readability-make-member-function-const)
void frmPixViewer::txtDraw1Disp_Change() {
    if (txtDraw1Disp->Text().isEmpty())
        txtDraw1Text->SetText({});
}

// Not const: it changes the window's own controls, which the window holds by pointer.
// NOLINTNEXTLINE(readability-make-member-function-const)
void frmPixViewer::txtDraw2Disp_Change() {
    if (txtDraw2Disp->Text().isEmpty())
        txtDraw2Text->SetText({});
}

} // namespace viewer
