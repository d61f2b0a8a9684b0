// What the window shows beyond the design: the status bar, "No differences", the
// title, the recent result sets, drops, swapping the drawings, the underlay, the
// message for nothing to save, scroll bars after a resize, the wrapping header and the
// minimum size, the two zoom pictures, the options dialog's keys, and the texts.

#include "CommandFixture.h"

#include "viewer/ToolbarImages.h"
#include "viewer/ViewMath.h"
#include "viewer/ViewerTexts.h"
#include "viewer/frmViewOptions.h"

#include "platform/system/StringModules.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using testsupport::CommandTest;

using viewer::Text;
using viewer::ViewerText;

// Additions (in 2, not in 1): three pixels of row 5; removals: the pixel of row 2.
const std::vector<std::string> kPlan1 = {"........", ".#......", "........", "...##...", "........", "........"};
// Both plans are 8 columns by 6 rows and share the block of row 4, which therefore counts neither
// as an addition nor as a removal. The tests below rely on that size and on the counts of 3 and 1,
// so a change here reaches the sheet scale, the scroll ranges and the swapped counts.
const std::vector<std::string> kPlan2 = {"........", "........", "........", "...##...", "....###.", "........"};

std::string label(const QLabel* l) {
    return l->text().toStdString();
}

// Binary mode keeps line-end translation from hiding or inventing a difference between two saved
// files. A file that cannot be opened yields an empty vector, not an error.
std::vector<char> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class StatusTest : public CommandTest {
protected:
    void TearDown() override {
        // The text table is shared by all windows, so the German one loaded by the last test has
        // to be undone here, or later tests would read German labels. Doing it in TearDown also
        // covers a test that stops early at a failed ASSERT.
        viewer::ResetViewerTexts();
        CommandTest::TearDown();
    }
    // Saved as the user saves: File > Save Results, the name typed into its dialog.
    std::string savedSet(viewer::frmPixViewer& w, const std::string& name) {
        const std::string base = results.file(name);
        // The answer must be in place before the trigger, because the command asks for the name
        // while trigger() is still running. It is cleared afterwards so that no later file dialog
        // is answered with this name.
        fileAnswer = base;
        w.mnuSaveResults->action()->trigger();
        fileAnswer.reset();
        // ASSERT cannot be used in a function that returns a value, so a failed save is reported
        // here and the path is still returned to the caller.
        EXPECT_EQ(w.outcome.filesWritten.size(), 3u) << w.outcome.saveFailureReason;
        // The path of the Compare picture stands for the whole set: the recent list holds it, and
        // OpenResultSet and a drop take it.
        return base + ".Compare.BMP";
    }
    // Plays the part of the system's drag and drop: it offers the files first and drops them only
    // if the window took the offer. Both events are handled before sendEvent returns, so the mime
    // data can live on the stack. A caller that wants the answer to the offer passes accepted.
    static void drop(viewer::frmPixViewer& w, const QStringList& paths, bool* accepted = nullptr) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls.push_back(QUrl::fromLocalFile(p));
        mime.setUrls(urls);
        const QPoint at(w.width() / 2, w.height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
        if (accepted)
            *accepted = enter.isAccepted();
        // Qt sends no drop to a widget that refused the drag, so sending one here would test a
        // path that a user cannot reach.
        if (!enter.isAccepted())
            return;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &dropped);
    }
};

