// The sheet chooser of the user's comparisons in the built-in host, and the other sheet
// pairs of a run when an opened set is one of several.
//
// The design's compare command renders each drawing's current sheet, reusing a document
// the host has open. The window therefore holds a built-in host of its own while no host
// is connected, keeps drawings with more than one sheet open in it with the chosen sheet
// active, and lends it to the compare command for the user's comparisons only. An
// automated comparison (CompareDrawings) never sees it: it starts its own host, as
// designed, and renders the sheets a fresh document makes current.

#include "frmPixViewer.h"

#include "FileNames.h"
#include "ViewerTexts.h"

#include "comparison/RunFile.h"
#include "host/DrawingRendering.h"
#include "host/HostObject.h"
#include "host/HostState.h"
#include "platform/system/ErrorGuard.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QStatusBar>

namespace viewer {

namespace {

QString q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// A step of the chooser that fails is left out, and the command goes on as without a
// chooser; its handlers never let an error unwind through Qt.
using sys::guarded;

qint64 modifiedMs(const std::string& path) {
    return QFileInfo(q(path)).lastModified().toMSecsSinceEpoch();
}

// The size of sheet `name` as the host lists it (the last entry of that name); none
// when the host gives it no size.
std::optional<frmPixViewer::SheetExtent> extentOfSheet(const std::vector<host::SheetDescription>& sheets,
                                                       const std::string& name) {
    std::optional<frmPixViewer::SheetExtent> extent;
    for (const host::SheetDescription& s : sheets)
        if (s.name == name && s.width > 0 && s.height > 0)
            extent = frmPixViewer::SheetExtent{s.width, s.height, s.units};
    return extent;
}

// The connected host while the window's own is lent, put back afterwards unless a host
// connected meanwhile.
class LentHost {
public:
    explicit LentHost(std::shared_ptr<host::HostApplication> own) : own_(std::move(own)) { host::HostApp = own_; }
    ~LentHost() {
        if (host::HostApp == own_)
            host::HostApp.reset();
    }
    LentHost(const LentHost&) = delete;
    LentHost& operator=(const LentHost&) = delete;
    LentHost(LentHost&&) = delete;
    LentHost& operator=(LentHost&&) = delete;

private:
    std::shared_ptr<host::HostApplication> own_;
};

} // namespace

void frmPixViewer::createSheetChooser() {
    QStatusBar* bar = statusBar();
    for (int i = 0; i < 2; ++i) {
        lblSheet[i] = new QLabel(bar);
        lblSheet[i]->setObjectName(QStringLiteral("lblSheet%1").arg(i + 1));
        cboSheet[i] = new QComboBox(bar);
        cboSheet[i]->setObjectName(QStringLiteral("cboSheet%1").arg(i + 1));
        cboSheet[i]->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        bar->addWidget(lblSheet[i]);
        bar->addWidget(cboSheet[i]);
        lblSheet[i]->hide();
        cboSheet[i]->hide();
        connect(cboSheet[i], &QComboBox::activated, this,
                [this, i](int index) { guarded([&] { chooseSheet(i, index); }); });
    }
    cboRunSets = new QComboBox(bar);
    cboRunSets->setObjectName(QStringLiteral("cboRunSets"));
    cboRunSets->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar->addWidget(cboRunSets);
    cboRunSets->hide();
    connect(cboRunSets, &QComboBox::activated, this, [this](int index) {
        guarded([&] {
            const std::string path = cboRunSets->itemData(index).toString().toStdString();
            if (!path.empty())
                OpenResultSet(path);
        });
    });
}

void frmPixViewer::RunUserCompare(bool detached) {
    const QPointer<frmPixViewer> alive(this);
    // A connected host decides what is current: no chooser, and the own host goes.
    const bool ownHost = !host::HostApp && !detached;
    if (!ownHost)
        releaseOwnHost();
    else
        guarded([&] { prepareSheets(); });
    std::optional<LentHost> lent;
    if (ownHost && ownHost_)
        lent.emplace(ownHost_);
    userCompare_ = true;
    try {
        RunCompare(detached);
    } catch (...) {
        if (alive)
            userCompare_ = false;
        throw;
    }
    if (!alive)
        return;
    userCompare_ = false;
    lent.reset();
    guarded([&] { showSheetChooser(); });
}

void frmPixViewer::prepareSheets() {
    if (!ownHost_) {
        ownHost_ = host::startHost();
        ownHost_->setVisible(true);
    }
    comparedSheet_.reset();
    for (int i = 0; i < 2; ++i)
        keepDrawing(i);
    if (kept_[0])
        comparedSheet_ = extentOfSheet(kept_[0]->sheets, kept_[0]->current);
}

void frmPixViewer::keepDrawing(int which) {
    const std::string path = drawingPath(which, false);
    std::optional<KeptDrawing>& kept = kept_[which];
    // A drawing changed on disk since it was opened is read again, on its sheet.
    std::string chosen;
    if (kept && kept->path == path && kept->modified == modifiedMs(path))
        return;
    if (kept && kept->path == path)
        chosen = kept->current;
    closeKept(which);
    if (path.empty() || (which == 1 && kept_[0] && kept_[0]->path == path) || !host::PathExists(path, 1))
        return;
    int32_t errors = 0, warnings = 0;
    std::shared_ptr<host::HostDocument> doc = ownHost_->OpenDoc6(path, 3, 3, "", errors, warnings);
    if (!doc)
        return; // the compare command reports it
    KeptDrawing k{path, doc->GetTitle(), modifiedMs(path), doc, doc->GetSheetList(), {}};
    if (!chosen.empty() && std::any_of(k.sheets.begin(), k.sheets.end(),
                                       [&](const host::SheetDescription& s) { return s.name == chosen; }))
        doc->ActivateSheet(chosen);
    if (auto sheet = doc->GetCurrentSheet())
        k.current = sheet->GetName();
    kept = std::move(k);
}

void frmPixViewer::showSheetChooser() {
    for (int i = 0; i < 2; ++i) {
        // A drawing of one sheet has nothing to choose: it is let go again.
        if (kept_[i] && kept_[i]->sheets.size() <= 1)
            closeKept(i);
        const bool shown = kept_[i].has_value() && outcome.compared;
        lblSheet[i]->setVisible(shown);
        cboSheet[i]->setVisible(shown);
        if (!shown)
            continue;
        const QSignalBlocker quiet(cboSheet[i]);
        cboSheet[i]->clear();
        for (const host::SheetDescription& s : kept_[i]->sheets)
            cboSheet[i]->addItem(q(s.name));
        cboSheet[i]->setCurrentIndex(cboSheet[i]->findText(q(kept_[i]->current)));
        lblSheet[i]->setText(q(Text(i == 0 ? ViewerText::SheetOfDrawing1 : ViewerText::SheetOfDrawing2)));
        cboSheet[i]->setToolTip(q(FileNameOf(kept_[i]->path)));
    }
}

void frmPixViewer::chooseSheet(int which, int index) {
    if (!kept_[which] || index < 0 || static_cast<size_t>(index) >= kept_[which]->sheets.size())
        return;
    KeptDrawing& k = *kept_[which];
    const std::string name = k.sheets[static_cast<size_t>(index)].name;
    // The chosen sheet becomes the document's current one: the next Compare renders it.
    k.doc->ActivateSheet(name);
    k.current = name;
}

void frmPixViewer::closeKept(int which) {
    if (!kept_[which])
        return;
    const std::string title = kept_[which]->title;
    kept_[which].reset();
    if (ownHost_)
        guarded([&] { ownHost_->CloseDoc(title); });
}

void frmPixViewer::releaseOwnHost() {
    closeKept(0);
    closeKept(1);
    for (int i = 0; i < 2; ++i) {
        if (lblSheet[i])
            lblSheet[i]->hide();
        if (cboSheet[i])
            cboSheet[i]->hide();
    }
    if (ownHost_) {
        const std::shared_ptr<host::HostApplication> own = std::move(ownHost_);
        guarded([&] { own->ExitApp(); });
    }
}

std::optional<std::string> frmPixViewer::ChosenSheet(int which) const {
    if (which < 0 || which > 1 || !kept_[which])
        return std::nullopt;
    return kept_[which]->current;
}

// ---- the other sheet pairs of a run

// Not const: it changes the window's own controls, which the window holds by pointer.
// NOLINTNEXTLINE(readability-make-member-function-const)
void frmPixViewer::showRunSets(const std::string& comparePath) {
    cboRunSets->hide();
    std::optional<comparison::RunFileMatch> match;
    guarded([&] { match = comparison::findRunOf(comparePath); });
    if (!match || match->run.sets.size() < 2)
        return;
    const QSignalBlocker quiet(cboRunSets);
    cboRunSets->clear();
    const size_t n = match->run.sets.size();
    for (size_t k = 0; k < n; ++k) {
        const comparison::RunFileSet& set = match->run.sets[k];
        cboRunSets->addItem(q(Text(ViewerText::RunPairOf, std::to_string(k + 1), std::to_string(n)) + ": " +
                              set.sheet1 + " \u2194 " + set.sheet2),
                            q(set.compareFile));
    }
    cboRunSets->setCurrentIndex(static_cast<int>(match->position));
    cboRunSets->setToolTip(q(Text(ViewerText::TipNextPair)));
    cboRunSets->show();
}

void frmPixViewer::stepRunSet(bool forward) {
    if (cboRunSets->isHidden() || cboRunSets->count() < 2)
        return;
    const int next = cboRunSets->currentIndex() + (forward ? 1 : -1);
    if (next < 0 || next >= cboRunSets->count())
        return;
    OpenResultSet(cboRunSets->itemData(next).toString().toStdString());
}

} // namespace viewer
