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

} // namespace

std::vector<PlacedRun> layoutText(const TextE& t, const Font& font) {
    std::string s = resolvePercentCodes(t.text);
    if (s.empty() || !(t.height > 0) || !std::isfinite(t.height))
        return {};
    double cap = font.capHeight();
    double size = t.height / cap;
    double wf = t.widthFactor > 0 ? t.widthFactor : 1;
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
    Affine m = Affine::translate(anchor.x, anchor.y) * Affine::rotate(rot) * mirror * shearX(t.obliqueDeg) *
               Affine::translate(dx, dy) * Affine::scale(size * wf, -size);
    return {PlacedRun{std::move(s), m}};
}

std::vector<MTextLine> parseMText(const std::string& s, double height) {
    struct State {
        double height;
        double widthFactor = 1;
        int32_t aci = -1, rgb = -1;
    };
    std::vector<State> stack{State{height}};
    std::vector<MTextLine> lines(1);
    std::string cur;
    auto flush = [&] {
        if (!cur.empty()) {
            const State& st = stack.back();
            lines.back().push_back(MTextRun{resolvePercentCodes(cur), st.height, st.widthFactor, st.aci, st.rgb});
            cur.clear();
        }
    };
    auto newLine = [&] {
        flush();
        lines.emplace_back();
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
            case 'P': case 'N': newLine(); break;
            case 'X': newLine(); break;
            case '~': cur += ' '; break;
            case '\\': case '{': case '}': cur += code; break;
            case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': break;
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
                        while (!x.empty() && x.back() == ' ') x.pop_back();
                        while (!x.empty() && x.front() == ' ') x.erase(0, 1);
                        return x;
                    };
                    frac = trim(frac.substr(0, slash)) + "/" + trim(frac.substr(slash + 1));
                }
                cur += frac;
                break;
            }
            case 'f': case 'F': case 'Q': case 'T': case 'A': case 'p':
                untilSemicolon(i);
                break;
            case 'U': case 'u':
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

std::vector<PlacedRun> layoutMText(const MTextE& t, const Font& font) {
    if (!(t.height > 0) || !std::isfinite(t.height))
        return {};
    std::vector<MTextLine> lines = parseMText(t.text, t.height);
    double cap = font.capHeight();
    auto runWidth = [&](const MTextRun& r, std::string_view text) {
        return font.advance(text) * (r.height / cap) * r.widthFactor;
    };
    // Word wrap at the reference width.
    if (t.width > 0) {
        std::vector<MTextLine> wrapped;
        for (MTextLine& line : lines) {
            MTextLine out;
            double x = 0;
            for (MTextRun& run : line) {
                std::string pending;
                size_t pos = 0;
                while (pos <= run.text.size()) {
                    size_t sp = run.text.find(' ', pos);
                    std::string word = run.text.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos + 1);
                    double w = runWidth(run, word);
                    if (x + w > t.width * 1.0001 && x > 0) {
                        if (!pending.empty())
                            out.push_back(MTextRun{pending, run.height, run.widthFactor, run.aci, run.rgb});
                        pending.clear();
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
                if (!pending.empty())
                    out.push_back(MTextRun{pending, run.height, run.widthFactor, run.aci, run.rgb});
            }
            wrapped.push_back(std::move(out));
        }
        lines = std::move(wrapped);
    }
    // Baselines from the top down.
    std::vector<double> baseline(lines.size()), lineWidth(lines.size(), 0);
    double y = 0, prevCap = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        double lineCap = 0;
        for (auto& r : lines[k]) {
            lineCap = std::max(lineCap, r.height);
            lineWidth[k] += runWidth(r, r.text);
        }
        if (lineCap == 0)
            lineCap = t.height;
        y = k == 0 ? -lineCap : y - kMTextLineSpacing * std::max(lineCap, prevCap) * (t.lineSpacing > 0 ? t.lineSpacing : 1);
        baseline[k] = y;
        prevCap = lineCap;
    }
    // The box runs from the first line's cap top to the last line's descender, so a
    // bottom attachment leaves room below the baseline and a middle one centres the
    // box, not the capitals.
    double total = lines.empty() ? 0 : -baseline.back() + prevCap * font.glyphDescender() / cap;
    int att = std::clamp(t.attachment, 1, 9);
    int row = (att - 1) / 3, col = (att - 1) % 3;
    double shiftY = row == 0 ? 0 : row == 1 ? total / 2 : total;
    double rot = t.hasXDir && (t.xDir.x != 0 || t.xDir.y != 0) ? std::atan2(t.xDir.y, t.xDir.x) : t.rotationDeg * kPi / 180;
    Affine place = Affine::translate(t.p.x, t.p.y) * Affine::rotate(rot);
    std::vector<PlacedRun> out;
    for (size_t k = 0; k < lines.size(); ++k) {
        double x = col == 0 ? 0 : col == 1 ? -lineWidth[k] / 2 : -lineWidth[k];
        for (auto& r : lines[k]) {
            double size = r.height / cap;
            std::string text = r.text;
            double w = runWidth(r, text);
            if (!text.empty()) {
                Affine m = place * Affine::translate(x, baseline[k] + shiftY) * Affine::scale(size * r.widthFactor, -size);
                out.push_back(PlacedRun{std::move(text), m, r.aci, r.rgb});
            }
            x += w;
        }
    }
    return out;
}

} // namespace drawhost::dxf
