/*
 * Turns measured control sizes into positions in twips, and pane sizes into the source rectangle,
 * drawn size and zoom factor of a bitmap view. The functions keep no state: the caller passes the
 * current ViewRect and zoom factor in and stores the PaneView that comes back. Rectangles count
 * rows up from the bitmap's bottom, while scroll values and pointer positions count down from its
 * top, so both convert with top row = bitmapHeight - uly - srcHeight. Raised errors come from a
 * zero divisor or from a rounded result that does not fit 32 bits.
 */
#include "ViewMath.h"

#include "analysis/SheetUnits.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/Variant.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace viewer {

namespace {

// A floating-point division by zero would give infinity or NaN without an error and carry it into
// the sizes, so zero is caught here; `what` names the divisor in the message.
double divide(double numerator, double denominator, const char* what) {
    if (denominator == 0)
        throw automation::AutomationError(automation::err::DivisionByZero,
                                          std::string("Division by zero: ") + what + " is 0");
    return numerator / denominator;
}

// Int: rounds down, into 32 bits.
int32_t intFloor(double v) {
    const double f = std::floor(v);
    // The negated test also rejects NaN, and it must come before the cast, which is undefined for
    // values outside the range.
    if (!(f >= INT32_MIN && f <= INT32_MAX))
        throw automation::AutomationError(automation::err::Overflow, "Overflow: " + std::to_string(v));
    return static_cast<int32_t>(f);
}

} // namespace

HeaderTops LayoutHeader(double toolbarHeightTwips, double lblBrowse1HeightTwips, double lblBrowse2HeightTwips) {
    HeaderTops h;
    h.lblBrowse1Twips = toolbarHeightTwips + 50;
    h.lblBrowse2Twips = toolbarHeightTwips + 50;
    h.txtDraw1Twips = h.lblBrowse1Twips + lblBrowse1HeightTwips;
    h.txtDraw2Twips = h.lblBrowse2Twips + lblBrowse2HeightTwips;
    return h;
}

namespace {

// The design's header: drawing 1's group from its label at 348 to its colour button's
// right edge at 6084 + 288; drawing 2's group from its path box at 6552 to 12276 + 288.
constexpr double kGroup1RightTwips = 6084 + 288;
constexpr double kGroup2LeftTwips = 6552;
constexpr double kGroup2RightTwips = 12276 + 288;
// The left edge that drawing 2's path box takes when wrapped: its shift is 6552 - 360 = 6192,
// which brings the group's right edge from 12564 to 6372, the same as group 1's.
constexpr double kGroup1LeftTwips = 360;
// A row: the label (240) and the path box (288) with the gap the design leaves below
// the toolbar.
constexpr double kHeaderRowTwips = 600;
constexpr double kRightMarginTwips = 120;
constexpr double kMinPaneWidthTwips = 96 * 15;
constexpr double kMinPaneHeightTwips = 72 * 15;
constexpr double kCheckBoxWidthTwips = 1800;

} // namespace

// The row stays unwrapped from 12564 + 120 = 12684 twips upwards; the zero shifts of a default
// HeaderRow then mean the design's positions.
HeaderRow LayoutHeaderRow(double clientWidthTwips) {
    HeaderRow r;
    if (clientWidthTwips >= kGroup2RightTwips + kRightMarginTwips)
        return r;
    r.wrapped = true;
    r.group2ShiftLeftTwips = kGroup2LeftTwips - kGroup1LeftTwips;
    r.group2ShiftDownTwips = kHeaderRowTwips;
    r.extraHeightTwips = kHeaderRowTwips;
    return r;
}

SizeTwips MinimumClientSize(double toolbarHeightTwips) {
    // With the present constants the header needs 6372 + 120 = 6492 twips and the three panes 1400
    // + 2 * 1440 = 4280, so the header decides the width. The height is decided by the two stacked
    // panes: toolbar + 600 + 2230 + 2160. The margins repeat those in LayoutPanes and must change
    // together with them.
    const double header = std::max(kGroup1RightTwips, kGroup2RightTwips - (kGroup2LeftTwips - kGroup1LeftTwips));
    // Three panes: two side by side with the design's 1400 of margins and gaps; pane 0
    // with the check boxes 600 to its right.
    const double threeWide =
        std::max(1400 + 2 * kMinPaneWidthTwips, 285 + kMinPaneWidthTwips + 600 + kCheckBoxWidthTwips);
    SizeTwips s;
    s.widthTwips = std::max(header + kRightMarginTwips, threeWide);
    const double top = toolbarHeightTwips + kHeaderRowTwips;
    s.heightTwips = std::max(top + 2230 + 2 * kMinPaneHeightTwips, top + 1530 + kMinPaneHeightTwips);
    return s;
}

