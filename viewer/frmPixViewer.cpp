/*
 * Builds the comparison viewer's main window in code and runs its lifecycle. The constructor
 * creates the toolbar, header, panes and menus and connects their signals; Form_Load then restores
 * the stored view and size, and each resize lays the panes out again. The Window menu handlers
 * choose which bitmap pane 0 shows by setting bmpPane[0] and its caption, then switch the layout.
 * Form_Unload stores the settings before it releases bitmaps, host and options window, and
 * Form_Terminate drops the shared scratch form.
 */
#include "frmPixViewer.h"

#include "ToolbarImages.h"
#include "ViewMath.h"
#include "ViewerTexts.h"
#include "frmPix.h"

#include "host/modResources.h"
#include "platform/controls/Twips.h"
#include "platform/system/ErrorGuard.h"
#include "platform/system/SettingsStore.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>

#include <algorithm>
#include <string>

namespace viewer {

namespace {

// Red goes into the lowest byte and blue into the third, the reverse of the usual 0xRRGGBB: rgb(0,
// 255, 0) is 0x00FF00, but rgb(0, 0, 255) is 0xFF0000. Each part must be from 0 to 255, or it
// spills into the next byte.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r | g << 8 | b << 16;
}

// The system's active-border colour, the window's background.
constexpr uint32_t kActiveBorder = rgb(212, 208, 200);
constexpr uint32_t kTabGrey = rgb(238, 238, 238);
constexpr double kScrollThicknessTwips = 250;

QString q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Event handlers are the edge between Qt and the designed code: an error that no
// designed handler takes ends the handler here, so it never unwinds through Qt.
using sys::guarded;

} // namespace

// The order of these calls matters. The toolbar comes first because it fills the image list that
// the window icon is taken from, and its height goes into the minimum size at the end. The
// handlers are connected only after the panes and menus exist, since connecting needs the control
// pointers to be set.
frmPixViewer::frmPixViewer() : Form(QStringLiteral("frmPixViewer"), 14385, 12270) {
    SetCaption(QStringLiteral("Tavrello"));
    SetBackColor(kActiveBorder);
    createToolbar();
    setWindowIcon(QIcon(QPixmap::fromImage(ImageList_toolbar.Image(5))));
    createHeader();
    createPanes();
    createMenus();
    connectHandlers();
    createStatusBar();
    createSheetChooser();
    createKeyboardLayer();
    // Every control stays reachable: below this the header could not wrap and the
    // panes would have no room.
    const SizeTwips minimum = MinimumClientSize(ViewToolbar->Height());
    SetMinimumClientSize(minimum.widthTwips, minimum.heightTwips);
}

frmPixViewer::~frmPixViewer() {
    // Called here and not left to Form's destructor, because by then virtual calls no longer reach
    // this class's overrides and its members are gone.
    Terminate();
}

