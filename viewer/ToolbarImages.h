#pragma once

#include <QImage>

#include <vector>

namespace viewer {

// The seven 24 x 23 pictures of the viewer's toolbar, in list order: open results,
// save results, zoom to fit, zoom to area, compare, compare detached, and a blank
// sheet that no button shows. Drawn in code so that they stay crisp and need no files.
std::vector<QImage> ToolbarImages();
// The pictures of the buttons beyond the design's, added after those seven: previous
// change, next change, ignore area.
std::vector<QImage> ChangeToolbarImages();

} // namespace viewer
