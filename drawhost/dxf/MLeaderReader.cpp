/*
 * Reads the groups of one multileader into an MLeaderE with a small state machine. readMLeader
 * hands each group to the step for the current level; the step either recognises an opening or
 * closing group and changes the level, or stores the value and stays. Leader and line groups go to
 * the last branch and its last line, which the opening groups append, so the groups must be taken
 * in file order.
 */
#include "drawhost/dxf/EntityReaders.h"

#include "drawhost/dxf/DxfLimits.h"

#include <algorithm>

namespace drawhost::dxf {

namespace {

// Where in the nested sections a group lies; the same codes mean different things in each.
enum class Level { Entity, Context, Leader, Line };

// Tests only the start of the text, so anything after the brace is accepted.
bool opens(const Group& g, int code, std::string_view word) {
    return g.code == code && g.text.rfind(word, 0) == 0;
}

// Keeps the colour number undecoded. The conversion relies on the group reader having clamped
// integers to 32 bits.
int32_t rawColor(double v) {
    return int32_t(v);
}

// A group of the context data, where the content's geometry is.
void readContext(const Group& g, MLeaderE& mleader, const DecodeText& text) {
    MTextE& mtext = mleader.text;
    MTextColumns& columns = mtext.columns;
    // Each setter returns true once it has taken the group, so the chain stops at the first match.
    // setPoint takes both coordinates, so code 12 here covers 22 as well.
    if (setNumber(g, 40, mleader.scale) || setNumber(g, 41, mtext.height) || setNumber(g, 140, mleader.arrowSize) ||
        setNumber(g, 145, mleader.landingGap) || setPoint(g, 12, mtext.p) || setNumber(g, 43, mtext.width) ||
        setNumber(g, 44, mtext.definedHeight) || setNumber(g, 45, mtext.lineSpacing) ||
        setInt(g, 171, mtext.attachment) || setNumber(g, 142, columns.width) || setNumber(g, 143, columns.gutter) ||
        setPoint(g, 15, mleader.blockPos) || setPoint(g, 16, mleader.blockScale) ||
        setNumber(g, 46, mleader.blockRotation))
        return;
    switch (g.code) {
    case 290:
        mleader.hasText = g.number != 0;
        break;
    case 304:
        // The limit is applied to the raw bytes, before decoding, so the decoder never gets more
        // than that.
        mtext.text = text(g.text.substr(0, kMaxTextBytes));
        break;
    case 340:
        mleader.textStyle = upperName(g.text);
        break;
    case 13:
    case 23:
        // Handled here and not in the chain above because the X group must also record that a
        // direction was given; a group 23 alone stores its Y but leaves hasXDir as it was.
        setPoint(g, 13, mtext.xDir);
        mtext.hasXDir |= g.code == 13;
        break;
    case 90:
        mleader.textColor = rawColor(g.number);
        break;
    case 173:
        // Clamped before the cast, so a value such as 5 becomes 2 and not an enumerator that
        // doesn't exist.
        columns.type = MTextColumns::Type(std::clamp(int(g.number), 0, 2));
        break;
    case 144:
        // Bounds what one entity can make the list hold; further heights are dropped.
        if (columns.heights.size() < 1000)
            columns.heights.push_back(g.number);
        break;
    case 293:
        columns.autoHeight = g.number != 0;
        break;
    case 296:
        mleader.hasBlock = g.number != 0;
        break;
    case 341:
        mleader.block = upperName(g.text);
        break;
    case 93:
        mleader.blockColor = rawColor(g.number);
        break;
    default:
        break;
    }
}

// A group of a LEADER{ section: where its lines end and its dogleg.
void readLeader(const Group& g, MLeaderBranch& branch) {
    // Code 40 is the dogleg length here, while in the context data it is the scale.
    if (setPoint(g, 10, branch.last) || setPoint(g, 11, branch.doglegDir) || setNumber(g, 40, branch.doglegLength))
        return;
    // The sense is reversed: 0 sets the flag and any other value clears it.
    if (g.code == 271)
        branch.horizontal = g.number == 0;
}

// A group of a LEADER_LINE{ section.
void readLine(const Group& g, MLeaderLine& line) {
    // Group 10 starts a vertex with Y at 0, and the group 20 after it fills in the Y.
    if (g.code == 10) {
        if (line.v.size() < kMaxPolylineVertices)
            line.v.push_back({g.number, 0});
    } else if (g.code == 20) {
        // A Y before any X has no vertex to go to, and back() on an empty list is undefined.
        if (!line.v.empty())
            line.v.back().y = g.number;
    } else if (g.code == 91) {
        line.index = int32_t(g.number);
    } else if (g.code == 92) {
        line.rawColor = rawColor(g.number);
    }
}

// A group after the context data: the overrides of the leader's style.
void readOverrides(const Group& g, MLeaderE& mleader, int32_t& arrowIndex) {
    switch (g.code) {
    case 170:
        mleader.leaderType = int(g.number);
        break;
    case 91:
        mleader.leaderColor = rawColor(g.number);
        break;
    case 341:
        mleader.leaderLinetype = upperName(g.text);
        break;
    case 171:
        // Clamped while still a double, so the narrowing to 16 bits can't overflow: 300 is stored
        // as 211.
        mleader.leaderLineweight = int16_t(std::clamp(g.number, -3.0, 211.0));
        break;
    case 291:
        mleader.dogleg = g.number != 0;
        break;
    case 342:
        mleader.arrowBlock = upperName(g.text);
        break;
    case 292:
        mleader.textFrame = g.number != 0;
        break;
    case 94:
        // Remembered for the group 345 that follows, since index and arrow block come in separate
        // groups. The caller holds it between calls; a 345 with no 94 before it is paired with 0.
        arrowIndex = int32_t(g.number);
        break;
    case 345:
        if (mleader.arrowByLine.size() < 1000)
            mleader.arrowByLine.emplace_back(arrowIndex, upperName(g.text));
        break;
    default:
        break;
    }
}

// Each step reads one group at its level of the nested CONTEXT_DATA{ LEADER{ 304..305 }}
// sections and gives the level of the next group.
Level atEntity(const Group& g, MLeaderE& mleader, int32_t& arrowIndex) {
    if (opens(g, 300, "CONTEXT_DATA{"))
        return Level::Context;
    readOverrides(g, mleader, arrowIndex);
    return Level::Entity;
}

Level atContext(const Group& g, MLeaderE& mleader, const DecodeText& text) {
    if (opens(g, 302, "LEADER{")) {
        // At the limit no branch is added, but the level still changes, so that the closing group
        // 303 is matched and the nesting stays in step.
        if (mleader.branches.size() < 1000)
            mleader.branches.emplace_back();
        return Level::Leader;
    }
    if (opens(g, 301, "}"))
        return Level::Entity;
    readContext(g, mleader, text);
    return Level::Context;
}

// A branch exists here: LEADER{ added one, or the branches were at their limit already.
Level atLeader(const Group& g, MLeaderE& mleader) {
    // Code 304 opens a line at this level; one level up, in the context data, it is the text
    // content. Only the code is tested here, not the word.
    if (g.code == 304) {
        if (mleader.branches.back().lines.size() < 1000)
            mleader.branches.back().lines.emplace_back();
        return Level::Line;
    }
    if (g.code == 303)
        return Level::Context;
    readLeader(g, mleader.branches.back());
    return Level::Leader;
}

Level atLine(const Group& g, MLeaderE& mleader) {
    // Only group 305 leaves a line; all other codes stay at this level, even those that open or
    // close sections elsewhere.
    if (g.code == 305)
        return Level::Leader;
    if (!mleader.branches.back().lines.empty())
        readLine(g, mleader.branches.back().lines.back());
    return Level::Line;
}

} // namespace

MLeaderE readMLeader(GroupSpan entity, const DecodeText& text) {
    MLeaderE mleader;
    // The attachment used when the context data has no group 171.
    mleader.text.attachment = 1;
    Level level = Level::Entity;
    int32_t arrowIndex = 0;
    for (const Group* p = entity.first + 1; p < entity.end; ++p) {
        const Group& g = *p;
        // Checked before the level, so extended data ends the reading even inside a section that
        // was never closed; what was read until then is kept.
        if (g.code >= 1000)
            break; // extended data
        switch (level) {
        case Level::Entity:
            level = atEntity(g, mleader, arrowIndex);
            break;
        case Level::Context:
            level = atContext(g, mleader, text);
            break;
        case Level::Leader:
            level = atLeader(g, mleader);
            break;
        case Level::Line:
            level = atLine(g, mleader);
            break;
        }
    }
    return mleader;
}

} // namespace drawhost::dxf
