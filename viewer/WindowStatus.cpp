// What the window tells the user beyond the design: the status bar (counts, regions,
// zoom, the pointer's place), the title naming what is shown, "No differences", the
// recent result sets, drops of files, and swapping the two drawings.

#include "frmPixViewer.h"

#include "FileNames.h"
#include "ViewMath.h"
#include "ViewerTexts.h"

#include "comparison/ChangeAnalysis.h"
#include "host/HostState.h"
#include "host/modMain.h"
#include "platform/automation/DifferenceList.h"
#include "platform/system/ErrorGuard.h"
#include "platform/system/FileSystem.h"
#include "platform/system/SettingsStore.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

QString q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// A step of the status bar or the recent sets that fails is left out, and the command
// goes on; their handlers never let an error unwind through Qt.
using sys::guarded;

std::string recentKey(size_t i) {
    return "RecentResult" + std::to_string(i + 1);
}

// The local files of a drop, in the order the drag gave them.
std::vector<std::string> localFiles(const QMimeData* mime) {
    std::vector<std::string> files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            return {};
        files.push_back(url.toLocalFile().toStdString());
    }
    return files;
}

const automation::DifferenceList* paintedList(const automation::Variant& v) {
    if (v.type() != automation::VarType::Array || !v.array())
        return nullptr;
    return dynamic_cast<const automation::DifferenceList*>(v.array().get());
}

// "Aligned (1 px right), Tolerance 1 px, Ignore areas 2": what the shown comparison
// left out, and how.
std::string OptionsSummary(const ShownAnalysis& shown) {
    std::vector<std::string> parts;
    if (shown.options.align)
        parts.push_back(
            Text(ViewerText::StatusAlign, comparison::describeShift(shown.shift.value_or(analysis::Shift{}))));
    if (shown.options.tolerance > 0)
        parts.push_back(Text(ViewerText::StatusTolerance, std::to_string(shown.options.tolerance)));
    if (!shown.options.ignore.empty())
        parts.push_back(Text(ViewerText::StatusIgnoreAreas, std::to_string(shown.options.ignore.size())));
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : ", ") + p;
    return out;
}

QLabel* statusPlace(QStatusBar* bar, const QString& name) {
    auto* label = new QLabel(bar);
    label->setObjectName(name);
    label->setContentsMargins(6, 0, 6, 0);
    bar->addPermanentWidget(label);
    return label;
}

} // namespace

// ---- the status bar and the note over the Differences pane

void frmPixViewer::createStatusBar() {
    QStatusBar* bar = statusBar();
    lblStatusCounts = statusPlace(bar, QStringLiteral("lblStatusCounts"));
    lblStatusRegions = statusPlace(bar, QStringLiteral("lblStatusRegions"));
    lblStatusOptions = statusPlace(bar, QStringLiteral("lblStatusOptions"));
    lblStatusZoom = statusPlace(bar, QStringLiteral("lblStatusZoom"));
    lblStatusPosition = statusPlace(bar, QStringLiteral("lblStatusPosition"));
    lblStatusPosition->setMinimumWidth(bar->fontMetrics().horizontalAdvance(QStringLiteral("00000, 00000 px")) + 12);

    lblNoDifferences = new QLabel(PixCont[0]->clientWidget());
    lblNoDifferences->setObjectName(QStringLiteral("lblNoDifferences"));
    lblNoDifferences->setAlignment(Qt::AlignCenter);
    lblNoDifferences->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont big = lblNoDifferences->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    lblNoDifferences->setFont(big);
    lblNoDifferences->setStyleSheet(QStringLiteral("color: rgb(110, 110, 110); background: transparent"));
    lblNoDifferences->hide();
}

