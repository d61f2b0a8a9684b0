/*
 * Outlines one shared set of corners by inversion, so a second call with unchanged corners erases
 * the band.
 */
#include "modZoom.h"

#include "frmPixViewer.h"

#include "platform/controls/PictureBox.h"

namespace viewer::modZoom {

int32_t ZoomX1 = 0;
int32_t ZoomY1 = 0;
int32_t ZoomX2 = 0;
int32_t ZoomY2 = 0;

void DrawZoomBox(int16_t& index, frmPixViewer& window) {
    controls::PictureBox& pane = *window.Pix.at(static_cast<size_t>(index));
    pane.SetDrawMode(controls::PictureBox::vbInvert);
    pane.SetDrawStyle(controls::PictureBox::vbDot);
    pane.LineBox(ZoomX1, ZoomY1, ZoomX2, ZoomY2);
    // Later outlines on this pane would otherwise come out dotted.
    pane.SetDrawStyle(controls::PictureBox::vbSolid);
}

} // namespace viewer::modZoom
