#include "SheetRun.h"

#include "PairComparison.h"
#include "RenderedSheet.h"
#include "ResultSetName.h"
#include "RunFile.h"
#include "SheetSize.h"
#include "SheetSpec.h"
#include "SheetThumbnail.h"

#include "analysis/PictureView.h"
#include "engine/clsBitmap.h"
#include "host/DrawingRendering.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

namespace comparison {

namespace {

std::vector<host::SheetDescription> sheetsOf(host::HostDocument& doc) {
    std::vector<host::SheetDescription> list = doc.GetSheetList();
    if (!list.empty())
        return list;
    // A host that does not list its sheets has the one it shows.
    host::SheetDescription only;
    if (auto sheet = doc.GetCurrentSheet())
        only.name = sheet->GetName();
    return {only};
}

std::vector<std::string> namesOf(const std::vector<host::SheetDescription>& list) {
    std::vector<std::string> names;
    names.reserve(list.size());
    for (const auto& s : list)
        names.push_back(s.name);
    return names;
}

// A pair of a sheet of each drawing, not a sheet found in one drawing only.
bool bothSides(const SheetPair& p) {
    return p.sheet1 && p.sheet2;
}

class SheetRunner {
public:
    SheetRunner(host::HostApplication& host, const RunRequest& request) : host_(host), request_(request) {}

    RunResult run() {
        // Every sheet is rendered at a size or a few: the blocks of one picture serve
        // the next.
        const engine::PixelBuffer::Recycling recycling;
        try {
            if (request_.detached)
                runDetached();
            else
                runTwoDrawings();
        } catch (const std::exception& e) {
            fail(kMsgCompareFailed, e.what());
        }
        return std::move(result_);
    }

private:
    void say(const std::string& line) {
        if (request_.progress)
            request_.progress(line);
    }
    void fail(int32_t messageId, std::string reason) {
        if (result_.reason.empty()) {
            result_.messageId = messageId;
            result_.reason = std::move(reason);
        }
    }
    bool failed() const { return !result_.reason.empty(); }

    // The document of `path`, opened for this run or already open under that path;
    // none (and the run failed) when the host can't open it.
    std::shared_ptr<host::HostDocument> open(const std::string& path, bool& openedHere) {
        int32_t errors = 0, warnings = 0;
        openedHere = false;
        std::shared_ptr<host::HostDocument> doc = host_.ActivateDoc2(host::SplitPath(path).file, 1, errors);
        if (doc && doc->GetPathName() != path) {
            fail(kMsgCompareFailed, "a drawing named " + host::SplitPath(path).file + " from another folder (" +
                                        doc->GetPathName() + ") is open in the host; close it first");
            return nullptr;
        }
        if (!doc) {
            doc = host_.OpenDoc6(path, 3, 3, "", errors, warnings);
            openedHere = true;
        }
        if (!doc) {
            std::string why = host_.LastErrorText();
            fail(kMsgCompareFailed,
                 why.empty() ? "the host could not open " + path + " (error " + std::to_string(errors) + ")" : why);
        }
        return doc;
    }

    // The sheets of a drawing the run renders: the chosen one, or every one that is
    // not empty.
    std::vector<size_t> wanted(const DrawingSheets& d, std::optional<size_t> chosen) const {
        if (chosen)
            return {*chosen};
        std::vector<size_t> out;
        for (size_t i = 0; i < d.list.size(); ++i)
            if (!d.list[i].empty)
                out.push_back(i);
        return out;
    }

    // Which sheet `term` names in `d`, or the current one; the run fails when none.
    std::optional<size_t> choose(host::HostDocument& doc, const DrawingSheets& d, const SheetChoice& choice,
                                 int which) {
        if (choice.current) {
            const auto sheet = doc.GetCurrentSheet();
            const std::string name = sheet ? sheet->GetName() : std::string();
            if (auto i = findSheet(name, namesOf(d.list)))
                return i;
            return size_t(0);
        }
        const std::string& term = which == 1 ? choice.drawing1 : choice.drawing2;
        if (auto i = findSheet(term, namesOf(d.list)))
            return i;
        fail(0, "drawing " + std::to_string(which) + " has no sheet named '" + term +
                    "' and no sheet of that number ('tavrello sheets' lists them)");
        return std::nullopt;
    }

    // The pixel size a sheet renders at; nothing (and `whyNot`) when it can't be had.
    std::optional<PixelSize> sizeFor(const host::SheetDescription& sheet, std::string& whyNot) const {
        if (!request_.dpi)
            return PixelSize{request_.width, request_.height};
        return sizeAtDpi(sheet, *request_.dpi, whyNot);
    }

