// The verifier's pictures, painted at run time so each shows what it stands for.
#include "tender/tools/pelmocheck/status_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <functional>

namespace pelmocheck {

namespace {

// A disc of the colour on a transparent square, with a thin darker rim, and on it the sign that
// `sign` paints with the white sign pen.
QPixmap statusPicture(QRgb colour, const std::function<void(QPainter&)>& sign) {
  QPixmap picture(kStatusPictureSize, kStatusPictureSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor fill = QColor::fromRgb(colour);
  painter.setPen(QPen(fill.darker(140), 2));
  painter.setBrush(fill);
  painter.drawEllipse(QRectF(2, 2, kStatusPictureSize - 4, kStatusPictureSize - 4));
  QPen pen(Qt::white, 6);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  sign(painter);
  painter.end();
  return picture;
}

}  // namespace

QPixmap okPicture() {
  return statusPicture(kOkGreen, [](QPainter& painter) {
    painter.setBrush(Qt::NoBrush);
    QPainterPath check;
    check.moveTo(13, 25);
    check.lineTo(21, 33);
    check.lineTo(35, 15);
    painter.drawPath(check);
  });
}

QPixmap problemsPicture() {
  return statusPicture(kProblemAmber, [](QPainter& painter) {
    painter.drawLine(QPointF(24, 11), QPointF(24, 27));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(24, 36), 3.5, 3.5);
  });
}

QPixmap criticalPicture() {
  return statusPicture(kCriticalRed, [](QPainter& painter) {
    painter.drawLine(QPointF(15, 15), QPointF(33, 33));
    painter.drawLine(QPointF(33, 15), QPointF(15, 33));
  });
}

QPixmap magnifierPicture(int size) {
  QPixmap picture(size, size);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal unit = size / 32.0;
  // The handle first, so the ring covers its end.
  QPen handle(QColor(0x5a, 0x3a, 0x1e), 5 * unit);
  handle.setCapStyle(Qt::RoundCap);
  painter.setPen(handle);
  painter.drawLine(QPointF(19 * unit, 19 * unit), QPointF(29 * unit, 29 * unit));
  painter.setPen(QPen(QColor(0x30, 0x30, 0x38), 3 * unit));
  painter.setBrush(QColor(0xcf, 0xe8, 0xfa));
  painter.drawEllipse(QPointF(12.5 * unit, 12.5 * unit), 9 * unit, 9 * unit);
  // A highlight on the glass.
  painter.setPen(QPen(Qt::white, 1.5 * unit, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  painter.drawArc(QRectF(7 * unit, 7 * unit, 11 * unit, 11 * unit), 100 * 16, 70 * 16);
  return picture;
}

}  // namespace pelmocheck
