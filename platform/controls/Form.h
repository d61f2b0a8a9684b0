#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Surface.h"
#include "platform/ui/StdFont.h"

#include <QColor>
#include <QWidget>

#include <cstdint>

class QMenuBar;
class QStatusBar;

namespace controls {

// A top-level window of the forms toolkit. Geometry is in twips: Width and Height are
// the outer (frame) size, ScaleWidth and ScaleHeight the client area below the menu
// bar, where the controls sit.
//
// Events, in the designed order: Form_Load once per load (Load or the first Show),
// Form_Resize whenever the client size changes (at once when the program sets Width
// or Height, also before the form is first shown, and when the form is first shown),
// Form_Unload when the form is unloaded (by the program or by closing the window;
// never cancelled), and Form_Terminate when the form object is finally released.
// Qt cannot call an override from the base destructor, so every derived form calls
// Terminate() from its own destructor.
class Form : public QWidget, private gdi::Surface {
    Q_OBJECT
public:
    Form(const QString& designName, double designWidthTwips, double designHeightTwips);
    ~Form() override;

    void Load();
    void Show();
    void Unload();
    bool IsLoaded() const { return loaded_; }

    double Width() const;
    double Height() const;
    void SetWidth(double widthTwips);
    void SetHeight(double heightTwips);
    double Left() const;
    double Top() const;
    double ScaleWidth() const;
    double ScaleHeight() const;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    // COLORREF, red in the low byte.
    uint32_t BackColor() const { return backColor_; }
    void SetBackColor(uint32_t colorref);

    // The form's own font; its controls keep the fonts they were given.
    ui::StdFont& Font() { return font_; }

    gdi::HWND hWnd() const { return hWnd_; }
    QMenuBar* menuBar() const { return menuBar_; }
    // A status bar along the bottom edge, below the client area, made on the first
    // call; a form without one gives the whole height below the menus to its controls.
    QStatusBar* statusBar();
    // The smallest client area (twips) the user may resize the form to; the window's
    // own minimum adds the menu bar and the status bar. It holds from just after the
    // form is first shown: sizes the program sets before then, and right after Show
    // (a host placing the window), are taken as they are, and a form smaller than the
    // minimum then grows to it.
    void SetMinimumClientSize(double widthTwips, double heightTwips);
    // Parent of the form's controls; its origin is the twips origin of the controls.
    QWidget* client() const { return client_; }

protected:
    virtual void Form_Load() {}
    virtual void Form_Resize() {}
    virtual void Form_Unload() {}
    virtual void Form_Terminate() {}
    void Terminate();

    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    gdi::PixelView pixels() override { return {}; }
    void placeChildren();
    void applyMinimumSize();
    void raiseResizeIfChanged(bool always);
    void applyPendingOuterSize();
    QSize frameExtra() const;

    QMenuBar* menuBar_;
    QWidget* client_;
    QStatusBar* statusBar_ = nullptr;
    QSize minimumClientPx_;
    bool minimumArmed_ = false;
    ui::StdFont font_;
    gdi::HWND hWnd_ = 0;
    uint32_t backColor_ = 0xC0C0C0;
    bool loaded_ = false;
    bool shownOnce_ = false;
    bool terminated_ = false;
    bool inResize_ = false;
    // A size set before the window manager framed the window was taken as the inner
    // size; once the frame is known it is made the outer size, so that a stored size
    // comes back the same and the window does not grow from session to session.
    bool outerPending_ = false;
    QSize lastClientPx_{-1, -1};
};

QColor ColorFromColorref(uint32_t colorref);
uint32_t ColorrefFromColor(const QColor& color);

} // namespace controls
