/*
 * Turns a finished run into text lines for a person and JSON objects for a program, without
 * changing the run. Both forms sort its pairs into those with a sheet on each side and those with
 * one, since the helpers for matched pairs read both sheets unchecked. The text walks the pairs,
 * then the leftover and empty sheets, then the totals. The JSON collects the same groups into
 * arrays. The analysis fields of a pair are added by one helper, which the summary and the sidecar
 * share, so their keys agree.
 */
#include "RunReport.h"

#include <QJsonArray>

#include <cstdio>

namespace comparison {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Needs a matched pair, as both sheets are read. Two blank sheets end the line early, because
// their zero counts would otherwise read as "no differences".
std::string counts(const PairResult& p) {
    std::string line = std::to_string(p.width) + " x " + std::to_string(p.height) + ": ";
    if (p.bothBlank())
        return line + "both blank: not compared";
    line += std::to_string(p.additions) + " additions, " + std::to_string(p.removals) + " removals";
    if (p.sheet1->blank)
        line += " (drawing 1 blank)";
    if (p.sheet2->blank)
        line += " (drawing 2 blank)";
    // A picture with entities left out is incomplete; its differences may be too.
    for (int which = 1; which <= 2; ++which) {
        const SheetSeen& s = which == 1 ? *p.sheet1 : *p.sheet2;
        if (s.skipped.empty())
            continue;
        // With 3 HATCH and 1 TEXT skipped on sheet A of drawing 1, this adds: ; drawing 1 "A"
        // leaves out HATCH 3, TEXT 1.
        line += "; drawing " + std::to_string(which) + " \"" + s.name + "\" leaves out";
        bool first = true;
        for (const auto& [type, count] : s.skipped) {
            line += std::string(first ? " " : ", ") + type + " " + std::to_string(count);
            first = false;
        }
    }
    return line;
}

// One decimal is kept, so 12.34 gives "12.3"; snprintf cuts off at the buffer's size and can't
// write past it.
std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

// What the analysis adds below a pair's counts: what was dropped, the shift, the
// regions (the first few one by one).
std::string analysisLines(const PairResult& p) {
    const PairAnalysis& a = p.analysis;
    std::string out;
    // A shift that is present but 0, 0 gets its own sentence: it was looked at and found to be
    // none, which differs from having no shift at all.
    if (a.shift)
        out += a.shift->dx == 0 && a.shift->dy == 0
                   ? std::string("  drawing 2 is not shifted against drawing 1\n")
                   : "  drawing 2 lies " + describeShift(*a.shift) + " of drawing 1; compared with the shift undone\n";
    // The two counts are summed only to decide whether the line appears; one of them may still
    // print as 0.
    if (a.toleratedAdditions + a.toleratedRemovals > 0)
        out += "  tolerated: " + std::to_string(a.toleratedAdditions) + " additions, " +
               std::to_string(a.toleratedRemovals) + " removals\n";
    if (a.ignoredAdditions + a.ignoredRemovals > 0)
        out += "  ignored: " + std::to_string(a.ignoredAdditions) + " additions, " + std::to_string(a.ignoredRemovals) +
               " removals\n";
    // This shift is only a hint and the counts above were made without it, unlike a.shift, which
    // was undone before comparing.
    if (a.suggestedShift)
        out += "  drawing 2 appears shifted by " + describeShift(*a.suggestedShift) +
               "; --align compares after the shift\n";
    // The lines gathered so far are still returned; only the region list is left out.
    if (!p.compared || a.regions.empty())
        return out;
    // The count is the full number of regions even when fewer are listed; a single region reads "1
    // change region:".
    out += "  " + std::to_string(a.regions.size()) + (a.regions.size() == 1 ? " change region" : " change regions");
    out += a.regions.size() > kRegionsListed ? " (the first " + std::to_string(kRegionsListed) + "):\n" : ":\n";
    for (size_t k = 0; k < a.regions.size() && k < kRegionsListed; ++k) {
        const ReportedRegion& r = a.regions[k];
        std::string where;
        // With units the box prints as two corners, such as "1.0, 2.0 to 3.5, 4.0 mm"; without
        // them it prints as a corner and a size, such as "pixels 10, 20 (30 x 40)".
        if (!a.units.empty())
            where = number(r.unitBox[0]) + ", " + number(r.unitBox[1]) + " to " + number(r.unitBox[2]) + ", " +
                    number(r.unitBox[3]) + " " + a.units;
        else
            where = "pixels " + std::to_string(r.pixels.x) + ", " + std::to_string(r.pixels.y) + " (" +
                    std::to_string(r.pixels.width) + " x " + std::to_string(r.pixels.height) + ")";
        out += "    " + std::to_string(k + 1) + ". " + where + ": " + std::to_string(r.pixels.additions) +
               " additions, " + std::to_string(r.pixels.removals) + " removals\n";
    }
    return out;
}

// Takes matched pairs only. A pair that was compared can still carry an error, for instance when
// its files could not be written, so the error follows the counts and does not replace them.
std::string pairLine(const PairResult& p) {
    std::string line = p.sheet1->name + " <-> " + p.sheet2->name + " (" + pairedByText(p.pairedBy) + "): ";
    if (!p.compared)
        return line + "not compared: " + p.error;
    line += counts(p);
    if (!p.error.empty())
        line += "; " + p.error;
    return line;
}

// Only 1 takes the singular, so 0 reads "0 sheets".
std::string plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A missing sheet becomes JSON null, so the key stays present for the reader.
QJsonValue sheetName(const std::optional<SheetSeen>& s) {
    return s ? QJsonValue(q(s->name)) : QJsonValue();
}
// Indices are 0-based inside the run and 1-based in the output: index 0 is written as 1.
QJsonValue sheetIndex(const std::optional<SheetSeen>& s) {
    return s ? QJsonValue(static_cast<qint64>(s->index + 1)) : QJsonValue();
}
QJsonValue shiftJson(const std::optional<analysis::Shift>& s) {
    return s ? QJsonValue(QJsonArray{s->dx, s->dy}) : QJsonValue();
}

// Every region goes in here, while the text stops at kRegionsListed.
QJsonArray regionsJson(const PairAnalysis& a) {
    QJsonArray out;
    for (const ReportedRegion& r : a.regions) {
        QJsonObject o{{"x", r.pixels.x},
                      {"y", r.pixels.y},
                      {"width", r.pixels.width},
                      {"height", r.pixels.height},
                      {"additions", static_cast<qint64>(r.pixels.additions)},
                      {"removals", static_cast<qint64>(r.pixels.removals)}};
        // Without units the box has no meaning, so the key is kept with null.
        o.insert("unit_box", a.units.empty()
                                 ? QJsonValue()
                                 : QJsonValue(QJsonArray{r.unitBox[0], r.unitBox[1], r.unitBox[2], r.unitBox[3]}));
        out.append(o);
    }
    return out;
}

// The analysis's fields of a pair; the shift fields only when there is a shift.
void addAnalysis(QJsonObject& o, const PairAnalysis& a) {
    o.insert("regions", regionsJson(a));
    o.insert("tolerated_additions", static_cast<qint64>(a.toleratedAdditions));
    o.insert("tolerated_removals", static_cast<qint64>(a.toleratedRemovals));
    o.insert("ignored_additions", static_cast<qint64>(a.ignoredAdditions));
    o.insert("ignored_removals", static_cast<qint64>(a.ignoredRemovals));
    if (a.shift) {
        o.insert("shift_px", shiftJson(a.shift));
        // Pixels are scaled to drawing units: a dx of 10 at 0.5 units per pixel gives 5. Without
        // units the key is absent and only shift_px remains.
        if (!a.units.empty())
            o.insert("shift_units", QJsonArray{a.shift->dx * a.unitsPerPixel, a.shift->dy * a.unitsPerPixel});
    }
    if (a.suggestedShift)
        o.insert("suggested_shift", shiftJson(a.suggestedShift));
}

// The member pointer picks which counter is summed, so one loop serves each of the four totals in
// the summary.
int64_t total(const RunResult& run, int64_t PairAnalysis::*field) {
    int64_t n = 0;
    for (const PairResult& p : run.pairs)
        n += p.analysis.*field;
    return n;
}

QJsonArray stringArray(const std::vector<std::string>& list) {
    QJsonArray a;
    for (const std::string& s : list)
        a.append(q(s));
    return a;
}

// The lines of the sheets only one drawing has, counted by drawing.
std::string unmatchedLines(const RunResult& run, size_t& only1, size_t& only2) {
    std::string out;
    for (const PairResult& p : run.pairs) {
        if (p.matched())
            continue;
        // An unmatched pair has a sheet on one side only, so when sheet1 is absent sheet2 must be
        // there.
        const SheetSeen& s = p.sheet1 ? *p.sheet1 : *p.sheet2;
        // The caller's counters are added to, not reset, so they have to start at 0.
        ++(p.sheet1 ? only1 : only2);
        out += s.name + ": only in drawing " + (p.sheet1 ? "1" : "2") +
               (s.error.empty() ? std::string() : " (not rendered: " + s.error + ")") + "\n";
    }
    return out;
}

std::string emptyLines(const RunResult& run) {
    std::string out;
    for (int which = 1; which <= 2; ++which)
        for (const SheetSeen& s : which == 1 ? run.empty1 : run.empty2)
            out += s.name + " (drawing " + std::to_string(which) + "): empty, not compared\n";
    return out;
}

// The text of a run of sheet pairs: each pair, the sheets left over, the total.
std::string pairsText(const RunResult& run) {
    std::string out;
    size_t matched = 0, only1 = 0, only2 = 0;
    for (const PairResult& p : run.pairs) {
        // Unmatched pairs are passed over here and printed as a group after all matched ones.
        if (p.matched()) {
            ++matched;
            out += pairLine(p) + "\n" + analysisLines(p);
        }
    }
    // Has to run before the total is built, because it fills only1 and only2.
    out += unmatchedLines(run, only1, only2);
    out += emptyLines(run);
    out += "total: " + plural(matched, "sheet pair", "sheet pairs") + ", " + std::to_string(run.additions()) +
           " additions, " + std::to_string(run.removals()) + " removals";
    // Left out when every sheet found a partner; otherwise both numbers appear, even if one is 0.
    if (only1 + only2 > 0)
        out += "; " + plural(only1, "sheet", "sheets") + " only in drawing 1, " + std::to_string(only2) +
               " only in drawing 2";
    return out + "\n";
}

// Lets a program test for null instead of telling an empty text from a real one.
QJsonValue orNull(const std::string& s) {
    return s.empty() ? QJsonValue() : QJsonValue(q(s));
}

// For pairs with one side only; "drawing" tells which side that was, as 1 or 2.
QJsonObject unmatchedJson(const PairResult& p) {
    const SheetSeen& s = p.sheet1 ? *p.sheet1 : *p.sheet2;
    QJsonObject o{{"drawing", p.sheet1 ? 1 : 2}, {"sheet", q(s.name)}, {"index", static_cast<qint64>(s.index + 1)}};
    o.insert("error", orNull(s.error));
    return o;
}

// The element types a sheet's renderer skipped, by type.
QJsonObject skippedJson(const SheetSeen& s) {
    QJsonObject skipped;
    for (const auto& [type, count] : s.skipped)
        skipped.insert(q(type), static_cast<qint64>(count));
    return skipped;
}

// Reads the blank flags and skipped types of both sheets, so it may be called for matched pairs
// only.
QJsonObject pairJson(const PairResult& p) {
    QJsonObject pair{
        {"sheet1", sheetName(p.sheet1)},
        {"sheet2", sheetName(p.sheet2)},
        {"index1", sheetIndex(p.sheet1)},
        {"index2", sheetIndex(p.sheet2)},
        {"paired_by", pairedByText(p.pairedBy)},
        {"width", p.width},
        {"height", p.height},
        {"additions", static_cast<qint64>(p.additions)},
        {"removals", static_cast<qint64>(p.removals)},
        {"blank1", p.sheet1->blank},
        {"blank2", p.sheet2->blank},
        {"files", stringArray(p.files)},
        {"error", orNull(p.error)},
    };
    addAnalysis(pair, p.analysis);
    // These two keys exist only when something was skipped, unlike "error", which is there with
    // null.
    if (!p.sheet1->skipped.empty())
        pair.insert("skipped1", skippedJson(*p.sheet1));
    if (!p.sheet2->skipped.empty())
        pair.insert("skipped2", skippedJson(*p.sheet2));
    return pair;
}

QJsonArray emptyJson(const RunResult& run) {
    QJsonArray empty;
    for (int which = 1; which <= 2; ++which)
        for (const SheetSeen& s : which == 1 ? run.empty1 : run.empty2)
            empty.append(
                QJsonObject{{"drawing", which}, {"sheet", q(s.name)}, {"index", static_cast<qint64>(s.index + 1)}});
    return empty;
}

// The first pair that was compared, whose size the summary gives; null when none was.
const PairResult* firstCompared(const RunResult& run) {
    // A matched pair may have failed to render; it is passed over, since its size would not stand
    // for a comparison.
    for (const PairResult& p : run.pairs)
        if (p.matched() && p.compared)
            return &p;
    return nullptr;
}

} // namespace

