#include "drawhost/dxf/DocumentReader.h"

#include "drawhost/dxf/DxfError.h"
#include "drawhost/dxf/DxfLimits.h"
#include "drawhost/dxf/EntityReaders.h"
#include "drawhost/dxf/GroupReader.h"
#include "drawhost/dxf/ProxyGraphics.h"
#include "drawhost/dxf/TextCodec.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

namespace drawhost::dxf {

std::string upperName(std::string_view s) {
    std::string out(s);
    for (char& ch : out)
        ch = char(std::toupper((unsigned char)ch));
    return out;
}

int32_t Document::styleNamed(std::string_view name) const {
    auto it = styleByName.find(upperName(name.empty() ? std::string_view("STANDARD") : name));
    return it == styleByName.end() ? -1 : it->second;
}

namespace {

bool is0(const Group& g, std::string_view word) {
    if (g.code != 0 || g.text.size() != word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::toupper((unsigned char)g.text[i]) != word[i])
            return false;
    return true;
}

// The groups of one entity or table entry: from its "0 TYPE" up to the next group 0.
struct Span {
    const Group* b = nullptr;
    const Group* e = nullptr;
    std::string_view type() const { return b->text; }
};

// Walks a Span in order, for the entities whose groups repeat (polylines, splines, hatches).
struct Cursor {
    const Group* p;
    const Group* e;
    bool at(int code) const { return p < e && p->code == code; }
    bool take(int code, double& v) {
        if (!at(code))
            return false;
        v = p->number;
        ++p;
        return true;
    }
    double num(int code, double fallback = 0) {
        double v = fallback;
        take(code, v);
        return v;
    }
};

class Reader {
public:
    Reader(std::string_view text, const std::string& fileName) : file_(fileName) {
        groups_ = readGroups(text, fileName);
    }

    Document run() {
        Layer zero;
        zero.name = "0";
        doc_.layers.push_back(zero);
        layerIndex_["0"] = 0;
        size_t i = 0;
        bool sawSection = false;
        while (i < groups_.size()) {
            const Group& g = groups_[i];
            if (is0(g, "EOF"))
                break;
            if (!is0(g, "SECTION")) {
                if (g.code == 0 && !sawSection)
                    throw dxfError(kErrNotDxf, file_ + ": line " + std::to_string(g.line) +
                                                   ": not a DXF file (expected 0 SECTION, found '" +
                                                   std::string(g.text.substr(0, 40)) + "')");
                ++i;
                continue;
            }
            sawSection = true;
            uint32_t startLine = g.line;
            ++i;
            if (i >= groups_.size() || groups_[i].code != 2)
                throw dxfError(kErrMalformed,
                               file_ + ": line " + std::to_string(startLine) + ": SECTION without a name (group 2)");
            std::string name = upperName(groups_[i].text);
            ++i;
            size_t end = i;
            while (end < groups_.size() && !is0(groups_[end], "ENDSEC")) {
                if (is0(groups_[end], "SECTION") || is0(groups_[end], "EOF"))
                    break;
                ++end;
            }
            if (end >= groups_.size() || !is0(groups_[end], "ENDSEC"))
                throw dxfError(kErrTruncated, file_ + ": line " + std::to_string(startLine) + ": section " + name +
                                                  " is not closed by ENDSEC");
            if (name == "HEADER")
                readHeader(i, end);
            else if (name == "TABLES")
                readTables(i, end);
            else if (name == "BLOCKS")
                readBlocks(i, end);
            else if (name == "ENTITIES")
                readEntities(i, end, doc_.entities, "ENTITIES");
            else if (name == "OBJECTS")
                readObjects(i, end);
            i = end + 1;
        }
        if (!sawSection)
            throw dxfError(kErrNotDxf, file_ + ": not a DXF file (no SECTION)");
        for (const PendingMark& p : pendingMarkStyles_) {
            auto it = doc_.styleByHandle.find(p.styleHandle);
            if (it != doc_.styleByHandle.end())
                doc_.linetypes[size_t(p.linetype)].marks[p.mark].style = it->second;
        }
        return std::move(doc_);
    }

private:
    // ---- helpers ----
    size_t nextZero(size_t i, size_t end) const {
        ++i;
        while (i < end && groups_[i].code != 0)
            ++i;
        return i;
    }
    std::string text(std::string_view raw) const { return codec_ ? codec_->decode(raw) : std::string(raw); }
    DecodeText decoder() const {
        return [this](std::string_view raw) { return text(raw); };
    }
    GroupSpan span(Span s) const { return GroupSpan{s.b, s.e}; }

    int32_t layerOf(std::string_view name) {
        std::string key = upperName(name);
        auto it = layerIndex_.find(key);
        if (it != layerIndex_.end())
            return it->second;
        Layer l;
        l.name = text(name);
        doc_.layers.push_back(l);
        int32_t idx = int32_t(doc_.layers.size() - 1);
        layerIndex_[key] = idx;
        return idx;
    }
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
        Linetype lt;
        lt.name = std::string(name);
        doc_.linetypes.push_back(std::move(lt));
        int32_t idx = int32_t(doc_.linetypes.size() - 1);
        linetypeIndex_[key] = idx;
        return idx;
    }

