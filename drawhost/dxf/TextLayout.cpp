#include "drawhost/dxf/TextLayout.h"

#include "drawhost/dxf/TextCodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>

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
    double dx = 0, dy = 0; // in drawing units, from the anchor to the baseline start
    if (h == 1 || h == 4)
        dx = -width / 2;
    else if (h == 2)
        dx = -width;
    // "Middle" centres the box from the cap top down to the descender, like an MTEXT
    // line; "bottom" puts the descender on the point.
    double descender = font.glyphDescender();
    if (h == 4)
        dy = -(cap - descender) * size / 2;
    else if (v == 1)
        dy = descender * size;
    else if (v == 2)
        dy = -cap * size / 2;
    else if (v == 3)
        dy = -cap * size;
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

std::vector<MTextLine> parseMText(const std::string& s, const MTextRun& base) {
    std::vector<MTextRun> stack{base};
    stack.back().text.clear();
    std::vector<MTextLine> lines(1);
    std::string cur;
    auto flush = [&] {
        if (!cur.empty()) {
            MTextRun run = stack.back();
            run.text = resolvePercentCodes(cur);
            lines.back().runs.push_back(std::move(run));
            cur.clear();
        }
    };
    auto newLine = [&](bool column = false) {
        flush();
        lines.emplace_back();
        lines.back().startsColumn = column;
    };
    auto untilSemicolon = [&](size_t& i) {
        size_t start = i;
        while (i < s.size() && s[i] != ';')
            ++i;
        std::string_view arg(s.data() + start, i - start);
        if (i < s.size())
            ++i;
        return arg;
    };
    size_t i = 0;
    while (i < s.size()) {
        char ch = s[i];
        if (ch == '{') {
            flush();
            if (stack.size() < 64)
                stack.push_back(stack.back());
            ++i;
        } else if (ch == '}') {
            flush();
            if (stack.size() > 1)
                stack.pop_back();
            ++i;
        } else if (ch == '^' && i + 1 < s.size() && (s[i + 1] == 'J' || s[i + 1] == 'M' || s[i + 1] == 'I')) {
            if (s[i + 1] == 'J')
                newLine();
            else if (s[i + 1] == 'I')
                cur += ' ';
            i += 2;
        } else if (ch == '\n') {
            newLine();
            ++i;
        } else if (ch == '\\' && i + 1 < s.size()) {
            char code = s[i + 1];
            i += 2;
            switch (code) {
            case 'P':
            case 'X':
                newLine();
                break;
            case 'N':
                newLine(true);
                break;
            case '~':
                cur += ' ';
                break;
            case '\\':
            case '{':
            case '}':
                cur += code;
                break;
            case 'L':
            case 'l':
            case 'O':
            case 'o':
            case 'K':
            case 'k':
                break;
            case 'H': {
                std::string_view arg = untilSemicolon(i);
                flush();
                double v = parseNumber(arg, 1);
                if (!arg.empty() && (arg.back() == 'x' || arg.back() == 'X'))
                    stack.back().height *= v;
                else if (v > 0)
                    stack.back().height = v;
                break;
            }
            case 'W': {
                std::string_view arg = untilSemicolon(i);
                flush();
                double v = parseNumber(arg, 1);
                if (v > 0)
                    stack.back().widthFactor = v;
                break;
            }
            case 'Q': {
                std::string_view arg = untilSemicolon(i);
                flush();
                stack.back().obliqueDeg = parseNumber(arg, 0);
                break;
            }
            case 'f':
            case 'F': {
                std::string_view arg = untilSemicolon(i);
                flush();
                stack.back().face = faceOfCode(arg);
                break;
            }
            case 'C': {
                std::string_view arg = untilSemicolon(i);
                flush();
                double v = parseNumber(arg, -1);
                stack.back().aci = (v >= 0 && v <= 256) ? int32_t(v) : -1;
                stack.back().rgb = -1;
                break;
            }
            case 'c': {
                std::string_view arg = untilSemicolon(i);
                flush();
                double v = parseNumber(arg, -1);
                if (v >= 0 && v <= 0xFFFFFF) {
                    // Stored as 0xBBGGRR.
                    uint32_t bgr = uint32_t(int64_t(v) & 0xFFFFFF);
                    stack.back().rgb = int32_t(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | (bgr >> 16));
                }
                break;
            }
            case 'S': {
                // Stacked fractions shown inline as a/b.
                std::string frac;
                while (i < s.size() && s[i] != ';') {
                    if (s[i] == '\\' && i + 1 < s.size()) {
                        frac += s[i + 1];
                        i += 2;
                        continue;
                    }
                    frac += (s[i] == '^' || s[i] == '#') ? '/' : s[i];
                    ++i;
                }
                if (i < s.size())
                    ++i;
                size_t slash = frac.find('/');
                if (slash != std::string::npos) {
                    auto trim = [](std::string x) {
                        while (!x.empty() && x.back() == ' ')
                            x.pop_back();
                        while (!x.empty() && x.front() == ' ')
                            x.erase(0, 1);
                        return x;
                    };
                    frac = trim(frac.substr(0, slash)) + "/" + trim(frac.substr(slash + 1));
                }
                cur += frac;
                break;
            }
            case 'T':
            case 'A':
            case 'p':
                untilSemicolon(i);
                break;
            case 'U':
            case 'u':
                // Already resolved by the reader; an unresolved one stays as it is.
                cur += '\\';
                cur += code;
                break;
            default:
                break; // an unknown code: drop it
            }
        } else {
            cur += ch;
            ++i;
        }
    }
    flush();
    return lines;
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

} // namespace