PaneGeometry LayoutPanes(int16_t viewNumber, double clientWidthTwips, double clientHeightTwips,
                         double toolbarHeightTwips) {
    const bool three = viewNumber == 2;
    // The constants are sums of the positions set below. Across, 1400 is 285 at the left, 700
    // between the panes and 415 at the right; 570 is 285 on both sides. Down, 2230 is 1180 + 800 +
    // 250 and 1530 is 1280 + 250, so 250 twips stay free at the bottom.
    const double aw = three ? (clientWidthTwips - 1400) / 2 : clientWidthTwips - 570;
    const double ah =
        three ? (clientHeightTwips - toolbarHeightTwips - 2230) / 2 : clientHeightTwips - toolbarHeightTwips - 1530;
    PaneGeometry g;
    if (three && !(aw > 0 && ah > 0))
        return g;
    g.applied = true;
    // The tighter direction decides the size. With room for 8000 x 9000, a full height would need
    // a width of 12000, so the pane becomes 8000 x 6000.
    if (ah * 4 / 3 > aw) {
        g.widthTwips = aw;
        g.heightTwips = aw * 3 / 4;
    } else {
        g.widthTwips = ah * 4 / 3;
        g.heightTwips = ah;
    }
    const double w = g.widthTwips, h = g.heightTwips;
    if (three) {
        g.paneCount = 3;
        g.container[0] = {285, toolbarHeightTwips + 1180, w, h};
        g.container[1] = {285, g.container[0].topTwips + h + 800, w, h};
        // Pane 2 stands beside pane 1, not pane 0, which leaves the space right of pane 0 for the
        // check boxes.
        g.container[2] = {g.container[1].leftTwips + g.container[1].widthTwips + 700, g.container[1].topTwips, w, h};
    } else {
        g.paneCount = 1;
        g.container[0] = {285, toolbarHeightTwips + 1280, w, h};
    }
    return g;
}

PaneFrame LayoutPaneFrame(const RectTwips& c, bool wide, double labelHeightTwips) {
    PaneFrame f;
    f.wide = wide;
    // The wide frame adds 120 at the left, the gap of 600, the check boxes' 1800 and 120 at the
    // right: 2640. The strip, 360 high from 480 above the container, ends exactly where the grey
    // shape begins.
    const double frameWidth = wide ? c.widthTwips + 2640 : c.widthTwips + 240;
    f.shape = {c.leftTwips - 120, c.topTwips - 120, frameWidth, c.heightTwips + 240};
    f.tab = {c.leftTwips - 120, c.topTwips - 480, frameWidth, 360};
    f.labelLeftTwips = 120;
    f.labelTopTwips = f.tab.heightTwips - labelHeightTwips;
    if (wide) {
        f.chkAddsLeftTwips = c.leftTwips + c.widthTwips + 600;
        f.chkAddsTopTwips = c.topTwips + c.heightTwips / 4;
        f.chkRemovesTopTwips = f.chkAddsTopTwips + 400;
    }
    return f;
}

ZoomedPaneLayout LayoutZoomedPane(double clientWidthTwips, double clientHeightTwips, double hScrollHeightTwips,
                                  double vScrollWidthTwips) {
    ZoomedPaneLayout z;
    z.pixHeightTwips = clientHeightTwips - hScrollHeightTwips;
    // Each bar stops where the other begins, so the bottom-right corner belongs to neither.
    z.hScroll = {0, clientHeightTwips - hScrollHeightTwips, clientWidthTwips - vScrollWidthTwips, hScrollHeightTwips};
    z.pixWidthTwips = z.pixHeightTwips * 4 / 3;
    z.vScroll = {clientWidthTwips - vScrollWidthTwips, 0, vScrollWidthTwips, clientHeightTwips - hScrollHeightTwips};
    return z;
}

