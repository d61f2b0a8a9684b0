#pragma once

// The groups of one entity, object or table entry, and the small pieces every reader of
// them shares: how far its own groups reach, and which group sets which value.

#include "drawhost/dxf/Geometry.h"
#include "drawhost/dxf/GroupReader.h"

#include <cstdint>
#include <string_view>

namespace drawhost::dxf {

// From its "0 TYPE" group up to the next group 0.
struct GroupSpan {
    const Group* first = nullptr; // the "0 TYPE" group
    const Group* end = nullptr;   // the next group 0 (or the end of the section)

    std::string_view type() const { return first->text; }
    uint32_t line() const { return first->line; }
};

// fn(group) for every group after the type.
template <typename Fn> void forEachGroup(GroupSpan span, Fn&& fn) {
    for (const Group* g = span.first + 1; g < span.end; ++g)
        fn(*g);
}

// The same, up to an embedded object (group 101): its groups are not the entity's.
template <typename Fn> void forEachGroupBeforeEmbedded(GroupSpan span, Fn&& fn) {
    for (const Group* g = span.first + 1; g < span.end && g->code != 101; ++g)
        fn(*g);
}

// The same, also stopping at the extended data (groups 1000 and up).
template <typename Fn> void forEachOwnGroup(GroupSpan span, Fn&& fn) {
    for (const Group* g = span.first + 1; g < span.end && g->code != 101 && g->code < 1000; ++g)
        fn(*g);
}

// The first group of `code` after the type, or null.
inline const Group* firstGroupOf(GroupSpan span, int32_t code) {
    for (const Group* g = span.first + 1; g < span.end; ++g)
        if (g->code == code)
            return g;
    return nullptr;
}

// Takes the value of `g` when it is the X (group `xCode`) or the Y (`xCode` + 10) of
// `point`; false when it is neither.
inline bool setPoint(const Group& g, int32_t xCode, Vec2& point) {
    if (g.code == xCode)
        point.x = g.number;
    else if (g.code == xCode + 10)
        point.y = g.number;
    else
        return false;
    return true;
}

// Takes the value of `g` when it is group `code`.
inline bool setNumber(const Group& g, int32_t code, double& value) {
    if (g.code != code)
        return false;
    value = g.number;
    return true;
}

inline bool setInt(const Group& g, int32_t code, int& value) {
    if (g.code != code)
        return false;
    value = int(g.number);
    return true;
}

} // namespace drawhost::dxf
