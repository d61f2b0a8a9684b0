/*
 * Turns the text of a DXF file into a Document. The text is split into groups up front; run() then
 * walks them by index, readSection() bounds a section, and small tables of names pick the member
 * that reads a section, table entry or entity. Readers append to the one document, so later
 * sections find what earlier ones left: layer handles, style names, the text codec chosen from the
 * header. Layers and linetypes are created at first mention, so a name may be used ahead of its
 * table entry. An unclosed section or block ends the reading with an exception.
 */
#include "drawhost/dxf/DocumentReader.h"

#include "drawhost/dxf/DxfError.h"
#include "drawhost/dxf/DxfLimits.h"
#include "drawhost/dxf/EntityReaders.h"
#include "drawhost/dxf/GroupReader.h"
#include "drawhost/dxf/GroupSpan.h"
#include "drawhost/dxf/ProxyGraphics.h"
#include "drawhost/dxf/TextCodec.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <optional>
#include <unordered_map>

namespace drawhost::dxf {

std::string upperName(std::string_view s) {
    std::string out(s);
    // Works byte by byte. The cast to unsigned char matters because std::toupper is undefined for
    // negative values, and bytes from 0x80 up are negative where char is signed.
    for (char& ch : out)
        ch = char(std::toupper((unsigned char)ch));
    return out;
}

int32_t Document::styleNamed(std::string_view name) const {
    // An empty name asks for STANDARD. The map is filled while the STYLE table is read, so an
    // entity that is read before that table gets -1.
    auto it = styleByName.find(upperName(name.empty() ? std::string_view("STANDARD") : name));
    return it == styleByName.end() ? -1 : it->second;
}

namespace {

// A group 0 with this (upper-case) word: the start of a section, table, block or
// entity, or one of ENDSEC, ENDTAB, ENDBLK, SEQEND and EOF.
bool isMarker(const Group& g, std::string_view word) {
    // The length test comes first and the letters are folded one at a time, so no upper-case copy
    // is made. That counts because the searches for ENDSEC and ENDBLK run this test on one group
    // after another.
    if (g.code != 0 || g.text.size() != word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::toupper((unsigned char)g.text[i]) != word[i])
            return false;
    return true;
}

// Walks the groups of an entity in order, for the entities whose groups repeat in a
// fixed order (hatch boundary paths, their edges and the pattern lines).
class GroupCursor {
public:
    GroupCursor(const Group* at, const Group* end) : at_(at), end_(end) {}

    bool done() const { return at_ >= end_; }
    bool at(int32_t code) const { return at_ < end_ && at_->code == code; }
    // Does not look at the end, so a caller must have seen at() succeed first.
    void skip() { ++at_; }
    // Stops at the end when the code does not occur; number() then yields its fallback and loops
    // driven by at() do not start.
    void skipTo(int32_t code) {
        while (at_ < end_ && at_->code != code)
            ++at_;
    }
    // Takes the next group's value when it is of `code`.
    bool take(int32_t code, double& value) {
        if (!at(code))
            return false;
        value = at_->number;
        ++at_;
        return true;
    }
    // The next group's value when it is of `code`, else `fallback`.
    double number(int32_t code, double fallback = 0) {
        double value = fallback;
        take(code, value);
        return value;
    }

private:
    const Group* at_;
    const Group* end_;
};

// One entity's groups, and where the groups after it start: POLYLINE and INSERT own
// the VERTEX and ATTRIB entities that follow them, and move `next` past those.
struct EntityGroups {
    GroupSpan own;
    // Set to the end of `own` before the entity's reader runs. A reader that takes over following
    // entities must advance it, or readEntities() would visit them a second time.
    size_t next = 0; // index of the group 0 after `own`
    size_t end = 0;  // of the section or block
};

// The view direction of a viewport looks down on the XY plane (or is not given).
bool isTopView(const Vec3& direction) {
    bool none = direction.x == 0 && direction.y == 0 && direction.z == 0;
    // The tolerance is relative to z, so the length of the vector does not matter: (0, 0, 5) and
    // (0, 0, 0.01) both pass, while (1, 0, 1) and (0, 0, -1) do not.
    return none || (direction.z > 0 && std::hypot(direction.x, direction.y) <= 1e-9 * direction.z);
}

// The header of a POLYLINE: its flags, default widths and mesh size.
struct PolylineHeader {
    int flags = 0;
    int meshM = 0, meshN = 0; // groups 71 and 72
    double startWidth = 0, endWidth = 0;

    bool polyface() const { return (flags & 64) != 0; }
    bool mesh() const { return (flags & 16) != 0; }
};

// A polyface mesh's faces (vertex numbers from 1, negative for a hidden edge) as the
// edges between its vertices (indices from 0), each face's edges in turn.
std::vector<std::pair<int32_t, int32_t>> polyfaceEdges(const std::vector<std::array<int, 4>>& faces, int vertexCount) {
    std::vector<std::pair<int32_t, int32_t>> edges;
    for (const auto& face : faces) {
        // A fourth number of 0 means a triangle, whose last edge runs from the third corner back
        // to the first.
        int corners = face[3] != 0 ? 4 : 3;
        for (int j = 0; j < corners; ++j) {
            // The sign belongs to the edge that starts at a corner, so `from` keeps it and `to`
            // drops it. With three vertices, the face {1, -2, 3, 0} gives the edges 0-1 and 2-0;
            // the one from vertex 2 to vertex 3 is hidden. Numbers beyond the vertex count drop
            // the edge, so the indices returned stay within the polyline's vertices.
            int from = face[size_t(j)], to = std::abs(face[size_t((j + 1) % corners)]);
            if (from > 0 && to >= 1 && from <= vertexCount && to <= vertexCount)
                edges.emplace_back(from - 1, to - 1);
        }
    }
    return edges;
}

// The edges of an M x N polygon mesh, closed in M or N as its flags say.
std::vector<std::pair<int32_t, int32_t>> meshEdges(const PolylineHeader& header) {
    std::vector<std::pair<int32_t, int32_t>> edges;
    // Vertices are stored row after row, so row r and column c is index r * n + c. The indices run
    // up to m * n - 1, and the caller must have checked that so many vertices exist.
    const int m = header.meshM, n = header.meshN;
    bool closeM = (header.flags & 1) != 0, closeN = (header.flags & 32) != 0;
    for (int row = 0; row < m; ++row)
        for (int column = 0; column < n; ++column) {
            int at = row * n + column;
            // The modulo takes effect only at the last column of a closed mesh, where it leads
            // back to column 0. An open 2 x 3 mesh gives 2 edges in each row and 3 between the
            // rows, 7 in all; closed in N it has 9.
            if (column + 1 < n || closeN)
                edges.emplace_back(at, row * n + (column + 1) % n);
            if (row + 1 < m || closeM)
                edges.emplace_back(at, ((row + 1) % m) * n + column);
        }
    return edges;
}

HatchPath readHatchPolylinePath(GroupCursor& cursor) {
    HatchPath path;
    path.polyline = true;
    // The reads follow the order in which the file stores the groups. Reordering them would leave
    // the cursor standing on a group that the next read does not ask for, and the values would
    // fall back to their defaults.
    bool bulges = cursor.number(72) != 0;
    path.closed = cursor.number(73, 1) != 0;
    double count = cursor.number(93);
    // The count is the file's claim, and at(10) is what is really there: with a count of 5 and
    // three vertices the loop ends after three.
    for (int64_t k = 0; k < int64_t(count) && cursor.at(10); ++k) {
        Vertex vertex;
        vertex.p.x = cursor.number(10);
        vertex.p.y = cursor.number(20);
        // A bulge is taken when it is present even if group 72 announced none; otherwise the stray
        // 42 would stop the loop at the next test for group 10.
        if (bulges || cursor.at(42))
            vertex.bulge = cursor.number(42);
        path.v.push_back(vertex);
    }
    return path;
}

void readHatchPatternLines(GroupCursor& cursor, std::vector<HatchLine>& pattern) {
    // Between the last path and the pattern come groups that are not kept, such as the hatch style
    // and the pattern's angle and scale. A hatch without group 78 runs the cursor to its end and
    // gets no pattern lines.
    cursor.skipTo(78);
    double count = cursor.number(78);
    for (int64_t k = 0; k < int64_t(count) && cursor.at(53); ++k) {
        HatchLine line;
        line.angleDeg = cursor.number(53);
        // Braces evaluate their contents from left to right, which the cursor depends on: 43 has
        // to be taken before 44. Function arguments in parentheses would have no such order.
        line.base = {cursor.number(43), cursor.number(44)};
        line.offset = {cursor.number(45), cursor.number(46)};
        double dashes = cursor.number(79);
        for (int64_t j = 0; j < int64_t(dashes) && cursor.at(49); ++j)
            line.dashes.push_back(cursor.number(49));
        pattern.push_back(std::move(line));
    }
}

class Reader {
public:
    Reader(std::string_view text, const std::string& fileName) : file_(fileName) {
        groups_ = readGroups(text, fileName);
    }

