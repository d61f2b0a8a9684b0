#pragma once

// The proxy graphics that CAD programs save with entities a reader may not know (ACIS
// bodies, custom objects): a binary list of drawing commands in groups 310, its size in
// group 92. What they draw becomes plain entities, seen from the top.

#include "drawhost/dxf/Document.h"
#include "drawhost/dxf/GroupReader.h"

#include <string>
#include <vector>

namespace drawhost::dxf {

// The bytes of the first run of 310 groups after a group 92 or 160 in [b, e); empty
// when there is none or its hex digits are broken.
std::vector<uint8_t> proxyGraphicsBytes(const Group* b, const Group* e);

// The lines, circles, arcs, polygons and mesh edges of the graphics, in world
// coordinates; `layers` are the document's layers, which the graphics name by index.
// Commands that are malformed or unknown (text among them) are left out.
std::vector<Entity> decodeProxyGraphics(const std::vector<uint8_t>& bytes, const EntityCommon& owner,
                                        size_t layerCount);

} // namespace drawhost::dxf
