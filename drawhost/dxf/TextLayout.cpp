#include "drawhost/dxf/TextLayout.h"

#include "drawhost/dxf/TextCodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace drawhost::dxf {

namespace {

constexpr double kDegToRad = kPi / 180;
// DXF MTEXT line spacing: baselines 5/3 of the cap height apart at spacing factor 1.
constexpr double kMTextLineSpacing = 5.0 / 3.0;
// A word may overhang the wrap width by this share: the author's font (kerned, or
// another one) set the line a little narrower than ours, so a word that ends just past
// the width fitted where the text was written.
constexpr double kWrapTolerance = 1.01;

Affine shearX(double obliqueDeg) {
    Affine m;
    double t = std::tan(std::clamp(obliqueDeg, -85.0, 85.0) * kDegToRad);
    m.c = t;
    return m;
}

double parseNumber(std::string_view s, double fallback) {
    double v = fallback;
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    (void)p;
    return ec == std::errc() && std::isfinite(v) ? v : fallback;
}

// \fArial|b1|i0|c0|p34; and \Fromans.shx|c0;: the family or file name and its bold and
// italic flags.
FaceChoice faceOfCode(std::string_view arg) {
    size_t bar = arg.find('|');
    std::string_view name = arg.substr(0, bar);
    bool bold = false, italic = false;
    while (bar != std::string_view::npos) {
        size_t next = arg.find('|', bar + 1);
        std::string_view flag = arg.substr(bar + 1, next == std::string_view::npos ? next : next - bar - 1);
        if (flag.size() >= 2 && (flag[0] == 'b' || flag[0] == 'i')) {
            bool on = flag[1] != '0';
            (flag[0] == 'b' ? bold : italic) = on;
        }
        bar = next;
    }
    return chooseFace(name, bold, italic);
}

const Font& fontOf(const FontSet& fonts, const FaceChoice& f) {
    return fonts.face(f.face);
}

// In drawing units, from the anchor to the start of the baseline, by the alignment.
// "Middle" centres the box from the cap top down to the descender, like an MTEXT line;
// "bottom" puts the descender on the point.
std::pair<double, double> alignmentOffset(int h, int v, double width, double cap, double descender, double size) {
    double dx = 0, dy = 0;
    if (h == 1 || h == 4)
        dx = -width / 2;
    else if (h == 2)
        dx = -width;
    if (h == 4)
        dy = -(cap - descender) * size / 2;
    else if (v == 1)
        dy = descender * size;
    else if (v == 2)
        dy = -cap * size / 2;
    else if (v == 3)
        dy = -cap * size;
    return {dx, dy};
}

} // namespace

std::vector<PlacedRun> layoutText(const TextE& t, const FontSet& fonts, const TextStyle* style) {
    std::string s = resolvePercentCodes(t.text);
    if (s.empty() || !(t.height > 0) || !std::isfinite(t.height))
        return {};
    FaceChoice choice = style ? style->face : FaceChoice{};
    const Font& font = fontOf(fonts, choice);
    double cap = font.capHeight();
    double size = t.height / cap;
    double wf = (t.widthFactor > 0 ? t.widthFactor : 1) * choice.widthScale;
    double adv = font.advance(s);
    double rot = t.rotationDeg * kDegToRad;
    Vec2 anchor = t.p1;
    int h = t.hAlign, v = t.vAlign;
    if ((h == 3 || h == 5) && t.hasP2) {
        Vec2 d = t.p2 - t.p1;
        double len = d.length();
        if (len > 0 && adv > 0) {
            rot = std::atan2(d.y, d.x);
            if (h == 3)
                size = len / (adv * wf);
            else
                wf = len / (adv * size);
        }
        v = 0;
        h = 0;
    } else if ((h != 0 || v != 0) && t.hasP2) {
        anchor = t.p2;
    }
    double width = adv * size * wf;
    const auto [dx, dy] = alignmentOffset(h, v, width, cap, font.glyphDescender(), size);
    Affine mirror = Affine::scale((t.mirror & 2) ? -1 : 1, (t.mirror & 4) ? -1 : 1);
    Affine m = Affine::translate(anchor.x, anchor.y) * Affine::rotate(rot) * mirror *
               shearX(t.obliqueDeg + choice.obliqueDeg) * Affine::translate(dx, dy) * Affine::scale(size * wf, -size);
    PlacedRun run{std::move(s), m};
    run.face = choice.face;
    return {std::move(run)};
}

std::vector<MTextLine> parseMText(const std::string& s, double height) {
    MTextRun base;
    base.height = height;
    return parseMText(s, base);
}

