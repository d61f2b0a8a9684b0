#pragma once

// The list of drawing pairs a batch compares, in its input order: the rows of a CSV
// file, or the drawings of two folders paired by relative path. Each item gets the
// base name of its result set inside the batch's results folder, and the shard it
// falls in.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace comparison {

struct BatchItem {
    size_t item = 0; // 1-based position in the input order
    size_t line = 0; // the CSV line the item's row starts on; 0 for folders and git
    // Absolute paths of the drawings to compare; one is empty when the drawing is only
    // in one folder or revision (the item is reported, never compared).
    std::string drawing1, drawing2;
    // How the summary names the drawings: the absolute path, or REV:path for git.
    std::string label1, label2;
    // What the item is independent of where the input lies (the CSV fields as
    // written, the relative paths, the commit and path): the input's fingerprint is
    // made of these, so shards run on different machines merge.
    std::string key1, key2;
    std::string base;        // relative to the results folder, without suffix
    bool baseGiven = false;  // the CSV's third field
    std::string derivedFrom; // the relative path the base was made from, when not given
    uint64_t bytes = 0;      // both drawings' sizes: the largest pairs start first
    bool paired() const { return !drawing1.empty() && !drawing2.empty(); }
};

// One problem of the input, with the line of the CSV (0 when the input has no lines).
struct BatchListError {
    size_t line = 0;
    std::string message;
};

struct BatchList {
    std::vector<BatchItem> items;
    std::vector<BatchListError> errors; // when not empty the list must not run
};

// One record of a CSV file: its fields and the line it starts on (1-based).
struct CsvRecord {
    size_t line = 0;
    std::vector<std::string> fields;
};

// RFC 4180 records: fields separated by ',', a field in double quotes may hold ',',
// line breaks and "" for a quote; CRLF and LF both end a record; blank lines are left
// out. An unterminated quote or text after a closing quote is an error on its line.
std::vector<CsvRecord> parseCsv(const std::string& text, std::vector<BatchListError>& errors);

// The pairs of a CSV of drawing1,drawing2[,base] rows; relative paths are relative to
// the CSV's folder. A first row of exactly "drawing1,drawing2[,base]" is a header.
// Bad rows (too few or too many fields, an empty path, a base that is absolute, holds
// "..", or names a set another row names) are errors with their line number.
BatchList readPairList(const std::string& csvPath);

// Whether a file name has the extension of a drawing the built-in host opens (case
// does not matter): pdf, svg, dxf, png, jpg, jpeg, bmp, gif, tif, tiff.
bool isDrawingFile(const std::string& name);

// The drawings below two folders paired by relative path, sorted by it (byte order);
// hidden files and folders and everything below `skip` (the results folder, when it
// lies inside one of them) are left out. A drawing in one folder only is an item of
// its own.
BatchList pairFolders(const std::string& folder1, const std::string& folder2, const std::string& skip);

// Gives every item without a base the relative path it was derived from, without its
// extension; where several items would share a base, "_<item>" is appended to each of
// those derived. A base that two items still share is an error.
void assignBases(BatchList& list);

// Whether item `item` (1-based) belongs to shard K of N: ((item - 1) mod N) + 1 = K.
bool inShard(size_t item, int k, int n);

// A hex digest of the items' keys and bases, in order.
std::string fingerprint(const std::vector<BatchItem>& items);

} // namespace comparison
