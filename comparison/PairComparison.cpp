#include "PairComparison.h"

#include "RunReport.h"
#include "SidecarFile.h"

#include "analysis/Differences.h"
#include "analysis/SheetUnits.h"
#include "engine/AtomicFile.h"
#include "engine/BmpWriter.h"
#include "engine/ResultSetCommit.h"
#include "host/DrawingRendering.h"
#include "platform/automation/DifferenceList.h"

#include <QJsonDocument>

#include <cstdio>
#include <exception>
#include <unistd.h>

namespace comparison {

namespace {

// The colours of the design's difference image: additions green, removals blue
// (COLORREF, 0x00BBGGRR).
constexpr int32_t kAddColor = 0x00FF00;
constexpr int32_t kRemoveColor = 0xFF0000;

} // namespace

PairComparison::PairComparison(const RunRequest& request, bool singleSet, std::vector<std::string>& filesWritten)
    : request_(request), singleSet_(singleSet), filesWritten_(filesWritten) {}

void PairComparison::say(const std::string& line) const {
    if (request_.progress)
        request_.progress(line);
}

std::shared_ptr<engine::clsBitmap> PairComparison::loaded(Rendered& r) {
    if (r.picture)
        return std::move(r.picture);
    auto picture = std::make_shared<engine::clsBitmap>();
    picture->SetBitmap2(r.bitmap);
    return picture;
}

void PairComparison::run(Rendered& a, Rendered& b, const std::string& base, PairResult& r) {
    if (!a.rendered || !b.rendered) {
        r.error = !a.seen.error.empty() ? a.seen.error : b.seen.error;
        return;
    }
    say(singleSet_ ? std::string("comparing ...") : "comparing " + a.seen.name + " with " + b.seen.name + " ...");
    try {
        const std::optional<analysis::Outcome> exact = compare(a, b, r);
        if (!exact)
            return;
        const PairAnalysis& an = r.analysis;
        const std::vector<automation::DifferenceEntry>& additions = an.filtered ? an.additions : exact->additions;
        const std::vector<automation::DifferenceEntry>& removals = an.filtered ? an.removals : exact->removals;
        if (!request_.resultsBase.empty() && !writeSet(a, b, base, additions, removals, r))
            return;
        if (request_.onCompared) {
            const std::shared_ptr<engine::clsBitmap> draw1 = loaded(a);
            const PairPixels pixels{pixelsOf(*draw1), &additions, &removals, singleSet_};
            request_.onCompared(r, pixels);
        }
    } catch (const std::exception& e) {
        if (r.error.empty())
            r.error = e.what();
    }
}

std::optional<analysis::Outcome> PairComparison::compare(const Rendered& a, const Rendered& b, PairResult& r) {
    // Compare's rule on the two renderings' ink: the lists are Compare's, entry for
    // entry, and its picture (the receiver, drawing 2's size, white where nothing
    // differs) is made from them, so no rendering is needed again.
    const analysis::InkMask& ink2 = b.ink;
    const bool sameSize = a.ink.width() == ink2.width() && a.ink.height() == ink2.height();
    const analysis::InkMask framed = sameSize ? analysis::InkMask() : a.ink.framed(ink2.width(), ink2.height());
    const analysis::InkMask& ink1 = sameSize ? a.ink : framed;
    const int32_t range = analysis::shiftRange(ink2.width());
    std::optional<analysis::Outcome> remaining;
    if (request_.analysis.any()) {
        remaining = filtered(ink1, ink2, range, a.sheet, r);
        if (!remaining)
            return std::nullopt;
    }
    analysis::Outcome exact = analysis::differences(ink1, ink2);
    const auto exactCount = static_cast<int64_t>(exact.additions.size() + exact.removals.size());
    PairAnalysis& an = r.analysis;
    if (remaining) {
        // The Compare image shows what remains, in drawing 1's coordinates.
        an.filtered = true;
        an.additions = std::move(remaining->additions);
        an.removals = std::move(remaining->removals);
    }
    const std::vector<automation::DifferenceEntry>& additions = an.filtered ? an.additions : exact.additions;
    const std::vector<automation::DifferenceEntry>& removals = an.filtered ? an.removals : exact.removals;
    r.width = ink2.width();
    r.height = ink2.height();
    r.additions = static_cast<int64_t>(additions.size());
    r.removals = static_cast<int64_t>(removals.size());
    r.compared = true;
    if (!request_.analysis.align)
        an.suggestedShift = analysis::suggestShift(ink1, ink2, exactCount, range);
    findRegions(additions, removals, a.sheet, r);
    return exact;
}

bool PairComparison::writeSet(Rendered& a, Rendered& b, const std::string& base,
                              const std::vector<automation::DifferenceEntry>& additions,
                              const std::vector<automation::DifferenceEntry>& removals, PairResult& r) {
    say(singleSet_ ? std::string("writing the result files ...")
                   : "writing " + host::SplitPath(base).file + ".Compare.BMP ...");
    // A set that can't be written is still compared, so the counts are known; nothing
    // of it takes its place.
    // The Compare file is written while drawing 2's rendering may still be on its way to
    // its file; it goes again if that one, or drawing 1's, failed.
    engine::ResultSetCommit set;
    std::string compareError;
    std::string compareFile = writtenCompare(base + ".Compare.BMP", additions, removals, r, compareError);
    // The files in the set's order say why it is not written.
    std::string notWritten = stagedInto(set, a, base + ".Original.BMP");
    if (notWritten.empty())
        notWritten = stagedInto(set, b, base + ".Revised.BMP");
    if (notWritten.empty())
        notWritten = compareError;
    if (!notWritten.empty()) {
        if (!compareFile.empty())
            ::unlink(compareFile.c_str());
        r.error = notWritten;
        r.writeFailed = true;
        return true;
    }
    try {
        set.adopt(base + ".Compare.BMP", std::move(compareFile));
        if (request_.analysis.any())
            writeSidecar(set.stage(base + kSidecarSuffix), r);
        else
            std::remove((base + kSidecarSuffix).c_str()); // a set of an earlier run's options
        commit(set, r);
    } catch (const std::exception& e) {
        if (r.error.empty())
            r.error = e.what();
        r.writeFailed = true;
        return false;
    }
    return true;
}

// The Compare file, complete under its temporary name; empty, and `why`, when it could
// not be written.
std::string PairComparison::writtenCompare(const std::string& target,
                                           const std::vector<automation::DifferenceEntry>& additions,
                                           const std::vector<automation::DifferenceEntry>& removals,
                                           const PairResult& r, std::string& why) {
    try {
        engine::AtomicFile compare(target);
        engine::WriteDifferenceBmpFile(compare, r.width, r.height, additions, kAddColor, removals, kRemoveColor);
        compare.startWritebackIfReplacing();
        return compare.keep();
    } catch (const std::exception& e) {
        why = e.what();
    }
    return {};
}

// The rendering's file, written beside the sets, as `target` of `set`; why not, when
// it could not be written.
std::string PairComparison::stagedInto(engine::ResultSetCommit& set, Rendered& rendered, const std::string& target) {
    if (!rendered.staged.started())
        return "the rendering of " + rendered.seen.name + " was not written for " + target;
    const std::string& why = rendered.staged.wait();
    if (!why.empty())
        return why;
    set.adopt(target, rendered.staged.release());
    return {};
}

std::optional<analysis::Outcome> PairComparison::filtered(const analysis::InkMask& ink1, const analysis::InkMask& ink2,
                                                          int32_t range, const host::SheetDescription& sheet,
                                                          PairResult& r) {
    analysis::Options o;
    o.tolerance = request_.analysis.tolerance;
    if (request_.analysis.align) {
        r.analysis.shift = analysis::estimateShift(ink1, ink2, range);
        o.shift = r.analysis.shift;
    }
    for (const IgnoreBox& box : request_.analysis.ignore) {
        std::string why;
        const auto units = inSheetUnits(box, sheet, why);
        if (!units) {
            r.error = why;
            return std::nullopt;
        }
        o.ignore.push_back(analysis::pixelRect(*units, sheet.width, sheet.height, ink2.width(), ink2.height()));
        r.analysis.ignorePixels.push_back(o.ignore.back());
    }
    const analysis::Outcome out = analysis::differences(ink1, ink2, o);
    r.analysis.toleratedAdditions = out.toleratedAdditions;
    r.analysis.toleratedRemovals = out.toleratedRemovals;
    r.analysis.ignoredAdditions = out.ignoredAdditions;
    r.analysis.ignoredRemovals = out.ignoredRemovals;
    return out;
}

// The change regions, with their boxes in the sheet's units where the host gave the
// sheet's size.
void PairComparison::findRegions(const std::vector<automation::DifferenceEntry>& additions,
                                 const std::vector<automation::DifferenceEntry>& removals,
                                 const host::SheetDescription& sheet, PairResult& r) {
    const bool sized = sheet.width > 0 && sheet.height > 0;
    if (sized) {
        r.analysis.units = sheet.units;
        r.analysis.unitsPerPixel = 1.0 / analysis::sheetFit(sheet.width, sheet.height, r.width, r.height).scale;
    }
    for (const analysis::Region& region :
         analysis::findRegions(additions, removals, r.width, r.height, analysis::regionGap(r.width))) {
        ReportedRegion reported{region, {}};
        if (sized)
            reported.unitBox = analysis::unitBox(region, sheet.width, sheet.height, r.width, r.height);
        r.analysis.regions.push_back(reported);
    }
}

// Without it a reopened set would show the differences the options dropped.
void PairComparison::writeSidecar(const std::string& staged, const PairResult& r) const {
    // The boxes as placed, so that a viewer without the sheet's size places them alike.
    QJsonObject sidecar = sidecarJson(r, request_.analysis);
    addIgnorePixels(sidecar, r.analysis.ignorePixels);
    const QByteArray bytes = QJsonDocument(sidecar).toJson(QJsonDocument::Indented);
    engine::AtomicFile file(staged);
    file.write(bytes.constData(), static_cast<size_t>(bytes.size()));
    file.commit();
}

// The set's files take their place together; the pair lists its three BMP files.
void PairComparison::commit(engine::ResultSetCommit& set, PairResult& r) {
    set.commit();
    for (const std::string& target : set.targets()) {
        filesWritten_.push_back(target);
        if (target.size() > 4 && target.compare(target.size() - 4, 4, ".BMP") == 0)
            r.files.push_back(target);
    }
}

} // namespace comparison