// The image list is filled before the toolbar is given its address and before buttons name their
// pictures by number. Later code reaches the buttons through the kButton indices, so adding,
// removing or reordering a button here has to go together with those constants.
void frmPixViewer::createToolbar() {
    for (const QImage& image : ToolbarImages())
        ImageList_toolbar.Add(image);
    ViewToolbar = new controls::Toolbar(client(), QStringLiteral("ViewToolbar"), &ImageList_toolbar);
    ViewToolbar->Move(0, 0, ScaleWidth(), 525);
    using Style = controls::Toolbar::ButtonStyle;
    ViewToolbar->AddButton(Style::Default, 1, QStringLiteral("Open results"));
    ViewToolbar->AddButton(Style::Default, 2, QStringLiteral("Save results"));
    ViewToolbar->AddButton(Style::Default, 0, QStringLiteral("Print"));
    ViewToolbar->AddButton(Style::Separator, 0, {});
    ViewToolbar->AddButton(Style::Default, 3, QStringLiteral("Zoom to original"), QStringLiteral("Zoom to original"));
    ViewToolbar->AddButton(Style::Check, 4, QStringLiteral("Zoom to area"), QStringLiteral("Zoom to area"));
    ViewToolbar->AddButton(Style::Separator, 0, {});
    ViewToolbar->AddButton(Style::Default, 5, QStringLiteral("Compare drawings"), QStringLiteral("Compare"));
    ViewToolbar->AddButton(Style::Default, 6, QStringLiteral("Compare Detached Drawing"),
                           QStringLiteral("Compare Detached"));
    // The window offers no printing.
    ViewToolbar->SetButtonVisible(kButtonPrint, false);
    ViewToolbar->SetButtonEnabled(kButtonPrint, false);
    // The desktop's icons where its theme has them, so the buttons look like those of
    // the user's other programs; the list's own pictures otherwise.
    const std::pair<int, const char*> themed[] = {{kButtonOpenResults, "document-open"},
                                                  {kButtonSaveResults, "document-save"},
                                                  {kButtonZoomToFit, "zoom-fit-best"},
                                                  {kButtonZoomArea, "zoom-select"}};
    for (const auto& [index, name] : themed) {
        // The button's own image number is read back from the toolbar, so a picture changed in
        // AddButton is also the fallback here. QIcon::fromTheme returns that fallback when the
        // theme has no icon of the name.
        const QIcon own(QPixmap::fromImage(ImageList_toolbar.Image(ViewToolbar->Image(index))));
        ViewToolbar->SetButtonIcon(index, QIcon::fromTheme(QString::fromLatin1(name), own));
    }
    createChangeButtons();
}

// Positions and sizes are in twips, not pixels: at 15 twips per pixel the 288 by 288 colour
// buttons are about 19 pixels square. The English captions and tooltips are only starting values
// that InitStrings replaces, and the two colour buttons get their colours in Form_Load.
void frmPixViewer::createHeader() {
    QWidget* c = client();
    using controls::CommandButton;
    lblBrowse1 = new controls::Label(c, QStringLiteral("lblBrowse1"), QStringLiteral("Drawing 1:"));
    lblBrowse1->Move(348, 456, 1332, 240);
    txtDraw1Disp = new controls::TextBox(c, QStringLiteral("txtDraw1Disp"));
    txtDraw1Disp->Move(360, 696, 4440, 288);
    cmdBrowserDraw1 = new CommandButton(c, QStringLiteral("cmdBrowserDraw1"), QStringLiteral("Browse"));
    cmdBrowserDraw1->Move(4896, 684, 1140, 288);
    cmdBrowserDraw1->SetToolTipText(QStringLiteral("Browse Drawing 1"));
    cmdBaselineColor = new CommandButton(c, QStringLiteral("cmdBaselineColor"), {}, CommandButton::Style::Graphical);
    cmdBaselineColor->Move(6084, 684, 288, 288);
    cmdBaselineColor->SetToolTipText(QStringLiteral("Change Drawing 1 Color"));
    lblBrowse2 = new controls::Label(c, QStringLiteral("lblBrowse2"), QStringLiteral("Drawing 2:"));
    lblBrowse2->Move(6588, 480, 1332, 240);
    txtDraw2Disp = new controls::TextBox(c, QStringLiteral("txtDraw2Disp"));
    txtDraw2Disp->Move(6552, 696, 4440, 288);
    cmdBrowserDraw2 = new CommandButton(c, QStringLiteral("cmdBrowserDraw2"), QStringLiteral("Browse"));
    cmdBrowserDraw2->Move(11088, 672, 1140, 288);
    cmdBrowserDraw2->SetToolTipText(QStringLiteral("Browse Drawing 2"));
    cmdNewColor = new CommandButton(c, QStringLiteral("cmdNewColor"), {}, CommandButton::Style::Graphical);
    cmdNewColor->Move(12276, 696, 288, 288);
    cmdNewColor->SetToolTipText(QStringLiteral("Change Drawing 2 Color"));

    txtDraw1Text = new controls::TextBox(c, QStringLiteral("txtDraw1Text"));
    txtDraw1Text->SetVisible(false);
    txtDraw2Text = new controls::TextBox(c, QStringLiteral("txtDraw2Text"));
    txtDraw2Text->SetVisible(false);
    // Borderless, so a saved result file holds the whole image and reopens at its full size.
    PixSave = new controls::PictureBox(c, QStringLiteral("PixSave"), controls::PictureBox::Border::None,
                                       controls::ScaleMode::Pixels);
    // Hidden from the start: this box holds a picture for saving and is not part of the visible
    // layout.
    PixSave->SetVisible(false);
}

