#pragma once

// Readers of the entities whose groups have an inner structure of their own: MULTILEADER
// (nested context, leader and leader line sections), IMAGE and WIPEOUT, MLINE,
// ACAD_TABLE and SHAPE. Each takes the groups of one entity, from its "0 TYPE" group
// up to the next group 0, and never reads outside them.

#include "drawhost/dxf/Document.h"
#include "drawhost/dxf/GroupSpan.h"

#include <functional>
#include <string>
#include <string_view>

namespace drawhost::dxf {

using DecodeText = std::function<std::string(std::string_view)>;

MLeaderE readMLeader(GroupSpan entity, const DecodeText& text);
RasterPlacement readRasterPlacement(GroupSpan entity);
ImageE readImage(GroupSpan entity);
MLineE readMLine(GroupSpan entity, const DecodeText& text, const std::string& fileName);
TableE readTable(GroupSpan entity, const DecodeText& text, const std::string& fileName);
ShapeE readShape(GroupSpan entity, const DecodeText& text);
// MTEXT columns of R2018 (the embedded object after group 101) or of earlier versions
// (the "ACAD" extended data); `mtext` keeps what it had when there are none.
void readMTextColumns(GroupSpan entity, MTextE& mtext);

// Objects of the OBJECTS section.
ImageDef readImageDef(GroupSpan object, const DecodeText& text);
MLineStyle readMLineStyle(GroupSpan object, const DecodeText& text,
                          const std::function<int32_t(std::string_view)>& linetype);

} // namespace drawhost::dxf