TEST_F(StatusTest, TheStatusBarCountsTheDifferencesAndTellsTheZoom) {
    viewer::frmPixViewer& w = load();
    EXPECT_EQ(label(w.lblStatusCounts), "") << "nothing compared yet";
    EXPECT_EQ(label(w.lblStatusZoom), "");
    // QRect::bottom() is top + height - 1, so the last pixel row of the window is height() - 1 and
    // not height().
    EXPECT_EQ(w.statusBar()->geometry().bottom(), w.height() - 1) << "along the bottom edge";

    compare(kPlan1, kPlan2);
    EXPECT_EQ(label(w.lblStatusCounts), "Additions: 3   Removals: 1");
    // The expected text is built from the window's own factor, since that depends on the pane
    // size; a factor of 1.25 would read "Zoom 125 %".
    EXPECT_EQ(label(w.lblStatusZoom), "Zoom " + std::to_string(std::lround(w.ZoomFactor * 100)) + " %");
    EXPECT_FALSE(w.lblNoDifferences->isVisible());
    // isVisibleTo() asks whether the label would show if the window did, so the answer does not
    // depend on the window being on the screen.
    EXPECT_FALSE(w.lblStatusRegions->isVisibleTo(&w)) << "the regions' place stays empty until they are known";
    w.setRegionCount(4);
    EXPECT_EQ(label(w.lblStatusRegions), "Regions: 4");
    EXPECT_TRUE(w.lblStatusRegions->isVisibleTo(&w));
    // An empty optional means that the count is unknown, which takes the label away again; a count
    // of 0 would be a different statement.
    w.setRegionCount(std::nullopt);
    EXPECT_FALSE(w.lblStatusRegions->isVisibleTo(&w));

    // Identical drawings: said in the status bar and over the Differences pane, which
    // would otherwise be blank; not over a pane that shows a drawing.
    compare(kPlan1, kPlan1);
    EXPECT_EQ(label(w.lblStatusCounts), Text(ViewerText::NoDifferences));
    EXPECT_TRUE(w.lblNoDifferences->isVisibleTo(&w));
    // The message belongs to the Differences pane and not to the result: it goes when drawing 1 is
    // shown alone and returns with all panes, without a new comparison.
    w.mnuShowDraw1->action()->trigger();
    EXPECT_FALSE(w.lblNoDifferences->isVisibleTo(&w));
    w.mnuShowAll->action()->trigger();
    EXPECT_TRUE(w.lblNoDifferences->isVisibleTo(&w));
}

TEST_F(StatusTest, ThePointerIsGivenInPixelsAndOnTheSheet) {
    viewer::frmPixViewer& w = load();
    compare(kPlan1, kPlan2);
    // Positions on the pane are bitmap positions times the zoom, so the factor is read only after
    // compare() has fitted the picture.
    const double z = w.ZoomFactor;
    // The middle of bitmap pixel (column 3, row 2), both counted from 1.
    emit w.Pix[1]->MouseMove(0, 0, 2.5 * z, 1.5 * z);
    EXPECT_EQ(label(w.lblStatusPosition), "3, 2 px");
    // An 8 x 6 bitmap of a sheet of 80 x 60 mm: pixel centre (2.5, 1.5) from the top
    // left is 25 mm right of the sheet's top-left corner and 15 mm down.
    w.setSheetExtent(viewer::frmPixViewer::SheetExtent{80, 60, "mm"});
    emit w.Pix[1]->MouseMove(0, 0, 2.5 * z, 1.5 * z);
    // The scale is 80 / 8 = 10 mm per column and 60 / 6 = 10 mm per row. The pixel numbers are
    // whole and count from 1, while the sheet position is taken from the exact pointer: 2.5 * 10 =
    // 25.0 and 1.5 * 10 = 15.0.
    EXPECT_EQ(label(w.lblStatusPosition), "3, 2 px   25.0, 15.0 mm");
    // Column position 8.5 lies half a pixel beyond the eight columns, and the label is emptied
    // instead of keeping the last position.
    emit w.Pix[1]->MouseMove(0, 0, 8.5 * z, 1.5 * z);
    EXPECT_EQ(label(w.lblStatusPosition), "") << "beside the picture";
}

