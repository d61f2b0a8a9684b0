// Saving a comparison as a set of three BMP files and opening a saved set again.

#include "frmPixViewer.h"

#include "ViewerTexts.h"
#include "modBrowseFolder.h"

#include "analysis/SheetUnits.h"
#include "comparison/RunReport.h"
#include "comparison/SidecarFile.h"
#include "engine/AtomicFile.h"
#include "engine/LoadImage.h"
#include "engine/ResultSetCommit.h"
#include "host/modMain.h"
#include "platform/automation/DifferenceList.h"
#include "platform/gdi/Gdi.h"
#include "platform/system/ErrorGuard.h"
#include "platform/system/FileSystem.h"
#include "platform/system/LocalFileName.h"

#include <QJsonDocument>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace viewer {

namespace {

constexpr const char* kResultFilter = "Bitmap (*.Compare.BMP)|*.Compare.BMP";
constexpr const char* kCompareSuffix = ".Compare.BMP";
constexpr const char* kOriginalSuffix = ".Original.BMP";
constexpr const char* kRevisedSuffix = ".Revised.BMP";
constexpr int32_t kWhite = 0xFFFFFF;

bool endsWithLowered(const std::string& s, const std::string& lowerSuffix) {
    if (s.size() < lowerSuffix.size())
        return false;
    return std::equal(lowerSuffix.begin(), lowerSuffix.end(), s.end() - static_cast<std::ptrdiff_t>(lowerSuffix.size()),
                      [](char want, char c) { return want == std::tolower(static_cast<unsigned char>(c)); });
}

// The chosen name without ".Compare.BMP" or ".BMP" in any capitals; any other name is
// the base name as it stands.
std::string baseNameOfChoice(const std::string& choice) {
    if (endsWithLowered(choice, ".compare.bmp"))
        return choice.substr(0, choice.size() - 12);
    if (endsWithLowered(choice, ".bmp"))
        return choice.substr(0, choice.size() - 4);
    return choice;
}

// The engine draws a result file through the hidden picture box; the window owns the
// box, so the variant only lends it.
automation::Variant lentBox(controls::PictureBox* box) {
    return automation::Variant::fromObject(std::shared_ptr<automation::DispatchObject>(
        static_cast<picture::PictureBox*>(box), [](automation::DispatchObject*) {}));
}

// A result file read back at its own size; nothing when the file is missing or can't
// be read, so that the bitmap it would replace stays as it was.
BitmapRef loadResultFile(const std::string& path) {
    if (!sys::FileExists(path))
        return nullptr;
    const gdi::HBITMAP handle = engine::LoadImageA(path);
    if (handle == 0)
        return nullptr;
    auto bitmap = std::make_shared<engine::clsBitmap>();
    // The handle passes to the bitmap object, which deletes it.
    if (!bitmap->SetBitmap(static_cast<int32_t>(handle), 0, 0))
        return nullptr;
    return bitmap;
}

// The colours an opened difference image was saved with, where it yields them.
struct SavedColours {
    std::optional<int32_t> add;
    std::optional<int32_t> remove;
};

// Comparing again rebuilds the lists and blanks the difference image; the saved image
// carries both classes, so the first added and removed pixels give back the colours it
// was saved with. A class the image yields no colour for (no such difference, or a file
// that is no difference image) keeps its colour: one equal to the background would
// paint that class out of every later comparison.
SavedColours compareAgain(engine::clsBitmap& compare, engine::clsBitmap& draw1, engine::clsBitmap& draw2,
                          automation::Variant& additions, automation::Variant& removals) {
    automation::Variant add, remove; // Empty unless Compare finds a colour
    compare.Compare(&draw2, &draw1, add, remove, additions, removals, kWhite);
    const auto taken = [](const automation::Variant& found) -> std::optional<int32_t> {
        if (found.isEmpty() || (found.toInt32() & kWhite) == kWhite)
            return std::nullopt;
        return found.toInt32();
    };
    return {taken(add), taken(remove)};
}

// The result-file commands go on past a step that fails, as designed: each such step
// stops its own error (and logs it).
using sys::guarded;

} // namespace