namespace {

// Splits MTEXT into lines of runs: braces keep a stack of run formats, inline codes
// change the top one or add text, and line and column breaks start a new line.
class MTextParser {
public:
    MTextParser(const std::string& text, const MTextRun& base) : s_(text), stack_{base}, lines_(1) {
        stack_.back().text.clear();
    }

    std::vector<MTextLine> parse() {
        while (i_ < s_.size())
            step();
        flush();
        return std::move(lines_);
    }

private:
    void step() {
        char ch = s_[i_];
        char next = i_ + 1 < s_.size() ? s_[i_ + 1] : '\0';
        if (ch == '{') {
            flush();
            if (stack_.size() < 64)
                stack_.push_back(stack_.back());
            ++i_;
        } else if (ch == '}') {
            flush();
            if (stack_.size() > 1)
                stack_.pop_back();
            ++i_;
        } else if (ch == '^' && (next == 'J' || next == 'M' || next == 'I')) {
            if (next == 'J')
                newLine();
            else if (next == 'I')
                text_ += ' ';
            i_ += 2;
        } else if (ch == '\n') {
            newLine();
            ++i_;
        } else if (ch == '\\' && i_ + 1 < s_.size()) {
            i_ += 2;
            inlineCode(next);
        } else {
            text_ += ch;
            ++i_;
        }
    }

    // The code after a backslash; its argument, if it has one, follows up to ';'.
    void inlineCode(char code) {
        switch (code) {
        case 'P':
        case 'X':
            return newLine();
        case 'N':
            return newLine(true);
        case '~':
            text_ += ' ';
            return;
        case '\\':
        case '{':
        case '}':
            text_ += code;
            return;
        case 'H':
            return setHeight(argument());
        case 'W':
            return setWidthFactor(argument());
        case 'Q':
            return setOblique(argument());
        case 'f':
        case 'F':
            return setFace(argument());
        case 'C':
            return setColorIndex(argument());
        case 'c':
            return setTrueColor(argument());
        case 'S':
            text_ += stackedFraction();
            return;
        case 'T':
        case 'A':
        case 'p':
            argument(); // tracking, alignment and paragraph settings: consumed
            return;
        case 'U':
        case 'u':
            // Already resolved by the reader; an unresolved one stays as it is.
            text_ += '\\';
            text_ += code;
            return;
        default:
            return; // \L \l \O \o \K \k (underline, overline, strike) and unknown codes: dropped
        }
    }

    // The argument up to ';' (or the end), which is skipped.
    std::string_view argument() {
        size_t start = i_;
        while (i_ < s_.size() && s_[i_] != ';')
            ++i_;
        std::string_view arg(s_.data() + start, i_ - start);
        if (i_ < s_.size())
            ++i_;
        return arg;
    }

    // The format of the runs from here on.
    MTextRun& format() {
        flush();
        return stack_.back();
    }
    void setHeight(std::string_view arg) {
        MTextRun& run = format();
        double v = parseNumber(arg, 1);
        if (!arg.empty() && (arg.back() == 'x' || arg.back() == 'X'))
            run.height *= v;
        else if (v > 0)
            run.height = v;
    }
    void setWidthFactor(std::string_view arg) {
        MTextRun& run = format();
        double v = parseNumber(arg, 1);
        if (v > 0)
            run.widthFactor = v;
    }
    void setOblique(std::string_view arg) { format().obliqueDeg = parseNumber(arg, 0); }
    void setFace(std::string_view arg) { format().face = faceOfCode(arg); }
    void setColorIndex(std::string_view arg) {
        MTextRun& run = format();
        double v = parseNumber(arg, -1);
        run.aci = (v >= 0 && v <= 256) ? int32_t(v) : -1;
        run.rgb = -1;
    }
    void setTrueColor(std::string_view arg) {
        MTextRun& run = format();
        double v = parseNumber(arg, -1);
        if (v >= 0 && v <= 0xFFFFFF) {
            // Stored as 0xBBGGRR.
            auto bgr = uint32_t(int64_t(v) & 0xFFFFFF);
            run.rgb = int32_t(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | (bgr >> 16));
        }
    }

    // \S a^b; a/b; a#b: a stacked fraction, shown inline as a/b.
    std::string stackedFraction() {
        std::string fraction;
        while (i_ < s_.size() && s_[i_] != ';') {
            if (s_[i_] == '\\' && i_ + 1 < s_.size()) {
                fraction += s_[i_ + 1];
                i_ += 2;
                continue;
            }
            fraction += (s_[i_] == '^' || s_[i_] == '#') ? '/' : s_[i_];
            ++i_;
        }
        if (i_ < s_.size())
            ++i_;
        size_t slash = fraction.find('/');
        if (slash == std::string::npos)
            return fraction;
        auto trim = [](std::string x) {
            while (!x.empty() && x.back() == ' ')
                x.pop_back();
            while (!x.empty() && x.front() == ' ')
                x.erase(0, 1);
            return x;
        };
        return trim(fraction.substr(0, slash)) + "/" + trim(fraction.substr(slash + 1));
    }

