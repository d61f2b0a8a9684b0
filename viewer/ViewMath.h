#pragma once

// The view and layout arithmetic of the viewer window, without any toolkit: the
// window code measures its controls, calls these functions and applies the results.
//
// Units are named in every field: twips (1/1440 inch) for window geometry, pane
// pixels (x right, y down from a pane's top-left) for pane sizes, bitmap pixels with
// the origin at the bitmap's bottom-left corner for source rectangles.
//
// Failures raise automation::AutomationError with the Basic numbers the arithmetic
// would raise: 11 for a division by zero, 6 for a result outside 32 bits.

#include <cstdint>
#include <optional>

namespace viewer {

struct RectTwips {
    double leftTwips = 0;
    double topTwips = 0;
    double widthTwips = 0;
    double heightTwips = 0;
    bool operator==(const RectTwips&) const = default;
};

// The visible source rectangle that all panes share.
struct ViewRect {
    int32_t ulx = 0;       // left column, bitmap pixels from the left edge
    int32_t uly = 0;       // lower edge, bitmap rows up from the bottom row
    int32_t srcWidth = 0;  // bitmap pixels
    int32_t srcHeight = 0; // bitmap pixels
    bool operator==(const ViewRect&) const = default;
};

// ---- header

struct HeaderTops {
    double lblBrowse1Twips = 0;
    double lblBrowse2Twips = 0;
    double txtDraw1Twips = 0; // also cmdBrowserDraw1 and cmdBaselineColor
    double txtDraw2Twips = 0; // also cmdBrowserDraw2 and cmdNewColor
};

// The labels sit 50 twips below the toolbar, each path box right under its label.
HeaderTops LayoutHeader(double toolbarHeightTwips, double lblBrowse1HeightTwips, double lblBrowse2HeightTwips);

// The top row, the two path groups side by side as designed, wraps when the client
// area is too narrow for it: the group of drawing 2 then moves under the group of
// drawing 1, and everything below the header moves down by `extraHeightTwips`. A
// group is its label, path box, Browse button and colour button.
struct HeaderRow {
    bool wrapped = false;
    double group2ShiftLeftTwips = 0; // subtracted from each drawing-2 control's design left
    double group2ShiftDownTwips = 0; // added to each drawing-2 control's top
    double extraHeightTwips = 0;     // added to the toolbar height for the panes
};
HeaderRow LayoutHeaderRow(double clientWidthTwips);

// The smallest client area in which every control stays reachable: the wrapped header,
// and both views with panes of at least 96 x 72 pixels and the check boxes beside
// pane 0.
struct SizeTwips {
    double widthTwips = 0;
    double heightTwips = 0;
};
SizeTwips MinimumClientSize(double toolbarHeightTwips);

// ---- panes

// Where the pane containers go. Panes keep the aspect 4:3 within the room the view
// leaves. In the three-pane view (`viewNumber` 2) a client area without room for
// positive sizes places nothing (`applied` false); the one-pane view (any other
// value) always places pane 0, even at a negative size, which the controls refuse.
struct PaneGeometry {
    bool applied = false;
    int paneCount = 0;     // 1 or 3 containers placed
    double widthTwips = 0; // every placed container
    double heightTwips = 0;
    RectTwips container[3]; // [0..paneCount)
};
PaneGeometry LayoutPanes(int16_t viewNumber, double clientWidthTwips, double clientHeightTwips,
                         double toolbarHeightTwips);

// The tab strip, the grey rectangle behind a pane, the pane title inside the strip and,
// for the wide frame of pane 0 in the three-pane view, the two check boxes.
struct PaneFrame {
    RectTwips shape;           // shpTab
    RectTwips tab;             // pixTab
    double labelLeftTwips = 0; // lblBitmap, inside the strip
    double labelTopTwips = 0;
    bool wide = false;
    double chkAddsLeftTwips = 0; // wide only; chkRemoves has the same left
    double chkAddsTopTwips = 0;
    double chkRemovesTopTwips = 0;
};
PaneFrame LayoutPaneFrame(const RectTwips& container, bool wide, double labelHeightTwips);

// A zoomed pane inside its container's client area: the picture above the horizontal
// bar, 4:3 from its height, and the bars along the bottom and right edges.
struct ZoomedPaneLayout {
    double pixWidthTwips = 0;
    double pixHeightTwips = 0;
    RectTwips hScroll; // keeps its height
    RectTwips vScroll; // keeps its width
};
ZoomedPaneLayout LayoutZoomedPane(double clientWidthTwips, double clientHeightTwips, double hScrollHeightTwips,
                                  double vScrollWidthTwips);

// ---- scroll ranges

// Max and LargeChange are set only where the view leaves something to scroll; the
// vertical value counts rows down from the bitmap's top edge. Values are before the
// 16-bit clamp of the bars (see ClampScroll).
struct ScrollRanges {
    std::optional<int32_t> vMax, vLargeChange;
    std::optional<int32_t> hMax, hLargeChange;
    int32_t vValue = 0;
    int32_t hValue = 0;
};
ScrollRanges ComputeScrollRanges(const ViewRect& view, int32_t bitmapWidth, int32_t bitmapHeight);

// Scroll bars hold 16-bit values: bitmaps wider or taller than 32767 pixels clamp
// their Max and Value at 32767 (such bitmaps cannot be compared anyway).
int16_t ClampScroll(int32_t value);

// A pane needs its scroll bars while its view leaves a part of the bitmap out: at
// least two pane pixels of it at `zoomFactor`, so that the rounding of a resize at the
// fit (a rectangle a bitmap pixel short) shows no bars for nothing.
bool ScrollBarsNeeded(const ViewRect& view, double zoomFactor, int32_t bitmapWidth, int32_t bitmapHeight);

// How far an arrow key moves a bar: a tenth of the view (LargeChange), at least its
// SmallChange.
int32_t ArrowStep(int32_t largeChange, int32_t smallChange);

// ---- where the pointer is

// A bitmap pixel: column and row from the top, both counted from 1 (as the difference
// lists and `tavrello diff-bitmaps` count them).
struct PixelPosition {
    int32_t column = 0;
    int32_t row = 0;
    bool operator==(const PixelPosition&) const = default;
};
// The pixel under pane point (x, y) of a pane showing `view` at `zoomFactor`; nothing
// beside or below the drawn picture.
std::optional<PixelPosition> PixelUnderPanePoint(const ViewRect& view, double zoomFactor, double paneX, double paneY,
                                                 int32_t bitmapWidth, int32_t bitmapHeight);

// A point on the sheet in its own units, x right and y down from its top-left corner,
// as the change regions' boxes give them (analysis::unitBox).
struct SheetPoint {
    double x = 0;
    double y = 0;
};
// Where a pixel's centre lies on a sheet of the given size that was rendered fitted
// and centred into the bitmap (the renderers' fit, analysis::sheetFit); nothing in the
// white margin around the sheet, or for a sheet without area.
std::optional<SheetPoint> PixelToSheet(const PixelPosition& pixel, int32_t bitmapWidth, int32_t bitmapHeight,
                                       double sheetWidth, double sheetHeight);

// ---- the shared view

struct PaneView {
    ViewRect rect;
    double zoomFactor = 0;  // pane pixels per bitmap pixel
    double destWidthPx = 0; // size the rectangle is drawn at, pane pixels
    double destHeightPx = 0;
};

// A resize at the same zoom factor: the visible rectangle grows or shrinks with the
// pane (never beyond the bitmap once the pane is wider or taller than it); its left
// column and its top row stay.
PaneView ResizeKeepZoom(const ViewRect& view, double zoomFactor, double paneWidthPx, double paneHeightPx,
                        int32_t bitmapWidth, int32_t bitmapHeight);
// A change of view: the rectangle stays, the zoom factor follows the pane's width.
PaneView ResizeKeepRect(const ViewRect& view, double paneWidthPx, double paneHeightPx);

// Drawing a rectangle at the current zoom factor, unrounded.
PaneView KeepZoom(const ViewRect& view, double zoomFactor);
// Refitting a rectangle to a pane, keeping its aspect: a zero extent becomes 1; a
// rectangle relatively wider than the pane fills its width (a band stays below),
// otherwise its height (a band stays at the right). The zoom factor is
// destination height / source height.
PaneView Refit(const ViewRect& view, double paneWidthPx, double paneHeightPx);

} // namespace viewer