    // ---- HEADER ----
    void readHeader(size_t i, size_t end) {
        std::string var;
        for (; i < end; ++i) {
            const Group& g = groups_[i];
            if (g.code == 9) {
                var = upperName(g.text);
                continue;
            }
            if (var == "$ACADVER" && g.code == 1)
                doc_.header.acadVersion = upperName(g.text);
            else if (var == "$DWGCODEPAGE" && g.code == 3)
                doc_.header.codepage = std::string(g.text);
            else if (var == "$INSUNITS" && g.code == 70)
                doc_.header.insUnits = int(g.number);
            else if (var == "$TILEMODE" && g.code == 70)
                doc_.header.tileMode = int(g.number);
            else if (var == "$LTSCALE" && g.code == 40 && g.number > 0)
                doc_.header.ltScale = g.number;
            else if (var == "$PDMODE" && g.code == 70)
                doc_.header.pdMode = int(g.number);
            else if (var == "$PDSIZE" && g.code == 40)
                doc_.header.pdSize = g.number;
            else if (var == "$DIMSCALE" && g.code == 40 && g.number > 0)
                doc_.header.dimScale = g.number;
            else if (var == "$DIMASZ" && g.code == 40 && g.number >= 0)
                doc_.header.dimArrowSize = g.number;
            else if (var == "$LIMMIN" && (g.code == 10 || g.code == 20))
                (g.code == 10 ? doc_.header.limMin.x : doc_.header.limMin.y) = g.number, doc_.header.hasLimits = true;
            else if (var == "$LIMMAX" && (g.code == 10 || g.code == 20))
                (g.code == 10 ? doc_.header.limMax.x : doc_.header.limMax.y) = g.number;
            else if (var == "$PSLTSCALE" && g.code == 70)
                doc_.header.psLtScale = g.number != 0;
            else if ((var == "$PLIMMIN" || var == "$PLIMMAX") && (g.code == 10 || g.code == 20)) {
                Vec2& corner = var == "$PLIMMIN" ? doc_.header.pLimMin : doc_.header.pLimMax;
                (g.code == 10 ? corner.x : corner.y) = g.number;
                doc_.header.hasPaperLimits = true;
            }
        }
        ensureCodec();
    }
    void ensureCodec() {
        if (codec_)
            return;
        const std::string& v = doc_.header.acadVersion;
        bool utf8 = v.size() == 6 && v.rfind("AC", 0) == 0 && v >= "AC1021";
        codec_ = std::make_unique<TextCodec>(doc_.header.codepage, utf8);
    }

    // ---- TABLES ----
    void readTables(size_t i, size_t end) {
        ensureCodec();
        while (i < end) {
            if (groups_[i].code != 0 || is0(groups_[i], "TABLE") || is0(groups_[i], "ENDTAB")) {
                ++i;
                continue;
            }
            size_t e = nextZero(i, end);
            Span s{&groups_[i], &groups_[0] + e};
            std::string type = upperName(s.type());
            if (type == "LAYER")
                readLayer(s);
            else if (type == "LTYPE")
                readLinetype(s);
            else if (type == "STYLE")
                readStyle(s);
            else if (type == "BLOCK_RECORD")
                readBlockRecord(s);
            i = e;
        }
    }
    void readLayer(Span s) {
        const Group* nameG = nullptr;
        for (const Group* g = s.b; g < s.e; ++g)
            if (g->code == 2) {
                nameG = g;
                break;
            }
        if (!nameG)
            return;
        int32_t index = layerOf(nameG->text);
        Layer& l = doc_.layers[size_t(index)];
        for (const Group* g = s.b + 1; g < s.e; ++g) {
            switch (g->code) {
            case 5:
                if (l.handle.empty()) {
                    l.handle = upperName(g->text);
                    doc_.layerByHandle[l.handle] = index;
                }
                break;
            case 62:
                l.color = int16_t(std::clamp(std::abs(g->number), 0.0, 256.0));
                l.off = g->number < 0;
                break;
            case 420:
                l.trueColor = int32_t(int64_t(g->number) & 0xFFFFFF);
                break;
            case 70:
                l.frozen = (int64_t(g->number) & 1) != 0;
                break;
            case 290:
                l.plot = g->number != 0;
                break;
            case 6:
                l.linetype = linetypeOf(g->text);
                break;
            case 370:
                l.lineweight = int16_t(std::clamp(g->number, -3.0, 211.0));
                break;
            default:
                break;
            }
        }
        if (l.linetype < 0)
            l.linetype = kLinetypeContinuous;
    }
    void readLinetype(Span s) {
        const Group* nameG = nullptr;
        for (const Group* g = s.b; g < s.e; ++g)
            if (g->code == 2) {
                nameG = g;
                break;
            }
        if (!nameG)
            return;
        int32_t idx = linetypeOf(nameG->text);
        if (idx < 0)
            return;
        Linetype& lt = doc_.linetypes[size_t(idx)];
        lt.dashes.clear();
        lt.marks.clear();
        LinetypeMark* mark = nullptr;
        for (const Group* g = s.b + 1; g < s.e; ++g) {
            switch (g->code) {
            case 5:
                doc_.linetypeByHandle.emplace(upperName(g->text), idx);
                break;
            case 49:
                mark = nullptr;
                if (lt.dashes.size() < 64)
                    lt.dashes.push_back(g->number);
                break;
            case 74: {
                int flags = int(g->number);
                mark = nullptr;
                if ((flags & 6) != 0 && !lt.dashes.empty() && lt.marks.size() < 64) {
                    lt.marks.emplace_back();
                    lt.marks.back().afterDash = lt.dashes.size() - 1;
                    mark = &lt.marks.back();
                    mark->absoluteRotation = flags & 1;
                }
                break;
            }
            case 75:
                if (mark)
                    mark->shape = int32_t(g->number);
                break;
            case 340:
                if (mark)
                    pendingMarkStyles_.push_back({idx, lt.marks.size() - 1, upperName(g->text)});
                break;
            case 46:
                if (mark)
                    mark->scale = g->number;
                break;
            case 50:
                if (mark)
                    mark->rotationDeg = g->number;
                break;
            case 44:
                if (mark)
                    mark->offset.x = g->number;
                break;
            case 45:
                if (mark)
                    mark->offset.y = g->number;
                break;
            case 9:
                if (mark)
                    mark->text = text(g->text.substr(0, 256));
                break;
            default:
                break;
            }
        }
    }
    void readStyle(Span s) {
        TextStyle st;
        bool acad = false;
        for (const Group* g = s.b + 1; g < s.e; ++g) {
            if (g->code == 1001) {
                acad = upperName(g->text) == "ACAD";
                continue;
            }
            if (g->code >= 1000) {
                // The TrueType family and its bold and italic bits, as the style's extended data keeps them.
                if (acad && g->code == 1000 && st.family.empty())
                    st.family = text(g->text);
                else if (acad && g->code == 1071) {
                    auto bits = uint32_t(int64_t(g->number));
                    st.italic = bits & 0x01000000;
                    st.bold = bits & 0x02000000;
                }
                continue;
            }
            switch (g->code) {
            case 2:
                st.name = std::string(g->text);
                break;
            case 5:
                st.handle = upperName(g->text);
                break;
            case 3:
                st.fontFile = text(g->text);
                break;
            case 70:
                st.shapes = (int64_t(g->number) & 1) != 0;
                break;
            case 41:
                if (g->number > 0)
                    st.widthFactor = g->number;
                break;
            case 50:
                st.obliqueDeg = g->number;
                break;
            default:
                break;
            }
        }
        st.face = chooseFace(st.family.empty() ? st.fontFile : st.family, st.bold, st.italic);
        if (!st.handle.empty())
            doc_.styleByHandle[st.handle] = int32_t(doc_.styles.size());
        doc_.styleByName.emplace(upperName(st.name), int32_t(doc_.styles.size()));
        doc_.styles.push_back(st);
    }
    void readBlockRecord(Span s) {
        std::string handle, name;
        for (const Group* g = s.b + 1; g < s.e; ++g) {
            if (g->code == 5 && handle.empty())
                handle = upperName(g->text);
            else if (g->code == 2 && name.empty())
                name = upperName(g->text);
        }
        if (!handle.empty())
            doc_.blockRecords[handle] = name;
    }