    Document run() {
        // Layer "0" is put in before anything is read, so the default layer index 0 of
        // EntityCommon is valid even in a file without a LAYER table. Its own table entry later
        // finds it by name and fills it in.
        Layer zero;
        zero.name = "0";
        doc_.layers.push_back(zero);
        layerIndex_["0"] = 0;
        size_t i = 0;
        bool sawSection = false;
        while (i < groups_.size()) {
            const Group& g = groups_[i];
            if (isMarker(g, "EOF"))
                break;
            if (isMarker(g, "SECTION")) {
                sawSection = true;
                i = readSection(i);
                continue;
            }
            // Groups of other codes ahead of the first section, such as 999 comments, are passed
            // over; a group 0 with another word shows that this is no DXF file. An EOF there
            // leaves the loop and is reported by the check after it.
            if (g.code == 0 && !sawSection)
                throw dxfError(kErrNotDxf, file_ + ": line " + std::to_string(g.line) +
                                               ": not a DXF file (expected 0 SECTION, found '" +
                                               std::string(g.text.substr(0, 40)) + "')");
            ++i;
        }
        if (!sawSection)
            throw dxfError(kErrNotDxf, file_ + ": not a DXF file (no SECTION)");
        // Done after the last section, when the styles are known whatever the order of the tables
        // was. A handle that names no style leaves the mark's style at -1.
        for (const PendingMark& p : pendingMarkStyles_) {
            auto it = doc_.styleByHandle.find(p.styleHandle);
            if (it != doc_.styleByHandle.end())
                doc_.linetypes[size_t(p.linetype)].marks[p.mark].style = it->second;
        }
        // The document is moved out, so run() can be called once per Reader.
        return std::move(doc_);
    }

private:
    using ReadSection = void (Reader::*)(size_t begin, size_t end);
    using ReadTableEntry = void (Reader::*)(GroupSpan entry);
    using ReadEntityData = EntityData (Reader::*)(EntityGroups& groups);

    // What the reader makes of an entity type.
    struct EntityKind {
        std::string_view name;
        ReadEntityData read; // null: drawn with the entity that owns it, or not at all
    };
    // There are two kinds of null here. No row at all means an unknown type, which readUnknown()
    // still tries to draw by its proxy graphics; a row whose `read` is null means a known type
    // that readEntities() leaves out.
    static const EntityKind* entityKindOf(std::string_view type);

    // ---- groups ----
    // The index of the next group 0 after `i`, or `end`.
    size_t nextMarker(size_t i, size_t end) const {
        // Steps before it looks, so it may be called on a group 0 and finds the one after it.
        ++i;
        while (i < end && groups_[i].code != 0)
            ++i;
        return i;
    }
    // The span starts with the group 0 itself and ends before the next one. Code that walks it by
    // hand therefore begins at `first + 1`.
    GroupSpan spanAt(size_t i, size_t end) const { return GroupSpan{&groups_[i], groups_.data() + nextMarker(i, end)}; }
    std::string decode(std::string_view raw) const { return codec_ ? codec_->decode(raw) : std::string(raw); }
    DecodeText decoder() const {
        // The lambda holds `this`, so it may be used only while the reader lives.
        return [this](std::string_view raw) { return decode(raw); };
    }
    [[noreturn]] void throwLimit(uint32_t line, const std::string& what) const {
        throw dxfError(kErrLimit, file_ + ": line " + std::to_string(line) + ": " + what);
    }

    // Finds a layer or creates it, without regard to case. A layer that entities name but no table
    // defines keeps the defaults of Layer. Indices stay valid because layers are only appended,
    // but a reference into the vector may not survive a call.
    int32_t layerOf(std::string_view name) {
        std::string key = upperName(name);
        auto it = layerIndex_.find(key);
        if (it != layerIndex_.end())
            return it->second;
        Layer layer;
        layer.name = decode(name);
        doc_.layers.push_back(layer);
        auto index = int32_t(doc_.layers.size() - 1);
        layerIndex_[key] = index;
        return index;
    }
    // The special names map to negative constants and never enter the vector, so callers must test
    // the sign before using the result as an index. A name not seen before gets an entry without
    // dashes, which its LTYPE entry fills in if it comes later.
    int32_t linetypeOf(std::string_view name) {
        std::string key = upperName(name);
        if (key == "BYLAYER")
            return kLinetypeByLayer;
        if (key == "BYBLOCK")
            return kLinetypeByBlock;
        if (key == "CONTINUOUS" || key.empty())
            return kLinetypeContinuous;
        auto it = linetypeIndex_.find(key);
        if (it != linetypeIndex_.end())
            return it->second;
        Linetype linetype;
        linetype.name = std::string(name);
        doc_.linetypes.push_back(std::move(linetype));
        auto index = int32_t(doc_.linetypes.size() - 1);
        linetypeIndex_[key] = index;
        return index;
    }

    // ---- sections ----
    // The section whose "0 SECTION" is at `i`; returns the index after its ENDSEC.
    size_t readSection(size_t i) {
        static const std::pair<std::string_view, ReadSection> kSections[] = {
            {"HEADER", &Reader::readHeader},   {"TABLES", &Reader::readTables},
            {"BLOCKS", &Reader::readBlocks},   {"ENTITIES", &Reader::readEntitiesSection},
            {"OBJECTS", &Reader::readObjects},
        };
        uint32_t startLine = groups_[i].line;
        ++i;
        if (i >= groups_.size() || groups_[i].code != 2)
            throw dxfError(kErrMalformed,
                           file_ + ": line " + std::to_string(startLine) + ": SECTION without a name (group 2)");
        std::string name = upperName(groups_[i].text);
        ++i;
        size_t end = i;
        // A SECTION or EOF met first also stops the search, so a missing ENDSEC is reported for
        // the section that lacks it and the next section is not swallowed.
        while (end < groups_.size() && !isMarker(groups_[end], "ENDSEC") && !isMarker(groups_[end], "SECTION") &&
               !isMarker(groups_[end], "EOF"))
            ++end;
        if (end >= groups_.size() || !isMarker(groups_[end], "ENDSEC"))
            throw dxfError(kErrTruncated, file_ + ": line " + std::to_string(startLine) + ": section " + name +
                                              " is not closed by ENDSEC");
        // A section with another name, such as CLASSES, matches no row and is passed over, though
        // it still had to be closed.
        for (const auto& [sectionName, read] : kSections)
            if (name == sectionName)
                (this->*read)(i, end);
        return end + 1;
    }