std::string summaryText(const RunResult& run) {
    std::string out;
    if (!run.singleSet)
        out = pairsText(run);
    else if (const PairResult& p = run.pairs.front(); p.compared)
        out = counts(p) + "\n" + analysisLines(p);
    for (const std::string& file : run.filesWritten)
        out += "wrote " + file + "\n";
    return out;
}

QJsonObject summaryJson(const RunResult& run, const std::string& message) {
    QJsonArray sheets, unmatched;
    for (const PairResult& p : run.pairs) {
        if (p.matched())
            sheets.append(pairJson(p));
        else
            unmatched.append(unmatchedJson(p));
    }
    // Without a compared pair, width and height are written as 0, not null.
    const PairResult* first = firstCompared(run);
    // An id of 0 means no numbered message and becomes null. The reason can still be filled then:
    // a run whose chosen sheet isn't found fails with id 0 and a text.
    QJsonObject o{
        {"schema", kJsonSchema},
        {"width", first ? first->width : 0},
        {"height", first ? first->height : 0},
        {"additions", static_cast<qint64>(run.additions())},
        {"removals", static_cast<qint64>(run.removals())},
        {"files", stringArray(run.filesWritten)},
        {"message", orNull(message)},
        {"message_id", run.messageId != 0 ? QJsonValue(run.messageId) : QJsonValue()},
        {"reason", orNull(run.reason)},
        {"tolerated_additions", static_cast<qint64>(total(run, &PairAnalysis::toleratedAdditions))},
        {"tolerated_removals", static_cast<qint64>(total(run, &PairAnalysis::toleratedRemovals))},
        {"ignored_additions", static_cast<qint64>(total(run, &PairAnalysis::ignoredAdditions))},
        {"ignored_removals", static_cast<qint64>(total(run, &PairAnalysis::ignoredRemovals))},
        {"sheets", sheets},
        {"unmatched", unmatched},
        {"empty", emptyJson(run)},
    };
    return o;
}

QJsonObject sidecarJson(const PairResult& p, const AnalysisOptions& options) {
    QJsonArray ignore;
    // Each box is stored as its text, not as numbers.
    for (const IgnoreBox& b : options.ignore)
        ignore.append(q(b.text));
    // The schema here is the sidecar's own and does not follow kJsonSchema, so the two formats can
    // change separately.
    QJsonObject o{
        {"schema", 1},
        {"options", QJsonObject{{"align", options.align}, {"tolerance", options.tolerance}, {"ignore", ignore}}},
        {"sheet1", sheetName(p.sheet1)},
        {"sheet2", sheetName(p.sheet2)},
        {"width", p.width},
        {"height", p.height},
        {"additions", static_cast<qint64>(p.additions)},
        {"removals", static_cast<qint64>(p.removals)},
    };
    addAnalysis(o, p.analysis);
    return o;
}

} // namespace comparison
