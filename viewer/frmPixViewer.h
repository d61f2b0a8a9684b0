#pragma once

#include "ComparisonOptions.h"
#include "ViewMath.h"

#include "analysis/Regions.h"
#include "engine/clsBitmap.h"
#include "host/HostApplication.h"
#include "platform/automation/Variant.h"
#include "platform/controls/CheckBox.h"
#include "platform/controls/CommandButton.h"
#include "platform/controls/Form.h"
#include "platform/controls/ImageList.h"
#include "platform/controls/Label.h"
#include "platform/controls/MenuItem.h"
#include "platform/controls/PictureBox.h"
#include "platform/controls/ScrollBar.h"
#include "platform/controls/Shape.h"
#include "platform/controls/TextBox.h"
#include "platform/controls/Toolbar.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QSize>

class QAction;
class QComboBox;
class QLabel;

namespace viewer {

using BitmapRef = std::shared_ptr<engine::clsBitmap>;

// The viewer window: the difference image above drawing 1 and drawing 2 (or one of
// them alone), the header with the two paths and the colour buttons, the toolbar and
// the menus. All panes share one view: one scale and one visible source rectangle.
//
// Geometry is in twips; pane sizes in pane pixels; source rectangles in bitmap pixels
// with the origin at the bitmap's bottom-left corner.
class frmPixViewer : public controls::Form {
    Q_OBJECT
public:
    frmPixViewer();
    ~frmPixViewer() override;

    // ---- frmPixViewer.cpp: the window's parts, its texts, zoom-to-area mode
    void InitStrings();
    void SetZoomAreaMode(bool On);
    // The toolbar's buttons by their index, as the toolbar counts them (the separators
    // 4, 7 and 10 count too): the design's nine, then ours after a separator.
    static constexpr int kButtonOpenResults = 1;
    static constexpr int kButtonSaveResults = 2;
    static constexpr int kButtonPrint = 3; // hidden: the window offers no printing
    static constexpr int kButtonZoomToFit = 5;
    static constexpr int kButtonZoomArea = 6; // two-state: zoom-to-area mode
    static constexpr int kButtonCompare = 8;
    static constexpr int kButtonCompareDetached = 9;
    static constexpr int kButtonPreviousChange = 11;
    static constexpr int kButtonNextChange = 12;
    static constexpr int kButtonIgnoreArea = 13; // two-state: ignore-area mode

    // ---- PaneDisplay.cpp: the panes and the overlay
    void ResetImage(BitmapRef& oBitmap, int16_t& iView);
    // Runs the colour dialog on `DefColor`; the chosen COLORREF, or -1 when cancelled.
    // `ShowExpDlg` is not used.
    int32_t ColorDialog(gdi::HWND& hWndParent, int32_t& DefColor, int32_t& ShowExpDlg);
    void DisplayPane(BitmapRef& bitmap, int16_t index);
    void DisplayZoomedPane(BitmapRef& bitmap, int32_t& ulx, int32_t& uly, int32_t& srcWidth, int32_t& srcHeight,
                           int16_t index, bool keepZoom);
    // Paints the additions and the removals whose check box is set (value 1).
    void UpdateOverlay(bool adds, bool removes);
    // Drawing 1 in light grey beneath the changes of the Differences pane, on the
    // screen only; stored as "Underlay".
    void SetUnderlay(bool on);
    bool Underlay() const { return underlay_; }

    // ---- WindowLayout.cpp: layout and views
    void LayoutWindow(bool Resizing);
    void LayoutPaneFrame(int16_t Index);
    void LayoutScrollBars(int16_t Index);
    void SetScrollRanges(int16_t Index);
    void ShowAllPanes();
    void ShowSinglePane();