    // ---- HEADER ----
    void readHeader(size_t i, size_t end) {
        std::string var;
        for (; i < end; ++i) {
            const Group& g = groups_[i];
            // Group 9 names a variable, and the groups after it are its values until the next 9. A
            // point therefore arrives as separate calls for 10 and 20 under the same name.
            if (g.code == 9)
                var = upperName(g.text);
            else
                readHeaderValue(var, g);
        }
        ensureCodec();
    }
    void readHeaderValue(const std::string& var, const Group& g) {
        Header& h = doc_.header;
        // The flag for $LIMMIN is assigned, not accumulated, so a group 30 after the point would
        // clear it again; `point` keeps such a group out. The paper limits use |= and need no such
        // guard. A scale of zero or less is ignored and leaves the default of 1 in Header.
        const bool point = g.code == 10 || g.code == 20;
        if (var == "$ACADVER" && g.code == 1)
            h.acadVersion = upperName(g.text);
        else if (var == "$DWGCODEPAGE" && g.code == 3)
            h.codepage = std::string(g.text);
        else if (var == "$INSUNITS")
            setInt(g, 70, h.insUnits);
        else if (var == "$TILEMODE")
            setInt(g, 70, h.tileMode);
        else if (var == "$LTSCALE" && g.code == 40 && g.number > 0)
            h.ltScale = g.number;
        else if (var == "$PDMODE")
            setInt(g, 70, h.pdMode);
        else if (var == "$PDSIZE")
            setNumber(g, 40, h.pdSize);
        else if (var == "$DIMSCALE" && g.code == 40 && g.number > 0)
            h.dimScale = g.number;
        else if (var == "$DIMASZ" && g.code == 40 && g.number >= 0)
            h.dimArrowSize = g.number;
        else if (var == "$LIMMIN" && point)
            h.hasLimits = setPoint(g, 10, h.limMin);
        else if (var == "$LIMMAX")
            setPoint(g, 10, h.limMax);
        else if (var == "$PSLTSCALE" && g.code == 70)
            h.psLtScale = g.number != 0;
        else if (var == "$PLIMMIN" || var == "$PLIMMAX")
            h.hasPaperLimits |= setPoint(g, 10, var == "$PLIMMIN" ? h.pLimMin : h.pLimMax);
    }
    void ensureCodec() {
        // The codec is made once, by the first section that needs it. Header values read after
        // that no longer change how text is decoded.
        if (codec_)
            return;
        const std::string& version = doc_.header.acadVersion;
        // DXF text is UTF-8 from AC1021 on and in the header's code page before that. With the
        // length fixed at six, comparing the strings orders the versions: AC1015 is below the
        // limit and AC1032 above it. A missing version falls back to the code page.
        bool utf8 = version.size() == 6 && version.rfind("AC", 0) == 0 && version >= "AC1021";
        codec_ = std::make_unique<TextCodec>(doc_.header.codepage, utf8);
    }

    // ---- TABLES ----
    void readTables(size_t i, size_t end) {
        static const std::pair<std::string_view, ReadTableEntry> kEntries[] = {
            {"LAYER", &Reader::readLayer},
            {"LTYPE", &Reader::readLinetype},
            {"STYLE", &Reader::readStyle},
            {"BLOCK_RECORD", &Reader::readBlockRecord},
        };
        ensureCodec();
        while (i < end) {
            // The table that an entry stands in is not tracked; the entry's own type chooses its
            // reader. The TABLE line and the groups that belong to it are stepped over.
            if (groups_[i].code != 0 || isMarker(groups_[i], "TABLE") || isMarker(groups_[i], "ENDTAB")) {
                ++i;
                continue;
            }
            GroupSpan entry = spanAt(i, end);
            std::string type = upperName(entry.type());
            for (const auto& [name, read] : kEntries)
                if (type == name)
                    (this->*read)(entry);
            i = size_t(entry.end - groups_.data());
        }
    }
    void readLayer(GroupSpan entry) {
        const Group* name = firstGroupOf(entry, 2);
        if (!name)
            return;
        int32_t index = layerOf(name->text);
        // Taken after layerOf(), which may have moved the vector. The reference stays good in the
        // loop below because linetypeOf() grows only the linetypes.
        Layer& layer = doc_.layers[size_t(index)];
        forEachGroup(entry, [&](const Group& g) {
            switch (g.code) {
            case 5:
                // The first handle is kept, also when a second entry repeats the layer's name, so
                // the layer and the map by handle agree.
                if (layer.handle.empty()) {
                    layer.handle = upperName(g.text);
                    doc_.layerByHandle[layer.handle] = index;
                }
                break;
            case 62:
                // The sign carries the off state and the magnitude the colour: -3 is colour 3 on a
                // layer that is switched off.
                layer.color = int16_t(std::clamp(std::abs(g.number), 0.0, 256.0));
                layer.off = g.number < 0;
                break;
            case 420:
                // Masked to 24 bits, so a stored colour is never negative and cannot be mistaken
                // for the -1 that means none.
                layer.trueColor = int32_t(int64_t(g.number) & 0xFFFFFF);
                break;
            case 70:
                layer.frozen = (int64_t(g.number) & 1) != 0;
                break;
            case 290:
                layer.plot = g.number != 0;
                break;
            case 6:
                layer.linetype = linetypeOf(g.text);
                break;
            case 370:
                // The range keeps the three negative special values and ends at 211, the widest
                // DXF lineweight, in hundredths of a millimetre. Clamping comes before the cast so
                // that the value fits an int16_t.
                layer.lineweight = int16_t(std::clamp(g.number, -3.0, 211.0));
                break;
            default:
                break;
            }
        });
        // A layer has nothing to inherit from, so BYLAYER and BYBLOCK become continuous. The
        // constant for continuous is negative too and is simply stored again.
        if (layer.linetype < 0)
            layer.linetype = kLinetypeContinuous;
    }
    void readLinetype(GroupSpan entry) {
        const Group* name = firstGroupOf(entry, 2);
        if (!name)
            return;
        int32_t index = linetypeOf(name->text);
        // ByLayer, ByBlock and Continuous are usual entries of the table, but they are constants
        // here and have no place in the vector to fill.
        if (index < 0)
            return;
        Linetype& linetype = doc_.linetypes[size_t(index)];
        // Cleared so that a second entry of the same name replaces the pattern and does not
        // lengthen it.
        linetype.dashes.clear();
        linetype.marks.clear();
        // Points into linetype.marks, which may move when a mark is added. It stays valid because
        // startMark(), the one place that adds marks, also returns the pointer that replaces it.
        LinetypeMark* mark = nullptr; // the text or shape at the dash just read
        forEachGroup(entry, [&](const Group& g) {
            switch (g.code) {
            case 5:
                doc_.linetypeByHandle.emplace(upperName(g.text), index);
                break;
            case 49:
                // A new dash ends the mark before it, so groups that follow without a 74 of their
                // own change nothing.
                mark = nullptr;
                if (linetype.dashes.size() < 64)
                    linetype.dashes.push_back(g.number);
                break;
            case 74:
                mark = startMark(linetype, int(g.number));
                break;
            case 340:
                // The open mark is the last one in the vector. Its position is noted, not its
                // address, because the vector can still grow before run() resolves the handle.
                if (mark)
                    pendingMarkStyles_.push_back({index, linetype.marks.size() - 1, upperName(g.text)});
                break;
            default:
                if (mark)
                    readMarkGroup(g, *mark);
                break;
            }
        });
    }
    // The text or shape that group 74 (bit 2 or 4 of `flags`) puts at the last dash, or
    // null when there is none.
    static LinetypeMark* startMark(Linetype& linetype, int flags) {
        // Without bit 2 or 4 the dash is plain. With flags 3 the dash carries a text (bit 2) whose
        // rotation is absolute (bit 1).
        if ((flags & 6) == 0 || linetype.dashes.empty() || linetype.marks.size() >= 64)
            return nullptr;
        LinetypeMark& mark = linetype.marks.emplace_back();
        mark.afterDash = linetype.dashes.size() - 1;
        mark.absoluteRotation = flags & 1;
        return &mark;
    }
    void readMarkGroup(const Group& g, LinetypeMark& mark) const {
        // Each setter answers whether the group was its own, so the chain ends at the first one
        // that took it. The entity readers below use the same idiom.
        if (setNumber(g, 46, mark.scale) || setNumber(g, 50, mark.rotationDeg) || setNumber(g, 44, mark.offset.x) ||
            setNumber(g, 45, mark.offset.y))
            return;
        if (g.code == 75)
            mark.shape = int32_t(g.number);
        else if (g.code == 9)
            mark.text = decode(g.text.substr(0, 256));
    }
    void readStyle(GroupSpan entry) {
        TextStyle style;
        bool acad = false;
        forEachGroup(entry, [&](const Group& g) {
            // Extended data is sorted out before the ordinary codes. Group 1001 names the
            // application that the following values belong to, so `acad` holds until the next
            // 1001.
            if (g.code == 1001)
                acad = upperName(g.text) == "ACAD";
            else if (g.code >= 1000)
                readStyleExtendedData(g, acad, style);
            else if (g.code == 2)
                style.name = std::string(g.text);
            else if (g.code == 5)
                style.handle = upperName(g.text);
            else if (g.code == 3)
                style.fontFile = decode(g.text);
            else if (g.code == 70)
                style.shapes = (int64_t(g.number) & 1) != 0;
            else if (g.code == 41 && g.number > 0)
                style.widthFactor = g.number;
            else
                setNumber(g, 50, style.obliqueDeg);
        });
        // Chosen after the loop because the family and its bold and italic bits arrive last, in
        // the extended data. A TrueType family takes precedence over the font file.
        style.face = chooseFace(style.family.empty() ? style.fontFile : style.family, style.bold, style.italic);
        if (!style.handle.empty())
            doc_.styleByHandle[style.handle] = int32_t(doc_.styles.size());
        // The first style of a name is kept, while for a handle the last one counts. A shape
        // file's entry has an empty name in DXF and is reached by handle alone, since styleNamed()
        // turns an empty name into STANDARD. Both maps take the index before the push_back that
        // fills it.
        doc_.styleByName.emplace(upperName(style.name), int32_t(doc_.styles.size()));
        doc_.styles.push_back(style);
    }
    // The TrueType family and its bold and italic bits, as the style's "ACAD" extended
    // data keeps them.
    void readStyleExtendedData(const Group& g, bool acad, TextStyle& style) const {
        // The first string is the family; further strings leave it as it is.
        if (acad && g.code == 1000 && style.family.empty()) {
            style.family = decode(g.text);
        } else if (acad && g.code == 1071) {
            // Goes through int64_t because converting a negative double directly to uint32_t is
            // undefined, and group 1071 is a signed number.
            auto bits = uint32_t(int64_t(g.number));
            style.italic = bits & 0x01000000;
            style.bold = bits & 0x02000000;
        }
    }
    void readBlockRecord(GroupSpan entry) {
        std::string handle, name;
        forEachGroup(entry, [&](const Group& g) {
            if (g.code == 5 && handle.empty())
                handle = upperName(g.text);
            else if (g.code == 2 && name.empty())
                name = upperName(g.text);
        });
        if (!handle.empty())
            doc_.blockRecords[handle] = name;
    }