void frmPixViewer::setViewerTexts() {
    mnuSwapDrawings->SetCaption(q(Text(ViewerText::MnuSwapDrawings)));
    mnuRecent->SetCaption(q(Text(ViewerText::MnuRecent)));
    mnuExit->SetCaption(q(Text(ViewerText::MnuExit)));
    mnuZoomIn->SetCaption(q(Text(ViewerText::MnuZoomIn)));
    mnuZoomOut->SetCaption(q(Text(ViewerText::MnuZoomOut)));
    mnuActualSize->SetCaption(q(Text(ViewerText::MnuActualSize)));
    mnuUnderlay->SetCaption(q(Text(ViewerText::MnuUnderlay)));
    lblNoDifferences->setText(q(Text(ViewerText::NoDifferences)));
    rebuildRecentMenu();
    refreshStatus();
}

void frmPixViewer::refreshStatus() {
    if (!lblStatusCounts)
        return; // the status bar is made after the design's controls
    const QLocale locale;
    // The lists of the comparison the difference image holds; an image whose drawings
    // could not be compared has none and says nothing about its differences.
    // The options may have left fewer than the comparison found: the counts are of the
    // lists the overlay paints.
    const bool compared = bmpCompare && bmpCompare->lastAdditions() && bmpCompare->lastRemovals();
    const automation::DifferenceList* additions = compared ? paintedList(CompareArrayNew) : nullptr;
    const automation::DifferenceList* removals = compared ? paintedList(CompareArrayBL) : nullptr;
    const bool listed = additions && removals;
    const bool none = listed && additions->size() == 0 && removals->size() == 0;
    QString counts;
    if (none)
        counts = q(Text(ViewerText::NoDifferences));
    else if (listed)
        counts = chkAdds->Caption() + QStringLiteral(": ") + locale.toString(qulonglong(additions->size())) +
                 QStringLiteral("   ") + chkRemoves->Caption() + QStringLiteral(": ") +
                 locale.toString(qulonglong(removals->size()));
    lblStatusCounts->setText(counts);
    QString regions;
    if (currentRegion_ && regionCount_)
        regions = q(Text(ViewerText::ChangeOf, std::to_string(*currentRegion_ + 1), std::to_string(*regionCount_)));
    else if (regionCount_)
        regions = q(Text(ViewerText::Regions, std::to_string(*regionCount_)));
    lblStatusRegions->setText(regions);
    lblStatusRegions->setVisible(regionCount_.has_value());
    lblStatusOptions->setText(shownAnalysis_ ? q(OptionsSummary(*shownAnalysis_)) : QString());
    lblStatusOptions->setVisible(shownAnalysis_.has_value());

    QString zoom;
    if (bmpPane[0] && ZoomFactor > 0) {
        QLocale plain;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        const double percent = ZoomFactor * 100;
        zoom = q(Text(ViewerText::Zoom, plain.toString(percent, 'f', percent < 10 ? 1 : 0).toStdString()));
    }
    lblStatusZoom->setText(zoom);

    const bool note = none && bmpPane[0] == bmpCompare;
    if (note) {
        lblNoDifferences->setGeometry(0, 0, PixCont[0]->clientWidthPx(), PixCont[0]->clientHeightPx());
        lblNoDifferences->raise();
    }
    lblNoDifferences->setVisible(note);
}

void frmPixViewer::setRegionCount(std::optional<int> count) {
    regionCount_ = count;
    refreshStatus();
}

void frmPixViewer::setSheetExtent(std::optional<SheetExtent> extent) {
    sheetExtent_ = std::move(extent);
}

void frmPixViewer::showPointer(int16_t index, double x, double y) {
    QString text;
    if (bmpPane[index]) {
        const BitmapRef& b = bmpPane[index];
        if (const auto pixel =
                PixelUnderPanePoint({ULX, ULY, SrcWidth, SrcHeight}, ZoomFactor, x, y, b->Width(), b->Height())) {
            const QLocale locale;
            text = QStringLiteral("%1, %2 px").arg(pixel->column).arg(pixel->row);
            if (sheetExtent_) {
                if (const auto onSheet =
                        PixelToSheet(*pixel, b->Width(), b->Height(), sheetExtent_->width, sheetExtent_->height))
                    text += QStringLiteral("   %1, %2 %3")
                                .arg(locale.toString(onSheet->x, 'f', 1), locale.toString(onSheet->y, 'f', 1),
                                     q(sheetExtent_->units));
            }
        }
    }
    lblStatusPosition->setText(text);
}