// Builds three equal sets, index 0 for the differences and 1 and 2 for the drawings. Only fixed
// parts are set here; the strips and panes get no position, as that is left to the layout passes.
// In each set the picture and its scroll bars are children of the PixCont client area, so Qt clips
// them to it and they move with it.
void frmPixViewer::createPanes() {
    QWidget* c = client();
    const QString titles[3] = {QStringLiteral("Differences"), QStringLiteral("Drawing 1"), QStringLiteral("Drawing 2")};
    // Created back to front: the grey rectangle, then the tab strip, then the pane.
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i);
        shpTab[i] = new controls::Shape(c, QStringLiteral("shpTab") + n, kTabGrey);
        pixTab[i] = new controls::PictureBox(c, QStringLiteral("pixTab") + n, controls::PictureBox::Border::None,
                                             controls::ScaleMode::Twips, false);
        pixTab[i]->SetBackColor(kTabGrey);
        lblBitmap[i] = new controls::Label(pixTab[i]->clientWidget(), QStringLiteral("lblBitmap") + n, titles[i]);
        lblBitmap[i]->Move(120, 168, 1200, 192);
        PixCont[i] =
            new controls::PictureBox(c, QStringLiteral("PixCont") + n, controls::PictureBox::Border::FixedSingle,
                                     controls::ScaleMode::Twips, false);
        PixCont[i]->SetBackColor(rgb(255, 255, 255));
        QWidget* inner = PixCont[i]->clientWidget();
        // The picture box measures in pixels while its container uses twips, so sizes passed
        // between the two need converting.
        Pix[i] = new controls::PictureBox(inner, QStringLiteral("Pix") + n, controls::PictureBox::Border::None,
                                          controls::ScaleMode::Pixels);
        Pix[i]->SetBackColor(rgb(255, 255, 255));
        // Created after the picture box, with the same parent, so the bars lie on top of it where
        // they overlap.
        HScroll2[i] = new controls::ScrollBar(inner, QStringLiteral("HScroll2_") + n, Qt::Horizontal);
        VScroll2[i] = new controls::ScrollBar(inner, QStringLiteral("VScroll2_") + n, Qt::Vertical);
        for (controls::ScrollBar* bar : {HScroll2[i], VScroll2[i]}) {
            // Bar values count bitmap pixels, as ScrollValues describes, so the minimum 0 is the
            // left or top edge. An arrow click of 5 moves the picture by 10 pane pixels at zoom 2.
            bar->SetMin(0);
            bar->SetSmallChange(5);
            bar->SetLargeChange(20);
            bar->SetVisible(false);
        }
        // Only the thickness is set, height for the horizontal bar and width for the vertical one.
        // At 15 twips per pixel, 250 twips are just under 17 pixels.
        HScroll2[i]->SetHeight(kScrollThicknessTwips);
        VScroll2[i]->SetWidth(kScrollThicknessTwips);
    }
    // Children of the window and not of a pane, and created after the loop, so they stack above
    // the grey rectangles. Their background has to match kTabGrey to blend in with them.
    chkAdds = new controls::CheckBox(c, QStringLiteral("chkAdds"), QStringLiteral("Additions"));
    chkAdds->Move(7308, 3576, 1800, 300);
    chkRemoves = new controls::CheckBox(c, QStringLiteral("chkRemoves"), QStringLiteral("Removals"));
    chkRemoves->Move(7308, 4020, 1800, 300);
    for (controls::CheckBox* box : {chkAdds, chkRemoves})
        box->SetBackColor(kTabGrey);
}