    // ---- BLOCKS ----
    void readBlocks(size_t i, size_t end) {
        ensureCodec();
        while (i < end) {
            if (!isMarker(groups_[i], "BLOCK")) {
                ++i;
                continue;
            }
            Block block;
            block.line = groups_[i].line;
            GroupSpan header = spanAt(i, end);
            forEachGroup(header, [&](const Group& g) {
                if (g.code == 2 && block.name.empty())
                    block.name = decode(g.text);
                else if (g.code == 330 && block.recordHandle.empty())
                    block.recordHandle = upperName(g.text);
                else
                    setPoint(g, 10, block.base);
            });
            size_t first = size_t(header.end - groups_.data()), close = first;
            // Another BLOCK also ends the search, so a missing ENDBLK is reported for the block
            // that lacks it and its neighbour's entities are not taken in.
            while (close < end && !isMarker(groups_[close], "ENDBLK") && !isMarker(groups_[close], "BLOCK"))
                ++close;
            if (close >= end || !isMarker(groups_[close], "ENDBLK"))
                throw dxfError(kErrTruncated, file_ + ": line " + std::to_string(block.line) + ": block '" +
                                                  block.name + "' is not closed by ENDBLK");
            readEntities(first, close, block.entities);
            // The key has to be made before the block is moved away on the next line.
            std::string key = upperName(block.name);
            doc_.blocks.push_back(std::move(block));
            // When a name occurs twice, lookups find the later block; the earlier one stays in the
            // vector, so existing indices keep their meaning.
            doc_.blockIndex[key] = doc_.blocks.size() - 1;
            // Steps over the groups that belong to ENDBLK itself, such as its handle and layer.
            i = nextMarker(close, end);
        }
    }

    // ---- ENTITIES ----
    void readEntitiesSection(size_t i, size_t end) { readEntities(i, end, doc_.entities); }
    void readEntities(size_t i, size_t end, std::vector<Entity>& out) {
        ensureCodec();
        // Room for every group 0, which is more than the entities (VERTEX and SEQEND
        // among them): growing a vector of large entities step by step moves them all.
        out.reserve(out.size() +
                    size_t(std::count_if(groups_.begin() + std::ptrdiff_t(i), groups_.begin() + std::ptrdiff_t(end),
                                         [](const Group& g) { return g.code == 0; })));
        while (i < end) {
            if (groups_[i].code != 0) {
                ++i;
                continue;
            }
            EntityGroups groups{spanAt(i, end), 0, end};
            groups.next = size_t(groups.own.end - groups_.data());
            // Counted before the entity is read, so the limit ends the work before more memory is
            // spent.
            countEntity(groups.own.line());
            const EntityKind* kind = entityKindOf(groups.own.type());
            // Loose sequence parts and attribute definitions are no entities of their own.
            if (!kind || kind->read)
                out.push_back(readEntity(kind, groups));
            // Continues at `next`, not at the end of the entity's own groups, since readPolyline()
            // and readInsert() may have moved it past the entities they took.
            i = groups.next;
        }
    }
    void countEntity(uint32_t line) {
        // One count runs over the whole document: entities in blocks and in the ENTITIES section,
        // and the VERTEX and ATTRIB entities read by their owners.
        if (++entityCount_ > kMaxEntities)
            throwLimit(line, "more than " + std::to_string(kMaxEntities) + " entities");
    }
    // Skips the SEQEND that closes the entities a POLYLINE or INSERT owns.
    void skipSeqend(EntityGroups& groups) const {
        // Its absence is tolerated: `next` then already stands on the following entity, which is
        // read as usual.
        if (groups.next < groups.end && isMarker(groups_[groups.next], "SEQEND"))
            groups.next = nextMarker(groups.next, groups.end);
    }

    Entity readEntity(const EntityKind* kind, EntityGroups& groups) {
        Entity entity;
        // The common properties come first because readUnknown() hands them on to the decoding of
        // proxy graphics.
        readCommon(groups.own, entity.common);
        entity.data = kind ? (this->*kind->read)(groups) : readUnknown(groups.own, entity.common);
        return entity;
    }

    void readCommon(GroupSpan span, EntityCommon& common) {
        common.line = span.line();
        bool ownerSeen = false;
        forEachGroupBeforeEmbedded(span, [&](const Group& g) {
            switch (g.code) {
            case 8:
                common.layer = layerOf(g.text);
                break;
            case 62:
                common.color = int16_t(std::clamp(std::abs(g.number), 0.0, 257.0));
                break;
            case 420:
                common.trueColor = int32_t(int64_t(g.number) & 0xFFFFFF);
                break;
            case 6:
                common.linetype = linetypeOf(g.text);
                break;
            case 48:
                if (g.number > 0)
                    common.linetypeScale = g.number;
                break;
            case 370:
                common.lineweight = int16_t(std::clamp(g.number, -3.0, 211.0));
                break;
            case 67:
                common.paperSpace = g.number != 0;
                break;
            case 60:
                common.invisible = g.number != 0;
                break;
            case 210:
            case 220:
            case 230:
                (g.code == 210   ? common.extrusion.x
                 : g.code == 220 ? common.extrusion.y
                                 : common.extrusion.z) = g.number;
                break;
            case 330:
                if (!ownerSeen)
                    common.owner = upperName(g.text);
                ownerSeen = true;
                break;
            case 5:
                if (common.handle.empty())
                    common.handle = upperName(g.text);
                break;
            default:
                break;
            }
        });
    }

    // ACIS bodies and custom objects draw by their proxy graphics, when the file has them;
    // anything else is counted as skipped where it would show.
    EntityData readUnknown(GroupSpan span, const EntityCommon& common) const {
        std::string type = upperName(span.type());
        std::vector<Entity> parts =
            decodeProxyGraphics(proxyGraphicsBytes(span.first + 1, span.end), common, doc_.layers.size());
        if (!parts.empty())
            return ProxyE{type, std::move(parts)};
        return UnknownE{type};
    }