    // Ends the run of text read so far.
    void flush() {
        if (text_.empty())
            return;
        MTextRun run = stack_.back();
        run.text = resolvePercentCodes(text_);
        lines_.back().runs.push_back(std::move(run));
        text_.clear();
    }
    void newLine(bool column = false) {
        flush();
        lines_.emplace_back();
        lines_.back().startsColumn = column;
    }

    const std::string& s_;
    size_t i_ = 0;
    std::vector<MTextRun> stack_;
    std::vector<MTextLine> lines_;
    std::string text_; // of the run being read
};

} // namespace

std::vector<MTextLine> parseMText(const std::string& s, const MTextRun& base) {
    return MTextParser(s, base).parse();
}

namespace {

double runWidth(const FontSet& fonts, const MTextRun& r, std::string_view text) {
    const Font& font = fontOf(fonts, r.face);
    return font.advance(text) * (r.height / font.capHeight()) * r.horizontalScale();
}

double inkWidth(const FontSet& fonts, const MTextRun& r, std::string_view text) {
    const Font& font = fontOf(fonts, r.face);
    return font.inkRight(text) * (r.height / font.capHeight()) * r.horizontalScale();
}

// Word wrap at `width`: a line breaks before the word whose ink would end beyond it.
std::vector<MTextLine> wrapLines(std::vector<MTextLine> lines, double width, const FontSet& fonts) {
    std::vector<MTextLine> wrapped;
    for (MTextLine& line : lines) {
        MTextLine out;
        out.startsColumn = line.startsColumn;
        double x = 0;
        for (MTextRun& run : line.runs) {
            std::string pending;
            size_t pos = 0;
            auto emit = [&] {
                if (!pending.empty()) {
                    MTextRun piece = run;
                    piece.text = pending;
                    out.runs.push_back(std::move(piece));
                }
                pending.clear();
            };
            while (pos <= run.text.size()) {
                size_t sp = run.text.find(' ', pos);
                std::string word = run.text.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos + 1);
                double w = runWidth(fonts, run, word);
                // The word's ink must fit; the space after it may reach beyond the width.
                if (x + inkWidth(fonts, run, word) > width * kWrapTolerance && x > 0) {
                    emit();
                    wrapped.push_back(std::move(out));
                    out = {};
                    x = 0;
                }
                pending += word;
                x += w;
                if (sp == std::string::npos)
                    break;
                pos = sp + 1;
            }
            emit();
        }
        wrapped.push_back(std::move(out));
    }
    return wrapped;
}

// Where each line goes: its column and its baseline below the column's top.
struct LinePlace {
    int32_t column = 0;
    double baseline = 0; // negative: below the top
    double width = 0;
    double cap = 0;
};

// The height a dynamic column may fill before the text flows on into the next one.
double columnLimit(const MTextE& t, size_t column) {
    const MTextColumns& c = t.columns;
    if (c.type != MTextColumns::Dynamic)
        return INFINITY;
    if (!c.autoHeight && column < c.heights.size() && c.heights[column] > 0)
        return c.heights[column];
    return t.definedHeight > 0 ? t.definedHeight : INFINITY;
}

// The run format an MTEXT starts with: its height, and its style's width factor,
// oblique angle and face.
MTextRun baseRunOf(const MTextE& t, const TextStyle* style) {
    MTextRun base;
    base.height = t.height;
    if (style) {
        base.widthFactor = style->widthFactor;
        base.obliqueDeg = style->obliqueDeg;
        base.face = style->face;
    }
    return base;
}

// The lines placed in their columns, and how far down each column reaches.
struct ColumnLayout {
    std::vector<LinePlace> place; // by line
    std::vector<double> bottom;   // by column: from its top to its last line's descender
    int32_t last() const { return int32_t(bottom.size()) - 1; }
};