    // ---- BLOCKS ----
    void readBlocks(size_t i, size_t end) {
        ensureCodec();
        while (i < end) {
            if (!is0(groups_[i], "BLOCK")) {
                ++i;
                continue;
            }
            Block b;
            b.line = groups_[i].line;
            size_t e = nextZero(i, end);
            for (size_t k = i + 1; k < e; ++k) {
                const Group& g = groups_[k];
                if (g.code == 2 && b.name.empty())
                    b.name = text(g.text);
                else if (g.code == 10)
                    b.base.x = g.number;
                else if (g.code == 20)
                    b.base.y = g.number;
                else if (g.code == 330 && b.recordHandle.empty())
                    b.recordHandle = upperName(g.text);
            }
            size_t close = e;
            while (close < end && !is0(groups_[close], "ENDBLK") && !is0(groups_[close], "BLOCK"))
                ++close;
            if (close >= end || !is0(groups_[close], "ENDBLK"))
                throw dxfError(kErrTruncated, file_ + ": line " + std::to_string(b.line) + ": block '" + b.name +
                                                  "' is not closed by ENDBLK");
            readEntities(e, close, b.entities, "BLOCK");
            std::string key = upperName(b.name);
            doc_.blocks.push_back(std::move(b));
            doc_.blockIndex[key] = doc_.blocks.size() - 1;
            i = nextZero(close, end);
        }
    }

    // ---- ENTITIES ----
    void readEntities(size_t i, size_t end, std::vector<Entity>& out, const char* where) {
        ensureCodec();
        (void)where;
        while (i < end) {
            if (groups_[i].code != 0) {
                ++i;
                continue;
            }
            size_t e = nextZero(i, end);
            Span s{&groups_[i], &groups_[0] + e};
            std::string type = upperName(s.type());
            countEntity(s.b->line);
            if (type == "POLYLINE") {
                Entity ent = readPolyline(s, e, end);
                out.push_back(std::move(ent));
                i = e;
                continue;
            }
            Entity ent = readEntity(type, s);
            if (type == "INSERT") {
                // Its attributes follow as ATTRIB entities, closed by SEQEND.
                while (e < end && is0(groups_[e], "ATTRIB")) {
                    size_t ae = nextZero(e, end);
                    countEntity(groups_[e].line);
                    std::get<InsertE>(ent.data).attribs.push_back(
                        readEntity("ATTRIB", Span{&groups_[e], &groups_[0] + ae}));
                    e = ae;
                }
                if (e < end && is0(groups_[e], "SEQEND"))
                    e = nextZero(e, end);
            }
            if (type == "VERTEX" || type == "SEQEND" || type == "ATTDEF" || type == "ATTRIB") {
                i = e; // loose sequence parts and attribute definitions draw nothing
                continue;
            }
            out.push_back(std::move(ent));
            i = e;
        }
    }
    void countEntity(uint32_t line) {
        if (++entityCount_ > kMaxEntities)
            throw dxfError(kErrLimit, file_ + ": line " + std::to_string(line) + ": more than " +
                                          std::to_string(kMaxEntities) + " entities");
    }