std::vector<PlacedRun> layoutMText(const MTextE& t, const FontSet& fonts, const TextStyle* style) {
    if (!(t.height > 0) || !std::isfinite(t.height))
        return {};
    MTextRun base;
    base.height = t.height;
    if (style) {
        base.widthFactor = style->widthFactor;
        base.obliqueDeg = style->obliqueDeg;
        base.face = style->face;
    }
    const bool columns = t.columns.type != MTextColumns::None && t.columns.width > 0;
    std::vector<MTextLine> lines = parseMText(t.text, base);
    double wrapWidth = columns ? t.columns.width : t.width;
    if (wrapWidth > 0)
        lines = wrapLines(std::move(lines), wrapWidth, fonts);
    const double spacing = kMTextLineSpacing * (t.lineSpacing > 0 ? t.lineSpacing : 1);
    const Font& baseFont = fontOf(fonts, base.face);
    const double descender = baseFont.glyphDescender() / baseFont.capHeight();

    // Baselines from the top of each column down; a line that would end below a dynamic
    // column's height starts the next column, as does \N where there are columns.
    std::vector<LinePlace> place(lines.size());
    int32_t column = 0;
    double y = 0, prevCap = 0;
    bool columnEmpty = true;
    std::vector<double> columnBottom(1, 0);
    for (size_t k = 0; k < lines.size(); ++k) {
        LinePlace& p = place[k];
        for (auto& r : lines[k].runs) {
            p.cap = std::max(p.cap, r.height);
            p.width += runWidth(fonts, r, r.text);
        }
        if (p.cap == 0)
            p.cap = t.height;
        double next = columnEmpty ? -p.cap : y - spacing * std::max(p.cap, prevCap);
        bool full = !columnEmpty && -(next - p.cap * descender) > columnLimit(t, size_t(column)) + 1e-9;
        // The last of the columns the text has takes whatever does not fit before it.
        int32_t most = t.columns.count > 0 ? t.columns.count - 1 : 999;
        if (columns && (full || (lines[k].startsColumn && k > 0)) && column < most) {
            ++column;
            columnBottom.push_back(0);
            next = -p.cap;
        }
        p.column = column;
        p.baseline = y = next;
        prevCap = p.cap;
        columnEmpty = false;
        columnBottom.back() = std::max(columnBottom.back(), -y + p.cap * descender);
    }
    // The box runs from the first line's cap top to the last line's descender, so a
    // bottom attachment leaves room below the baseline and a middle one centres the
    // box, not the capitals. Columns share one box, as high as the tallest of them.
    double total = lines.empty() ? 0 : *std::max_element(columnBottom.begin(), columnBottom.end());
    if (columns && t.columns.type == MTextColumns::Static && t.definedHeight > 0)
        total = t.definedHeight;
    int att = std::clamp(t.attachment, 1, 9);
    int row = (att - 1) / 3, col = (att - 1) % 3;
    double shiftY = row == 0 ? 0 : row == 1 ? total / 2 : total;
    double columnStep = t.columns.width + t.columns.gutter;
    double boxWidth = columns ? (column + 1) * t.columns.width + column * t.columns.gutter : 0;
    double shiftX = col == 0 ? 0 : col == 1 ? -boxWidth / 2 : -boxWidth;
    double rot =
        t.hasXDir && (t.xDir.x != 0 || t.xDir.y != 0) ? std::atan2(t.xDir.y, t.xDir.x) : t.rotationDeg * kPi / 180;
    Affine placeM = Affine::translate(t.p.x, t.p.y) * Affine::rotate(rot);
    std::vector<PlacedRun> out;
    for (size_t k = 0; k < lines.size(); ++k) {
        const LinePlace& p = place[k];
        // Without columns lines align on the insertion point, with them in their column.
        double room = columns ? t.columns.width : 0;
        double x = col == 0 ? 0 : col == 1 ? (room - p.width) / 2 : room - p.width;
        if (columns)
            x += shiftX + p.column * columnStep;
        for (auto& r : lines[k].runs) {
            const Font& font = fontOf(fonts, r.face);
            double size = r.height / font.capHeight();
            double w = runWidth(fonts, r, r.text);
            if (!r.text.empty()) {
                Affine m = placeM * Affine::translate(x, p.baseline + shiftY) * shearX(r.slantDeg()) *
                           Affine::scale(size * r.horizontalScale(), -size);
                PlacedRun run{r.text, m, r.aci, r.rgb};
                run.face = r.face.face;
                out.push_back(std::move(run));
            }
            x += w;
        }
    }
    return out;
}

} // namespace drawhost::dxf
