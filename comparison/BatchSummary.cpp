/*
 * Turns the result of each compared item into flat JSON rows, adds up rows into one summary
 * object, and writes that object as text or CSV. batchRows makes an item's rows, batchSummary
 * sorts and totals them, and batchText and batchCsv work from the finished summary alone.
 * Summaries read back by readBatchSummary can go through mergeBatchSummaries, which gathers the
 * accepted rows and ends in batchSummary again, so a merged result has the same shape as a single
 * run's. The rows of one item repeat its exit code and must stay next to each other, because
 * totals and text lines are made per item, not per row.
 */
#include "BatchSummary.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace comparison {

namespace {

// A summary of a million rows stays well below this.
constexpr qint64 kMaxSummaryBytes = 1LL << 30;

// The columns of --csv, in order; every row has these fields, and a sheet pair's row
// whatever else compare gives for it (`regions`, `shift_units`, ...).
// clang-format off
const char* const kColumns[] = {
    "item", "drawing1", "drawing2", "base", "exit", "status", "error", "seconds",
    "sheet1", "sheet2", "index1", "index2", "paired_by", "width", "height", "additions", "removals",
    "blank1", "blank2", "tolerated_additions", "tolerated_removals", "ignored_additions", "ignored_removals",
    "shift_px", "regions", "files"};
// clang-format on
// The fields a row has of its own, which a sheet's fields never replace.
const char* const kBatchFields[] = {"item", "drawing1", "drawing2", "base", "exit", "status", "seconds"};

QString q(const std::string& s) {
    return QString::fromStdString(s);
}
// Empty text becomes null, which lets later code ask isString() whether a drawing or an error is
// there at all.
QJsonValue orNull(const std::string& s) {
    return s.empty() ? QJsonValue() : QJsonValue(q(s));
}

// Starts with every column as null, so what a row does not fill in stays null and comes out as an
// empty CSV field. `status` is left for batchRows to set.
QJsonObject itemRow(const BatchItem& item, const BatchOutcome& outcome) {
    QJsonObject row;
    for (const char* column : kColumns)
        row.insert(column, QJsonValue());
    row["item"] = static_cast<qint64>(item.item);
    row["drawing1"] = orNull(item.label1);
    row["drawing2"] = orNull(item.label2);
    row["base"] = q(item.base);
    row["exit"] = outcome.exit;
    row["error"] = orNull(outcome.error);
    // A negative time means no compare ran and leaves the field null; otherwise it is rounded to
    // milliseconds, so 1.23456 becomes 1.235.
    if (outcome.seconds >= 0)
        row["seconds"] = std::round(outcome.seconds * 1000) / 1000;
    return row;
}

// Used for an item with both drawings but no sheet rows, where the exit code is all there is to go
// by. Any code other than 0 and 1, -1 included, is a failure.
const char* pairStatus(int exit) {
    return exit == 0 ? "same" : exit == 1 ? "different" : "failed";
}

// A value that is not a string, null included, gives empty text.
std::string text(const QJsonValue& v) {
    return v.toString().toStdString();
}
// Counts as whole numbers, seconds and sheet units as they are.
std::string number(const QJsonValue& v) {
    // Fifteen significant digits keep a count such as 1234567 whole; the default six would print
    // it in exponent form.
    return QString::number(v.toDouble(), 'g', 15).toStdString();
}
std::string plural(qint64 n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Why an item failed: the first error its rows name.
std::string failureReason(const std::vector<QJsonObject>& rows) {
    for (const QJsonObject& r : rows) {
        std::string reason = text(r["error"]);
        if (!reason.empty())
            return reason;
    }
    return {};
}

// What the rows of an item that differs hold.
struct ItemCounts {
    qint64 pairs = 0, additions = 0, removals = 0, unmatched = 0, blank = 0;
};

// Adds up sheet pairs only; sheets found in one drawing are counted apart and add nothing to
// additions or removals.
ItemCounts countRows(const std::vector<QJsonObject>& rows) {
    ItemCounts counts;
    for (const QJsonObject& r : rows) {
        // Must come before the test of `sheet1`: an unmatched sheet of drawing 2 has a null
        // `sheet1` as well and would otherwise be dropped uncounted.
        if (r["status"].toString() == "unmatched") {
            ++counts.unmatched;
            continue;
        }
        // A row that stands for the whole item, made when compare listed no sheets, is not a sheet
        // pair.
        if (r["sheet1"].isNull())
            continue;
        ++counts.pairs;
        counts.additions += r["additions"].toInteger();
        counts.removals += r["removals"].toInteger();
        // Blank on one side only is not counted here; both sides must be blank.
        if (r["blank1"].toBool() && r["blank2"].toBool())
            ++counts.blank;
    }
    return counts;
}

// The last two parts appear only when their count is not zero, as in "different  a/b: 2 sheet
// pairs, 5 additions, 0 removals, 1 sheet only in one drawing".
std::string differentLine(const std::string& base, const std::vector<QJsonObject>& rows) {
    const ItemCounts c = countRows(rows);
    std::string line = "different  " + base + ": " + plural(c.pairs, "sheet pair", "sheet pairs") + ", " +
                       std::to_string(c.additions) + " additions, " + std::to_string(c.removals) + " removals";
    if (c.unmatched)
        line += ", " + plural(c.unmatched, "sheet", "sheets") + " only in one drawing";
    if (c.blank)
        line += ", " + plural(c.blank, "pair", "pairs") + " blank on both sides";
    return line + "\n";
}

// One line of the text summary for the rows of one item.
std::string itemLine(const std::vector<QJsonObject>& rows) {
    const QJsonObject& first = rows.front();
    const std::string base = text(first["base"]);
    const int exit = first["exit"].toInt();
    // Tested before the exit code, since an unpaired item has exit 1 and would otherwise be worded
    // as a pair that differs. The drawing whose label is a string is the one that exists, so the
    // other number is reported as absent.
    if (first["status"].toString() == "unpaired") {
        const bool has1 = first["drawing1"].isString();
        return "unpaired   " + base + ": no drawing " + (has1 ? "2" : "1") + " for " +
               text(has1 ? first["drawing1"] : first["drawing2"]) + "\n";
    }
    if (exit != 0 && exit != 1) {
        const std::string reason = failureReason(rows);
        return "failed     " + base + ": " + (reason.empty() ? "exit " + std::to_string(exit) : reason) + "\n";
    }
    // An item without differences gets no line and shows up only in the totals.
    if (exit == 0)
        return {};
    return differentLine(base, rows);
}

// Null and an empty array give an empty field, an array of objects gives its length, and other
// arrays are joined by ';', so two file names become "a.png;b.png". Quotes are added only for text
// holding a comma, a quote or a line break, with inner quotes doubled: a"b is written as "a""b".
std::string csvField(const QJsonValue& v) {
    std::string s;
    if (v.isString())
        s = text(v);
    else if (v.isBool())
        s = v.toBool() ? "true" : "false";
    else if (v.isDouble())
        s = number(v);
    else if (v.isArray() && !v.toArray().isEmpty() && v.toArray().first().isObject())
        s = std::to_string(v.toArray().size()); // regions: how many
    else if (v.isArray())
        for (const QJsonValue e : v.toArray())
            s += (s.empty() ? "" : ";") + (e.isDouble() ? number(e) : text(e));
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string quoted = "\"";
    for (const char c : s)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

} // namespace

// Sheet pairs come first, then unmatched sheets, each starting from a copy of the same blank row.
// An empty `compare` object yields neither and leads to the single row for the whole item.
QJsonArray batchRows(const BatchItem& item, const BatchOutcome& outcome) {
    QJsonArray rows;
    const QJsonObject blankRow = itemRow(item, outcome);
    const bool failed = outcome.exit != 0 && outcome.exit != 1;
    for (const QJsonValue v : outcome.compare["sheets"].toArray()) {
        const QJsonObject sheet = v.toObject();
        QJsonObject row = blankRow;
        for (auto field = sheet.begin(); field != sheet.end(); ++field)
            if (std::none_of(std::begin(kBatchFields), std::end(kBatchFields),
                             [&](const char* own) { return field.key() == QLatin1String(own); }))
                row[field.key()] = field.value();
        // A pair's rows carry their own sheets' errors; the pair's reason goes to a
        // row below only when no sheet names one.
        row["error"] = sheet["error"];
        // Two blank sheets count as different even with no additions or removals, because nothing
        // was there to compare.
        const bool differs = sheet["additions"].toInteger() != 0 || sheet["removals"].toInteger() != 0 ||
                             (sheet["blank1"].toBool() && sheet["blank2"].toBool());
        // An error of the sheet's own outranks its counts. This is the status of the sheet; the
        // pair's result stays in `exit`, so a "same" row may belong to a pair with exit 1.
        row["status"] = sheet["error"].isString() ? "failed" : differs ? "different" : "same";
        rows.append(row);
    }
    for (const QJsonValue v : outcome.compare["unmatched"].toArray()) {
        const QJsonObject sheet = v.toObject();
        QJsonObject row = blankRow;
        const char* which = sheet["drawing"].toInt() == 1 ? "1" : "2";
        // Only the side that has the sheet is filled: a sheet of drawing 2 sets `sheet2` and
        // `index2`, while `sheet1` and `index1` stay null.
        row[QString("sheet") + which] = sheet["sheet"];
        row[QString("index") + which] = sheet["index"];
        row["error"] = sheet["error"];
        row["status"] = "unmatched";
        rows.append(row);
    }
    // The blank row already carries the item's own error, so a pair that failed before any sheet
    // was compared keeps its reason.
    if (rows.isEmpty()) {
        QJsonObject row = blankRow;
        row["status"] = item.paired() ? pairStatus(outcome.exit) : "unpaired";
        rows.append(row);
        return rows;
    }
    // Puts the reason on the first row alone, which is enough for failureReason, as it takes the
    // first error it meets.
    if (failed && std::none_of(rows.begin(), rows.end(), [](const QJsonValue& r) { return r["error"].isString(); })) {
        QJsonObject first = rows.first().toObject();
        first["error"] = blankRow["error"];
        rows.replace(0, first);
    }
    return rows;
}

QJsonObject batchInput(const std::string& kind, const QJsonObject& source, size_t items, const std::string& print) {
    return QJsonObject{
        {"kind", q(kind)}, {"source", source}, {"items", static_cast<qint64>(items)}, {"fingerprint", q(print)}};
}

// Each item is counted once, whatever its number of rows. `unpaired` is not a class beside the
// others: such an item is also counted by its exit code, so `same`, `different` and `failed` add
// up to `pairs`. A failure or an entry in `errors` gives exit 2 even when other pairs merely
// differ.
QJsonObject batchSummary(const QJsonObject& input, const QJsonArray& shards, QJsonArray rows,
                         const std::vector<std::string>& errors) {
    std::vector<QJsonValue> sorted(rows.begin(), rows.end());
    // The sort must be stable: it brings an item's rows together but keeps their order, sheet
    // pairs before unmatched sheets.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QJsonValue& a, const QJsonValue& b) {
        return a["item"].toInteger() < b["item"].toInteger();
    });
    rows = QJsonArray();
    qint64 pairs = 0, same = 0, different = 0, unpaired = 0, failed = 0;
    qint64 lastItem = -1;
    for (const QJsonValue& v : sorted) {
        rows.append(v);
        // Works only on sorted rows. With items 1, 1, 2 the second row is skipped and `pairs` ends
        // at 2; the start value -1 matches no item, as items count from 1.
        if (v["item"].toInteger() == lastItem)
            continue;
        lastItem = v["item"].toInteger();
        ++pairs;
        const int exit = v["exit"].toInt();
        if (v["status"].toString() == "unpaired")
            ++unpaired;
        (exit == 0 ? same : exit == 1 ? different : failed) += 1;
    }