// The ampersand marks the letter that works as the keyboard mnemonic, so letters within one menu
// should differ. The design's captions are replaced by InitStrings, except that of the hidden
// Print item.
void frmPixViewer::createMenus() {
    QMenuBar* bar = menuBar();
    mnuFile = new controls::MenuItem(bar, QStringLiteral("mnuFile"), QStringLiteral("&File"));
    mnuOpen = mnuFile->AddItem(QStringLiteral("mnuOpen"), QStringLiteral("&Open Results ..."));
    mnuOriginalDraw = mnuFile->AddItem(QStringLiteral("mnuOriginalDraw"), QStringLiteral("Browse Drawing &1 ..."));
    mnuRevisedDraw = mnuFile->AddItem(QStringLiteral("mnuRevisedDraw"), QStringLiteral("Browse Drawing &2 ..."));
    mnuCompare = mnuFile->AddItem(QStringLiteral("mnuCompare"), QStringLiteral("&Compare Drawings"));
    mnuCompareDet = mnuFile->AddItem(QStringLiteral("mnuCompareDet"), QStringLiteral("Compare &Detached Drawing"));
    mnuSaveResults = mnuFile->AddItem(QStringLiteral("mnuSaveResults"), QStringLiteral("&Save Results ..."));
    mnuPrint = mnuFile->AddItem(QStringLiteral("mnuPrint"), QStringLiteral("Print"));
    mnuPrint->SetVisible(false);
    mnuPrint->SetEnabled(false);
    mnuView = new controls::MenuItem(bar, QStringLiteral("mnuView"), QStringLiteral("&View"));
    mnuZoomOriginal = mnuView->AddItem(QStringLiteral("mnuZoomOriginal"), QStringLiteral("Zoom to &Fit"));
    mnuZoomArea = mnuView->AddItem(QStringLiteral("mnuZoomArea"), QStringLiteral("&Zoom to Area"));
    mnuZoomArea->SetChecked(false);
    mnuViewOptions = mnuView->AddItem(QStringLiteral("mnuViewOptions"), QStringLiteral("&Options"));
    mnuWindow = new controls::MenuItem(bar, QStringLiteral("mnuWindow"), QStringLiteral("&Window"));
    mnuShowdiff = mnuWindow->AddItem(QStringLiteral("mnuShowdiff"), QStringLiteral("&Differences"));
    mnuShowDraw1 = mnuWindow->AddItem(QStringLiteral("mnuShowDraw1"), QStringLiteral("Drawing &1"));
    mnuShowDraw2 = mnuWindow->AddItem(QStringLiteral("mnuShowDraw2"), QStringLiteral("Drawing &2"));
    mnuShowAll = mnuWindow->AddItem(QStringLiteral("mnuShowAll"), QStringLiteral("&Arrange"));

    // Beyond the design, each after the design's items of its menu.
    mnuFile->AddSeparator();
    // These captions come from the viewer text table through Text and not from the host's
    // resources. InitStrings loads that table and then calls setViewerTexts.
    mnuSwapDrawings = mnuFile->AddItem(QStringLiteral("mnuSwapDrawings"), q(Text(ViewerText::MnuSwapDrawings)));
    mnuRecent = mnuFile->AddSubmenu(QStringLiteral("mnuRecent"), q(Text(ViewerText::MnuRecent)));
    mnuFile->AddSeparator();
    mnuExit = mnuFile->AddItem(QStringLiteral("mnuExit"), q(Text(ViewerText::MnuExit)));
    mnuView->AddSeparator();
    mnuZoomIn = mnuView->AddItem(QStringLiteral("mnuZoomIn"), q(Text(ViewerText::MnuZoomIn)));
    mnuZoomOut = mnuView->AddItem(QStringLiteral("mnuZoomOut"), q(Text(ViewerText::MnuZoomOut)));
    mnuActualSize = mnuView->AddItem(QStringLiteral("mnuActualSize"), q(Text(ViewerText::MnuActualSize)));
    mnuView->AddSeparator();
    mnuUnderlay = mnuView->AddItem(QStringLiteral("mnuUnderlay"), q(Text(ViewerText::MnuUnderlay)));
    mnuUnderlay->SetChecked(false);
}