    void readCommon(Span s, EntityCommon& c) {
        c.line = s.b->line;
        bool ownerSeen = false;
        for (const Group* g = s.b + 1; g < s.e; ++g) {
            switch (g->code) {
            case 8:
                c.layer = layerOf(g->text);
                break;
            case 62:
                c.color = int16_t(std::clamp(std::abs(g->number), 0.0, 257.0));
                break;
            case 420:
                c.trueColor = int32_t(int64_t(g->number) & 0xFFFFFF);
                break;
            case 6:
                c.linetype = linetypeOf(g->text);
                break;
            case 48:
                if (g->number > 0)
                    c.linetypeScale = g->number;
                break;
            case 370:
                c.lineweight = int16_t(std::clamp(g->number, -3.0, 211.0));
                break;
            case 67:
                c.paperSpace = g->number != 0;
                break;
            case 60:
                c.invisible = g->number != 0;
                break;
            case 210:
                c.extrusion.x = g->number;
                break;
            case 220:
                c.extrusion.y = g->number;
                break;
            case 230:
                c.extrusion.z = g->number;
                break;
            case 330:
                if (!ownerSeen)
                    c.owner = upperName(g->text);
                ownerSeen = true;
                break;
            case 5:
                if (c.handle.empty())
                    c.handle = upperName(g->text);
                break;
            case 101:
                return; // embedded objects follow; their groups are not ours
            default:
                break;
            }
        }
    }

    Entity readEntity(const std::string& type, Span s) {
        Entity ent;
        readCommon(s, ent.common);
        auto each = [&](auto&& fn) {
            for (const Group* g = s.b + 1; g < s.e; ++g) {
                if (g->code == 101)
                    break;
                fn(*g);
            }
        };
        if (type == "LINE") {
            LineE d;
            each([&](const Group& g) {
                switch (g.code) {
                case 10:
                    d.p1.x = g.number;
                    break;
                case 20:
                    d.p1.y = g.number;
                    break;
                case 11:
                    d.p2.x = g.number;
                    break;
                case 21:
                    d.p2.y = g.number;
                    break;
                }
            });
            ent.data = d;
        } else if (type == "XLINE" || type == "RAY") {
            XLineE d;
            d.ray = type == "RAY";
            each([&](const Group& g) {
                switch (g.code) {
                case 10:
                    d.base.x = g.number;
                    break;
                case 20:
                    d.base.y = g.number;
                    break;
                case 11:
                    d.dir.x = g.number;
                    break;
                case 21:
                    d.dir.y = g.number;
                    break;
                }
            });
            ent.data = d;
        } else if (type == "POINT") {
            PointE d;
            each([&](const Group& g) {
                if (g.code == 10)
                    d.p.x = g.number;
                else if (g.code == 20)
                    d.p.y = g.number;
            });
            ent.data = d;
        } else if (type == "CIRCLE") {
            CircleE d;
            each([&](const Group& g) {
                if (g.code == 10)
                    d.c.x = g.number;
                else if (g.code == 20)
                    d.c.y = g.number;
                else if (g.code == 40)
                    d.r = g.number;
            });
            ent.data = d;
        } else if (type == "ARC") {
            ArcE d;
            each([&](const Group& g) {
                switch (g.code) {
                case 10:
                    d.c.x = g.number;
                    break;
                case 20:
                    d.c.y = g.number;
                    break;
                case 40:
                    d.r = g.number;
                    break;
                case 50:
                    d.startDeg = g.number;
                    break;
                case 51:
                    d.endDeg = g.number;
                    break;
                }
            });
            ent.data = d;
        } else if (type == "ELLIPSE") {
            EllipseE d;
            each([&](const Group& g) {
                switch (g.code) {
                case 10:
                    d.c.x = g.number;
                    break;
                case 20:
                    d.c.y = g.number;
                    break;
                case 11:
                    d.major.x = g.number;
                    break;
                case 21:
                    d.major.y = g.number;
                    break;
                case 40:
                    d.ratio = g.number;
                    break;
                case 41:
                    d.t0 = g.number;
                    break;
                case 42:
                    d.t1 = g.number;
                    break;
                }
            });
            ent.data = d;
        } else if (type == "LWPOLYLINE") {
            ent.data = readLwPolyline(s);
        } else if (type == "SPLINE") {
            ent.data = readSpline(s);
        } else if (type == "SOLID" || type == "TRACE" || type == "3DFACE") {
            QuadE d;
            d.filled = type != "3DFACE";
            bool has4 = false;
            each([&](const Group& g) {
                if (g.code >= 10 && g.code <= 13)
                    d.p[g.code - 10].x = g.number, has4 |= g.code == 13;
                else if (g.code >= 20 && g.code <= 23)
                    d.p[g.code - 20].y = g.number;
                else if (g.code == 70)
                    d.hiddenEdges = int(g.number);
            });
            if (!has4)
                d.p[3] = d.p[2];
            ent.data = d;
        } else if (type == "TEXT" || type == "ATTRIB") {
            ent.data = readText(s, type == "ATTRIB");
        } else if (type == "MTEXT") {
            ent.data = readMText(s);
        } else if (type == "INSERT") {
            InsertE d;
            each([&](const Group& g) {
                switch (g.code) {
                case 2:
                    d.block = text(g.text);
                    break;
                case 10:
                    d.p.x = g.number;
                    break;
                case 20:
                    d.p.y = g.number;
                    break;
                case 41:
                    d.sx = g.number;
                    break;
                case 42:
                    d.sy = g.number;
                    break;
                case 50:
                    d.rotationDeg = g.number;
                    break;
                case 70:
                    d.cols = int32_t(std::clamp(g.number, 1.0, 1e6));
                    break;
                case 71:
                    d.rows = int32_t(std::clamp(g.number, 1.0, 1e6));
                    break;
                case 44:
                    d.colSpacing = g.number;
                    break;
                case 45:
                    d.rowSpacing = g.number;
                    break;
                }
            });
            ent.data = std::move(d);
        } else if (type == "DIMENSION" || type == "ARC_DIMENSION" || type == "LARGE_RADIAL_DIMENSION") {
            DimensionE d;
            each([&](const Group& g) {
                if (g.code == 2 && d.block.empty())
                    d.block = text(g.text);
            });
            ent.data = d;
        } else if (type == "LEADER") {
            LeaderE d;
            each([&](const Group& g) {
                if (g.code == 71)
                    d.arrow = g.number != 0;
                else if (g.code == 10)
                    d.v.push_back({g.number, 0});
                else if (g.code == 20 && !d.v.empty())
                    d.v.back().y = g.number;
            });
            ent.data = d;
        } else if (type == "HATCH") {
            ent.data = readHatch(s);
        } else if (type == "VIEWPORT") {
            ViewportE d;
            Vec3 direction{0, 0, 1};
            each([&](const Group& g) {
                switch (g.code) {
                case 10:
                    d.centre.x = g.number;
                    break;
                case 20:
                    d.centre.y = g.number;
                    break;
                case 40:
                    d.width = g.number;
                    break;
                case 41:
                    d.height = g.number;
                    break;
                case 12:
                    d.viewCentre.x = g.number;
                    break;
                case 22:
                    d.viewCentre.y = g.number;
                    break;
                case 45:
                    d.viewHeight = g.number;
                    break;
                case 51:
                    d.twistDeg = g.number;
                    break;
                case 68:
                    d.status = int32_t(g.number);
                    break;
                case 69:
                    d.id = int32_t(g.number);
                    break;
                case 17:
                    d.target.x = g.number;
                    break;
                case 27:
                    d.target.y = g.number;
                    break;
                case 16:
                    direction.x = g.number;
                    break;
                case 26:
                    direction.y = g.number;
                    break;
                case 36:
                    direction.z = g.number;
                    break;
                case 90:
                    d.flags = int32_t(g.number);
                    break;
                case 340:
                    d.clipBoundary = upperName(g.text);
                    break;
                case 331: // frozen layers, by soft (331) or hard (341) pointer
                case 341: {
                    auto layer = doc_.layerByHandle.find(upperName(g.text));
                    if (layer != doc_.layerByHandle.end() && d.frozenLayers.size() < 100000)
                        d.frozenLayers.push_back(layer->second);
                    break;
                }
                }
            });
            bool noDirection = direction.x == 0 && direction.y == 0 && direction.z == 0;
            d.topView = noDirection || (direction.z > 0 && std::hypot(direction.x, direction.y) <= 1e-9 * direction.z);
            bool hasView = false;
            each([&](const Group& g) { hasView |= g.code == 45; });
            if (!hasView)
                readViewportExtendedData(s, d);
            if (d.frozenLayers.empty())
                readViewportFrozenLayerNames(s, d);
            ent.data = d;
        } else if (type == "WIPEOUT") {
            ent.data = readWipeout(s);
        } else if (type == "IMAGE") {
            ent.data = readImage(span(s));
        } else if (type == "MLINE") {
            ent.data = readMLine(span(s), decoder(), file_);
        } else if (type == "MULTILEADER" || type == "MLEADER") {
            ent.data = readMLeader(span(s), decoder());
        } else if (type == "ACAD_TABLE") {
            ent.data = readTable(span(s), decoder(), file_);
        } else if (type == "SHAPE") {
            ent.data = readShape(span(s), decoder());
        } else {
            // ACIS bodies and custom objects draw by their proxy graphics, when the file has them.
            std::vector<Entity> parts =
                decodeProxyGraphics(proxyGraphicsBytes(s.b + 1, s.e), ent.common, doc_.layers.size());
            if (!parts.empty()) {
                ent.data = ProxyE{type, std::move(parts)};
            } else {
                ++doc_.unknownEntities;
                ++doc_.unknownByType[type];
                ent.data = UnknownE{type};
            }
        }
        return ent;
    }