    // ---- CompareCommand.cpp: the compare command
    // Compare command (normal or detached) and its parts.
    void RunCompare(bool detached);
    // The automated comparison: bit 0 of Options = detached; then SaveResults(Results).
    void remoteCompareDrawings(int32_t& Options, std::string& Results);
    // For callers without a user (CompareDrawings, the command line): what the last
    // commands did. RunCompare resets it at its start.
    struct CommandOutcome {
        int32_t messageId = 0;                 // id (34..38, 200..202) of the message RunCompare showed, 0 none
        std::string failureReason;             // why nothing was compared: RenderAndCompare's reason, or the paths
        bool compared = false;                 // the comparison ran and the panes show it
        std::vector<std::string> filesWritten; // files the last SaveResults wrote completely
        std::string saveFailureReason;         // the first error of the last SaveResults, "" none
    };
    CommandOutcome outcome;
    // When set, RunCompare uses this resolution step (1..8) instead of reading the
    // "Resolution" setting, and the setting is neither read nor written.
    std::optional<int32_t> ResolutionOverride;
    // No screen shows this window (the automated comparison on the offscreen platform,
    // a server without a display): the panes are never drawn (DisplayPane,
    // DisplayZoomedPane and the overlay's redraw of pane 0 do nothing) and SaveResults
    // writes the files straight from the arrays, leaving PixSave as it is. The lists,
    // colours and files are those of a shown window. Set before the commands run.
    bool Headless = false;
    // The rendering size of a "Resolution" setting (see Resolution.h).
    static void ResolutionToSize(const std::string& setting, int16_t& width, int16_t& height);
    // The message for drawing paths that name no existing file.
    void ShowFileError(bool& bValid1, bool& bValid2);

    // ---- ResultFiles.cpp: the result files
    void SaveResults(const std::string& Name); // "" asks through the save dialog
    void OpenResults();

    // ---- ZoomCommands.cpp: zoom
    // Leaves zoom-to-area mode and shows every shown pane whole.
    void ZoomToFit();
    // Takes zoom-to-area mode from its toolbar button, which has changed its own state.
    void ToggleZoomArea();
    // Beyond the design, for the keyboard and mouse layer: zoom by steps of kZoomStep
    // around the centre of the view; out stops at the fit.
    void ZoomIn();
    void ZoomOut();
    // One bitmap pixel on one pane pixel, around the centre of the view.
    void ZoomActualSize();
    // `steps` steps in (> 0) or out (< 0) around pane point (x, y) of pane `index`.
    void zoomBySteps(int steps, int16_t index, double x, double y);

    // ---- CommandDispatch.cpp: the toolbar's click, by the button's index (kButton...).
    void ViewToolbar_ButtonClick(int index);

    // ---- KeyboardMouse.cpp: beyond the design, the keyboard and mouse layer of an
    // image viewer. Each command goes through the designed one where one exists (the
    // scroll bars, the result-file commands, the compare command).
    // Moves the view of every shown pane through pane 0's scroll bars, which pass it on
    // as a user's scrolling does. Nothing while the whole bitmap is in view.
    void scrollBy(Qt::Orientation orientation, int32_t delta);
    void scrollTo(Qt::Orientation orientation, int32_t value);

    // ---- ChangeRegions.cpp: the change regions and the comparison options
    // The change regions of a comparison, once they are known (the keys N and P, the
    // toolbar's Previous and Next change): each step zooms every pane to the next
    // region in reading order, with a margin; the status bar says "Change 3 of 17".
    void nextChange();
    void previousChange();
    // The regions of what the panes show (bitmap pixels from the top-left, reading
    // order), found from the lists the overlay paints, and the one stepped to.
    const std::vector<analysis::Region>& Regions() const { return regions_; }
    std::optional<size_t> CurrentRegion() const { return currentRegion_; }
    // What the options dropped from the shown comparison and how; none when it is
    // the exact one.
    const std::optional<ShownAnalysis>& ShownOptions() const { return shownAnalysis_; }
    // Ignore-area mode: a band dragged over a pane becomes an area whose differences
    // are not counted (stored as "IgnoreAreas"); it and zoom-to-area mode exclude
    // each other.
    void SetIgnoreAreaMode(bool on);
    bool IgnoreAreaMode() const { return ignoreAreaMode_; }
    // The stored comparison options changed (the options dialog, a new or cleared
    // ignore area): the shown comparison is analysed again with them.
    void ComparisonOptionsChanged();

