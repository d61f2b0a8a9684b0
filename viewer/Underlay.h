#pragma once

// The underlay of the Differences pane: drawing 1, lightened to a pale grey, shown
// beneath the changes so that they can be placed on the drawing. Only what is on the
// screen changes; the difference image itself, and so the saved Compare file, stays
// exact.

#include <cstdint>
#include <span>

namespace viewer {

// The colour a pixel of drawing 1 takes beneath the changes: three quarters of the
// way to white, so black lines become RGB(192, 192, 192). 32-bit BGRX, as the panes
// hold their pixels; the X byte is kept.
uint32_t UnderlayColor(uint32_t drawing1Bgrx);

// Lays one row of drawing 1, drawn exactly as the pane row was drawn, beneath that
// pane row: a pane pixel that is white takes the underlay colour of the drawing's
// pixel there (white stays white); every other pane pixel, a change or the pane's
// background beside the picture, keeps its colour. The rows must be of equal length.
void UnderlayRow(std::span<uint32_t> paneRow, std::span<const uint32_t> drawing1Row);

} // namespace viewer