    // R12 writers give a viewport's view only in its "ACAD" extended data, where the
    // order of the groups is the meaning: version (1070), view target and direction
    // (1010), then twist, view height, view centre X and Y (1040), and further values
    // that a top view does not need. Anything of another shape is left alone.
    void readViewportExtendedData(Span s, ViewportE& d) {
        const Group* g = s.b + 1;
        while (g < s.e && !(g->code == 1001 && upperName(g->text) == "ACAD"))
            ++g;
        if (g == s.e)
            return;
        constexpr int kExpected[] = {1070, 1010, 1010, 1040, 1040, 1040, 1040};
        double reals[4] = {};
        Vec2 target;
        size_t next = 0;
        for (++g; g < s.e && g->code != 1001 && next < std::size(kExpected); ++g) {
            if (g->code == 1002 || g->code == 1020 || g->code == 1030)
                continue; // braces, and the Y and Z of the points
            if (g->code == 1000) {
                if (upperName(g->text) != "MVIEW")
                    return;
                continue;
            }
            if (g->code != kExpected[next])
                return;
            if (g->code == 1040)
                reals[next - 3] = g->number;
            else if (next == 1 && g + 1 < s.e && g[1].code == 1020)
                target = {g->number, g[1].number};
            ++next;
        }
        if (next < std::size(kExpected))
            return;
        // Extended data keeps the program's own angle, in radians; group 51 is in degrees.
        d.twistDeg = reals[0] * 180 / kPi;
        d.viewHeight = reals[1];
        d.viewCentre = {reals[2], reals[3]};
        d.target = target;
    }

    // Layers frozen in this viewport only, by name (1003) in its "ACAD" extended data.
    void readViewportFrozenLayerNames(Span s, ViewportE& d) {
        bool acad = false;
        for (const Group* g = s.b + 1; g < s.e; ++g) {
            if (g->code == 1001)
                acad = upperName(g->text) == "ACAD";
            else if (acad && g->code == 1003 && d.frozenLayers.size() < 100000) {
                auto it = layerIndex_.find(upperName(g->text));
                if (it != layerIndex_.end())
                    d.frozenLayers.push_back(it->second);
            }
        }
    }