// Passing this as the context object makes Qt drop the connections when the window is destroyed,
// so no lambda runs on a dead form. Handlers wrapped in guarded end at their first error instead
// of letting it unwind into Qt's event loop, which does not support exceptions passing through it.
void frmPixViewer::connectHandlers() {
    connect(chkAdds, &controls::CheckBox::Click, this, [this] { guarded([this] { chkAdds_Click(); }); });
    connect(chkRemoves, &controls::CheckBox::Click, this, [this] { guarded([this] { chkRemoves_Click(); }); });
    connect(cmdBaselineColor, &controls::CommandButton::Click, this, [this] { cmdBaselineColor_Click(); });
    connect(cmdNewColor, &controls::CommandButton::Click, this, [this] { cmdNewColor_Click(); });
    connect(mnuShowdiff, &controls::MenuItem::Click, this, [this] { guarded([this] { mnuShowdiff_Click(); }); });
    connect(mnuShowDraw1, &controls::MenuItem::Click, this, [this] { guarded([this] { mnuShowDraw1_Click(); }); });
    connect(mnuShowDraw2, &controls::MenuItem::Click, this, [this] { guarded([this] { mnuShowDraw2_Click(); }); });
    connect(mnuShowAll, &controls::MenuItem::Click, this, [this] { guarded([this] { mnuShowAll_Click(); }); });
    connectCommands();
}

// ---- toolbar and menus

void frmPixViewer::SetZoomAreaMode(bool On) {
    // The mode shows in three places that must agree: the toolbar's check button, the menu's check
    // mark and the ZoomAreaMode flag. Change it through this method and not by setting the flag
    // alone. Switching it on also switches the ignore-area mode off, since a drag can serve only
    // one of them; switching it off leaves the other mode alone.
    ViewToolbar->SetButtonValue(kButtonZoomArea, On ? 1 : 0);
    mnuZoomArea->SetChecked(On);
    ZoomAreaMode = On;
    if (ZoomAreaMode)
        SetIgnoreAreaMode(false);
}

void frmPixViewer::mnuShowdiff_Click() {
    // The single view always uses pane 0, whichever picture it shows, so bitmap and caption are
    // exchanged together before the layout changes. The pane then holds a reference of its own
    // beside bmpCompare, which is why releaseBitmaps clears both.
    bmpPane[0] = bmpCompare;
    lblBitmap[0]->SetCaption(q(host::resDifferences));
    ShowSinglePane();
}

void frmPixViewer::mnuShowDraw1_Click() {
    bmpPane[0] = bmpDraw1;
    lblBitmap[0]->SetCaption(q(host::resDrawing1));
    ShowSinglePane();
}

void frmPixViewer::mnuShowDraw2_Click() {
    bmpPane[0] = bmpDraw2;
    lblBitmap[0]->SetCaption(q(host::resDrawing2));
    ShowSinglePane();
}

void frmPixViewer::mnuShowAll_Click() {
    // A single view may have left a drawing's name on pane 0, so its caption goes back to the
    // differences before the three panes return.
    lblBitmap[0]->SetCaption(q(host::resDifferences));
    ShowAllPanes();
}

// ---- texts

