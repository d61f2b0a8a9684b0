#pragma once

#include "Control.h"
#include "Twips.h"

#include "platform/gdi/GdiTypes.h"
#include "platform/picture/PictureBox.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace controls {

// A picture box with a persistent image (AutoRedraw): a GDI bitmap selected into the
// box's memory device context `hDC()`, which the widget paints straight from its
// pixels (no copy), so StretchDIBits draws into exactly what Qt shows. Ordinary
// repaints never ask the program; after drawing into the device context call
// Refresh (or Cls first, which schedules a repaint).
//
// Coordinates inside the box (ScaleWidth, ScaleHeight, mouse positions, drawing) are
// in its scale mode, from the top-left of its client area (inside the border).
// Child controls are placed in the client area, in twips.
class PictureBox : public QWidget, public Control, public picture::PictureBox {
    Q_OBJECT
public:
    enum class Border { None = 0, FixedSingle = 1 };
    // Draw modes and styles with the toolkit's numbers.
    static constexpr int vbCopyPen = 13;
    static constexpr int vbInvert = 6;
    static constexpr int vbSolid = 0;
    static constexpr int vbDot = 2;

    // Without AutoRedraw the box keeps no persistent image: it shows its back colour
    // and whatever its children draw (pane frames and tab strips need no pixels of
    // their own), and its device context draws nowhere.
    PictureBox(QWidget* parent, const QString& designName, Border border, controls::ScaleMode scaleMode,
               bool autoRedraw = true);
    ~PictureBox() override;

    // ---- the engine's picture-box interface
    double ScaleX(double width, int16_t fromScale, int16_t toScale) const override;
    double ScaleY(double height, int16_t fromScale, int16_t toScale) const override;
    double Width() const override { return Control::Width(); }
    void setWidth(double twips) override { SetWidth(twips); }
    double Height() const override { return Control::Height(); }
    void setHeight(double twips) override { SetHeight(twips); }
    gdi::HDC hDC() const override { return dc_; }
    void Refresh() override;
    std::shared_ptr<picture::Picture> Image() const override;
    std::shared_ptr<picture::Picture> Picture() const override { return picture_; }
    void setPicture(std::shared_ptr<picture::Picture> picture) override;

    QWidget* clientWidget() const { return client_; }
    controls::ScaleMode scaleMode() const { return scaleMode_; }
    double ScaleWidth() const;
    double ScaleHeight() const;
    int clientWidthPx() const { return client_->width(); }
    int clientHeightPx() const { return client_->height(); }

    uint32_t BackColor() const { return backColor_; } // COLORREF
    void SetBackColor(uint32_t colorref);
    uint32_t ForeColor() const { return foreColor_; }
    void SetForeColor(uint32_t colorref) { foreColor_ = colorref; }
    int DrawMode() const { return drawMode_; }
    void SetDrawMode(int mode) { drawMode_ = mode; }
    int DrawStyle() const { return drawStyle_; }
    void SetDrawStyle(int style) { drawStyle_ = style; }

    // Clears the persistent image to the back colour and schedules a repaint; with
    // AutoRedraw, assigning an empty picture leaves the same blank image.
    void Cls();
    void ClearPicture() { setPicture(nullptr); }

    // The outline of the box with corners (x1, y1) and (x2, y2), both included, in the
    // current draw mode and style. Every pixel of the outline is drawn exactly once,
    // so in invert mode drawing the same box twice restores the picture.
    void LineBox(double x1, double y1, double x2, double y2);

    // A view of the persistent image (32-bit, top row first) without a copy; valid
    // until the box changes size. The view is read-only and shares nothing with the
    // box's own image, so holding it never makes the box's next drawing detach into a
    // private copy that the device context no longer reaches.
    QImage image() const {
        return QImage(image_.constBits(), image_.width(), image_.height(), image_.bytesPerLine(), image_.format());
    }

    // A dotted frame along the box's edges while it has the keyboard focus, drawn over
    // the picture on the screen only (the persistent image does not change).
    void SetFocusFrame(bool on);

signals:
    // Button: 1 left, 2 right, 4 middle (MouseMove: the buttons held). Shift: 1 shift,
    // 2 control, 4 alt. x and y in the box's scale mode.
    void MouseDown(int button, int shift, double x, double y);
    void MouseMove(int button, int shift, double x, double y);
    void MouseUp(int button, int shift, double x, double y);
    // The wheel: the angle turned, in eighths of a degree (120 for one notch of most
    // wheels), across and along; shift as above; x and y where the pointer is.
    void MouseWheel(int deltaX, int deltaY, int shift, double x, double y);
    // A key pressed or released while the box has the focus: the Qt key code, shift as
    // above (with 8 for the keypad), and whether the press is the key's auto-repeat.
    void KeyDown(int keyCode, int shift, bool autoRepeat);
    void KeyUp(int keyCode, int shift, bool autoRepeat);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void geometryApplied() override;

private:
    int borderPx() const { return border_ == Border::FixedSingle ? 2 : 0; }
    void fitImageToClient();
    void fillBack();
    void plot(int x, int y, uint32_t bgrx, bool on);
    void emitMouse(void (PictureBox::*signal)(int, int, double, double), QMouseEvent* event, bool heldButtons);

    Border border_;
    controls::ScaleMode scaleMode_;
    bool autoRedraw_;
    QWidget* client_;
    gdi::HDC dc_ = 0;
    gdi::HBITMAP bitmap_ = 0; // 0 while the client area is empty
    gdi::HGDIOBJ stock_ = 0;
    QImage image_; // wraps bitmap_'s pixels
    std::shared_ptr<picture::Picture> picture_;
    uint32_t backColor_ = 0xFFFFFF;
    uint32_t foreColor_ = 0;
    int drawMode_ = vbCopyPen;
    int drawStyle_ = vbSolid;
    bool focusFrame_ = false;
};

} // namespace controls