// ---- the title

void frmPixViewer::showTitle(const std::string& shown) {
    SetCaption(q(WindowTitle(shown)));
}

void frmPixViewer::afterCompare(bool compared) {
    if (compared || !bmpCompare)
        sheetExtent_ = compared ? comparedSheet_ : std::nullopt;
    if (!bmpCompare)
        forgetRegions(); // nothing shown
    if (compared) {
        comparedPaths_ = {host::Drawing1Path, host::Drawing2Path};
        showTitle(ComparisonName(host::Drawing1Path, host::Drawing2Path));
        // The result is what the user looks at next: the keys scroll it at once.
        Pix[0]->setFocus();
    } else if (!bmpCompare) {
        comparedPaths_.reset();
        showTitle({});
    }
    refreshStatus();
}

void frmPixViewer::afterOpenResults(const std::string& comparePath, bool opened) {
    if (opened) {
        sheetExtent_.reset();
        comparedPaths_.reset();
        showTitle(ResultSetName(comparePath));
        rememberResultSet(comparePath);
        Pix[0]->setFocus();
    }
    guarded([&] { showRunSets(opened ? comparePath : std::string()); });
    refreshStatus();
}

void frmPixViewer::afterSaveResults(const std::string& comparePath) {
    comparedPaths_.reset();
    showTitle(ResultSetName(comparePath));
    rememberResultSet(comparePath);
}

// ---- recent result sets

std::vector<std::string> frmPixViewer::RecentResults() {
    std::vector<std::string> list;
    for (size_t i = 0; i < kRecentMax; ++i) {
        const std::string path = sys::SettingsStore::get(recentKey(i));
        if (path.empty())
            break;
        list.push_back(path);
    }
    return list;
}

void frmPixViewer::rememberResultSet(const std::string& comparePath) {
    guarded([&] {
        const std::vector<std::string> before = RecentResults();
        const std::vector<std::string> list = WithRecent(before, comparePath);
        if (list == before)
            return;
        for (size_t i = 0; i < kRecentMax; ++i)
            sys::SettingsStore::save(recentKey(i), i < list.size() ? list[i] : std::string());
    });
    rebuildRecentMenu();
}

void frmPixViewer::rebuildRecentMenu() {
    QMenu* menu = mnuRecent->menu();
    menu->clear();
    std::vector<std::string> list;
    guarded([&] { list = RecentResults(); });
    if (list.empty()) {
        menu->addAction(q(Text(ViewerText::NoRecent)))->setEnabled(false);
        return;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        QString caption = q(list[i]);
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(caption));
        item->setObjectName(QStringLiteral("mnuRecent%1").arg(i + 1));
        const std::string path = list[i];
        connect(item, &QAction::triggered, this, [this, path] { guarded([&] { openRecent(path); }); });
    }
}

void frmPixViewer::openRecent(const std::string& comparePath) {
    if (!sys::FileExists(comparePath)) {
        // A set deleted or moved since: say so, and forget it.
        host::ShowMessage(Text(ViewerText::NoResultSet, comparePath));
        std::vector<std::string> list = RecentResults();
        std::erase(list, comparePath);
        guarded([&] {
            for (size_t i = 0; i < kRecentMax; ++i)
                sys::SettingsStore::save(recentKey(i), i < list.size() ? list[i] : std::string());
        });
        rebuildRecentMenu();
        return;
    }
    OpenResultSet(comparePath);
}

void frmPixViewer::OpenResultSet(const std::string& comparePath) {
    pendingOpenPath_ = comparePath;
    try {
        OpenResults();
    } catch (...) {
        pendingOpenPath_.reset();
        throw;
    }
    pendingOpenPath_.reset();
}

// ---- drops

void frmPixViewer::dragEnterEvent(QDragEnterEvent* event) {
    if (PlanDrop(localFiles(event->mimeData())).kind != DropPlan::Kind::Refuse) {
        event->acceptProposedAction();
        return;
    }
    statusBar()->showMessage(q(Text(ViewerText::DropRefused)), 5000);
    event->ignore();
}

