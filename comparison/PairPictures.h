#pragma once

// Pictures of one compared sheet pair that a person reads: a PNG of the changes over a
// faint copy of drawing 1, and a page of the PDF report. The design's Compare image
// stays as it is; these are made beside it.

#include "SheetRun.h"

#include <memory>
#include <string>
#include <vector>

namespace comparison {

// Drawing 1 faded to a light grey, additions green and removals blue over it; written
// whole or not at all. Throws AutomationError (as AtomicFile) when it can't be written.
void writeDifferencePng(const std::string& path, const PairPixels& pair);

// The PNG of pair `k` of a run: `path` itself for a run of one pair, else `path` with
// ".<sheet1>-<sheet2>" (made safe as result set names are) before its suffix.
std::string pngPathFor(const std::string& path, const PairResult& pair, bool single);

// A PDF with one page per compared pair: the difference picture, the two drawings'
// files, the sheets and how they were paired, the counts.
class ReportWriter {
public:
    ReportWriter(std::string path, std::string drawing1, std::string drawing2);
    ~ReportWriter();
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    void addPair(const PairResult& result, const PairPixels& pixels);
    // A page for a sheet only in one drawing, or one that could not be compared.
    void addNote(const std::string& title, const std::string& text);
    // Writes the file; throws AutomationError when it can't be written.
    void finish();

    const std::string& path() const { return path_; }

private:
    struct Impl;
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

} // namespace comparison