    // ---- the entities, one reader each (see entityKindOf) ----
    EntityData readLine(EntityGroups& groups) {
        LineE line;
        forEachGroupBeforeEmbedded(groups.own,
                                   [&](const Group& g) { setPoint(g, 10, line.p1) || setPoint(g, 11, line.p2); });
        return line;
    }
    XLineE readConstructionLine(GroupSpan span, bool ray) {
        XLineE line;
        line.ray = ray;
        forEachGroupBeforeEmbedded(span,
                                   [&](const Group& g) { setPoint(g, 10, line.base) || setPoint(g, 11, line.dir); });
        return line;
    }
    EntityData readXLine(EntityGroups& groups) { return readConstructionLine(groups.own, false); }
    EntityData readRay(EntityGroups& groups) { return readConstructionLine(groups.own, true); }
    EntityData readPoint(EntityGroups& groups) {
        PointE point;
        forEachGroupBeforeEmbedded(groups.own, [&](const Group& g) { setPoint(g, 10, point.p); });
        return point;
    }
    EntityData readCircle(EntityGroups& groups) {
        CircleE circle;
        forEachGroupBeforeEmbedded(groups.own,
                                   [&](const Group& g) { setPoint(g, 10, circle.c) || setNumber(g, 40, circle.r); });
        return circle;
    }
    EntityData readArc(EntityGroups& groups) {
        ArcE arc;
        forEachGroupBeforeEmbedded(groups.own, [&](const Group& g) {
            setPoint(g, 10, arc.c) || setNumber(g, 40, arc.r) || setNumber(g, 50, arc.startDeg) ||
                setNumber(g, 51, arc.endDeg);
        });
        return arc;
    }
    EntityData readEllipse(EntityGroups& groups) {
        EllipseE ellipse;
        forEachGroupBeforeEmbedded(groups.own, [&](const Group& g) {
            // The parameters in groups 41 and 42 are radians, unlike the degrees of ARC and of
            // elliptic hatch edges. Without them the defaults of EllipseE give the full ellipse.
            setPoint(g, 10, ellipse.c) || setPoint(g, 11, ellipse.major) || setNumber(g, 40, ellipse.ratio) ||
                setNumber(g, 41, ellipse.t0) || setNumber(g, 42, ellipse.t1);
        });
        return ellipse;
    }
    // SOLID and TRACE are filled, 3DFACE is its edges; a missing fourth corner is the third.
    QuadE readQuad(GroupSpan span, bool filled) {
        QuadE quad;
        quad.filled = filled;
        bool hasFourth = false;
        forEachGroupBeforeEmbedded(span, [&](const Group& g) {
            // The last digit is the corner: 12 is the x of p[2] and 22 its y.
            if (g.code >= 10 && g.code <= 13) {
                quad.p[g.code - 10].x = g.number;
                hasFourth |= g.code == 13;
            } else if (g.code >= 20 && g.code <= 23) {
                quad.p[g.code - 20].y = g.number;
            } else {
                setInt(g, 70, quad.hiddenEdges);
            }
        });
        if (!hasFourth)
            quad.p[3] = quad.p[2];
        return quad;
    }
    EntityData readSolid(EntityGroups& groups) { return readQuad(groups.own, true); }
    EntityData readFace(EntityGroups& groups) { return readQuad(groups.own, false); }
    EntityData readDimension(EntityGroups& groups) {
        DimensionE dimension;
        forEachGroupBeforeEmbedded(groups.own, [&](const Group& g) {
            if (g.code == 2 && dimension.block.empty())
                dimension.block = decode(g.text);
        });
        return dimension;
    }
    EntityData readLeader(EntityGroups& groups) {
        LeaderE leader;
        forEachGroupBeforeEmbedded(groups.own, [&](const Group& g) {
            if (g.code == 71)
                leader.arrow = g.number != 0;
            else if (g.code == 10)
                leader.v.push_back({g.number, 0});
            else if (g.code == 20 && !leader.v.empty())
                leader.v.back().y = g.number;
        });
        return leader;
    }
    EntityData readWipeout(EntityGroups& groups) {
        RasterPlacement place = readRasterPlacement(groups.own);
        // Two points are enough because DXF gives a rectangular boundary by two opposite corners.
        // With fewer, the wipeout keeps an empty outline.
        place.clipped = place.clip.size() >= 2; // a wipeout is its boundary
        WipeoutE wipeout;
        if (place.clipped)
            wipeout.outline = place.outline();
        return wipeout;
    }
    EntityData readImageEntity(EntityGroups& groups) { return readImage(groups.own); }
    EntityData readMLineEntity(EntityGroups& groups) { return readMLine(groups.own, decoder(), file_); }
    EntityData readMLeaderEntity(EntityGroups& groups) { return readMLeader(groups.own, decoder()); }
    EntityData readTableEntity(EntityGroups& groups) { return readTable(groups.own, decoder(), file_); }
    EntityData readShapeEntity(EntityGroups& groups) { return readShape(groups.own, decoder()); }

    EntityData readInsert(EntityGroups& groups) {
        InsertE insert;
        forEachGroupBeforeEmbedded(groups.own, [&](const Group& g) {
            if (setPoint(g, 10, insert.p) || setNumber(g, 41, insert.sx) || setNumber(g, 42, insert.sy) ||
                setNumber(g, 50, insert.rotationDeg) || setNumber(g, 44, insert.colSpacing) ||
                setNumber(g, 45, insert.rowSpacing))
                return;
            if (g.code == 2)
                insert.block = decode(g.text);
            else if (g.code == 70)
                insert.cols = int32_t(std::clamp(g.number, 1.0, 1e6));
            else if (g.code == 71)
                insert.rows = int32_t(std::clamp(g.number, 1.0, 1e6));
        });
        // Its attributes follow as ATTRIB entities, closed by SEQEND.
        while (groups.next < groups.end && isMarker(groups_[groups.next], "ATTRIB")) {
            GroupSpan attribute = spanAt(groups.next, groups.end);
            countEntity(attribute.line());
            Entity& entity = insert.attribs.emplace_back();
            readCommon(attribute, entity.common);
            entity.data = readText(attribute, true);
            groups.next = size_t(attribute.end - groups_.data());
        }
        skipSeqend(groups);
        return insert;
    }

    EntityData readTextEntity(EntityGroups& groups) { return readText(groups.own, false); }
    // TEXT, and the ATTRIB of an insert (drawn unless invisible).
    TextE readText(GroupSpan span, bool attribute) {
        TextE text;
        text.attribute = attribute;
        bool invisible = false;
        forEachGroupBeforeEmbedded(span, [&](const Group& g) {
            if (setNumber(g, 40, text.height) || setNumber(g, 50, text.rotationDeg) ||
                setNumber(g, 51, text.obliqueDeg) || setPoint(g, 10, text.p1) || setInt(g, 71, text.mirror) ||
                setInt(g, 72, text.hAlign))
                return;
            switch (g.code) {
            case 1:
                // The limit counts raw bytes, before decoding, so the decoder never gets more than
                // that.
                text.text = decode(g.text.substr(0, kMaxTextBytes));
                break;
            case 11:
            case 21:
                setPoint(g, 11, text.p2);
                text.hasP2 |= g.code == 11;
                break;
            case 41:
                if (g.number > 0)
                    text.widthFactor = g.number;
                break;
            case 73: // vertical alignment: 73 in TEXT, 74 in ATTRIB (whose 73 is a field length)
            case 74:
                // For TEXT `attribute` is false and 73 passes; for ATTRIB it is true and 74
                // passes. The other code is ignored in either case.
                if ((g.code == 74) == attribute)
                    text.vAlign = int(g.number);
                break;
            case 70:
                if (attribute)
                    invisible = (int64_t(g.number) & 1) != 0;
                break;
            case 7:
                text.style = doc_.styleNamed(g.text);
                break;
            default:
                break;
            }
        });
        // The attribute stays in the insert with an empty text. The flag is applied after the loop
        // because group 70 may come after the text.
        if (invisible)
            text.text.clear();
        return text;
    }