void frmPixViewer::dropEvent(QDropEvent* event) {
    DropPlan plan = PlanDrop(localFiles(event->mimeData()));
    if (plan.kind == DropPlan::Kind::Refuse) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    guarded([&] {
        if (plan.kind == DropPlan::Kind::OpenResultSet) {
            OpenResultSet(plan.paths[0]);
            return;
        }
        const auto put = [](controls::TextBox& display, controls::TextBox& full, const std::string& path) {
            display.SetText(q(path));
            full.SetText(q(path));
        };
        if (plan.paths.size() == 2) {
            // Two revisions dropped together: the one whose name sorts first is the
            // baseline ("bracket_A" before "bracket_B").
            std::sort(plan.paths.begin(), plan.paths.end(),
                      [](const std::string& a, const std::string& b) { return FileNameOf(a) < FileNameOf(b); });
            put(*txtDraw1Disp, *txtDraw1Text, plan.paths[0]);
            put(*txtDraw2Disp, *txtDraw2Text, plan.paths[1]);
            RunUserCompare(false);
        } else if (txtDraw1Disp->Text().isEmpty()) {
            put(*txtDraw1Disp, *txtDraw1Text, plan.paths[0]);
        } else {
            put(*txtDraw2Disp, *txtDraw2Text, plan.paths[0]);
        }
    });
}

// ---- swapping the drawings

void frmPixViewer::SwapDrawings() {
    // The visible boxes first: emptying one forgets its browsed path, which the hidden
    // boxes then set again.
    const QString disp1 = txtDraw1Disp->Text(), disp2 = txtDraw2Disp->Text();
    const QString full1 = txtDraw1Text->Text(), full2 = txtDraw2Text->Text();
    txtDraw1Disp->SetText(disp2);
    txtDraw2Disp->SetText(disp1);
    txtDraw1Text->SetText(full2);
    txtDraw2Text->SetText(full1);

    if (!bmpDraw1 || !bmpDraw2 || !bmpCompare || !bmpDraw1->isLoaded() || !bmpDraw2->isLoaded())
        return;
    // The shown comparison the other way round, from the bitmaps in memory: what was
    // removed is now added. The colours reported are those of the old overlays, so the
    // recorded ones stay.
    const BitmapRef oldDraw1 = bmpDraw1, oldDraw2 = bmpDraw2;
    bmpDraw1 = oldDraw2;
    bmpDraw2 = oldDraw1;
    // A pane titled "Drawing 1" shows drawing 1, whichever bitmap that now is.
    for (BitmapRef& pane : bmpPane) {
        if (pane == oldDraw1)
            pane = bmpDraw1;
        else if (pane == oldDraw2)
            pane = bmpDraw2;
    }
    automation::Variant add = automation::Variant::fromInt32(AddColor);
    automation::Variant remove = automation::Variant::fromInt32(RemoveColor);
    const std::optional<ShownAnalysis> shown = shownAnalysis_;
    const bool regionsShown = regionCount_.has_value();
    bmpCompare->Compare(bmpDraw2.get(), bmpDraw1.get(), add, remove, CompareArrayNew, CompareArrayBL, 0xFFFFFF);
    // The same options the other way round; the shift is found again, as it turns.
    if (shown)
        applyComparisonOptions(shown->options, shown->ignorePixels, std::nullopt);
    else if (regionsShown)
        findShownRegions();
    UpdateOverlay(chkAdds->Value() == 1, chkRemoves->Value() == 1);
    for (int16_t i = 0; i <= lastPane(); ++i) {
        if (!bmpPane[i])
            continue;
        DisplayZoomedPane(bmpPane[i], ULX, ULY, SrcWidth, SrcHeight, i, true);
        Pix[i]->Refresh();
    }
    if (comparedPaths_) {
        std::swap(comparedPaths_->first, comparedPaths_->second);
        showTitle(ComparisonName(comparedPaths_->first, comparedPaths_->second));
    }
    refreshStatus();
}

} // namespace viewer
