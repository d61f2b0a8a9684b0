#include "ToolbarImages.h"

#include <QPainter>
#include <QPainterPath>

namespace viewer {

namespace {

constexpr int kWidth = 24;
constexpr int kHeight = 23;
// The toolbar's face colour, so the pictures need no transparency.
const QColor kFace(212, 208, 200);
const QColor kInk(40, 40, 40);
const QColor kPaper(255, 255, 255);
const QColor kAdd(0, 170, 0);
const QColor kRemove(0, 0, 220);

QImage blank() {
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    image.fill(kFace);
    return image;
}

void sheet(QPainter& p, int x, int y, int w, int h) {
    // A drawing sheet with a folded corner.
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x + w - 4, y);
    path.lineTo(x + w, y + 4);
    path.lineTo(x + w, y + h);
    path.lineTo(x, y + h);
    path.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawPath(path);
    p.drawLine(x + w - 4, y, x + w - 4, y + 4);
    p.drawLine(x + w - 4, y + 4, x + w, y + 4);
}

QImage openResults() {
    QImage image = blank();
    QPainter p(&image);
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(240, 200, 90));
    p.drawRect(2, 7, 17, 12); // folder body
    p.drawRect(2, 5, 7, 2);   // tab
    p.setBrush(QColor(250, 220, 120));
    QPolygon flap({QPoint(5, 11), QPoint(22, 11), QPoint(19, 19), QPoint(2, 19)});
    p.drawPolygon(flap);
    return image;
}

QImage saveResults() {
    QImage image = blank();
    QPainter p(&image);
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(60, 90, 160));
    p.drawRect(3, 2, 17, 18); // disk
    p.setBrush(kPaper);
    p.drawRect(6, 2, 11, 7); // label
    p.setBrush(QColor(190, 190, 190));
    p.drawRect(7, 13, 9, 7); // shutter
    p.fillRect(13, 14, 2, 5, kInk);
    return image;
}

// The two zoom pictures must not be told apart by a detail: fit shows a whole sheet
// with arrows out to the four corners, area a dashed band with a small magnifier
// with a plus at its corner.
QImage zoomToFit() {
    QImage image = blank();
    QPainter p(&image);
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(7, 7, 9, 8); // the sheet, whole
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kInk, 1.6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(kInk);
    const auto arrow = [&p](QPointF from, QPointF tip, double dx, double dy) {
        p.drawLine(from, tip);
        p.drawPolygon(QPolygonF({tip, QPointF(tip.x() - 4 * dx, tip.y()), QPointF(tip.x(), tip.y() - 4 * dy)}));
    };
    arrow({6, 6}, {1.5, 1.5}, -1, -1);
    arrow({17, 6}, {21.5, 1.5}, 1, -1);
    arrow({6, 16}, {1.5, 20.5}, -1, 1);
    arrow({17, 16}, {21.5, 20.5}, 1, 1);
    return image;
}

QImage zoomToArea() {
    QImage image = blank();
    QPainter p(&image);
    p.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
    p.setBrush(QColor(225, 235, 250));
    p.drawRect(1, 1, 14, 12); // the rubber band
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(kPaper);
    p.drawEllipse(QRectF(10.5, 9.5, 8, 8));
    p.setPen(QPen(kInk, 1.2));
    p.drawLine(QPointF(12.5, 13.5), QPointF(16.5, 13.5)); // the plus
    p.drawLine(QPointF(14.5, 11.5), QPointF(14.5, 15.5));
    p.setPen(QPen(kInk, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(17.8, 16.8), QPointF(21.5, 20.5));
    return image;
}

QImage compare() {
    QImage image = blank();
    QPainter p(&image);
    sheet(p, 2, 1, 12, 15);
    sheet(p, 9, 6, 12, 15);
    p.setPen(QPen(kAdd, 2));
    p.drawLine(12, 17, 18, 11);
    p.setPen(QPen(kRemove, 2));
    p.drawLine(4, 5, 10, 5);
    return image;
}

QImage compareDetached() {
    QImage image = blank();
    QPainter p(&image);
    sheet(p, 2, 1, 12, 15);
    sheet(p, 9, 6, 12, 15);
    // A circular arrow: the drawing rebuilt and compared with itself.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kAdd, 2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(11, 9, 8, 8), 30 * 16, 270 * 16);
    p.setBrush(kAdd);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({QPointF(18.5, 8), QPointF(20.5, 12.5), QPointF(16, 12)}));
    return image;
}

QImage unused() {
    QImage image = blank();
    QPainter p(&image);
    sheet(p, 5, 2, 14, 18);
    return image;
}

// A change region, outlined, with an arrow pointing to the previous (left) or the next
// (right) one.
QImage stepChange(bool forward) {
    QImage image = blank();
    QPainter p(&image);
    p.setPen(QPen(QColor(230, 110, 0), 1.5));
    p.setBrush(kPaper);
    p.drawRect(forward ? 2 : 9, 5, 12, 12);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    const double x = forward ? 15.5 : 8.5;
    const double dir = forward ? 1 : -1;
    p.drawPolygon(QPolygonF({QPointF(x, 6.5), QPointF(x + 6 * dir, 11.5), QPointF(x, 16.5)}));
    return image;
}

// A dashed band crossed out: an area whose differences do not count.
QImage ignoreArea() {
    QImage image = blank();
    QPainter p(&image);
    p.setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
    p.setBrush(QColor(235, 235, 235));
    p.drawRect(2, 3, 19, 16);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(200, 30, 30), 2));
    p.drawLine(QPointF(5, 16), QPointF(18, 6));
    return image;
}

} // namespace

std::vector<QImage> ChangeToolbarImages() {
    return {stepChange(false), stepChange(true), ignoreArea()};
}

std::vector<QImage> ToolbarImages() {
    return {openResults(), saveResults(), zoomToFit(), zoomToArea(), compare(), compareDetached(), unused()};
}

} // namespace viewer