    EntityData readMText(EntityGroups& groups) {
        MTextE mtext;
        std::string head; // the text in pieces of 250 bytes (group 3) before its last piece (group 1)
        std::string last;
        forEachGroupBeforeEmbedded(groups.own, [&](const Group& g) {
            if (setPoint(g, 10, mtext.p) || setNumber(g, 40, mtext.height) || setNumber(g, 41, mtext.width) ||
                setNumber(g, 44, mtext.lineSpacing) || setNumber(g, 50, mtext.rotationDeg) ||
                setInt(g, 71, mtext.attachment) || setNumber(g, 46, mtext.definedHeight))
                return;
            // The limit is tested before a piece is added, so the last piece may carry the text
            // past it, and group 1 has a limit of its own.
            if (g.code == 3 && head.size() < kMaxTextBytes)
                head.append(g.text);
            else if (g.code == 1)
                last = std::string(g.text.substr(0, kMaxTextBytes));
            else if (g.code == 11 || g.code == 21)
                mtext.hasXDir |= setPoint(g, 11, mtext.xDir) && g.code == 11;
            else if (g.code == 7)
                mtext.style = doc_.styleNamed(g.text);
        });
        // Decoded after joining, since a character of several bytes may be cut between two pieces.
        mtext.text = decode(head + last);
        readMTextColumns(groups.own, mtext);
        return mtext;
    }

    EntityData readViewport(EntityGroups& groups) {
        ViewportE viewport;
        Vec3 direction{0, 0, 1};
        bool hasView = false;
        forEachGroupBeforeEmbedded(groups.own, [&](const Group& g) {
            // Group 45, the view height, serves as the sign that the view is given in ordinary
            // groups; without it the extended data is tried below.
            hasView |= g.code == 45;
            if (setPoint(g, 10, viewport.centre) || setNumber(g, 40, viewport.width) ||
                setNumber(g, 41, viewport.height) || setPoint(g, 12, viewport.viewCentre) ||
                setNumber(g, 45, viewport.viewHeight) || setNumber(g, 51, viewport.twistDeg) ||
                setPoint(g, 17, viewport.target) || setNumber(g, 16, direction.x) || setNumber(g, 26, direction.y) ||
                setNumber(g, 36, direction.z) || setInt(g, 68, viewport.status) || setInt(g, 69, viewport.id) ||
                setInt(g, 90, viewport.flags))
                return;
            if (g.code == 340) {
                viewport.clipBoundary = upperName(g.text);
            } else if (g.code == 331 || g.code == 341) { // frozen layers, by soft or hard pointer
                // Handles that name no known layer are skipped. This needs the LAYER table to have
                // been read before the viewport.
                auto layer = doc_.layerByHandle.find(upperName(g.text));
                if (layer != doc_.layerByHandle.end() && viewport.frozenLayers.size() < 100000)
                    viewport.frozenLayers.push_back(layer->second);
            }
        });
        viewport.topView = isTopView(direction);
        if (!hasView)
            readViewportExtendedData(groups.own, viewport);
        if (viewport.frozenLayers.empty())
            readViewportFrozenLayerNames(groups.own, viewport);
        return viewport;
    }

    // R12 writers give a viewport's view only in its "ACAD" extended data, where the
    // order of the groups is the meaning: version (1070), view target and direction
    // (1010), then twist, view height, view centre X and Y (1040), and further values
    // that a top view does not need. Anything of another shape is left alone.
    void readViewportExtendedData(GroupSpan span, ViewportE& viewport) const {
        const Group* g = span.first + 1;
        while (g < span.end && !(g->code == 1001 && upperName(g->text) == "ACAD"))
            ++g;
        if (g == span.end)
            return;
        // Positions 0 to 2 are the version, target and direction; 3 to 6 are the twist, height and
        // centre, which land in reals[0] to reals[3]. `next` advances only on a match, so `next -
        // 3` stays inside the array.
        constexpr int kExpected[] = {1070, 1010, 1010, 1040, 1040, 1040, 1040};
        double reals[4] = {};
        Vec2 target;
        size_t next = 0;
        for (++g; g < span.end && g->code != 1001 && next < std::size(kExpected); ++g) {
            if (g->code == 1002 || g->code == 1020 || g->code == 1030)
                continue; // braces, and the Y and Z of the points
            // MVIEW is the heading of this data; another string means a different layout, and the
            // viewport is left as it was.
            if (g->code == 1000) {
                if (upperName(g->text) != "MVIEW")
                    return;
                continue;
            }
            if (g->code != kExpected[next])
                return;
            if (g->code == 1040)
                reals[next - 3] = g->number;
            else if (next == 1 && g + 1 < span.end && g[1].code == 1020)
                target = {g->number, g[1].number};
            ++next;
        }
        // Nothing has been written to the viewport up to here, so a list that breaks off early
        // cannot leave a half-set view.
        if (next < std::size(kExpected))
            return;
        // Extended data keeps the program's own angle, in radians; group 51 is in degrees.
        viewport.twistDeg = reals[0] * 180 / kPi;
        viewport.viewHeight = reals[1];
        viewport.viewCentre = {reals[2], reals[3]};
        viewport.target = target;
    }

    // Layers frozen in this viewport only, by name (1003) in its "ACAD" extended data.
    void readViewportFrozenLayerNames(GroupSpan span, ViewportE& viewport) const {
        bool acad = false;
        forEachGroup(span, [&](const Group& g) {
            if (g.code == 1001) {
                acad = upperName(g.text) == "ACAD";
            } else if (acad && g.code == 1003 && viewport.frozenLayers.size() < 100000) {
                // Uses find() and not layerOf(), so a name that no layer has does not create one.
                auto it = layerIndex_.find(upperName(g.text));
                if (it != layerIndex_.end())
                    viewport.frozenLayers.push_back(it->second);
            }
        });
    }

    EntityData readLwPolyline(EntityGroups& groups) {
        PolylineE polyline;
        forEachGroup(groups.own, [&](const Group& g) {
            if (setNumber(g, 43, polyline.width) || setNumber(g, 38, polyline.elevation))
                return;
            if (g.code == 70) {
                polyline.closed = (int64_t(g.number) & 1) != 0;
            } else if (g.code == 10) {
                // The reading fails at the limit; a polyline cut short would be a wrong drawing
                // without notice.
                if (polyline.v.size() >= kMaxPolylineVertices)
                    throwLimit(g.line, "polyline has more than " + std::to_string(kMaxPolylineVertices) + " vertices");
                // Group 10 opens a vertex and the groups after it up to the next 10 describe it:
                // 10 = 5, 20 = 7, 42 = 1 is the point (5, 7) with a half circle to the next one.
                // The widths stay -1 when not given.
                polyline.v.push_back(Vertex{{g.number, 0}});
            } else if (!polyline.v.empty()) {
                Vertex& last = polyline.v.back();
                setNumber(g, 20, last.p.y) || setNumber(g, 40, last.startWidth) || setNumber(g, 41, last.endWidth) ||
                    setNumber(g, 42, last.bulge);
            }
        });
        return polyline;
    }