// Baselines from the top of each column down; a line that would end below a dynamic
// column's height starts the next column, as does \N where there are columns.
// `descender` is the base font's, in cap heights.
ColumnLayout placeLines(const MTextE& t, const std::vector<MTextLine>& lines, const FontSet& fonts, bool columns,
                        double spacing, double descender) {
    ColumnLayout layout;
    layout.place.resize(lines.size());
    layout.bottom.assign(1, 0);
    int32_t column = 0;
    double y = 0, prevCap = 0;
    bool columnEmpty = true;
    // The last of the columns the text has takes whatever does not fit before it.
    const int32_t most = t.columns.count > 0 ? t.columns.count - 1 : 999;
    for (size_t k = 0; k < lines.size(); ++k) {
        LinePlace& p = layout.place[k];
        for (const auto& r : lines[k].runs) {
            p.cap = std::max(p.cap, r.height);
            p.width += runWidth(fonts, r, r.text);
        }
        if (p.cap == 0)
            p.cap = t.height;
        double next = columnEmpty ? -p.cap : y - spacing * std::max(p.cap, prevCap);
        bool full = !columnEmpty && -(next - p.cap * descender) > columnLimit(t, size_t(column)) + 1e-9;
        if (columns && (full || (lines[k].startsColumn && k > 0)) && column < most) {
            ++column;
            layout.bottom.push_back(0);
            next = -p.cap;
        }
        p.column = column;
        p.baseline = y = next;
        prevCap = p.cap;
        columnEmpty = false;
        layout.bottom.back() = std::max(layout.bottom.back(), -y + p.cap * descender);
    }
    return layout;
}

// Where a line starts: without columns lines align on the insertion point, with them in
// their column.
double lineStartX(const MTextE& t, const LinePlace& p, int col, bool columns, double shiftX, double columnStep) {
    double room = columns ? t.columns.width : 0;
    double x = col == 0 ? 0 : col == 1 ? (room - p.width) / 2 : room - p.width;
    if (columns)
        x += shiftX + p.column * columnStep;
    return x;
}

void appendLineRuns(std::vector<PlacedRun>& out, const MTextLine& line, const FontSet& fonts, const Affine& placeM,
                    double x, double baselineY) {
    for (const auto& r : line.runs) {
        const Font& font = fontOf(fonts, r.face);
        double size = r.height / font.capHeight();
        double w = runWidth(fonts, r, r.text);
        if (!r.text.empty()) {
            Affine m = placeM * Affine::translate(x, baselineY) * shearX(r.slantDeg()) *
                       Affine::scale(size * r.horizontalScale(), -size);
            PlacedRun run{r.text, m, r.aci, r.rgb};
            run.face = r.face.face;
            out.push_back(std::move(run));
        }
        x += w;
    }
}

// The box runs from the first line's cap top to the last line's descender, so a bottom
// attachment leaves room below the baseline and a middle one centres the box, not the
// capitals. Columns share one box, as high as the tallest of them.
double boxHeight(const MTextE& t, const std::vector<MTextLine>& lines, const ColumnLayout& layout, bool columns) {
    if (columns && t.columns.type == MTextColumns::Static && t.definedHeight > 0)
        return t.definedHeight;
    return lines.empty() ? 0 : *std::max_element(layout.bottom.begin(), layout.bottom.end());
}

} // namespace

std::vector<PlacedRun> layoutMText(const MTextE& t, const FontSet& fonts, const TextStyle* style) {
    if (!(t.height > 0) || !std::isfinite(t.height))
        return {};
    const MTextRun base = baseRunOf(t, style);
    const bool columns = t.columns.type != MTextColumns::None && t.columns.width > 0;
    std::vector<MTextLine> lines = parseMText(t.text, base);
    double wrapWidth = columns ? t.columns.width : t.width;
    if (wrapWidth > 0)
        lines = wrapLines(std::move(lines), wrapWidth, fonts);
    const double spacing = kMTextLineSpacing * (t.lineSpacing > 0 ? t.lineSpacing : 1);
    const Font& baseFont = fontOf(fonts, base.face);
    const double descender = baseFont.glyphDescender() / baseFont.capHeight();
    const ColumnLayout layout = placeLines(t, lines, fonts, columns, spacing, descender);

    const double total = boxHeight(t, lines, layout, columns);
    int att = std::clamp(t.attachment, 1, 9);
    int row = (att - 1) / 3, col = (att - 1) % 3;
    double shiftY = row == 0 ? 0 : row == 1 ? total / 2 : total;
    double columnStep = t.columns.width + t.columns.gutter;
    int32_t last = layout.last();
    double boxWidth = columns ? (last + 1) * t.columns.width + last * t.columns.gutter : 0;
    double shiftX = col == 0 ? 0 : col == 1 ? -boxWidth / 2 : -boxWidth;
    double rot =
        t.hasXDir && (t.xDir.x != 0 || t.xDir.y != 0) ? std::atan2(t.xDir.y, t.xDir.x) : t.rotationDeg * kPi / 180;
    Affine placeM = Affine::translate(t.p.x, t.p.y) * Affine::rotate(rot);
    std::vector<PlacedRun> out;
    for (size_t k = 0; k < lines.size(); ++k) {
        const LinePlace& p = layout.place[k];
        appendLineRuns(out, lines[k], fonts, placeM, lineStartX(t, p, col, columns, shiftX, columnStep),
                       p.baseline + shiftY);
    }
    return out;
}

} // namespace drawhost::dxf
