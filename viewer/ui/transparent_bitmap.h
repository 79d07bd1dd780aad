// DrawTransparent: a button bitmap drawn at its own size with one colour (light grey on the
// viewer's bars) letting the background show through, as the zoom bar and the table toolbar
// draw their bitmaps.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRgb>

class QPainter;

inline constexpr QRgb kTransparentGrey = qRgb(0xC0, 0xC0, 0xC0);

// The bitmap at the position; its pixels of the transparent colour leave the target as it was.
void DrawTransparent(QPainter& painter, const QImage& bitmap, QPoint at, QRgb transparent);
// The bitmap with its transparent colour turned into transparency (for a button's icon).
QImage TransparentCopy(const QImage& bitmap, QRgb transparent);