void frmPixViewer::InitStrings() {
    using namespace host;
    // Replaces the captions and tooltips given at creation with the host's texts, so the controls
    // must already exist. A new control with a host text needs a line here, or it keeps its
    // English caption.
    mnuFile->SetCaption(q(resMnuFile));
    mnuOpen->SetCaption(q(resMnuOpen));
    mnuOriginalDraw->SetCaption(q(resMnuOriginalDraw));
    mnuRevisedDraw->SetCaption(q(resMnuRevisedDraw));
    mnuSaveResults->SetCaption(q(resMnuSaveResults));
    mnuView->SetCaption(q(resMnuView));
    mnuZoomOriginal->SetCaption(q(resMnuZoomOriginal));
    mnuZoomArea->SetCaption(q(resMnuZoomArea));
    mnuViewOptions->SetCaption(q(resMnuViewOptions));
    mnuWindow->SetCaption(q(resMnuWindow));
    mnuShowdiff->SetCaption(q(resMnuShowdiff));
    mnuShowDraw1->SetCaption(q(resMnuShowDraw1));
    mnuShowDraw2->SetCaption(q(resMnuShowDraw2));
    mnuShowAll->SetCaption(q(resMnuShowAll));
    mnuCompare->SetCaption(q(resMnuCompare));
    mnuCompareDet->SetCaption(q(resMnuCompareDet));

    cmdBrowserDraw1->SetToolTipText(q(resTipBrowse1));
    cmdBrowserDraw2->SetToolTipText(q(resTipBrowse2));
    cmdBaselineColor->SetToolTipText(q(resTipBaselineColor));
    cmdNewColor->SetToolTipText(q(resTipNewColor));

    ViewToolbar->SetButtonToolTip(kButtonOpenResults, q(resTipOpen));
    ViewToolbar->SetButtonToolTip(kButtonSaveResults, q(resTipSave));
    ViewToolbar->SetButtonToolTip(kButtonZoomToFit, q(resTipZoomFit));
    ViewToolbar->SetButtonToolTip(kButtonZoomArea, q(resTipZoomArea));
    ViewToolbar->SetButtonToolTip(kButtonCompare, q(resTipCompare));
    ViewToolbar->SetButtonToolTip(kButtonCompareDetached, q(resTipCompareDet));

    lblBrowse1->SetCaption(q(resDrawing1));
    lblBrowse2->SetCaption(q(resDrawing2));
    lblBitmap[0]->SetCaption(q(resDifferences));
    lblBitmap[1]->SetCaption(q(resDrawing1));
    lblBitmap[2]->SetCaption(q(resDrawing2));
    cmdBrowserDraw1->SetCaption(q(resBrowse));
    cmdBrowserDraw2->SetCaption(q(resBrowse));
    chkAdds->SetCaption(q(resAdditions));
    chkRemoves->SetCaption(q(resRemovals));

    // The window's font is set apart from those of the controls, so a new label, button or check
    // box that shows a host text also belongs in the list below. The list names its element type
    // because the pointers are of different control classes.
    SetLocaleFont(Font());
    for (controls::Control* c :
         std::initializer_list<controls::Control*>{lblBrowse1, lblBrowse2, lblBitmap[0], lblBitmap[1], lblBitmap[2],
                                                   cmdBrowserDraw1, cmdBrowserDraw2, chkAdds, chkRemoves})
        SetLocaleFont(c->Font());

    // The texts beyond the design's, from the same table.
    LoadViewerTextsOnce();
    // Must follow the load above, as the texts it sets come from that table.
    setViewerTexts();
}

// ---- lifecycle

namespace {

// A stored view other than "0" or "2" counts as "0".
int16_t storedView(const std::string& text) {
    // The text must match exactly: "1", "02" and " 2" all give 0.
    return text == "2" ? 2 : 0;
}

// A stored size is a number rounded down; one that is not a number, or not from 1 to
// 32767 pixels once rounded, counts as its default.
int32_t storedSize(const std::string& text, int32_t fallback) {
    bool ok = false;
    const double v = QString::fromStdString(text).trimmed().toDouble(&ok);
    if (!ok || !(v >= 1 && v < 32768))
        return fallback;
    return static_cast<int32_t>(v);
}

} // namespace