    // POLYLINE, then its VERTEX entities up to SEQEND.
    EntityData readPolyline(EntityGroups& groups) {
        PolylineHeader header;
        forEachGroup(groups.own, [&](const Group& g) {
            setInt(g, 70, header.flags) || setNumber(g, 40, header.startWidth) || setNumber(g, 41, header.endWidth) ||
                setInt(g, 71, header.meshM) || setInt(g, 72, header.meshN);
        });
        PolylineE polyline;
        polyline.closed = (header.flags & 1) != 0;
        // 3D polylines (8), polygon meshes (16) and polyface meshes (64) have vertices in world
        // coordinates; the others lie in the plane set by their extrusion.
        polyline.world = (header.flags & (8 | 16 | 64)) != 0;
        // Equal default widths become the constant width of the polyline. Different ones cannot,
        // so it gets 0 and readVertex() writes them to the vertices.
        polyline.width = (header.startWidth == header.endWidth) ? header.startWidth : 0;
        std::vector<std::array<int, 4>> faces;
        while (groups.next < groups.end && isMarker(groups_[groups.next], "VERTEX")) {
            GroupSpan vertex = spanAt(groups.next, groups.end);
            countEntity(vertex.line());
            readVertex(vertex, header, polyline, faces);
            groups.next = size_t(vertex.end - groups_.data());
        }
        skipSeqend(groups);
        // The edges can be made only now, since faces refer to vertices by number. A mesh with
        // fewer vertices than M x N gets no edges, which keeps the indices of meshEdges() in
        // range; the product is taken in 64 bits so that it cannot overflow.
        if (header.polyface())
            polyline.edges = polyfaceEdges(faces, int(polyline.v.size()));
        else if (header.mesh() && header.meshM > 0 && header.meshN > 0 &&
                 int64_t(header.meshM) * header.meshN <= int64_t(polyline.v.size()))
            polyline.edges = meshEdges(header);
        return polyline;
    }
    // A VERTEX: a point of the polyline, or a face of a polyface mesh.
    void readVertex(GroupSpan span, const PolylineHeader& header, PolylineE& polyline,
                    std::vector<std::array<int, 4>>& faces) const {
        Vertex vertex;
        int flags = 0;
        std::array<int, 4> face{0, 0, 0, 0};
        forEachGroup(span, [&](const Group& g) {
            if (setPoint(g, 10, vertex.p) || setNumber(g, 40, vertex.startWidth) || setNumber(g, 41, vertex.endWidth) ||
                setNumber(g, 42, vertex.bulge) || setInt(g, 70, flags))
                return;
            // Clamped before the cast, which also keeps the most negative int away from the
            // std::abs in polyfaceEdges().
            if (g.code >= 71 && g.code <= 74)
                face[size_t(g.code - 71)] = int(std::clamp(g.number, -1e9, 1e9));
        });
        // A vertex needs explicit widths when the defaults differ or it gives one itself. With
        // defaults 2 and 2 and a start width of 5 it becomes 5 and 2; with no width of its own it
        // stays -1 and -1 and follows the polyline.
        if (header.startWidth != header.endWidth || vertex.startWidth >= 0 || vertex.endWidth >= 0) {
            if (vertex.startWidth < 0)
                vertex.startWidth = header.startWidth;
            if (vertex.endWidth < 0)
                vertex.endWidth = header.endWidth;
        }
        // Bit 128 alone marks a face record, while a polyface point carries 64 as well (192).
        // Faces must not enter the vertex list, since that would shift the numbers by which the
        // faces refer to it.
        if (header.polyface() && (flags & 128) && !(flags & 64)) {
            faces.push_back(face);
        } else if (!(flags & 16)) { // spline frame points are not drawn
            if (polyline.v.size() >= kMaxPolylineVertices)
                throwLimit(span.line(), "polyline has more than " + std::to_string(kMaxPolylineVertices) + " vertices");
            polyline.v.push_back(vertex);
        }
    }

    EntityData readSpline(EntityGroups& groups) {
        SplineE spline;
        size_t values = 0; // knots, weights and points, bounded while they are read
        auto tooMany = [&] {
            throwLimit(groups.own.line(),
                       "spline has more than " + std::to_string(kMaxSplineControlPoints) + " control points");
        };
        forEachGroup(groups.own, [&](const Group& g) {
            values += readSplineGroup(g, spline);
            // Four lists grow here: knots, weights, control and fit points. The total is bounded
            // during reading so that memory stays limited, and the two point lists are checked on
            // their own afterwards.
            if (values > 4 * kMaxSplineControlPoints)
                tooMany();
        });
        if (spline.control.size() > kMaxSplineControlPoints || spline.fit.size() > kMaxSplineControlPoints)
            tooMany();
        return spline;
    }
    // One group of a SPLINE; 1 when it adds a knot, a weight or a point.
    static size_t readSplineGroup(const Group& g, SplineE& spline) {
        switch (g.code) {
        case 70: {
            int flags = int(g.number);
            spline.closed = flags & 1;
            spline.periodic = flags & 2;
            spline.rational = flags & 4;
            return 0;
        }
        case 71:
            spline.degree = int(g.number);
            return 0;
        case 40:
            spline.knots.push_back(g.number);
            return 1;
        case 41:
            spline.weights.push_back(g.number);
            return 1;
        case 10:
        case 11:
            (g.code == 10 ? spline.control : spline.fit).push_back({g.number, 0});
            return 1;
        case 20:
        case 21: {
            // A y goes to the last point of its own list, so control and fit points do not mix
            // even if their groups alternate.
            std::vector<Vec2>& points = g.code == 20 ? spline.control : spline.fit;
            if (!points.empty())
                points.back().y = g.number;
            return 0;
        }
        default:
            return 0;
        }
    }

    EntityData readHatch(EntityGroups& groups) {
        HatchE hatch;
        const Group* g = groups.own.first + 1;
        // Up to 91 the order of groups does not matter. From there on a code can have several
        // meanings, depending on its place, so the cursor takes over. Without a 91 there are no
        // paths.
        for (; g < groups.own.end && g->code != 91; ++g)
            if (g->code == 70)
                hatch.solid = g->number != 0;
        GroupCursor cursor(g, groups.own.end);
        double pathCount = cursor.number(91);
        for (int64_t k = 0; k < int64_t(pathCount) && !cursor.done(); ++k) {
            // A path that does not begin with 92 means the cursor has lost step, so the rest is
            // given up; readHatchPatternLines() still searches ahead for the pattern.
            double flags = 0;
            if (!cursor.take(92, flags))
                break;
            HatchPath path =
                (int64_t(flags) & 2) ? readHatchPolylinePath(cursor) : readHatchEdgePath(cursor, groups.own.line());
            cursor.number(97); // source objects, absent when a spline edge took this 97 as its fit count
            while (cursor.at(330))
                cursor.skip();
            hatch.paths.push_back(std::move(path));
        }
        readHatchPatternLines(cursor, hatch.pattern);
        return hatch;
    }
    HatchPath readHatchEdgePath(GroupCursor& cursor, uint32_t line) const {
        HatchPath path;
        double count = cursor.number(93);
        for (int64_t k = 0; k < int64_t(count) && cursor.at(72); ++k) {
            std::optional<HatchEdge> edge = readHatchEdge(cursor, int(cursor.number(72)), line);
            // How many groups an unknown edge has is not known, so the path ends with the edges
            // read so far. The cursor then stands on that edge's data, and readHatch() stops too
            // when it finds no 92 for a next path.
            if (!edge)
                break;
            path.edges.push_back(std::move(*edge));
        }
        return path;
    }
    // An edge of `kind` (1 line, 2 arc, 3 elliptic arc, 4 spline); none for another kind.
    std::optional<HatchEdge> readHatchEdge(GroupCursor& cursor, int kind, uint32_t line) const {
        HatchEdge edge;
        switch (kind) {
        case 1:
            edge.kind = HatchEdge::Line;
            edge.a = {cursor.number(10), cursor.number(20)};
            edge.b = {cursor.number(11), cursor.number(21)};
            break;
        case 2:
            edge.kind = HatchEdge::Arc;
            edge.a = {cursor.number(10), cursor.number(20)};
            edge.r = cursor.number(40);
            edge.start = cursor.number(50);
            edge.end = cursor.number(51);
            // Without group 73 the arc runs counterclockwise.
            edge.ccw = cursor.number(73, 1) != 0;
            break;
        case 3:
            edge.kind = HatchEdge::Ellipse;
            edge.a = {cursor.number(10), cursor.number(20)};
            edge.b = {cursor.number(11), cursor.number(21)};
            edge.ratio = cursor.number(40, 1);
            edge.start = cursor.number(50);
            edge.end = cursor.number(51);
            edge.ccw = cursor.number(73, 1) != 0;
            break;
        case 4:
            edge.kind = HatchEdge::Spline;
            edge.spline = readHatchSpline(cursor, line);
            break;
        default:
            return std::nullopt;
        }
        return edge;
    }
    SplineE readHatchSpline(GroupCursor& cursor, uint32_t line) const {
        SplineE spline;
        spline.degree = int(cursor.number(94, 3));
        spline.rational = cursor.number(73) != 0;
        spline.periodic = cursor.number(74) != 0;
        double knots = cursor.number(95), controls = cursor.number(96);
        // The declared counts are checked before the loops, so an oversized spline is refused
        // before any of its values are stored.
        if (knots > double(kMaxSplineControlPoints) || controls > double(kMaxSplineControlPoints))
            throwLimit(line,
                       "hatch spline has more than " + std::to_string(kMaxSplineControlPoints) + " control points");
        for (int64_t k = 0; k < int64_t(knots) && cursor.at(40); ++k)
            spline.knots.push_back(cursor.number(40));
        for (int64_t k = 0; k < int64_t(controls) && cursor.at(10); ++k) {
            spline.control.push_back({cursor.number(10), cursor.number(20)});
            // A weight follows its point and is optional, so it is taken whenever it is there,
            // whatever the rational flag says.
            if (cursor.at(42))
                spline.weights.push_back(cursor.number(42));
        }
        // A 97 here may be the fit point count or, where none is written, the path's count of
        // source objects. In the latter case no group 11 follows, no fit point is added, and
        // readHatch() goes on to skip the 330 groups.
        if (cursor.at(97)) {
            double fits = cursor.number(97);
            for (int64_t k = 0; k < int64_t(fits) && cursor.at(11); ++k)
                spline.fit.push_back({cursor.number(11), cursor.number(21)});
            for (int32_t tangent : {12, 13}) // start and end tangents, not used
                if (cursor.at(tangent)) {
                    // Taken and dropped, x and then y (12 and 22, 13 and 23), so that the cursor
                    // reaches the next edge.
                    cursor.number(tangent);
                    cursor.number(tangent + 10);
                }
        }
        return spline;
    }

