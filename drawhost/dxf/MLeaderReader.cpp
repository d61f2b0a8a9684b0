#include "drawhost/dxf/EntityReaders.h"

#include "drawhost/dxf/DxfLimits.h"

#include <algorithm>

namespace drawhost::dxf {

namespace {

// Where in the nested sections a group lies; the same codes mean different things in each.
enum class Level { Entity, Context, Leader, Line };

bool opens(const Group& g, int code, std::string_view word) {
    return g.code == code && g.text.rfind(word, 0) == 0;
}

int32_t rawColor(double v) {
    return int32_t(v);
}

void readContext(const Group& g, MLeaderE& d, const DecodeText& text) {
    MTextE& t = d.text;
    switch (g.code) {
    case 40:
        d.scale = g.number;
        break;
    case 41:
        t.height = g.number;
        break;
    case 140:
        d.arrowSize = g.number;
        break;
    case 145:
        d.landingGap = g.number;
        break;
    case 290:
        d.hasText = g.number != 0;
        break;
    case 304:
        t.text = text(g.text.substr(0, kMaxTextBytes));
        break;
    case 340:
        d.textStyle = upperName(g.text);
        break;
    case 12:
        t.p.x = g.number;
        break;
    case 22:
        t.p.y = g.number;
        break;
    case 13:
        t.xDir.x = g.number;
        t.hasXDir = true;
        break;
    case 23:
        t.xDir.y = g.number;
        break;
    case 43:
        t.width = g.number;
        break;
    case 44:
        t.definedHeight = g.number;
        break;
    case 45:
        t.lineSpacing = g.number;
        break;
    case 90:
        d.textColor = rawColor(g.number);
        break;
    case 171:
        t.attachment = int(g.number);
        break;
    case 173:
        t.columns.type = MTextColumns::Type(std::clamp(int(g.number), 0, 2));
        break;
    case 142:
        t.columns.width = g.number;
        break;
    case 143:
        t.columns.gutter = g.number;
        break;
    case 144:
        if (t.columns.heights.size() < 1000)
            t.columns.heights.push_back(g.number);
        break;
    case 293:
        t.columns.autoHeight = g.number != 0;
        break;
    case 296:
        d.hasBlock = g.number != 0;
        break;
    case 341:
        d.block = upperName(g.text);
        break;
    case 15:
        d.blockPos.x = g.number;
        break;
    case 25:
        d.blockPos.y = g.number;
        break;
    case 16:
        d.blockScale.x = g.number;
        break;
    case 26:
        d.blockScale.y = g.number;
        break;
    case 46:
        d.blockRotation = g.number;
        break;
    case 93:
        d.blockColor = rawColor(g.number);
        break;
    default:
        break;
    }
}

void readLeader(const Group& g, MLeaderBranch& b) {
    switch (g.code) {
    case 10:
        b.last.x = g.number;
        break;
    case 20:
        b.last.y = g.number;
        break;
    case 11:
        b.doglegDir.x = g.number;
        break;
    case 21:
        b.doglegDir.y = g.number;
        break;
    case 40:
        b.doglegLength = g.number;
        break;
    case 271:
        b.horizontal = g.number == 0;
        break;
    default:
        break;
    }
}

void readLine(const Group& g, MLeaderLine& l) {
    switch (g.code) {
    case 10:
        if (l.v.size() < kMaxPolylineVertices)
            l.v.push_back({g.number, 0});
        break;
    case 20:
        if (!l.v.empty())
            l.v.back().y = g.number;
        break;
    case 91:
        l.index = int32_t(g.number);
        break;
    case 92:
        l.rawColor = rawColor(g.number);
        break;
    default:
        break;
    }
}

void readOverrides(const Group& g, MLeaderE& d, int32_t& arrowIndex) {
    switch (g.code) {
    case 170:
        d.leaderType = int(g.number);
        break;
    case 91:
        d.leaderColor = rawColor(g.number);
        break;
    case 341:
        d.leaderLinetype = upperName(g.text);
        break;
    case 171:
        d.leaderLineweight = int16_t(std::clamp(g.number, -3.0, 211.0));
        break;
    case 291:
        d.dogleg = g.number != 0;
        break;
    case 342:
        d.arrowBlock = upperName(g.text);
        break;
    case 292:
        d.textFrame = g.number != 0;
        break;
    case 94:
        arrowIndex = int32_t(g.number);
        break;
    case 345:
        if (d.arrowByLine.size() < 1000)
            d.arrowByLine.push_back({arrowIndex, upperName(g.text)});
        break;
    default:
        break;
    }
}

} // namespace

MLeaderE readMLeader(GroupSpan s, const DecodeText& text) {
    MLeaderE d;
    d.text.attachment = 1;
    Level level = Level::Entity;
    int32_t arrowIndex = 0;
    for (const Group* p = s.b + 1; p < s.e; ++p) {
        const Group& g = *p;
        if (g.code >= 1000)
            break; // extended data
        switch (level) {
        case Level::Entity:
            if (opens(g, 300, "CONTEXT_DATA{"))
                level = Level::Context;
            else
                readOverrides(g, d, arrowIndex);
            break;
        case Level::Context:
            if (opens(g, 302, "LEADER{")) {
                if (d.branches.size() < 1000)
                    d.branches.emplace_back();
                level = Level::Leader;
            } else if (opens(g, 301, "}")) {
                level = Level::Entity;
            } else {
                readContext(g, d, text);
            }
            break;
        case Level::Leader:
            if (g.code == 304) {
                if (d.branches.back().lines.size() < 1000)
                    d.branches.back().lines.emplace_back();
                level = Level::Line;
            } else if (g.code == 303) {
                level = Level::Context;
            } else {
                readLeader(g, d.branches.back());
            }
            break;
        case Level::Line:
            if (g.code == 305)
                level = Level::Leader;
            else if (!d.branches.back().lines.empty())
                readLine(g, d.branches.back().lines.back());
            break;
        }
    }
    return d;
}

} // namespace drawhost::dxf