// ViewNumber is read before the size is set, because setting the width or height already runs
// Form_Resize and lays out under that view. The colours and mode flags are likewise in place
// before the first layout.
void frmPixViewer::Form_Load() {
    Unloading = 0;
    ViewNumber = storedView(sys::SettingsStore::get("ViewNumber", "0"));
    // Sizes are stored in pixels but set in twips: at 15 twips per pixel the default 1060 becomes
    // 15900.
    const double widthTwips =
        storedSize(sys::SettingsStore::get("WindowWidth", "1060"), 1060) * controls::TwipsPerPixelX();
    const double heightTwips =
        storedSize(sys::SettingsStore::get("WindowHeight", "950"), 950) * controls::TwipsPerPixelY();
    colorRevised = static_cast<int32_t>(rgb(0, 255, 0));
    colorOriginal = static_cast<int32_t>(rgb(0, 0, 255));
    // Drawing 2 starts green and drawing 1 blue. The button faces show the same values as the two
    // fields, so whoever changes a field must recolour its button too.
    cmdNewColor->SetBackColor(static_cast<uint32_t>(colorRevised));
    cmdBaselineColor->SetBackColor(static_cast<uint32_t>(colorOriginal));
    ZoomAreaMode = false;
    ScrollRedraw = true;
    // Each change of size raises Resize, a layout pass under the stored view.
    SetWidth(widthTwips);
    SetHeight(heightTwips);
    // Taken after both sizes are set, this pairs the size the window really got with the size
    // asked for, converted back to pixels. The two can differ, for example when the minimum client
    // size forces a larger window.
    given_ = {size(), widthTwips / controls::TwipsPerPixelX(), heightTwips / controls::TwipsPerPixelY()};
    ShowAllPanes();

    // Only the exact text "1" turns the underlay on. The flag and the menu's check mark are set
    // together so that they agree.
    underlay_ = sys::SettingsStore::get("Underlay", "0") == "1";
    mnuUnderlay->SetChecked(underlay_);
    rebuildRecentMenu();
    refreshStatus();
}

void frmPixViewer::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    // Set on the first show and not cleared by hiding, so a window closed while hidden still
    // counts as one the user had. Form_Unload reads it to decide whether to store the settings.
    shownToUser_ = true;
}

void frmPixViewer::Form_Resize() {
    // The layout runs first because the scroll bars and their ranges depend on the pane sizes it
    // sets. The bars are guarded on their own: an error in them ends that part and leaves the
    // finished layout standing.
    layoutQuietly(true);
    // As the pass itself: a resize never reports.
    sys::guarded([&] {
        fitScrollBarsToView();
        refreshScrollRanges();
    });
}

void frmPixViewer::Form_Unload() {
    // The flag is raised before anything is torn down, so code that runs during the unload can
    // tell. The settings are stored while the window's state is still whole, and only then are the
    // resources released.
    Unloading = 1;
    // The size and the view, once: only a window the user had on the screen stores
    // them, never one that was not shown or that ran an automated comparison. A store
    // that can't be written loses them; the unload is never cancelled.
    if (shownToUser_ && !automated_)
        storeWindowSettings();
    releaseBitmaps();
    releaseOwnHost();
    if (frmOptions) {
        // Guarded by itself, so that an error while the options window unloads does not skip the
        // reset or the signal below.
        guarded([this] { frmOptions->Unload(); });
        frmOptions.reset();
    }
    // Sent last: a directly connected receiver runs at once and finds the bitmaps and the options
    // window already released.
    emit unloadmyform();
}

void frmPixViewer::releaseBitmaps() {
    // A pane can refer to the same bitmap as one of the named members, for instance bmpPane[0] and
    // bmpDraw1 after mnuShowDraw1_Click. Clearing only one side would leave the other still
    // holding it.
    bmpDraw1.reset();
    bmpDraw2.reset();
    bmpCompare.reset();
    for (BitmapRef& pane : bmpPane)
        pane.reset();
}

void frmPixViewer::Form_Terminate() {
    // Does nothing if the scratch form was never made. A later SharedPicture3 call makes a new
    // one, so nothing that runs after this should ask for the box.
    frmPix::UnloadShared();
}

} // namespace viewer