    void renderSheets(host::HostDocument& doc, const std::string& path, int which, bool again,
                      const std::vector<size_t>& indices, DrawingSheets& d) {
        d.path = path;
        d.which = which;
        d.sheets.resize(d.list.size());
        for (size_t i = 0; i < d.list.size(); ++i) {
            d.sheets[i].seen.name = d.list[i].name;
            d.sheets[i].seen.index = i;
            d.sheets[i].seen.empty = d.list[i].empty;
            d.sheets[i].sheet = d.list[i];
            d.sheets[i].seen.skipped = d.list[i].skipped;
        }
        for (const size_t i : indices) {
            // A rebuild may have taken sheets away.
            if (i >= d.list.size())
                continue;
            Rendered& r = d.sheets[i];
            // One drawing with one sheet keeps the design's names of the renderings.
            const std::string file =
                indices.size() == 1 ? (which == 1 ? host::kBaseFileName : host::kCurrentFileName)
                                    : "drawing" + std::to_string(which) + ".sheet" + std::to_string(i + 1) + ".bmp";
            std::string why;
            const std::optional<PixelSize> size = sizeFor(d.list[i], why);
            if (!size) {
                r.seen.error = why;
                continue;
            }
            std::string what =
                "rendering " +
                (again ? std::string("drawing 1 again after a rebuild") : "drawing " + std::to_string(which)) + " (" +
                host::SplitPath(path).file + ")";
            if (indices.size() > 1 || d.list.size() > 1)
                what += ", sheet " + std::to_string(i + 1) + " of " + std::to_string(d.list.size()) + " (" +
                        d.list[i].name + "),";
            say(what + " at " + std::to_string(size->width) + " x " + std::to_string(size->height) + " ...");
            r.bitmap = request_.renderingsFolder + "/" + file;
            r.single = indices.size() == 1;
            renderOne(doc, path, which, *size, r);
        }
    }

    // Renders one sheet and takes from it what the run needs: its thumbnail, its ink,
    // and, when the run writes sets, the file its set will hold. The pixels themselves
    // stay only for the pictures a person reads.
    void renderOne(host::HostDocument& doc, const std::string& path, int which, PixelSize size, Rendered& r) {
        const std::string& sheet = r.seen.name;
        try {
            doc.ActivateSheet(sheet);
            // At most one rendering in memory at a time: those before are written and
            // gone before another is made.
            settle();
            const bool pixelsLater = which == 1 && static_cast<bool>(request_.onCompared);
            std::shared_ptr<engine::clsBitmap> picture;
            // A drawing 1 of several sheets is read again for its pictures, so it needs
            // its files; so do renderings the caller keeps.
            if (!request_.renderingsKept && (r.single || !pixelsLater))
                picture = doc.RenderBitmap(size.width, size.height);
            if (!picture) {
                std::string why;
                if (!host::RenderDrawing(host_, path, host::SplitPath(path).file, r.bitmap,
                                         static_cast<int16_t>(size.width), static_cast<int16_t>(size.height), 1, 0,
                                         &why)) {
                    r.seen.error = why;
                    return;
                }
                picture = std::make_shared<engine::clsBitmap>();
                picture->SetBitmap2(r.bitmap);
            }
            // The file is written while the ink is made from the same pixels; the
            // thumbnail comes from the ink.
            if (!request_.resultsBase.empty()) {
                r.staged.start(picture, request_.resultsBase + (which == 1 ? ".Original.BMP" : ".Revised.BMP"));
                writing_.push_back(&r.staged);
            }
            r.ink = analysis::InkMask::of(analysis::viewOf(*picture));
            r.thumbnail = SheetThumbnail::of(r.ink);
            r.seen.blank = r.thumbnail.blank();
            r.seen.error.clear();
            r.rendered = true;
            r.size = size;
            r.picture = r.single && pixelsLater ? std::move(picture) : nullptr;
        } catch (const std::exception& e) {
            r.seen.error = e.what();
        }
    }

    // Waits until the renderings being written are written and let go.
    void settle() {
        for (StagedPicture* staged : writing_)
            staged->waitForPixels();
        writing_.clear();
    }

    // Drawing 2's sheet again at the size of the sheet of drawing 1 it pairs with,
    // when the two sheets differ in size at the run's dpi.
    void renderAgainAt(DrawingSheets& d, size_t index, PixelSize size) {
        bool openedHere = false;
        const auto doc = open(d.path, openedHere);
        if (!doc)
            return;
        Rendered& r = d.sheets[index];
        say("rendering drawing " + std::to_string(d.which) + " (" + host::SplitPath(d.path).file + "), sheet " +
            r.seen.name + ", again at " + std::to_string(size.width) + " x " + std::to_string(size.height) + " ...");
        renderOne(*doc, d.path, d.which, size, r);
        if (openedHere)
            host_.CloseDoc(doc->GetTitle());
    }

