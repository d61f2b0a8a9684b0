#pragma once

// The summary of a batch: one row per pair and sheet pair, the totals, and the forms
// it is written in (DIR/batch.json, --json, --csv, the lines for a person). Shards'
// summaries of one list merge into the summary of the whole list.

#include "BatchList.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>
#include <string>
#include <vector>

namespace comparison {

inline constexpr int kBatchSchema = 1;

// What became of one item.
struct BatchOutcome {
    // compare's exit code; -1 when it did not end by itself; 1 for an item with a
    // drawing in one input only.
    int exit = 0;
    std::string error;   // why the pair failed; empty when it did not
    QJsonObject compare; // compare's --json object; empty when it printed none
    double seconds = -1; // the compare's wall time; -1 when none ran
};

// The item's rows: one per compared sheet pair and one per sheet only in one drawing
// (compare's fields for them), or a single row when there are none (a pair that
// failed before comparing, an item with one drawing). Each row also has `item`,
// `drawing1`, `drawing2`, `base`, `exit`, `error`, `seconds` and `status` ("same", "different",
// "unmatched" for a sheet in one drawing only, "unpaired" for a drawing in one input
// only, "failed").
QJsonArray batchRows(const BatchItem& item, const BatchOutcome& outcome);

// What one run was: which shard of which list, where its results are.
struct BatchShard {
    int k = 1, n = 1;
    std::string results; // absolute
    int jobs = 1;
    double seconds = 0;
};

// The input as batch.json names it: `kind` ("csv", "folders", "git"), `source`
// (the list, the two folders, or the repository, revisions and paths), `items` (the
// whole list, every shard) and `fingerprint` (comparison::fingerprint).
QJsonObject batchInput(const std::string& kind, const QJsonObject& source, size_t items, const std::string& print);

// The summary of `rows` (sorted by item here): the totals (`pairs`, `same`,
// `different`, `unpaired`, `failed`), `complete` (every shard of the list present),
// `errors` (what merging found wrong) and `exit` (0 nothing differs, 1 something
// differs, 2 a pair failed or `errors`, such as a shard missing, is not empty).
QJsonObject batchSummary(const QJsonObject& input, const QJsonArray& shards, QJsonArray rows,
                         const std::vector<std::string>& errors = {});

// The lines on standard output: every pair that differs or failed, then the totals.
std::string batchText(const QJsonObject& summary);

// The rows as CSV with a header line (files joined by ';').
std::string batchCsv(const QJsonObject& summary);

// A batch.json (the file, or the folder holding one); nothing with `whyNot` set when
// it is not there or not a batch summary.
std::optional<QJsonObject> readBatchSummary(const std::string& path, std::string& whyNot);

// The summaries of shards of one list as one: their rows in item order, their
// shards listed. Summaries of different lists, shards counted differently, a shard
// given twice or missing are errors in the result (and in `errors`).
QJsonObject mergeBatchSummaries(const std::vector<QJsonObject>& parts, const std::vector<std::string>& names,
                                std::vector<std::string>& errors);

} // namespace comparison