    // A set, so a shard listed twice counts once: shards 1 and 2 of 3 give two present and an
    // incomplete summary. With no shards n stays 0, which is never complete.
    std::set<int> present;
    int n = 0;
    for (const QJsonValue s : shards) {
        present.insert(s["shard"].toInt());
        n = s["of"].toInt();
    }
    const bool complete = n > 0 && static_cast<int>(present.size()) == n;
    QJsonArray errorList;
    for (const std::string& e : errors)
        errorList.append(q(e));
    // A missing shard is among `errors` when merging; a shard's own summary is not
    // complete and still says how its part went.
    const int exit = failed > 0 || !errors.empty() ? 2 : different > 0 ? 1 : 0;
    return QJsonObject{
        {"schema", kBatchSchema}, {"input", input},      {"shards", shards},       {"complete", complete},
        {"pairs", pairs},         {"same", same},        {"different", different}, {"unpaired", unpaired},
        {"failed", failed},       {"errors", errorList}, {"exit", exit},           {"rows", rows},
    };
}

// Collects neighbouring rows with the same item number and turns each group into at most one line,
// relying on the order batchSummary gave them.
std::string batchText(const QJsonObject& summary) {
    std::string out;
    std::vector<QJsonObject> group;
    const auto flush = [&] {
        if (!group.empty())
            out += itemLine(group);
        group.clear();
    };
    for (const QJsonValue v : summary["rows"].toArray()) {
        if (!group.empty() && group.front()["item"].toInteger() != v["item"].toInteger())
            flush();
        group.push_back(v.toObject());
    }
    // The loop flushes a group only when the next item begins, so the last one is still waiting
    // here.
    flush();
    out += plural(summary["pairs"].toInteger(), "pair", "pairs") + ": " + number(summary["same"]) + " same, " +
           number(summary["different"]) + " different";
    if (summary["unpaired"].toInteger() > 0)
        out += " (" + plural(summary["unpaired"].toInteger(), "drawing", "drawings") + " only in one input)";
    out += ", " + number(summary["failed"]) + " failed\n";
    for (const QJsonValue e : summary["errors"].toArray())
        out += "error: " + text(e) + "\n";
    return out;
}