    static std::vector<PairingSheet> pairingSheets(const DrawingSheets& d, const std::vector<size_t>& rendered) {
        std::vector<PairingSheet> out(d.list.size());
        std::vector<char> wantedHere(d.list.size(), 0);
        for (size_t i : rendered)
            if (i < wantedHere.size())
                wantedHere[i] = 1;
        for (size_t i = 0; i < d.list.size(); ++i) {
            out[i].name = d.list[i].name;
            out[i].nameMadeUp = d.list[i].nameMadeUp;
            out[i].empty = !wantedHere[i];
            out[i].failed = !d.sheets[i].seen.error.empty();
        }
        return out;
    }

    // One drawing of a run of two: its sheets, the one chosen, the ones rendered.
    struct DrawingPass {
        DrawingSheets d;
        std::optional<size_t> chosen;
        std::vector<size_t> rendered;
    };

    void runTwoDrawings() {
        DrawingPass one, two;
        std::optional<SheetChoice> choice;
        // One drawing after the other: two drawings of the same file name from different
        // folders can't be open in the host at once.
        for (int which = 1; which <= 2 && !failed(); ++which)
            renderDrawing(which, which == 1 ? one : two, choice);
        if (failed())
            return;
        std::vector<SheetPair> pairs;
        if (request_.sheet) {
            pairs.push_back({one.chosen, two.chosen, PairedBy::Given});
        } else {
            pairs = pairSheets(
                pairingSheets(one.d, one.rendered), pairingSheets(two.d, two.rendered),
                [&](size_t i, size_t j) { return one.d.sheets[i].thumbnail.likeness(two.d.sheets[j].thumbnail); });
        }
        noteEmpty(one.d, one.rendered, result_.empty1);
        noteEmpty(two.d, two.rendered, result_.empty2);
        compareAll(pairs, one.d, two.d);
    }

    // Opens drawing `which`, renders the sheets the run wants of it and closes it again;
    // drawing 1 reads the run's sheet choice (`choice`) against its sheets.
    void renderDrawing(int which, DrawingPass& pass, std::optional<SheetChoice>& choice) {
        const std::string& path = which == 1 ? request_.drawing1 : request_.drawing2;
        bool openedHere = false;
        const auto doc = open(path, openedHere);
        if (!doc)
            return;
        pass.d.list = sheetsOf(*doc);
        if (request_.sheet) {
            if (which == 1)
                choice = parseSheetSpec(*request_.sheet, namesOf(pass.d.list));
            pass.chosen = choose(*doc, pass.d, *choice, which);
        }
        if (!failed()) {
            pass.rendered = wanted(pass.d, pass.chosen);
            renderSheets(*doc, path, which, false, pass.rendered, pass.d);
        }
        if (openedHere)
            host_.CloseDoc(doc->GetTitle());
    }

    void runDetached() {
        DrawingSheets d1, d2;
        bool openedHere = false;
        const auto doc = open(request_.drawing1, openedHere);
        if (!doc)
            return;
        d1.list = sheetsOf(*doc);
        std::optional<size_t> chosen;
        if (request_.sheet)
            chosen = choose(*doc, d1, parseSheetSpec(*request_.sheet, namesOf(d1.list)), 1);
        std::vector<size_t> rendered;
        if (!failed()) {
            rendered = wanted(d1, chosen);
            renderSheets(*doc, request_.drawing1, 1, false, rendered, d1);
            doc->ForceRebuild();
            d2.list = sheetsOf(*doc);
            renderSheets(*doc, request_.drawing1, 2, true, rendered, d2);
        }
        // The design's detached compare closes the drawing at the end in any case.
        host_.CloseDoc(doc->GetTitle());
        if (failed())
            return;
        std::vector<SheetPair> pairs;
        if (chosen)
            pairs.push_back({chosen, chosen, PairedBy::Given});
        else
            pairs = pairInOrder(pairingSheets(d1, rendered), pairingSheets(d2, rendered));
        noteEmpty(d1, rendered, result_.empty1);
        compareAll(pairs, d1, d2);
    }

    static void noteEmpty(const DrawingSheets& d, const std::vector<size_t>& rendered, std::vector<SheetSeen>& into) {
        std::vector<char> was(d.list.size(), 0);
        for (size_t i : rendered)
            if (i < was.size())
                was[i] = 1;
        for (size_t i = 0; i < d.list.size(); ++i)
            if (!was[i] && d.list[i].empty)
                into.push_back(d.sheets[i].seen);
    }

