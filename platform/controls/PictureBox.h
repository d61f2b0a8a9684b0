#pragma once

#include "Control.h"
#include "Twips.h"

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Surface.h"

#include <QImage>
#include <QWidget>

#include <cstdint>

namespace controls {

// A picture box with a persistent image (AutoRedraw): everything drawn goes into
// `image()`, which the widget paints; ordinary repaints never ask the program. The
// image is also a window of the GDI layer, so `hDC()` is a device context that draws
// straight into it (StretchDIBits lands in the pixels Qt shows, with no copy).
//
// Coordinates inside the box (ScaleWidth, ScaleHeight, mouse positions, drawing) are
// in its scale mode, from the top-left of its client area (inside the border).
// Child controls are placed in the client area in twips.
class PictureBox : public QWidget, public Control, private gdi::Surface {
    Q_OBJECT
public:
    enum class Border { None = 0, FixedSingle = 1 };
    // Draw modes and styles with the toolkit's numbers.
    static constexpr int vbCopyPen = 13;
    static constexpr int vbInvert = 6;
    static constexpr int vbSolid = 0;
    static constexpr int vbDot = 2;

    PictureBox(QWidget* parent, const QString& designName, Border border, ScaleMode scaleMode);
    ~PictureBox() override;

    gdi::HDC hDC() const { return hDC_; }
    gdi::HWND hWnd() const { return hWnd_; }
    QWidget* clientWidget() const { return client_; }

    ScaleMode scaleMode() const { return scaleMode_; }
    double ScaleWidth() const;
    double ScaleHeight() const;
    // Client size in pixels (what the persistent image holds).
    int clientWidthPx() const { return image_.width(); }
    int clientHeightPx() const { return image_.height(); }

    uint32_t BackColor() const { return backColor_; } // COLORREF
    void SetBackColor(uint32_t colorref);
    uint32_t ForeColor() const { return foreColor_; }
    void SetForeColor(uint32_t colorref) { foreColor_ = colorref; }
    int DrawMode() const { return drawMode_; }
    void SetDrawMode(int mode) { drawMode_ = mode; }
    int DrawStyle() const { return drawStyle_; }
    void SetDrawStyle(int style) { drawStyle_ = style; }

    // Clears the persistent image to the back colour (Cls, or assigning an empty
    // picture: with AutoRedraw both leave the same blank image).
    void Cls();
    void ClearPicture() { Cls(); }
    // Repaints at once.
    void Refresh();

    // The outline of the box with corners (x1, y1) and (x2, y2), both included, in the
    // current draw mode and style; in invert mode every pixel is drawn exactly once,
    // so drawing the same box twice restores the picture.
    void LineBox(double x1, double y1, double x2, double y2);

    // The persistent image, 32-bit BGRX, top row first.
    const QImage& image() const { return image_; }

signals:
    // Button: 1 left, 2 right, 4 middle (MouseMove: the buttons held). Shift: 1 shift,
    // 2 control, 4 alt. x and y in the box's scale mode.
    void MouseDown(int button, int shift, double x, double y);
    void MouseMove(int button, int shift, double x, double y);
    void MouseUp(int button, int shift, double x, double y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void geometryApplied() override;

private:
    gdi::PixelView pixels() override;
    void changed() override { update(); }
    int borderPx() const { return border_ == Border::FixedSingle ? 2 : 0; }
    void fitImageToClient();
    void plot(int x, int y, uint32_t bgrx, bool on);
    void emitMouse(void (PictureBox::*signal)(int, int, double, double), QMouseEvent* event, bool heldButtons);

    Border border_;
    ScaleMode scaleMode_;
    QWidget* client_;
    QImage image_;
    gdi::HWND hWnd_ = 0;
    gdi::HDC hDC_ = 0;
    uint32_t backColor_ = 0xFFFFFF;
    uint32_t foreColor_ = 0;
    int drawMode_ = vbCopyPen;
    int drawStyle_ = vbSolid;
};

} // namespace controls
