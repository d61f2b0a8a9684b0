#include "RunReport.h"

#include <QJsonArray>

namespace comparison {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string counts(const PairResult& p) {
    std::string line = std::to_string(p.width) + " x " + std::to_string(p.height) + ": ";
    if (p.bothBlank())
        return line + "both blank: not compared";
    line += std::to_string(p.additions) + " additions, " + std::to_string(p.removals) + " removals";
    if (p.sheet1->blank)
        line += " (drawing 1 blank)";
    if (p.sheet2->blank)
        line += " (drawing 2 blank)";
    return line;
}

std::string pairLine(const PairResult& p) {
    std::string line = p.sheet1->name + " <-> " + p.sheet2->name + " (" + pairedByText(p.pairedBy) + "): ";
    if (!p.compared)
        return line + "not compared: " + p.error;
    line += counts(p);
    if (!p.error.empty())
        line += "; " + p.error;
    return line;
}

std::string plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

QJsonValue sheetName(const std::optional<SheetSeen>& s) {
    return s ? QJsonValue(q(s->name)) : QJsonValue();
}
QJsonValue sheetIndex(const std::optional<SheetSeen>& s) {
    return s ? QJsonValue(static_cast<qint64>(s->index + 1)) : QJsonValue();
}
QJsonArray stringArray(const std::vector<std::string>& list) {
    QJsonArray a;
    for (const std::string& s : list)
        a.append(q(s));
    return a;
}

} // namespace

std::string summaryText(const RunResult& run) {
    std::string out;
    if (run.singleSet) {
        const PairResult& p = run.pairs.front();
        if (p.compared)
            out += counts(p) + "\n";
    } else {
        size_t matched = 0, only1 = 0, only2 = 0;
        for (const PairResult& p : run.pairs) {
            if (p.matched()) {
                ++matched;
                out += pairLine(p) + "\n";
            }
        }
        for (const PairResult& p : run.pairs) {
            if (p.matched())
                continue;
            const SheetSeen& s = p.sheet1 ? *p.sheet1 : *p.sheet2;
            ++(p.sheet1 ? only1 : only2);
            out += s.name + ": only in drawing " + (p.sheet1 ? "1" : "2") +
                   (s.error.empty() ? std::string() : " (not rendered: " + s.error + ")") + "\n";
        }
        for (int which = 1; which <= 2; ++which)
            for (const SheetSeen& s : which == 1 ? run.empty1 : run.empty2)
                out += s.name + " (drawing " + std::to_string(which) + "): empty, not compared\n";
        out += "total: " + plural(matched, "sheet pair", "sheet pairs") + ", " + std::to_string(run.additions()) +
               " additions, " + std::to_string(run.removals()) + " removals";
        if (only1 + only2 > 0)
            out += "; " + plural(only1, "sheet", "sheets") + " only in drawing 1, " + std::to_string(only2) +
                   " only in drawing 2";
        out += "\n";
    }
    for (const std::string& file : run.filesWritten)
        out += "wrote " + file + "\n";
    return out;
}

QJsonObject summaryJson(const RunResult& run, const std::string& message) {
    QJsonArray sheets, unmatched, empty;
    for (const PairResult& p : run.pairs) {
        if (!p.matched()) {
            const SheetSeen& s = p.sheet1 ? *p.sheet1 : *p.sheet2;
            QJsonObject o{
                {"drawing", p.sheet1 ? 1 : 2}, {"sheet", q(s.name)}, {"index", static_cast<qint64>(s.index + 1)}};
            o.insert("error", s.error.empty() ? QJsonValue() : QJsonValue(q(s.error)));
            unmatched.append(o);
            continue;
        }
        sheets.append(QJsonObject{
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
            {"error", p.error.empty() ? QJsonValue() : QJsonValue(q(p.error))},
        });
    }
    for (int which = 1; which <= 2; ++which)
        for (const SheetSeen& s : which == 1 ? run.empty1 : run.empty2)
            empty.append(
                QJsonObject{{"drawing", which}, {"sheet", q(s.name)}, {"index", static_cast<qint64>(s.index + 1)}});

    const PairResult* first = nullptr;
    for (const PairResult& p : run.pairs)
        if (p.matched() && p.compared) {
            first = &p;
            break;
        }
    QJsonObject o{
        {"schema", kJsonSchema},
        {"width", first ? first->width : 0},
        {"height", first ? first->height : 0},
        {"additions", static_cast<qint64>(run.additions())},
        {"removals", static_cast<qint64>(run.removals())},
        {"files", stringArray(run.filesWritten)},
        {"message", message.empty() ? QJsonValue() : QJsonValue(q(message))},
        {"message_id", run.messageId != 0 ? QJsonValue(run.messageId) : QJsonValue()},
        {"reason", run.reason.empty() ? QJsonValue() : QJsonValue(q(run.reason))},
        {"sheets", sheets},
        {"unmatched", unmatched},
        {"empty", empty},
    };
    return o;
}

} // namespace comparison