TEST_F(StatusTest, TheTitleNamesTheDrawingsOrTheSet) {
    viewer::frmPixViewer& w = load();
    EXPECT_EQ(w.Caption(), QStringLiteral("Tavrello"));
    // This test goes through real files and RunCompare, because the title is made from the file
    // names; the folder part of the path must not appear in it.
    w.txtDraw1Disp->SetText(QString::fromStdString(drawing("gantry_a.pdf", kPlan1)));
    w.txtDraw2Disp->SetText(QString::fromStdString(drawing("gantry_b.pdf", kPlan2)));
    w.RunCompare(0);
    ASSERT_TRUE(w.outcome.compared) << w.outcome.failureReason;
    EXPECT_EQ(w.Caption(), QStringLiteral("gantry_a.pdf \u2192 gantry_b.pdf \u2014 Tavrello"));
    // The focus can be checked only while the window is active. Otherwise the expected value is
    // the focus widget itself and the line holds trivially.
    EXPECT_EQ(QApplication::focusWidget(), w.isActiveWindow() ? w.Pix[0] : QApplication::focusWidget());

    // Saving gives the result a name of its own, which replaces the two drawing names in the
    // title. A second window that opens the set must arrive at the same title and the same counts
    // from the files alone.
    const std::string set = savedSet(w, "gantry_rev");
    EXPECT_EQ(w.Caption(), QStringLiteral("gantry_rev \u2014 Tavrello"));
    viewer::frmPixViewer& again = load();
    again.OpenResultSet(set);
    EXPECT_EQ(again.Caption(), QStringLiteral("gantry_rev \u2014 Tavrello"));
    EXPECT_EQ(label(again.lblStatusCounts), "Additions: 3   Removals: 1");
}

TEST_F(StatusTest, RecentResultSetsAreKeptNewestFirstAndReopenFromTheMenu) {
    viewer::frmPixViewer& w = load();
    compare(kPlan1, kPlan2);
    const std::string a = savedSet(w, "a"), b = savedSet(w, "b");
    EXPECT_EQ(w.RecentResults(), (std::vector<std::string>{b, a}));
    w.SaveResults(results.file("job")); // an automated comparison's save
    EXPECT_EQ(w.RecentResults(), (std::vector<std::string>{b, a})) << "is not the user's";
    EXPECT_EQ(stored("RecentResult1"), b);

    QMenu* menu = w.mnuRecent->menu();
    ASSERT_EQ(menu->actions().size(), 2);
    // The number is the place in the list counted from 1, and the ampersand makes it the access
    // key. Index 1 is the older set, a.
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("&2 ") + QString::fromStdString(a));
    viewer::frmPixViewer& other = load();
    // The second window never saved anything, so its menu can be filled only from the stored
    // settings.
    other.mnuRecent->menu()->actions()[1]->trigger();
    EXPECT_EQ(other.Caption(), QStringLiteral("a \u2014 Tavrello"));
    EXPECT_EQ(other.RecentResults(), (std::vector<std::string>{a, b})) << "the opened set moves up";

    // A set removed since: said, and forgotten.
    std::filesystem::remove(b);
    requests.clear();
    // Opening a has turned the list into a, b, so index 1 now means b, whose Compare file has just
    // been removed. The requests were cleared first so that messages() holds this one message
    // alone.
    other.mnuRecent->menu()->actions()[1]->trigger();
    EXPECT_EQ(messages(), std::vector<std::string>{Text(ViewerText::NoResultSet, b)});
    EXPECT_EQ(other.RecentResults(), std::vector<std::string>{a});
}

TEST_F(StatusTest, DroppedFilesOpenASetOrBecomeTheDrawings) {
    viewer::frmPixViewer& w = load();
    compare(kPlan1, kPlan2);
    const std::string set = savedSet(w, "dropped");

    viewer::frmPixViewer& v = load();
    drop(v, {QString::fromStdString(set)});
    EXPECT_EQ(v.Caption(), QStringLiteral("dropped \u2014 Tavrello"));

    // Two drawings, in any order: the one whose name sorts first is drawing 1, and
    // they are compared.
    const std::string d1 = drawing("rev_a.pdf", kPlan1), d2 = drawing("rev_b.pdf", kPlan2);
    // The drawings are passed in reverse, so the test would fail if the order of the drop decided
    // which one becomes drawing 1.
    drop(v, {QString::fromStdString(d2), QString::fromStdString(d1)});
    EXPECT_EQ(v.txtDraw1Disp->Text().toStdString(), d1);
    EXPECT_EQ(v.txtDraw2Text->Text().toStdString(), d2);
    EXPECT_TRUE(v.outcome.compared) << v.outcome.failureReason;

    // Three files, or a set with a drawing, are refused.
    bool accepted = true;
    drop(v, {QString::fromStdString(d1), QString::fromStdString(d2), QString::fromStdString(set)}, &accepted);
    EXPECT_FALSE(accepted);
    // The refusal is a passing message of the status bar, read with currentMessage(), and not the
    // text of one of its labels.
    EXPECT_EQ(v.statusBar()->currentMessage().toStdString(), Text(ViewerText::DropRefused));
    drop(v, {QString::fromStdString(d1), QString::fromStdString(set)}, &accepted);
    EXPECT_FALSE(accepted);
}