std::string batchCsv(const QJsonObject& summary) {
    std::string out;
    for (const char* column : kColumns)
        out += std::string(out.empty() ? "" : ",") + column;
    out += "\n";
    for (const QJsonValue v : summary["rows"].toArray()) {
        std::string line;
        // A flag rather than a test for an empty line, since a null field adds no text and its
        // comma would be lost.
        bool first = true;
        for (const char* column : kColumns) {
            line += (first ? "" : ",") + csvField(v[column]);
            first = false;
        }
        out += line + "\n";
    }
    return out;
}

std::optional<QJsonObject> readBatchSummary(const std::string& path, std::string& whyNot) {
    QFileInfo info(q(path));
    // Later messages name the batch.json inside the folder, not the folder that was given.
    if (info.isDir())
        info = QFileInfo(info.absoluteFilePath() + "/batch.json");
    QFile f(info.absoluteFilePath());
    if (!info.isFile()) {
        whyNot = info.absoluteFilePath().toStdString() + " is not an existing file";
        return std::nullopt;
    }
    // The size is checked before opening, so an oversized file is never read into memory.
    if (info.size() > kMaxSummaryBytes || !f.open(QIODevice::ReadOnly)) {
        whyNot = "cannot read " + info.absoluteFilePath().toStdString() +
                 (info.size() > kMaxSummaryBytes ? ": too large" : ": " + f.errorString().toStdString());
        return std::nullopt;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parseError);
    const QJsonObject o = doc.object();
    // A missing `schema` reads as 0 and is refused like a different one. The type checks cover the
    // three members merging takes from each part.
    if (parseError.error != QJsonParseError::NoError || o["schema"].toInt() != kBatchSchema || !o["rows"].isArray() ||
        !o["shards"].isArray() || !o["input"].isObject()) {
        whyNot = info.absoluteFilePath().toStdString() + " is not a batch summary (schema " +
                 std::to_string(kBatchSchema) + ")";
        return std::nullopt;
    }
    return o;
}

