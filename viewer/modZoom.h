#pragma once

// The rubber band of the zoom to an area: its corners, kept between mouse events, and
// the one routine that draws it.

#include <cstdint>

namespace viewer {

class frmPixViewer;

namespace modZoom {

// Pane pixels, x right and y down from the pane's top-left corner: the anchor where
// the left button went down, and the last position reported while it is held.
extern int32_t ZoomX1;
extern int32_t ZoomY1;
extern int32_t ZoomX2;
extern int32_t ZoomY2;

// Draws the band's outline on Pix(index) of `window`, dotted and inverting every pixel
// under it; the pane's draw mode stays at invert afterwards.
void DrawZoomBox(int16_t& index, frmPixViewer& window);

} // namespace modZoom

} // namespace viewer
