#pragma once

// Readers of the entities whose groups have an inner structure of their own: MULTILEADER
// (nested context, leader and leader line sections), IMAGE and WIPEOUT, MLINE,
// ACAD_TABLE and SHAPE. Each takes the groups of one entity, from its "0 TYPE" group
// up to the next group 0, and never reads outside them.

#include "drawhost/dxf/Document.h"
#include "drawhost/dxf/GroupReader.h"

#include <functional>
#include <string>
#include <string_view>

namespace drawhost::dxf {

using DecodeText = std::function<std::string(std::string_view)>;

struct GroupSpan {
    const Group* b = nullptr; // the "0 TYPE" group
    const Group* e = nullptr;
};

MLeaderE readMLeader(GroupSpan s, const DecodeText& text);
RasterPlacement readRasterPlacement(GroupSpan s);
ImageE readImage(GroupSpan s);
MLineE readMLine(GroupSpan s, const DecodeText& text, const std::string& fileName);
TableE readTable(GroupSpan s, const DecodeText& text, const std::string& fileName);
ShapeE readShape(GroupSpan s, const DecodeText& text);
// MTEXT columns of R2018 (the embedded object after group 101) or of earlier versions
// (the "ACAD" extended data); `m` keeps what it had when there are none.
void readMTextColumns(GroupSpan s, MTextE& m);

// Objects of the OBJECTS section.
ImageDef readImageDef(GroupSpan s, const DecodeText& text);
MLineStyle readMLineStyle(GroupSpan s, const DecodeText& text,
                          const std::function<int32_t(std::string_view)>& linetype);

} // namespace drawhost::dxf