// The first part sets the standard: its input and its shard count are what the others are held
// against. A part that does not fit is left out whole and named in `errors`, while merging goes on
// with the rest.
QJsonObject mergeBatchSummaries(const std::vector<QJsonObject>& parts, const std::vector<std::string>& names,
                                std::vector<std::string>& errors) {
    QJsonArray shards, rows;
    std::map<int, std::string> seen; // shard -> the summary it came from
    const QJsonObject input = parts.empty() ? QJsonObject() : parts.front()["input"].toObject();
    const int n = parts.empty() ? 0 : parts.front()["shards"].toArray().first()["of"].toInt();
    for (size_t p = 0; p < parts.size(); ++p) {
        const QJsonObject& part = parts[p];
        const QJsonObject partInput = part["input"].toObject();
        if (partInput["fingerprint"] != input["fingerprint"] || partInput["items"] != input["items"]) {
            errors.push_back(names[p] + " is a summary of another list than " + names.front() + " (fingerprint " +
                             text(partInput["fingerprint"]) + ", not " + text(input["fingerprint"]) + ")");
            continue;
        }
        bool taken = true;
        // Checks all shards of the part before any is recorded, so a part with one bad shard
        // leaves neither rows nor shards behind.
        for (const QJsonValue s : part["shards"].toArray()) {
            const int k = s["shard"].toInt();
            if (s["of"].toInt() != n) {
                errors.push_back(names[p] + " holds shard " + std::to_string(k) + " of " +
                                 std::to_string(s["of"].toInt()) + ", the others are shards of " + std::to_string(n));
                taken = false;
            } else if (seen.contains(k)) {
                errors.push_back(names[p] + " holds shard " + std::to_string(k) + " of " + std::to_string(n) +
                                 " again (also in " + seen[k] + ")");
                taken = false;
            }
        }
        if (!taken)
            continue;
        for (const QJsonValue s : part["shards"].toArray()) {
            seen[s["shard"].toInt()] = names[p];
            shards.append(s);
        }
        for (const QJsonValue r : part["rows"].toArray())
            rows.append(r);
    }
    // Shards of a refused part are not in `seen`, so they are reported as missing too unless
    // another part supplied them. These entries must be added before batchSummary, which derives
    // the exit code from `errors`.
    for (int k = 1; k <= n; ++k)
        if (!seen.contains(k))
            errors.push_back("shard " + std::to_string(k) + " of " + std::to_string(n) + " is missing");
    return batchSummary(input, shards, rows, errors);
}

} // namespace comparison
