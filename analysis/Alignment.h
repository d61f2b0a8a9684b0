#pragma once

#include "InkMask.h"
#include "Shift.h"

#include <cstdint>
#include <optional>

namespace analysis {

// How far a whole-sheet shift is looked for in a picture `width` pixels wide: 2 % of
// the width, rounded down, at least 1 pixel (90 at 4500, 20 at 1000).
int32_t shiftRange(int32_t width);

// The whole-sheet translation of drawing 2 against drawing 1 within +-maxShift in
// either direction: the shift at which the most ink of drawing 2 falls on ink of
// drawing 1 (the popcount of the AND of the masks; ink1 is framed to ink2's size).
// Of equal overlaps the smaller shift wins: by max(|dx|, |dy|), then |dx| + |dy|, then
// dy, then dx, so (0, 0) before any other. Two masks without common ink give (0, 0).
//
// How: OR-reduced copies of the masks (2x, 4x, ...) are searched exhaustively at the
// coarsest size where the range is at most 8 of its pixels; its three best peaks are
// refined +-2 pixels on each finer size down to the full one, and the best of them
// there wins (on a coarse copy a drawing's lines fill in, and a wrong peak can lead).
// An overlap search rather than phase correlation: it finds the shifts of the real
// drawings and of 1-pixel moves exactly, in about 13 ms at 4500 x 3375, where one 2-D
// FFT of the 8192 x 4096 frame phase correlation needs took 1.7 s, and it takes three
// (bench/README.md). Error 5 for maxShift < 0.
Shift estimateShift(const InkMask& ink1, const InkMask& ink2, int32_t maxShift);

// Whether drawing 2 looks shifted, as a hint to compare with the shift: only when the
// exact differences (additions + removals) are more than 5 % of the ink of both
// drawings, and when the best shift followed by a 1-pixel tolerance would leave at
// most 20 % of the exact differences, counted on sampled rows of the part both
// pictures still share after the shift. Never (0, 0).
//
// Made to cost a small part of a comparison: the search runs on masks reduced 8x and
// 16x, the full-size refinement on samples (dx on 32 rows, then dy on 8 columns of 64
// pixels, every 4th row), the check on 64 rows; the shift can be 1 pixel off where
// estimateShift is exact. Error 5 for maxShift < 0 or exactDifferences < 0.
std::optional<Shift> suggestShift(const InkMask& ink1, const InkMask& ink2, int64_t exactDifferences, int32_t maxShift);

} // namespace analysis
