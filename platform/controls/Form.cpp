/*
 * Runs a top-level window whose callers speak twips while Qt works in pixels. Setters and Qt
 * events change the window size, then placeChildren derives the client rectangle and
 * raiseResizeIfChanged compares it with lastClientPx_ to decide whether Form_Resize runs; the
 * order matters, because the comparison reads the rectangle just placed. loaded_ gates the resize
 * and unload hooks, shownOnce_ marks the first show, and outerPending_ holds a frame correction
 * until the frame is known.
 */
#include "Form.h"

#include "Control.h"
#include "ControlError.h"
#include "Twips.h"
#include "WindowHandles.h"

#include "platform/gdi/Gdi.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>

#include <cmath>
#include <string>

namespace controls {

namespace {

// Arms the minimum size after the first show. A posted event takes the queued call's place in
// the event queue without a slot object, which the static analyser takes for a leak.
QEvent::Type armMinimumEvent() {
    // registerEventType hands out a new number at each call, so the static keeps the one that
    // showEvent posts and customEvent compares.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

// 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF; the top byte is ignored.
QColor ColorFromColorref(uint32_t colorref) {
    return {int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF)};
}

uint32_t ColorrefFromColor(const QColor& color) {
    return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
}

Form::Form(const QString& designName, double designWidthTwips, double designHeightTwips)
    : QWidget(nullptr), menuBar_(new QMenuBar(this)), client_(new QWidget(this)), hWnd_(gdi::RegisterWindow(this)) {
    setObjectName(designName);
    setFont(DesignFont());
    font_ = ui::StdFont::fromQFont(DesignFont());
    font_.onChanged([this](const ui::StdFont& font) { setFont(font.toQFont(DesignFont())); });
    menuBar_->setObjectName(designName + QStringLiteral("_menuBar"));
    menuBar_->setNativeMenuBar(false);
    menuBar_->setFont(DesignFont()); // menus keep their font when the form's changes
    client_->setObjectName(designName + QStringLiteral("_client"));
    client_->setAutoFillBackground(true);
    SetBackColor(backColor_);
    detail::registerWidget(hWnd_, this);
    resize(TwipsToPixelsX(designWidthTwips), TwipsToPixelsY(designHeightTwips));
    placeChildren();
    lastClientPx_ = client_->size();
}

Form::~Form() {
    detail::unregisterWidget(hWnd_);
    gdi::UnregisterWindow(hWnd_);
}

void Form::Terminate() {
    if (terminated_)
        return;
    // Set before the hooks run, so a repeated call does nothing; a form still loaded gets its
    // Form_Unload before Form_Terminate.
    terminated_ = true;
    if (loaded_)
        Unload();
    Form_Terminate();
}

void Form::Load() {
    if (loaded_)
        return;
    // Set before Form_Load, so that a Show inside the hook does not load again and a size set
    // there already raises Form_Resize.
    loaded_ = true;
    // Menus are built after the base constructor ran; the client area starts below them.
    placeChildren();
    // Taken after the menus are placed, so the room they take is not reported as a resize.
    lastClientPx_ = client_->size();
    Form_Load();
}

void Form::Show() {
    Load();
    if (!shownOnce_) {
        // Placed at the centre of the screen when first shown.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            const QSize outer = size() + frameExtra();
            move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
        }
    }
    show();
}

void Form::Unload() {
    if (!loaded_)
        return;
    // Cleared before the hook, so a nested Unload returns at once and size changes in the hook
    // raise no Form_Resize; a later Show loads the form afresh.
    loaded_ = false;
    Form_Unload();
    hide();
}

QSize Form::frameExtra() const {
    if (!isVisible())
        return {0, 0};
    const QSize extra = frameGeometry().size() - geometry().size();
    return {std::max(0, extra.width()), std::max(0, extra.height())};
}

double Form::Width() const {
    return (width() + frameExtra().width()) * TwipsPerPixelX();
}
double Form::Height() const {
    return (height() + frameExtra().height()) * TwipsPerPixelY();
}
double Form::Left() const {
    return frameGeometry().x() * TwipsPerPixelX();
}
double Form::Top() const {
    return frameGeometry().y() * TwipsPerPixelY();
}
double Form::ScaleWidth() const {
    return client_->width() * TwipsPerPixelX();
}
double Form::ScaleHeight() const {
    return client_->height() * TwipsPerPixelY();
}

// Turns an outer size in twips into the inner pixels that resize takes. At 15 twips per pixel and
// 8 frame pixels, 4815 gives 321 - 8 = 313. The isfinite test also catches NaN, which passes the
// comparison with zero, and the result is at least 1.
static int checkedOuter(const QString& form, const char* what, double twips, int extraPx, double twipsPerPixel) {
    if (twips < 0 || !std::isfinite(twips))
        throw ControlError(err::InvalidPropertyValue, "invalid property value: " + std::string(what) + " " +
                                                          std::to_string(twips) + " of form '" + form.toStdString() +
                                                          "'");
    return std::max(1, static_cast<int>(std::lround(twips / twipsPerPixel)) - extraPx);
}

void Form::SetWidth(double widthTwips) {
    // The frame of a hidden window is not known, so the correction stays due. The flag is set
    // before resize, whose event may run applyPendingOuterSize at once.
    outerPending_ = !isVisible() || (outerPending_ && frameExtra().isNull());
    resize(checkedOuter(objectName(), "Width", widthTwips, frameExtra().width(), TwipsPerPixelX()), height());
    // Qt holds back the resize event of a hidden widget, so placing and reporting happen here; for
    // a visible one the size comparison prevents a second Form_Resize.
    placeChildren();
    raiseResizeIfChanged(false);
}

void Form::SetHeight(double heightTwips) {
    outerPending_ = !isVisible() || (outerPending_ && frameExtra().isNull());
    resize(width(), checkedOuter(objectName(), "Height", heightTwips, frameExtra().height(), TwipsPerPixelY()));
    placeChildren();
    raiseResizeIfChanged(false);
}

void Form::SetBackColor(uint32_t colorref) {
    backColor_ = colorref;
    QPalette p = client_->palette();
    p.setColor(QPalette::Window, ColorFromColorref(colorref));
    client_->setPalette(p);
}

QStatusBar* Form::statusBar() {
    if (!statusBar_) {
        statusBar_ = new QStatusBar(this);
        statusBar_->setObjectName(objectName() + QStringLiteral("_statusBar"));
        statusBar_->setFont(DesignFont());
        statusBar_->setSizeGripEnabled(true);
        // A fixed height, so that the client area does not change when its texts do.
        statusBar_->setFixedHeight(QFontMetrics(DesignFont()).height() + 10);
        statusBar_->show();
        placeChildren();
        applyMinimumSize();
    }
    return statusBar_;
}

void Form::SetMinimumClientSize(double widthTwips, double heightTwips) {
    minimumClientPx_ = QSize(TwipsToPixelsX(widthTwips), TwipsToPixelsY(heightTwips));
    applyMinimumSize();
}

// With a 400 x 300 client minimum, 22 pixels of menus and a 26 pixel status bar, the window
// minimum is 400 x 348.
void Form::applyMinimumSize() {
    if (minimumClientPx_.isEmpty() || !minimumArmed_)
        return;
    const int menuPx = menuBar_->actions().isEmpty() ? 0 : menuBar_->sizeHint().height();
    const int statusPx = statusBar_ ? statusBar_->minimumHeight() : 0;
    setMinimumSize(minimumClientPx_.width(), minimumClientPx_.height() + menuPx + statusPx);
}

// The menu bar, the client area and the status bar are placed here rather than by a Qt
// layout, which would apply the new size only once the event loop runs.
void Form::placeChildren() {
    const bool hasMenus = !menuBar_->actions().isEmpty();
    const int menuPx = hasMenus ? menuBar_->sizeHint().height() : 0;
    const int statusPx = statusBar_ ? statusBar_->minimumHeight() : 0;
    menuBar_->setVisible(hasMenus);
    menuBar_->setGeometry(0, 0, width(), menuPx);
    // At height 600 with 22 and 26 pixels taken by the bars, the client area gets 552 from y = 22.
    // A window too short for both bars gives it height 0.
    client_->setGeometry(0, menuPx, width(), std::max(0, height() - menuPx - statusPx));
    if (statusBar_)
        statusBar_->setGeometry(0, std::max(menuPx, height() - statusPx), width(), statusPx);
}

void Form::raiseResizeIfChanged(bool always) {
    if (!loaded_ || inResize_)
        return;
    if (!always && client_->size() == lastClientPx_)
        return;
    lastClientPx_ = client_->size();
    // Blocks nesting: a size set inside Form_Resize is placed but raises nothing until a later
    // check finds that it differs from lastClientPx_.
    inResize_ = true;
    try {
        Form_Resize();
    } catch (...) {
        // A flag left set would silence Form_Resize for good.
        inResize_ = false;
        throw;
    }
    inResize_ = false;
}

void Form::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
    raiseResizeIfChanged(false);
    applyPendingOuterSize();
}

void Form::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    applyPendingOuterSize();
}

void Form::applyPendingOuterSize() {
    if (!outerPending_ || !isVisible())
        return;
    const QSize extra = frameExtra();
    if (extra.isNull())
        return; // no frame (yet): the inner size is the outer size
    // Cleared before resize, which can re-enter through resizeEvent and would take the frame off
    // twice. A width of 321 set while hidden becomes 313 inside an 8 pixel frame.
    outerPending_ = false;
    resize(std::max(1, width() - extra.width()), std::max(1, height() - extra.height()));
    placeChildren();
    raiseResizeIfChanged(false);
}

void Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        placeChildren();
        // Raised even at an unchanged size, so the first show brings a loaded form its
        // Form_Resize.
        raiseResizeIfChanged(true);
        // From the next turn of the event loop, so that sizes set right after Show stand.
        QCoreApplication::postEvent(this, new QEvent(armMinimumEvent()));
    }
}

void Form::customEvent(QEvent* event) {
    if (event->type() != armMinimumEvent()) {
        QWidget::customEvent(event);
        return;
    }
    minimumArmed_ = true;
    applyMinimumSize();
}

void Form::closeEvent(QCloseEvent* event) {
    Unload();
    event->accept();
}

} // namespace controls