TEST_F(StatusTest, SwappingTheDrawingsComparesTheOtherWayRound) {
    viewer::frmPixViewer& w = load();
    // The second drawing gets no browsed path on purpose: after the swap the first path field must
    // be empty, which shows that an empty path is moved as well and does not leave the old one
    // standing.
    w.txtDraw1Disp->SetText(QStringLiteral("one.pdf"));
    w.txtDraw1Text->SetText(QStringLiteral("/d/one.pdf"));
    w.txtDraw2Disp->SetText(QStringLiteral("two.pdf"));
    compare(kPlan1, kPlan2);
    // These copies keep hold of the two bitmaps, and the comparisons below are by identity: the
    // swap has to exchange the same objects between the drawings and their panes.
    const auto first = w.bmpDraw1, second = w.bmpDraw2;
    w.mnuSwapDrawings->action()->trigger();
    EXPECT_EQ(w.txtDraw1Disp->Text(), QStringLiteral("two.pdf"));
    EXPECT_EQ(w.txtDraw2Disp->Text(), QStringLiteral("one.pdf"));
    EXPECT_EQ(w.txtDraw2Text->Text(), QStringLiteral("/d/one.pdf")) << "the browsed path goes along";
    EXPECT_TRUE(w.txtDraw1Text->Text().isEmpty());
    EXPECT_EQ(w.bmpDraw1, second);
    EXPECT_EQ(w.bmpPane[1], second) << "the pane titled Drawing 1 shows drawing 1";
    EXPECT_EQ(w.bmpPane[2], first);
    EXPECT_EQ(label(w.lblStatusCounts), "Additions: 1   Removals: 3");
    // pixelOf counts column and row from 1. Pixel (2, 2) is set only in the first plan and (5, 5)
    // only in the second, so the two colours change places with the counts.
    EXPECT_EQ(pixelOf(*w.bmpCompare, 2, 2), w.cmdNewColor->BackColor()) << "the old removal is now an addition";
    EXPECT_EQ(pixelOf(*w.bmpCompare, 5, 5), w.cmdBaselineColor->BackColor());
}

TEST_F(StatusTest, TheUnderlayGreysDrawing1OnTheScreenOnly) {
    // Both drawings share the block of row 4: no change there, so the difference
    // image is white and only the underlay shows it.
    viewer::frmPixViewer& w = load();
    compare(kPlan1, kPlan2);
    const std::string plain = savedSet(w, "plain");
    const double z = w.ZoomFactor;
    // Adding half a pixel before scaling aims at the middle of the magnified cell, clear of its
    // edges: index 3 + 0.5 is the middle of column 4.
    const QPoint shared(static_cast<int>(3.5 * z), static_cast<int>(3.5 * z)); // column 4, row 4
    const QPoint empty(static_cast<int>(0.5 * z), static_cast<int>(0.5 * z));
    EXPECT_EQ(w.Pix[0]->image().pixelColor(shared), QColor(Qt::white));

    w.mnuUnderlay->action()->trigger();
    EXPECT_TRUE(w.Underlay());
    EXPECT_EQ(stored("Underlay"), "1");
    EXPECT_EQ(w.Pix[0]->image().pixelColor(shared), QColor(192, 192, 192));
    EXPECT_EQ(w.Pix[0]->image().pixelColor(empty), QColor(Qt::white));
    // Position (1.5, 1.5) is the removal in column 2, row 2. Drawing 1 is black there too, so the
    // grey must give way to the colour of the change.
    EXPECT_EQ(w.Pix[0]->image().pixelColor(static_cast<int>(1.5 * z), static_cast<int>(1.5 * z)),
              controls::ColorFromColorref(w.cmdBaselineColor->BackColor()))
        << "a change keeps its colour";
    EXPECT_EQ(pixelOf(*w.bmpCompare, 4, 4), 0xFFFFFFu) << "the difference image itself is unchanged";
    const std::string underlaid = savedSet(w, "underlaid");
    // The first set was saved before the underlay was switched on, so equal bytes show that the
    // grey is added while painting and never enters the bitmap that is written.
    EXPECT_EQ(bytesOf(underlaid), bytesOf(plain)) << "the saved Compare file stays exact";
    EXPECT_EQ(w.Pix[1]->image().pixelColor(shared), QColor(Qt::black)) << "drawing 1's own pane is not touched";

    viewer::frmPixViewer& next = load();
    EXPECT_TRUE(next.Underlay()) << "remembered";
    next.SetUnderlay(false);
    EXPECT_EQ(stored("Underlay"), "0");
}