void frmPixViewer::SaveResults(const std::string& Name) {
    outcome.filesWritten.clear();
    outcome.saveFailureReason.clear();
    if (!Name.empty())
        automated_ = true;
    if (Name.empty() && !(bmpCompare && bmpCompare->isLoaded())) {
        // Asked by the user with nothing compared: no name to ask for, and saying so.
        host::ShowMessage(Text(ViewerText::NothingToSave));
        return;
    }
    const std::string choice = !Name.empty() ? Name : modBrowseFolder::SaveFileDialog(kResultFilter);
    if (choice.empty())
        return;
    const std::string baseName = baseNameOfChoice(choice);
    // Nothing here is shown to the user; callers without one read the first error.
    try {
        writeResultSet(baseName, Name.empty());
    } catch (const std::exception& e) {
        outcome.filesWritten.clear();
        outcome.saveFailureReason = e.what();
    }
    // Only what the user saved counts as a recent set; an automated job's do not.
    if (Name.empty() && outcome.filesWritten.size() == 3)
        guarded([&] { afterSaveResults(baseName + kCompareSuffix); });
}

void frmPixViewer::writeResultSet(const std::string& baseName, bool byUser) {
    // The files take their place together or not at all (see ResultSetCommit): each is
    // written whole under a staged name, and only a complete set is renamed into place,
    // so that a failure leaves the old set, never one that mixes two comparisons.
    engine::ResultSetCommit set;
    const automation::Variant box = lentBox(PixSave);
    const auto write = [&](const BitmapRef& bitmap, const char* suffix) {
        const std::string path = baseName + suffix;
        if (!bitmap || !bitmap->isLoaded())
            throw std::runtime_error("no picture to write to " + path + ": nothing has been compared");
        // The same file either way; only a box someone may look at is sized and drawn.
        if (Headless)
            bitmap->writeBmpFromArray(set.stage(path));
        else
            bitmap->CreateBMP(box, set.stage(path));
    };
    write(bmpDraw1, kOriginalSuffix);
    write(bmpDraw2, kRevisedSuffix);
    // The saved difference image shows both classes, whatever the check boxes say.
    guarded([&] { UpdateOverlay(true, true); });
    try {
        write(bmpCompare, kCompareSuffix);
    } catch (...) {
        guarded([&] { UpdateOverlay(chkAdds->Value() == 1, chkRemoves->Value() == 1); });
        throw;
    }
    guarded([&] { UpdateOverlay(chkAdds->Value() == 1, chkRemoves->Value() == 1); });
    // The options of the user's own comparison go with the set; the automated save
    // (CompareDrawings) compares exactly and writes none. A sidecar of the set being
    // replaced would apply options the new files were not made with.
    const std::string sidecarPath = baseName + comparison::kSidecarSuffix;
    const bool withSidecar = byUser && shownAnalysis_.has_value();
    if (withSidecar)
        writeSidecar(set.stage(sidecarPath));
    set.commit();
    if (!withSidecar)
        std::remove(sidecarPath.c_str());
    outcome.filesWritten = {baseName + kOriginalSuffix, baseName + kRevisedSuffix, baseName + kCompareSuffix};
}