    PolylineE readLwPolyline(Span s) {
        PolylineE d;
        for (const Group* g = s.b + 1; g < s.e; ++g) {
            switch (g->code) {
            case 70:
                d.closed = (int64_t(g->number) & 1) != 0;
                break;
            case 43:
                d.width = g->number;
                break;
            case 38:
                d.elevation = g->number;
                break;
            case 10:
                if (d.v.size() >= kMaxPolylineVertices)
                    throw dxfError(kErrLimit, file_ + ": line " + std::to_string(g->line) +
                                                  ": polyline has more than " + std::to_string(kMaxPolylineVertices) +
                                                  " vertices");
                d.v.push_back(Vertex{{g->number, 0}});
                break;
            case 20:
                if (!d.v.empty())
                    d.v.back().p.y = g->number;
                break;
            case 40:
                if (!d.v.empty())
                    d.v.back().startWidth = g->number;
                break;
            case 41:
                if (!d.v.empty())
                    d.v.back().endWidth = g->number;
                break;
            case 42:
                if (!d.v.empty())
                    d.v.back().bulge = g->number;
                break;
            default:
                break;
            }
        }
        return d;
    }

    // POLYLINE, its VERTEX entities and SEQEND; `e` moves past them.
    Entity readPolyline(Span s, size_t& e, size_t end) {
        Entity ent;
        readCommon(s, ent.common);
        PolylineE d;
        int flags = 0, m = 0, n = 0;
        double w0 = 0, w1 = 0;
        for (const Group* g = s.b + 1; g < s.e; ++g) {
            if (g->code == 70)
                flags = int(g->number);
            else if (g->code == 40)
                w0 = g->number;
            else if (g->code == 41)
                w1 = g->number;
            else if (g->code == 71)
                m = int(g->number);
            else if (g->code == 72)
                n = int(g->number);
        }
        d.closed = (flags & 1) != 0;
        d.world = (flags & (8 | 16 | 64)) != 0;
        d.width = (w0 == w1) ? w0 : 0;
        bool polyface = (flags & 64) != 0, mesh = (flags & 16) != 0;
        std::vector<std::array<int, 4>> faces;
        while (e < end && is0(groups_[e], "VERTEX")) {
            size_t ve = nextZero(e, end);
            countEntity(groups_[e].line);
            Vertex v;
            int vflags = 0;
            std::array<int, 4> face{0, 0, 0, 0};
            for (size_t k = e + 1; k < ve; ++k) {
                const Group& g = groups_[k];
                switch (g.code) {
                case 10:
                    v.p.x = g.number;
                    break;
                case 20:
                    v.p.y = g.number;
                    break;
                case 40:
                    v.startWidth = g.number;
                    break;
                case 41:
                    v.endWidth = g.number;
                    break;
                case 42:
                    v.bulge = g.number;
                    break;
                case 70:
                    vflags = int(g.number);
                    break;
                case 71:
                case 72:
                case 73:
                case 74:
                    face[size_t(g.code - 71)] = int(std::clamp(g.number, -1e9, 1e9));
                    break;
                }
            }
            if (w0 != w1 || v.startWidth >= 0 || v.endWidth >= 0) {
                if (v.startWidth < 0)
                    v.startWidth = w0;
                if (v.endWidth < 0)
                    v.endWidth = w1;
            }
            if (polyface && (vflags & 128) && !(vflags & 64)) {
                faces.push_back(face);
            } else if (!(vflags & 16)) { // spline frame points are not drawn
                if (d.v.size() >= kMaxPolylineVertices)
                    throw dxfError(kErrLimit, file_ + ": line " + std::to_string(groups_[e].line) +
                                                  ": polyline has more than " + std::to_string(kMaxPolylineVertices) +
                                                  " vertices");
                d.v.push_back(v);
            }
            e = ve;
        }
        if (e < end && is0(groups_[e], "SEQEND"))
            e = nextZero(e, end);
        if (polyface) {
            int count = int(d.v.size());
            for (auto& f : faces) {
                int k = f[3] != 0 ? 4 : 3;
                for (int j = 0; j < k; ++j) {
                    int a = f[size_t(j)], b = f[size_t((j + 1) % k)];
                    if (a > 0 && std::abs(b) >= 1 && a <= count && std::abs(b) <= count)
                        d.edges.push_back({a - 1, std::abs(b) - 1});
                }
            }
        } else if (mesh && m > 0 && n > 0 && int64_t(m) * n <= int64_t(d.v.size())) {
            bool closeM = (flags & 1) != 0, closeN = (flags & 32) != 0;
            for (int i = 0; i < m; ++i)
                for (int j = 0; j < n; ++j) {
                    int k = i * n + j;
                    if (j + 1 < n || closeN)
                        d.edges.push_back({k, i * n + (j + 1) % n});
                    if (i + 1 < m || closeM)
                        d.edges.push_back({k, ((i + 1) % m) * n + j});
                }
        }
        ent.data = std::move(d);
        return ent;
    }