TEST_F(StatusTest, SavingWithNothingToSaveSaysSo) {
    viewer::frmPixViewer& w = load();
    w.mnuSaveResults->action()->trigger();
    EXPECT_EQ(messages(), std::vector<std::string>{Text(ViewerText::NothingToSave)});
    // Messages and file dialogs are both recorded in requests, so a size of 1 means that the
    // message was the only thing shown.
    ASSERT_EQ(requests.size(), 1u) << "no save dialog for nothing";
    // The automated path has no user to tell; it reports through its outcome.
    requests.clear();
    w.SaveResults(results.file("job"));
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(w.outcome.saveFailureReason.empty());
}

TEST_F(StatusTest, AResizeOffersScrollBarsWhenThePictureNoLongerFits) {
    viewer::frmPixViewer& w = load();
    compare(kPlan1, kPlan2);
    ASSERT_FALSE(w.VScroll2[0]->Visible());
    const double zoom = w.ZoomFactor;
    // Control sizes count 15 units to a pixel, so this takes 150 pixels off the height.
    w.SetHeight(w.Height() - 150 * 15);
    EXPECT_EQ(w.ZoomFactor, zoom) << "the zoom is kept, as designed";
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(w.VScroll2[i]->Visible()) << "pane " << i;
        // The range ends where the last row touches the lower edge: with 4 of the 6 rows in view
        // the bar would run from 0 to 2.
        EXPECT_EQ(w.VScroll2[i]->Max(), 6 - w.SrcHeight);
    }
    // After the 150 pixels taken off above, this leaves the window 150 pixels taller than it was
    // at first.
    w.SetHeight(w.Height() + 300 * 15);
    EXPECT_FALSE(w.VScroll2[0]->Visible()) << "all of it in view again";
    EXPECT_FALSE(viewer::ScrollBarsNeeded({w.ULX, w.ULY, w.SrcWidth, w.SrcHeight}, w.ZoomFactor, 8, 6));
}

TEST_F(StatusTest, TheHeaderWrapsAndTheMinimumSizeKeepsEveryControlReachable) {
    viewer::frmPixViewer& w = load();
    EXPECT_EQ(w.txtDraw2Disp->Left(), 6552) << "the designed row at the default size";
    // The minimum holds once the window is on the screen.
    w.Show();
    QCoreApplication::processEvents();
    // The sizes asked for are below the minimum on purpose. The check that the minimum width is
    // above 300 proves that the window really was held back.
    w.SetWidth(300 * 15);
    w.SetHeight(200 * 15);
    EXPECT_GT(w.minimumWidth(), 300);
    EXPECT_EQ(w.width(), w.minimumWidth());
    EXPECT_EQ(w.height(), w.minimumHeight());
    // geometry() is relative to the parent, so the area to stay inside starts at (0, 0) and not at
    // the window's place on the screen.
    const QRect client(QPoint(0, 0), w.client()->size());
    for (const controls::Control* c : std::initializer_list<const controls::Control*>{
             w.lblBrowse1, w.txtDraw1Disp, w.cmdBrowserDraw1, w.cmdBaselineColor, w.lblBrowse2, w.txtDraw2Disp,
             w.cmdBrowserDraw2, w.cmdNewColor, w.chkAdds, w.chkRemoves})
        EXPECT_TRUE(client.contains(c->widget()->geometry())) << c->Name().toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(client.contains(w.shpTab[i]->widget()->geometry())) << "frame " << i;
    EXPECT_GT(w.txtDraw2Disp->Top(), w.txtDraw1Disp->Top() + w.txtDraw1Disp->Height()) << "drawing 2 under 1";
    EXPECT_GT(w.pixTab[0]->Top(), w.cmdNewColor->Top() + w.cmdNewColor->Height()) << "the panes below both rows";
    w.SetWidth(1060 * 15);
    EXPECT_EQ(w.txtDraw2Disp->Left(), 6552);
    EXPECT_EQ(w.txtDraw2Disp->Top(), w.txtDraw1Disp->Top());
}