void frmPixViewer::writeSidecar(const std::string& stagedPath) const {
    const ShownAnalysis& shown = *shownAnalysis_;
    comparison::PairResult pair;
    pair.width = bmpCompare->Width();
    pair.height = bmpCompare->Height();
    pair.additions = static_cast<int64_t>(shown.outcome.additions.size());
    pair.removals = static_cast<int64_t>(shown.outcome.removals.size());
    pair.compared = true;
    comparison::PairAnalysis& a = pair.analysis;
    a.filtered = true;
    a.toleratedAdditions = shown.outcome.toleratedAdditions;
    a.toleratedRemovals = shown.outcome.toleratedRemovals;
    a.ignoredAdditions = shown.outcome.ignoredAdditions;
    a.ignoredRemovals = shown.outcome.ignoredRemovals;
    a.shift = shown.shift;
    const bool sized = sheetExtent_ && sheetExtent_->width > 0 && sheetExtent_->height > 0;
    if (sized) {
        a.units = sheetExtent_->units;
        a.unitsPerPixel =
            1.0 / analysis::sheetFit(sheetExtent_->width, sheetExtent_->height, pair.width, pair.height).scale;
    }
    for (const analysis::Region& region : regions_) {
        comparison::ReportedRegion reported{region, {}};
        if (sized)
            reported.unitBox =
                analysis::unitBox(region, sheetExtent_->width, sheetExtent_->height, pair.width, pair.height);
        a.regions.push_back(reported);
    }
    QJsonObject json = comparison::sidecarJson(pair, shown.options);
    comparison::addIgnorePixels(json, shown.ignorePixels);
    const QByteArray bytes = QJsonDocument(json).toJson(QJsonDocument::Indented);
    engine::AtomicFile file(stagedPath);
    file.write(bytes.constData(), static_cast<size_t>(bytes.size()));
    file.commit();
}

void frmPixViewer::OpenResults() {
    guarded([&] { SetZoomAreaMode(false); });
    // A set named already (a recent one, a drop) answers the dialog.
    const std::string path = pendingOpenPath_ ? *pendingOpenPath_ : modBrowseFolder::OpenFileDialog(kResultFilter);
    if (path.empty())
        return;
    const bool opened = loadResultSet(path);

    bool compared = false;
    SavedColours found;
    guarded([&] {
        if (!bmpCompare || !bmpDraw1 || !bmpDraw2)
            return;
        found = compareAgain(*bmpCompare, *bmpDraw1, *bmpDraw2, CompareArrayNew, CompareArrayBL);
        AddColor = found.add.value_or(AddColor);
        RemoveColor = found.remove.value_or(RemoveColor);
        compared = true;
    });
    if (!compared) {
        // Lists of an earlier comparison would paint its differences onto this image.
        CompareArrayNew = automation::emptyDifferenceList();
        CompareArrayBL = automation::emptyDifferenceList();
    }
    guarded([&] {
        if (found.remove)
            cmdBaselineColor->SetBackColor(static_cast<uint32_t>(*found.remove) & 0xFFFFFF);
        if (found.add)
            cmdNewColor->SetBackColor(static_cast<uint32_t>(*found.add) & 0xFFFFFF);
    });
    guarded([&] {
        ScrollRedraw = false;
        chkAdds->SetValue(1);
        chkRemoves->SetValue(1);
    });
    ScrollRedraw = true;
    // A set saved with options shows again what remained of it.
    guarded([&] {
        if (compared)
            applySidecar(path);
        else
            forgetRegions();
    });
    guarded([&] { UpdateOverlay(chkAdds->Value() == 1, chkRemoves->Value() == 1); });
    for (int16_t i = 0; i <= lastPane(); ++i)
        guarded([&] {
            if (bmpPane[i])
                DisplayPane(bmpPane[i], i);
        });
    guarded([&] { afterOpenResults(path, opened); });
}

bool frmPixViewer::loadResultSet(const std::string& comparePath) {
    // The siblings are named from the chosen file without its last 12 characters,
    // whatever they are.
    const QString chosen = sys::QStringFromFileName(comparePath);
    if (chosen.size() > 12) {
        const std::string baseName = sys::FileNameFromQString(chosen.chopped(12));
        if (BitmapRef loaded = loadResultFile(baseName + kOriginalSuffix)) {
            bmpDraw1 = loaded;
            bmpPane[1] = bmpDraw1;
        }
        if (BitmapRef loaded = loadResultFile(baseName + kRevisedSuffix)) {
            bmpDraw2 = loaded;
            bmpPane[2] = bmpDraw2;
        }
    }
    BitmapRef loaded = loadResultFile(comparePath);
    if (!loaded)
        return false;
    bmpCompare = loaded;
    bmpPane[0] = bmpCompare;
    return true;
}

} // namespace viewer