    // ---- OBJECTS ----
    void readObjects(size_t i, size_t end) {
        ensureCodec();
        while (i < end) {
            if (groups_[i].code != 0) {
                ++i;
                continue;
            }
            GroupSpan object = spanAt(i, end);
            readObject(object);
            i = size_t(object.end - groups_.data());
        }
    }

    // LAYOUT, IMAGEDEF, MLINESTYLE and RASTERVARIABLES; other objects draw nothing.
    void readObject(GroupSpan object) {
        std::string type = upperName(object.type());
        if (type == "LAYOUT") {
            readLayout(object);
            return;
        }
        std::string handle;
        forEachGroup(object, [&](const Group& g) {
            if (g.code == 5 && handle.empty())
                handle = upperName(g.text);
        });
        if (type == "IMAGEDEF") {
            if (!handle.empty())
                doc_.imageDefs[handle] = readImageDef(object, decoder());
        } else if (type == "MLINESTYLE") {
            // The callback may append to the linetypes, since an element can name one that no
            // table defined.
            MLineStyle style = readMLineStyle(object, decoder(), [this](std::string_view n) { return linetypeOf(n); });
            // The size before the push_back is the index the style will have. The first style of a
            // name is kept, while a repeated handle points to the last.
            doc_.mlineStyleByName.emplace(style.name, doc_.mlineStyles.size());
            if (!handle.empty())
                doc_.mlineStyleByHandle[handle] = doc_.mlineStyles.size();
            doc_.mlineStyles.push_back(std::move(style));
        } else if (type == "RASTERVARIABLES") {
            forEachGroup(object, [&](const Group& g) { setInt(g, 70, doc_.imageFrame); });
        }
    }

    void readLayout(GroupSpan object) {
        Layout layout;
        bool inLayout = false; // in its AcDbLayout part, after the plot settings
        forEachGroup(object, [&](const Group& g) {
            // The same codes mean other things in the two parts: 72 is the paper unit only in the
            // plot settings, and 330 is the block record only in the layout part, an earlier one
            // being the owner.
            if (g.code == 100)
                inLayout = upperName(g.text) == "ACDBLAYOUT";
            else if (g.code == 1 && inLayout && layout.name.empty())
                layout.name = decode(g.text);
            else if (g.code == 71 && inLayout)
                layout.tabOrder = int32_t(g.number);
            else if (g.code == 72 && !inLayout)
                layout.paperUnits = int(g.number);
            else if (g.code == 330 && inLayout && layout.blockRecord.empty())
                layout.blockRecord = upperName(g.text);
        });
        if (!layout.name.empty())
            doc_.layouts.push_back(layout);
    }

    std::string file_;
    std::vector<Group> groups_;
    Document doc_;
    std::unique_ptr<TextCodec> codec_;
    // Keys are upper-case names and values are indices into the document's vectors.
    std::map<std::string, int32_t> layerIndex_, linetypeIndex_;
    size_t entityCount_ = 0;
    // Text styles of complex linetypes, by handle: the STYLE table may follow the LTYPE table.
    struct PendingMark {
        // Indices instead of pointers, because the linetypes and their marks keep moving while
        // tables are read.
        int32_t linetype;
        size_t mark;
        std::string styleHandle;
    };
    std::vector<PendingMark> pendingMarkStyles_;
};

// One row per entity type the reader knows: a new entity is a row here, a struct in
// EntityData (Document.h) and an add() in SceneBuilder. Any other type is drawn by its
// proxy graphics or counted as skipped.
const Reader::EntityKind* Reader::entityKindOf(std::string_view type) {
    static constexpr EntityKind kKinds[] = {
        {"LINE", &Reader::readLine},
        {"XLINE", &Reader::readXLine},
        {"RAY", &Reader::readRay},
        {"POINT", &Reader::readPoint},
        {"CIRCLE", &Reader::readCircle},
        {"ARC", &Reader::readArc},
        {"ELLIPSE", &Reader::readEllipse},
        {"LWPOLYLINE", &Reader::readLwPolyline},
        {"POLYLINE", &Reader::readPolyline},
        {"SPLINE", &Reader::readSpline},
        {"SOLID", &Reader::readSolid},
        {"TRACE", &Reader::readSolid},
        {"3DFACE", &Reader::readFace},
        {"TEXT", &Reader::readTextEntity},
        {"MTEXT", &Reader::readMText},
        {"INSERT", &Reader::readInsert},
        {"DIMENSION", &Reader::readDimension},
        {"ARC_DIMENSION", &Reader::readDimension},
        {"LARGE_RADIAL_DIMENSION", &Reader::readDimension},
        {"LEADER", &Reader::readLeader},
        {"HATCH", &Reader::readHatch},
        {"VIEWPORT", &Reader::readViewport},
        {"WIPEOUT", &Reader::readWipeout},
        {"IMAGE", &Reader::readImageEntity},
        {"MLINE", &Reader::readMLineEntity},
        {"MULTILEADER", &Reader::readMLeaderEntity},
        {"MLEADER", &Reader::readMLeaderEntity},
        {"ACAD_TABLE", &Reader::readTableEntity},
        {"SHAPE", &Reader::readShapeEntity},
        // Read with the POLYLINE or INSERT they follow; loose ones, and the attribute
        // definitions of blocks, draw nothing.
        {"VERTEX", nullptr},
        {"SEQEND", nullptr},
        {"ATTRIB", nullptr},
        {"ATTDEF", nullptr},
    };
    // Built on the first call and kept. The keys are views of string literals and the values point
    // into kKinds, which is static, so both outlast any Reader.
    static const std::unordered_map<std::string_view, const EntityKind*> kByName = [] {
        std::unordered_map<std::string_view, const EntityKind*> byName;
        for (const EntityKind& kind : kKinds)
            byName.emplace(kind.name, &kind);
        return byName;
    }();
    // The name is tried as written first, which spares the upper-case copy for the usual spelling.
    // The temporary string in the second try lives until find() returns, and the map does not keep
    // it.
    auto it = kByName.find(type);
    if (it == kByName.end())
        it = kByName.find(upperName(type));
    return it == kByName.end() ? nullptr : it->second;
}

} // namespace

Document readDocument(std::string_view text, const std::string& fileName) {
    // The constructor splits the text into groups and run() builds the document from them. If
    // either throws, the caller gets no partial document.
    Reader reader(text, fileName);
    return reader.run();
}

} // namespace drawhost::dxf