    void compareAll(const std::vector<SheetPair>& pairs, DrawingSheets& d1, DrawingSheets& d2) {
        const auto matched = std::count_if(pairs.begin(), pairs.end(), bothSides);
        result_.singleSet = matched == 1 && pairs.size() == 1;
        const std::vector<std::string> bases = setBasesOf(pairs, d1, d2);
        std::vector<RunFileSet> sets;
        size_t k = 0;
        for (const SheetPair& p : pairs) {
            PairResult r;
            r.pairedBy = p.pairedBy;
            if (p.sheet1)
                r.sheet1 = d1.sheets[*p.sheet1].seen;
            if (p.sheet2)
                r.sheet2 = d2.sheets[*p.sheet2].seen;
            if (bothSides(p))
                comparePair(d1.sheets[*p.sheet1], d2, *p.sheet2, bases[k++], r);
            else
                r.error = p.sheet1 ? d1.sheets[*p.sheet1].seen.error : d2.sheets[*p.sheet2].seen.error;
            if (r.files.size() == 3)
                sets.push_back({r.sheet1->name, r.sheet2->name, r.files[2]});
            // A run of one pair fails as the design's compare does when it can't render.
            if (result_.singleSet && !r.compared && !r.writeFailed && !r.error.empty())
                fail(kMsgCompareFailed, r.error);
            result_.pairs.push_back(std::move(r));
        }
        if (!result_.singleSet && !sets.empty() && !request_.resultsBase.empty())
            writeRunFileOf(sets);
    }

    // The BASE of every matched pair's set, in the pairs' order.
    std::vector<std::string> setBasesOf(const std::vector<SheetPair>& pairs, const DrawingSheets& d1,
                                        const DrawingSheets& d2) const {
        if (result_.singleSet)
            return {request_.resultsBase};
        std::vector<SetNaming> naming;
        for (const SheetPair& p : pairs)
            if (bothSides(p))
                naming.push_back({d1.list[*p.sheet1].name, d2.list[*p.sheet2].name, *p.sheet1 + 1, *p.sheet2 + 1});
        return setBases(request_.resultsBase, naming);
    }

    // Compares `a` with sheet `index2` of drawing 2 (rendered again at the size of `a`
    // where the two differ) into `r`, writing the set `base`.
    void comparePair(Rendered& a, DrawingSheets& d2, size_t index2, const std::string& base, PairResult& r) {
        Rendered& b = d2.sheets[index2];
        if (a.rendered && b.rendered && !(a.size == b.size)) {
            renderAgainAt(d2, index2, a.size);
            if (!(a.size == b.size)) {
                if (b.seen.error.empty())
                    b.seen.error = "could not be rendered at the size of drawing 1's sheet";
                b.rendered = false;
            }
            r.sheet2 = b.seen;
        }
        PairComparison(request_, result_.singleSet, result_.filesWritten).run(a, b, base, r);
    }

    // BASE.run.json, which lists the sets; a failure to write it is the first pair's.
    void writeRunFileOf(const std::vector<RunFileSet>& sets) {
        const std::string runFile = request_.resultsBase + ".run.json";
        try {
            writeRunFile(runFile, {request_.drawing1, request_.drawing2, sets});
            result_.runFile = runFile;
            result_.filesWritten.push_back(runFile);
        } catch (const std::exception& e) {
            if (!result_.pairs.empty() && result_.pairs.front().error.empty()) {
                result_.pairs.front().error = e.what();
                result_.pairs.front().writeFailed = true;
            }
        }
    }

    host::HostApplication& host_;
    const RunRequest& request_;
    RunResult result_;
    std::vector<StagedPicture*> writing_; // renderings' files still being written
};

} // namespace

int RunResult::exitCode() const {
    if (!reason.empty())
        return 2;
    bool renderFailed = false, notWritten = false, differs = false;
    for (const PairResult& p : pairs) {
        if (!p.error.empty() && !p.writeFailed)
            renderFailed = true;
        if (p.writeFailed)
            notWritten = true;
        if (!p.matched() || p.bothBlank() || p.additions != 0 || p.removals != 0)
            differs = true;
    }
    if (renderFailed)
        return 2;
    if (notWritten)
        return 3;
    return differs ? 1 : 0;
}

int64_t RunResult::additions() const {
    int64_t n = 0;
    for (const PairResult& p : pairs)
        n += p.additions;
    return n;
}

int64_t RunResult::removals() const {
    int64_t n = 0;
    for (const PairResult& p : pairs)
        n += p.removals;
    return n;
}

RunResult runSheets(host::HostApplication& host, const RunRequest& request) {
    return SheetRunner(host, request).run();
}

} // namespace comparison