    SplineE readSpline(Span s) {
        SplineE d;
        size_t total = 0;
        for (const Group* g = s.b + 1; g < s.e; ++g) {
            switch (g->code) {
            case 70: {
                int f = int(g->number);
                d.closed = f & 1;
                d.periodic = f & 2;
                d.rational = f & 4;
                break;
            }
            case 71:
                d.degree = int(g->number);
                break;
            case 40:
                d.knots.push_back(g->number);
                ++total;
                break;
            case 41:
                d.weights.push_back(g->number);
                ++total;
                break;
            case 10:
                d.control.push_back({g->number, 0});
                ++total;
                break;
            case 20:
                if (!d.control.empty())
                    d.control.back().y = g->number;
                break;
            case 11:
                d.fit.push_back({g->number, 0});
                ++total;
                break;
            case 21:
                if (!d.fit.empty())
                    d.fit.back().y = g->number;
                break;
            default:
                break;
            }
            if (total > 4 * kMaxSplineControlPoints)
                throw dxfError(kErrLimit, file_ + ": line " + std::to_string(s.b->line) + ": spline has more than " +
                                              std::to_string(kMaxSplineControlPoints) + " control points");
        }
        if (d.control.size() > kMaxSplineControlPoints || d.fit.size() > kMaxSplineControlPoints)
            throw dxfError(kErrLimit, file_ + ": line " + std::to_string(s.b->line) + ": spline has more than " +
                                          std::to_string(kMaxSplineControlPoints) + " control points");
        return d;
    }

    TextE readText(Span s, bool attribute) {
        TextE d;
        d.attribute = attribute;
        bool invisible = false;
        for (const Group* g = s.b + 1; g < s.e; ++g) {
            switch (g->code) {
            case 1:
                d.text = text(g->text.substr(0, kMaxTextBytes));
                break;
            case 10:
                d.p1.x = g->number;
                break;
            case 20:
                d.p1.y = g->number;
                break;
            case 11:
                d.p2.x = g->number;
                d.hasP2 = true;
                break;
            case 21:
                d.p2.y = g->number;
                break;
            case 40:
                d.height = g->number;
                break;
            case 50:
                d.rotationDeg = g->number;
                break;
            case 41:
                if (g->number > 0)
                    d.widthFactor = g->number;
                break;
            case 51:
                d.obliqueDeg = g->number;
                break;
            case 71:
                d.mirror = int(g->number);
                break;
            case 72:
                d.hAlign = int(g->number);
                break;
            case 73:
                if (!attribute)
                    d.vAlign = int(g->number);
                break;
            case 74:
                if (attribute)
                    d.vAlign = int(g->number);
                break;
            case 70:
                if (attribute)
                    invisible = (int64_t(g->number) & 1) != 0;
                break;
            case 7:
                d.style = doc_.styleNamed(g->text);
                break;
            default:
                break;
            }
            if (g->code == 101)
                break;
        }
        if (invisible)
            d.text.clear();
        return d;
    }

    MTextE readMText(Span s) {
        MTextE d;
        std::string raw;
        std::string last;
        for (const Group* g = s.b + 1; g < s.e; ++g) {
            if (g->code == 101)
                break;
            switch (g->code) {
            case 3:
                if (raw.size() < kMaxTextBytes)
                    raw.append(g->text);
                break;
            case 1:
                last = std::string(g->text.substr(0, kMaxTextBytes));
                break;
            case 10:
                d.p.x = g->number;
                break;
            case 20:
                d.p.y = g->number;
                break;
            case 40:
                d.height = g->number;
                break;
            case 41:
                d.width = g->number;
                break;
            case 44:
                d.lineSpacing = g->number;
                break;
            case 50:
                d.rotationDeg = g->number;
                break;
            case 11:
                d.xDir.x = g->number;
                d.hasXDir = true;
                break;
            case 21:
                d.xDir.y = g->number;
                break;
            case 71:
                d.attachment = int(g->number);
                break;
            case 7:
                d.style = doc_.styleNamed(g->text);
                break;
            case 46:
                d.definedHeight = g->number;
                break;
            default:
                break;
            }
        }
        raw += last;
        d.text = text(raw);
        readMTextColumns(span(s), d);
        return d;
    }