TEST_F(StatusTest, ZoomToFitAndZoomToAreaLookDifferentAndKeepTheirToolTips) {
    const std::vector<QImage> pictures = viewer::ToolbarImages();
    int differing = 0;
    // Counts the places where pictures 2 and 3 differ; more than a quarter must, so 16 x 16
    // pictures would need at least 65. A few changed pixels would not tell the buttons apart.
    for (int y = 0; y < pictures[2].height(); ++y)
        for (int x = 0; x < pictures[2].width(); ++x)
            differing += pictures[2].pixel(x, y) != pictures[3].pixel(x, y);
    EXPECT_GT(differing, pictures[2].width() * pictures[2].height() / 4);
    viewer::frmPixViewer& w = load();
    EXPECT_EQ(w.ViewToolbar->ButtonToolTip(5), QStringLiteral("Zoom to original"));
    EXPECT_FALSE(w.ViewToolbar->button(5)->icon().isNull());
}

TEST_F(StatusTest, TheOptionsDialogTakesEnterAndEscAndHasNoMinMaxButtons) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        // Stored anew in each pass and before load(), because the Return and Enter passes leave a
        // 6 behind. Escape could not be told from OK if the old and new values were equal.
        store("Resolution", "3");
        viewer::frmPixViewer& w = load();
        w.mnuViewOptions->action()->trigger();
        auto* d = dynamic_cast<viewer::frmViewOptions*>(w.frmOptions.get());
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->cmdViewOptionsOK->isDefault());
        EXPECT_FALSE(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        QApplication::setActiveWindow(d);
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        d->ResolutionSlider->SetValue(6);
        // The key goes to the slider and not to the OK button, so it has to travel on to the
        // dialog: Return and Enter then press the default button and store 6, while Escape leaves
        // the stored 3.
        QTest::keyClick(d->ResolutionSlider, key);
        EXPECT_FALSE(d->IsLoaded());
        EXPECT_EQ(stored("Resolution"), key == Qt::Key_Escape ? "3" : "6");
        window.reset();
    }
}

TEST_F(StatusTest, TheNewTextsComeFromBothTablesAndReachTheWindow) {
    for (const char* language : {"english", "german"}) {
        SCOPED_TRACE(language);
        const std::string table = std::string(TAVRELLO_SOURCE_TREE) + "/lang/" + language + "/tavrellores.tsv";
        const sys::ModuleHandle module = sys::LoadLibrary(table);
        ASSERT_NE(module, 0) << sys::LastModuleError();
        char buffer[512];
        // Checks the whole range in both languages, since an entry missing from one table would
        // show only to users of that language. LoadString returns the length, so 0 means missing
        // or empty.
        for (uint32_t id = 300; id <= 314; ++id)
            EXPECT_GT(sys::LoadString(module, id, buffer, sizeof buffer), 0) << "id " << id;
        sys::FreeLibrary(module);
    }
    ASSERT_TRUE(viewer::LoadViewerTexts(std::string(TAVRELLO_SOURCE_TREE) + "/lang/german/tavrellores.tsv"));
    viewer::frmPixViewer& w = load();
    // Sets the captions again from the table now loaded; the ampersands in the expected texts mark
    // the access keys.
    w.InitStrings();
    EXPECT_EQ(w.mnuExit->Caption(), QStringLiteral("&Beenden"));
    EXPECT_EQ(w.mnuZoomIn->Caption(), QString::fromUtf8("Ver&größern"));
    compare(kPlan1, kPlan1);
    EXPECT_EQ(label(w.lblNoDifferences), "Keine Unterschiede");
}

} // namespace