    // ---- SheetChooser.cpp: the user's compare command and the sheet chooser
    // The user's own compare command, as the menu items, toolbar buttons, keys and
    // drops start it: with the comparison options. RunCompare called by itself (as
    // CompareDrawings calls it) compares by the exact rule and finds no regions.
    void RunUserCompare(bool detached);
    // The sheet the chooser of drawing `which` (0, 1) has current; none without one.
    std::optional<std::string> ChosenSheet(int which) const;
    // The previous or next set of the opened set's run; nothing at either end.
    void stepRunSet(bool forward);

    // ---- WindowStatus.cpp: the status bar, the title, the recent sets, drops
    // The number of change regions shown in the status bar; nothing leaves its place
    // empty.
    void setRegionCount(std::optional<int> count);
    // The size of the sheet that was rendered, so that the status bar can also give
    // the pointer's place on the sheet; nothing shows pixels only. It belongs to what
    // is shown: a comparison or an opened set forgets it.
    struct SheetExtent {
        double width = 0;
        double height = 0;
        std::string units; // "mm", "pt", ...
    };
    void setSheetExtent(std::optional<SheetExtent> extent);
    // Drawing 1 and drawing 2 change places: the paths, and a shown comparison, which
    // is compared again the other way round without rendering.
    void SwapDrawings();
    // Opens the result set of `comparePath` through the open command, without asking.
    void OpenResultSet(const std::string& comparePath);
    // The recent result sets, newest first (stored as "RecentResult1" to "...8"): the
    // same for every window.
    static std::vector<std::string> RecentResults();

    // ---- the state record, in its designed order. The viewer's commands (compare,
    // zoom, result files, options) read and write it directly.
    BitmapRef bmpDraw1;
    BitmapRef bmpDraw2;
    BitmapRef bmpCompare;
    std::array<BitmapRef, 3> bmpPane;
    int32_t colorRevised = 0;  // COLORREF of additions
    int32_t colorOriginal = 0; // COLORREF of removals
    bool ZoomAreaMode = false;
    std::shared_ptr<controls::Form> frmOptions;
    double ZoomFactor = 0; // pane pixels per bitmap pixel
    int32_t ULX = 0;       // left column of the visible rectangle, bitmap pixels
    int32_t ULY = 0;       // its lower edge, bitmap rows up from the bottom row
    int32_t SrcWidth = 0;  // bitmap pixels
    int32_t SrcHeight = 0;
    int16_t ViewNumber = 0; // 0 one pane, 2 three panes
    int32_t AddColor = 0;
    int32_t RemoveColor = 0;
    automation::Variant CompareArrayNew;
    automation::Variant CompareArrayBL;
    bool ScrollRedraw = true;
    int32_t Unloading = 0;

    // ---- controls, by their design names
    controls::ImageList ImageList_toolbar{QSize(24, 23)};
    controls::Toolbar* ViewToolbar = nullptr;
    controls::Label* lblBrowse1 = nullptr;
    controls::TextBox* txtDraw1Disp = nullptr;
    controls::CommandButton* cmdBrowserDraw1 = nullptr;
    controls::CommandButton* cmdBaselineColor = nullptr;
    controls::Label* lblBrowse2 = nullptr;
    controls::TextBox* txtDraw2Disp = nullptr;
    controls::CommandButton* cmdBrowserDraw2 = nullptr;
    controls::CommandButton* cmdNewColor = nullptr;
    controls::TextBox* txtDraw1Text = nullptr; // hidden: the full path browsed or given
    controls::TextBox* txtDraw2Text = nullptr;
    std::array<controls::Shape*, 3> shpTab{};
    std::array<controls::PictureBox*, 3> pixTab{};
    std::array<controls::Label*, 3> lblBitmap{};
    std::array<controls::PictureBox*, 3> PixCont{};
    std::array<controls::PictureBox*, 3> Pix{};
    std::array<controls::ScrollBar*, 3> HScroll2{};
    std::array<controls::ScrollBar*, 3> VScroll2{};
    controls::CheckBox* chkAdds = nullptr;
    controls::CheckBox* chkRemoves = nullptr;
    controls::PictureBox* PixSave = nullptr; // hidden: result files are written through it