    HatchE readHatch(Span s) {
        HatchE d;
        const Group* g = s.b + 1;
        while (g < s.e && g->code != 91) {
            if (g->code == 70)
                d.solid = g->number != 0;
            ++g;
        }
        Cursor c{g, s.e};
        double n = c.num(91);
        for (int64_t k = 0; k < int64_t(n) && c.p < c.e; ++k) {
            double flags = 0;
            if (!c.take(92, flags))
                break;
            HatchPath path;
            if (int64_t(flags) & 2) {
                path.polyline = true;
                bool bulges = c.num(72) != 0;
                path.closed = c.num(73, 1) != 0;
                double nv = c.num(93);
                for (int64_t j = 0; j < int64_t(nv) && c.at(10); ++j) {
                    Vertex v;
                    v.p.x = c.num(10);
                    v.p.y = c.num(20);
                    if (bulges || c.at(42))
                        v.bulge = c.num(42);
                    path.v.push_back(v);
                }
            } else {
                double ne = c.num(93);
                for (int64_t j = 0; j < int64_t(ne) && c.at(72); ++j) {
                    HatchEdge edge;
                    int kind = int(c.num(72));
                    if (kind == 1) {
                        edge.kind = HatchEdge::Line;
                        edge.a = {c.num(10), c.num(20)};
                        edge.b = {c.num(11), c.num(21)};
                    } else if (kind == 2) {
                        edge.kind = HatchEdge::Arc;
                        edge.a = {c.num(10), c.num(20)};
                        edge.r = c.num(40);
                        edge.start = c.num(50);
                        edge.end = c.num(51);
                        edge.ccw = c.num(73, 1) != 0;
                    } else if (kind == 3) {
                        edge.kind = HatchEdge::Ellipse;
                        edge.a = {c.num(10), c.num(20)};
                        edge.b = {c.num(11), c.num(21)};
                        edge.ratio = c.num(40, 1);
                        edge.start = c.num(50);
                        edge.end = c.num(51);
                        edge.ccw = c.num(73, 1) != 0;
                    } else if (kind == 4) {
                        edge.kind = HatchEdge::Spline;
                        SplineE& sp = edge.spline;
                        sp.degree = int(c.num(94, 3));
                        sp.rational = c.num(73) != 0;
                        sp.periodic = c.num(74) != 0;
                        double nk = c.num(95), nc = c.num(96);
                        if (nk > double(kMaxSplineControlPoints) || nc > double(kMaxSplineControlPoints))
                            throw dxfError(kErrLimit, file_ + ": line " + std::to_string(s.b->line) +
                                                          ": hatch spline has more than " +
                                                          std::to_string(kMaxSplineControlPoints) + " control points");
                        for (int64_t q = 0; q < int64_t(nk) && c.at(40); ++q)
                            sp.knots.push_back(c.num(40));
                        for (int64_t q = 0; q < int64_t(nc) && c.at(10); ++q) {
                            sp.control.push_back({c.num(10), c.num(20)});
                            if (c.at(42))
                                sp.weights.push_back(c.num(42));
                        }
                        if (c.at(97)) {
                            double nf = c.num(97);
                            for (int64_t q = 0; q < int64_t(nf) && c.at(11); ++q)
                                sp.fit.push_back({c.num(11), c.num(21)});
                            if (c.at(12)) {
                                c.num(12);
                                c.num(22);
                            }
                            if (c.at(13)) {
                                c.num(13);
                                c.num(23);
                            }
                        }
                    } else {
                        break;
                    }
                    path.edges.push_back(std::move(edge));
                }
            }
            c.num(97); // source objects, absent when a spline edge took this 97 as its fit count
            while (c.at(330))
                ++c.p;
            d.paths.push_back(std::move(path));
        }
        // Pattern definition lines.
        while (c.p < c.e && c.p->code != 78)
            ++c.p;
        double nl = c.num(78);
        for (int64_t k = 0; k < int64_t(nl) && c.at(53); ++k) {
            HatchLine l;
            l.angleDeg = c.num(53);
            l.base = {c.num(43), c.num(44)};
            l.offset = {c.num(45), c.num(46)};
            double nd = c.num(79);
            for (int64_t j = 0; j < int64_t(nd) && c.at(49); ++j)
                l.dashes.push_back(c.num(49));
            d.pattern.push_back(std::move(l));
        }
        return d;
    }

    WipeoutE readWipeout(Span s) {
        RasterPlacement place = readRasterPlacement(span(s));
        place.clipped = place.clip.size() >= 2; // a wipeout is its boundary
        WipeoutE d;
        if (place.clipped)
            d.outline = place.outline();
        return d;
    }

    // ---- OBJECTS ----
    void readObjects(size_t i, size_t end) {
        ensureCodec();
        while (i < end) {
            if (groups_[i].code != 0) {
                ++i;
                continue;
            }
            size_t e = nextZero(i, end);
            Span s{&groups_[i], &groups_[0] + e};
            if (!is0(groups_[i], "LAYOUT")) {
                readObject(s);
                i = e;
                continue;
            }
            Layout l;
            bool inLayout = false;
            for (size_t k = i + 1; k < e; ++k) {
                const Group& g = groups_[k];
                if (g.code == 100)
                    inLayout = upperName(g.text) == "ACDBLAYOUT";
                else if (g.code == 1 && inLayout && l.name.empty())
                    l.name = text(g.text);
                else if (g.code == 71 && inLayout)
                    l.tabOrder = int32_t(g.number);
                else if (g.code == 72 && !inLayout)
                    l.paperUnits = int(g.number);
                else if (g.code == 330 && inLayout && l.blockRecord.empty())
                    l.blockRecord = upperName(g.text);
            }
            if (!l.name.empty())
                doc_.layouts.push_back(l);
            i = e;
        }
    }

    // IMAGEDEF, MLINESTYLE and RASTERVARIABLES; other objects draw nothing.
    void readObject(Span s) {
        std::string type = upperName(s.type());
        std::string handle;
        for (const Group* g = s.b + 1; g < s.e && handle.empty(); ++g)
            if (g->code == 5)
                handle = upperName(g->text);
        if (type == "IMAGEDEF") {
            if (!handle.empty())
                doc_.imageDefs[handle] = readImageDef(span(s), decoder());
        } else if (type == "MLINESTYLE") {
            MLineStyle style = readMLineStyle(span(s), decoder(), [this](std::string_view n) { return linetypeOf(n); });
            doc_.mlineStyleByName.emplace(style.name, doc_.mlineStyles.size());
            if (!handle.empty())
                doc_.mlineStyleByHandle[handle] = doc_.mlineStyles.size();
            doc_.mlineStyles.push_back(std::move(style));
        } else if (type == "RASTERVARIABLES") {
            for (const Group* g = s.b + 1; g < s.e; ++g)
                if (g->code == 70)
                    doc_.imageFrame = int(g->number);
        }
    }

    std::string file_;
    std::vector<Group> groups_;
    Document doc_;
    std::unique_ptr<TextCodec> codec_;
    std::map<std::string, int32_t> layerIndex_, linetypeIndex_;
    size_t entityCount_ = 0;
    // Text styles of complex linetypes, by handle: the STYLE table may follow the LTYPE table.
    struct PendingMark {
        int32_t linetype;
        size_t mark;
        std::string styleHandle;
    };
    std::vector<PendingMark> pendingMarkStyles_;
};

} // namespace

Document readDocument(std::string_view text, const std::string& fileName) {
    Reader r(text, fileName);
    return r.run();
}

} // namespace drawhost::dxf