// For a bitmap 1000 rows high with srcHeight 200 and uly 700, vMax is 800 and vValue is 100, the
// rows hidden above the view. An axis that shows the whole bitmap leaves its Max and LargeChange
// unset; a LargeChange of 10 stands in when the view's extent is not positive.
ScrollRanges ComputeScrollRanges(const ViewRect& v, int32_t bitmapWidth, int32_t bitmapHeight) {
    ScrollRanges r;
    if (v.srcHeight < bitmapHeight) {
        r.vMax = bitmapHeight - v.srcHeight;
        r.vLargeChange = v.srcHeight > 0 ? v.srcHeight : 10;
    }
    if (v.srcWidth < bitmapWidth) {
        r.hMax = bitmapWidth - v.srcWidth;
        r.hLargeChange = v.srcWidth > 0 ? v.srcWidth : 10;
    }
    // The sum is taken in 64 bits so that it cannot overflow; a view that reaches or passes the
    // top edge gives 0.
    r.vValue = int64_t(v.srcHeight) + v.uly < bitmapHeight ? bitmapHeight - v.uly - v.srcHeight : 0;
    r.hValue = v.ulx;
    return r;
}

int16_t ClampScroll(int32_t value) {
    // Clamping keeps 40000 at 32767; a bare cast would wrap it to a negative value.
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

PaneView ResizeKeepZoom(const ViewRect& view, double zoomFactor, double paneWidthPx, double paneHeightPx,
                        int32_t bitmapWidth, int32_t bitmapHeight) {
    PaneView p;
    p.rect = view;
    p.zoomFactor = zoomFactor;
    // Kept for the last step, which holds uly + srcHeight constant: uly 100 with a height going
    // from 200 to 150 becomes 150, and the top stays at 300. Growing by more than uly rows makes
    // uly negative; PixelUnderPanePoint gives nothing for rows below the bitmap.
    const int32_t oldHeight = view.srcHeight;
    p.destWidthPx = view.srcWidth * zoomFactor;
    p.destHeightPx = view.srcHeight * zoomFactor;
    if (paneWidthPx <= p.destWidthPx || paneWidthPx <= bitmapWidth) {
        p.destWidthPx = paneWidthPx;
        // The source width is whole pixels while the drawn width stays the pane's: 1000 pane
        // pixels at zoom 3 show 333 columns, which would fill only 999. A zoom factor of 0 raises
        // the division error.
        p.rect.srcWidth = automation::roundToInt32(divide(paneWidthPx, zoomFactor, "ZoomFactor"));
    } else {
        p.destWidthPx = bitmapWidth * zoomFactor;
        p.rect.srcWidth = bitmapWidth;
    }
    if (paneHeightPx <= p.destHeightPx || paneHeightPx <= bitmapHeight) {
        p.destHeightPx = paneHeightPx;
        p.rect.srcHeight = automation::roundToInt32(divide(paneHeightPx, zoomFactor, "ZoomFactor"));
    } else {
        p.destHeightPx = bitmapHeight * zoomFactor;
        p.rect.srcHeight = bitmapHeight;
    }
    // The top edge stays on the same bitmap row.
    if (p.rect.srcHeight != oldHeight)
        p.rect.uly = view.uly + (oldHeight - p.rect.srcHeight);
    return p;
}

PaneView ResizeKeepRect(const ViewRect& view, double paneWidthPx, double paneHeightPx) {
    PaneView p;
    p.rect = view;
    p.destWidthPx = paneWidthPx;
    p.destHeightPx = paneHeightPx;
    // Only the width sets the zoom factor, so it also holds for the height only if the rectangle
    // has the pane's aspect.
    p.zoomFactor = divide(paneWidthPx, view.srcWidth, "SrcWidth");
    return p;
}

PaneView KeepZoom(const ViewRect& view, double zoomFactor) {
    PaneView p;
    p.rect = view;
    p.zoomFactor = zoomFactor;
    p.destWidthPx = view.srcWidth * zoomFactor;
    p.destHeightPx = view.srcHeight * zoomFactor;
    return p;
}

PaneView Refit(const ViewRect& view, double paneWidthPx, double paneHeightPx) {
    PaneView p;
    p.rect = view;
    // Zero extents are replaced before the ratio is formed, since both serve as divisors below.
    if (p.rect.srcHeight == 0)
        p.rect.srcHeight = 1;
    if (p.rect.srcWidth == 0)
        p.rect.srcWidth = 1;
    const double ratio = double(p.rect.srcWidth) / p.rect.srcHeight;
    const double paneRatio = divide(paneWidthPx, paneHeightPx, "pane height");
    // A 400 x 100 rectangle in an 800 x 600 pane has ratio 4 against 1.33, so it is drawn 800 x
    // 200 at zoom 2.
    if (ratio > paneRatio) {
        p.destWidthPx = paneWidthPx;
        p.destHeightPx = intFloor(paneWidthPx / ratio);
    } else {
        p.destWidthPx = intFloor(ratio * paneHeightPx);
        p.destHeightPx = paneHeightPx;
    }
    // Taken after the rounding down, so it can differ slightly from the horizontal scale: 300 x
    // 101 drawn at 800 x 269 gives 2.663, not 2.667.
    p.zoomFactor = p.destHeightPx / p.rect.srcHeight;
    return p;
}

bool ScrollBarsNeeded(const ViewRect& view, double zoomFactor, int32_t bitmapWidth, int32_t bitmapHeight) {
    // Only the extents count, not the position. One column left out at zoom 1.5 is 1.5 pane pixels
    // and shows no bars; at zoom 2 it does.
    const double leftOutX = (double(bitmapWidth) - view.srcWidth) * zoomFactor;
    const double leftOutY = (double(bitmapHeight) - view.srcHeight) * zoomFactor;
    return leftOutX >= 2 || leftOutY >= 2;
}

int32_t ArrowStep(int32_t largeChange, int32_t smallChange) {
    return std::max(largeChange / 10, smallChange);
}

std::optional<PixelPosition> PixelUnderPanePoint(const ViewRect& view, double zoomFactor, double paneX, double paneY,
                                                 int32_t bitmapWidth, int32_t bitmapHeight) {
    // The negated test also stops a NaN zoom factor, and zero must go before the divisions below.
    if (!(zoomFactor > 0) || paneX < 0 || paneY < 0)
        return std::nullopt;
    const double x = std::floor(view.ulx + paneX / zoomFactor);
    // With a bitmap 1000 rows high, uly 700 and srcHeight 200, the top row is 100; pane y 50 at
    // zoom 2 then falls in row 125 from 0, returned as 126.
    const double topRow = double(bitmapHeight) - view.uly - view.srcHeight;
    const double y = std::floor(topRow + paneY / zoomFactor);
    // Only the drawn rectangle: beyond it the pane shows its background.
    if (x >= double(view.ulx) + view.srcWidth || y >= topRow + view.srcHeight)
        return std::nullopt;
    // The rectangle itself may reach outside the bitmap, so passing the test above is not enough.
    if (x < 0 || y < 0 || x >= bitmapWidth || y >= bitmapHeight)
        return std::nullopt;
    return PixelPosition{static_cast<int32_t>(x) + 1, static_cast<int32_t>(y) + 1};
}

std::optional<SheetPoint> PixelToSheet(const PixelPosition& pixel, int32_t bitmapWidth, int32_t bitmapHeight,
                                       double sheetWidth, double sheetHeight) {
    analysis::SheetFit fit;
    try {
        fit = analysis::sheetFit(sheetWidth, sheetHeight, bitmapWidth, bitmapHeight);
    } catch (const std::exception&) {
        return std::nullopt; // a sheet or a picture without area has no place to give
    }
    // Columns count from 1, so column 1 has its centre at 0.5. With leftPx 4 and scale 2, column
    // 11 gives (10.5 - 4) / 2 = 3.25 sheet units.
    const SheetPoint p{(pixel.column - 0.5 - fit.leftPx) / fit.scale, (pixel.row - 0.5 - fit.topPx) / fit.scale};
    if (p.x < 0 || p.y < 0 || p.x > sheetWidth || p.y > sheetHeight)
        return std::nullopt;
    return p;
}

} // namespace viewer