    controls::MenuItem* mnuFile = nullptr;
    controls::MenuItem* mnuOpen = nullptr;
    controls::MenuItem* mnuOriginalDraw = nullptr;
    controls::MenuItem* mnuRevisedDraw = nullptr;
    controls::MenuItem* mnuCompare = nullptr;
    controls::MenuItem* mnuCompareDet = nullptr;
    controls::MenuItem* mnuSaveResults = nullptr;
    controls::MenuItem* mnuPrint = nullptr;
    controls::MenuItem* mnuView = nullptr;
    controls::MenuItem* mnuZoomOriginal = nullptr;
    controls::MenuItem* mnuZoomArea = nullptr;
    controls::MenuItem* mnuViewOptions = nullptr;
    controls::MenuItem* mnuWindow = nullptr;
    controls::MenuItem* mnuShowdiff = nullptr;
    controls::MenuItem* mnuShowDraw1 = nullptr;
    controls::MenuItem* mnuShowDraw2 = nullptr;
    controls::MenuItem* mnuShowAll = nullptr;
    // Beyond the design, after its items.
    controls::MenuItem* mnuSwapDrawings = nullptr;
    controls::MenuItem* mnuRecent = nullptr;
    controls::MenuItem* mnuExit = nullptr;
    controls::MenuItem* mnuZoomIn = nullptr;
    controls::MenuItem* mnuZoomOut = nullptr;
    controls::MenuItem* mnuActualSize = nullptr;
    controls::MenuItem* mnuUnderlay = nullptr;
    QAction* actNextChange = nullptr;     // N
    QAction* actPreviousChange = nullptr; // P
    // The status bar's places, left to right, and the note over an empty Differences
    // pane.
    QLabel* lblStatusCounts = nullptr;
    QLabel* lblStatusRegions = nullptr;
    QLabel* lblStatusOptions = nullptr; // the options the shown comparison was made with
    QLabel* lblStatusZoom = nullptr;
    QLabel* lblStatusPosition = nullptr;
    QLabel* lblNoDifferences = nullptr;
    // The sheet chooser of each drawing (the built-in host's drawings of more than one
    // sheet, after the user's Compare) and the sheet pairs of an opened set's run.
    std::array<QLabel*, 2> lblSheet{};
    std::array<QComboBox*, 2> cboSheet{};
    QComboBox* cboRunSets = nullptr;

signals:
    // Raised once per unload, after the window has released its bitmaps.
    void unloadmyform();

protected:
    // ---- frmPixViewer.cpp
    void showEvent(QShowEvent* event) override;
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload() override;
    void Form_Terminate() override;
    // ---- WindowStatus.cpp
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // ---- frmPixViewer.cpp: the window's parts and the pane menu's handlers
    void createHeader();
    void createPanes();
    void createToolbar();
    void createMenus();
    void connectHandlers();
    // Lets go of the drawings, the difference image and what the panes show.
    void releaseBitmaps();
    void mnuShowdiff_Click();
    void mnuShowDraw1_Click();
    void mnuShowDraw2_Click();
    void mnuShowAll_Click();

    // ---- CommandDispatch.cpp: menu items, toolbar, keys and controls to their commands
    void connectCommands();
    void mnuViewOptions_Click();

