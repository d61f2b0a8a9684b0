#pragma once

#include "InkMask.h"
#include "PictureView.h"
#include "Rect.h"
#include "Shift.h"

#include "platform/automation/DifferenceList.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace analysis {

// What a comparison leaves out. All off (the defaults) is Compare's exact rule.
struct Options {
    // An addition is not counted when drawing 1 has ink within `tolerance` pixels of it
    // (Chebyshev distance, max(|dx|, |dy|) <= tolerance), a removal when drawing 2 (after
    // the shift) has; 0 to 5, 0 = exact.
    int32_t tolerance = 0;
    // The whole-sheet translation of drawing 2 (see Shift): drawing 1 at (x, y) is
    // compared with drawing 2 at (x + dx, y + dy); what comes from outside drawing 2 is
    // white.
    std::optional<Shift> shift;
    // Rectangles in drawing 1's bitmap pixels whose differences are not counted. They
    // apply after the tolerance: a pixel that is both tolerated and inside one counts as
    // tolerated only. Rectangles reaching outside the picture are clipped.
    std::vector<Rect> ignore;
};

// The differences that remain, each list in Compare's order (rows from the top, in a
// row from the left; x and y counted from 1 as Compare gives them), in drawing 1's
// coordinates; and how many each rule dropped.
struct Outcome {
    std::vector<automation::DifferenceEntry> additions, removals;
    int64_t toleratedAdditions = 0, toleratedRemovals = 0;
    int64_t ignoredAdditions = 0, ignoredRemovals = 0;
};

// Compares drawing 1 (the baseline) with drawing 2 (the revision) by Compare's rule:
// a pixel white (0xFFFFFF in its first three bytes) in drawing 1 and ink in drawing 2
// is an addition, the other way round a removal; ink in both is no difference, whatever
// the colours. The area compared is drawing 2's size, as Compare has it with its
// receiver a copy of drawing 2: drawing 1 is read from the top-left, white beyond its
// own size. With default options the lists are exactly Compare's, entry for entry.
//
// Errors: 5 for a tolerance outside 0..5, an ignore rectangle with x1 < x0 or y1 < y0,
// or a bad picture; 6 for a picture wider or higher than 32767 (the lists' limit);
// 7 when memory runs out.
Outcome differences(const PictureView& drawing1, const PictureView& drawing2, const Options& options = {});

// The same from ink masks already made (InkMask::of), for a caller that also wants
// them for estimateShift or suggestShift; ink1 is framed to ink2's size as above.
Outcome differences(const InkMask& ink1, const InkMask& ink2, const Options& options = {});

} // namespace analysis