    // ---- PaneDisplay.cpp
    void chkAdds_Click();
    void chkRemoves_Click();
    void cmdBaselineColor_Click();
    void cmdNewColor_Click();
    // The last pane a loop over the panes reaches: `ViewNumber`, never past pane 2. Of
    // the panes' own index type, so that a loop's counter and its bound agree.
    int16_t lastPane() const;
    double paneWidthPx(int index) const;
    double paneHeightPx(int index) const;
    // A pane of the whole bitmap, fitted, without touching zoom-to-area mode.
    void displayWhole(BitmapRef& bitmap, int16_t index);
    // Draws drawing 1 beneath the changes of pane `index` when it shows the difference
    // image and the underlay is on; `draw` repeats the call that drew the pane.
    using PaneDraw = std::function<void(engine::clsBitmap&, const automation::Variant& dc)>;
    void underlayPane(int16_t index, const BitmapRef& shown, const PaneDraw& draw);

    // ---- CompareCommand.cpp: the drawing paths, the compare command's steps and its
    // message
    // The path of drawing `which` (0, 1) as the compare command reads the boxes: a
    // browsed path first, else a typed one.
    std::string drawingPath(int which, bool detached) const;
    // The rendering and its result shown. False when the window went or was closed
    // meanwhile: the command then ends at once.
    bool renderAndShow(int16_t width, int16_t height, bool detached);
    bool showComparison(const QPointer<frmPixViewer>& alive);
    void cmdBrowserDraw1_Click();
    void cmdBrowserDraw2_Click();
    void browseInto(controls::TextBox& display, controls::TextBox& fullPath, const std::string& title);
    void txtDraw1Disp_Change();
    void txtDraw2Disp_Change();
    void showMessageId(int32_t id, const std::string& message);

    // ---- ZoomCommands.cpp: the zoom band, the scroll bars, zoom steps
    void mnuZoomArea_Click();
    void Pix_MouseDown(int16_t index, int button, int shift, double x, double y);
    void Pix_MouseMove(int16_t index, int button, int shift, double x, double y);
    void Pix_MouseUp(int16_t index, int button, int shift, double x, double y);
    void zoomToBand(int16_t index);
    void VScroll2_Change(int16_t index);
    void HScroll2_Change(int16_t index);
    void VScroll2_Scroll(int16_t index);
    void HScroll2_Scroll(int16_t index);
    void zoomTo(double newZoom, int16_t index, double anchorX, double anchorY);
    // Every shown pane at `view` (bitmap pixels, confined to the bitmap), with its
    // scroll bars, as a zoom to a band ends.
    void showView(const ViewRect& view);
    double viewCentreX() const;
    double viewCentreY() const;

    // ---- WindowLayout.cpp
    // A layout pass that stops silently at its first error, as a resize does.
    void layoutQuietly(bool Resizing);
    // After a resize: a pane that shows only part of its bitmap gets its scroll bars,
    // one that shows all of it loses them.
    void fitScrollBarsToView();
    void placeHeaderGroup2(double shiftLeftTwips);
    void refreshScrollRanges();
    void storeWindowSettings();

    // ---- KeyboardMouse.cpp
    void createKeyboardLayer();
    void onPaneWheel(int16_t index, int deltaX, int deltaY, int shift, double x, double y);
    void onPaneKey(int16_t index, int key, bool down, bool autoRepeat);
    // The pan handlers say whether they took the event; the design's band then does not.
    bool startPan(int16_t index, int button, double x, double y);
    bool panTo(int16_t index, double x, double y);
    bool endPan(int16_t index);

    // ---- ResultFiles.cpp
    // The three files (and the sidecar of a user's comparison with options) as one set.
    void writeResultSet(const std::string& baseName, bool byUser);
    void writeSidecar(const std::string& stagedPath) const;
    // The three files of the set of `comparePath`, each where it can be read, in place
    // of the bitmap it replaces; whether the difference image itself was read.
    bool loadResultSet(const std::string& comparePath);

    // ---- WindowStatus.cpp
    void createStatusBar();
    void setViewerTexts();
    void rebuildRecentMenu();
    void rememberResultSet(const std::string& comparePath);
    void openRecent(const std::string& comparePath);
    void showTitle(const std::string& shown);
    // What the compare and open commands call when they are done.
    void afterCompare(bool compared);
    void afterOpenResults(const std::string& comparePath, bool opened);
    void afterSaveResults(const std::string& comparePath);
    // Counts, zoom and the note over the Differences pane, from the state record.
    void refreshStatus();
    void showPointer(int16_t index, double x, double y);

    // ---- ChangeRegions.cpp
    // Applies `options` to the shown drawings: the lists become what remains (the
    // exact ones when nothing is asked), the regions are found again and the panes
    // redrawn. Errors of the analysis leave the exact comparison shown.
    void applyComparisonOptions(const comparison::AnalysisOptions& options, std::vector<analysis::Rect> ignorePixels,
                                std::optional<analysis::Shift> fixedShift);
    // The stored options on the shown drawings, their areas placed on `sheet` (the
    // picture itself when it is not known).
    void applyStoredOptions(const std::optional<SheetExtent>& sheet);
    // The sidecar of an opened set, or the exact comparison when it has none.
    void applySidecar(const std::string& comparePath);
    void findShownRegions();
    // No regions and no options: what is shown was compared by the exact rule alone.
    void forgetRegions();
    void showRegion(size_t index);
    // Outlines of the regions and the ignore areas over pane `index` as drawn at
    // `view` and `zoom`: on the screen only, never in a saved file.
    void outlineRegions(int16_t index, const BitmapRef& shown, const ViewRect& view, double zoom);
    bool addIgnoreArea(int16_t index);
    void createChangeButtons();

    // ---- SheetChooser.cpp
    void createSheetChooser();
    void prepareSheets();
    // Drawing `which` (0, 1) kept open in the own host, read again when it changed.
    void keepDrawing(int which);
    void showSheetChooser();
    void chooseSheet(int which, int index);
    void closeKept(int which);
    void releaseOwnHost();
    void showRunSets(const std::string& comparePath);

    // ---- the window's own state beyond the state record
    // The options dialogs opened and not yet let go; frmOptions is the newest. One is
    // open at a time: Options again brings it to the front.
    std::vector<std::shared_ptr<controls::Form>> openOptions_;
    // A drawing kept open in the window's own host for its chooser.
    struct KeptDrawing {
        std::string path;
        std::string title;
        int64_t modified = 0; // the file's time when opened, ms
        std::shared_ptr<host::HostDocument> doc;
        std::vector<host::SheetDescription> sheets;
        std::string current;
    };
    std::shared_ptr<host::HostApplication> ownHost_;
    std::array<std::optional<KeptDrawing>, 2> kept_;
    bool userCompare_ = false;
    // Whether the window was ever shown, and whether it ran a comparison or a save for
    // automation (RunCompare outside the user's command, SaveResults with a name):
    // only a window the user had stores its size and view.
    bool shownToUser_ = false;
    bool automated_ = false;
    // The outer size Load gave the window, pixels, and the inner size it had then.
    struct GivenSize {
        QSize innerPx;
        double widthPx = 0, heightPx = 0;
    } given_;
    bool ignoreAreaMode_ = false;
    std::vector<analysis::Region> regions_;
    std::optional<size_t> currentRegion_;
    std::optional<ShownAnalysis> shownAnalysis_;
    // The sheet the last user comparison rendered, when the host listed it.
    std::optional<SheetExtent> comparedSheet_;

    bool underlay_ = false;
    std::optional<int> regionCount_;
    std::optional<SheetExtent> sheetExtent_;
    std::optional<std::string> pendingOpenPath_; // answers the open command's dialog
    // The drawings of the comparison the title names, drawing 1 first.
    std::optional<std::pair<std::string, std::string>> comparedPaths_;
    bool bandHintShown_ = false;
    bool spaceHeld_ = false;
    int wheelRemainder_ = 0;
    struct Pan {
        int16_t pane = -1;
        double x = 0, y = 0;  // pane pixels at the press
        int32_t h = 0, v = 0; // the bars' values at the press
    };
    std::optional<Pan> pan_;
    struct Scratch;
    std::shared_ptr<Scratch> scratch_; // drawing 1 drawn for the underlay (its type is PaneDisplay.cpp's)
};

} // namespace viewer
