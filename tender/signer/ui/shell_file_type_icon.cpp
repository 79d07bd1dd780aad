// File-type icons from the icon theme by MIME type, made transparent by rendering twice.
#include "tender/signer/ui/shell_file_type_icon.h"

#include <QMimeDatabase>
#include <QPainter>

namespace {

constexpr int kIconHeight = 16;
constexpr int kRenderSize = 32;

// A plain page with a folded corner, for types the theme has no picture of.
QIcon genericDocumentIcon() {
  QPixmap page(kRenderSize, kRenderSize);
  page.fill(Qt::transparent);
  QPainter painter(&page);
  painter.setPen(QColor(0x60, 0x60, 0x60));
  painter.setBrush(QColor(0xf4, 0xf4, 0xf4));
  const QPolygon outline({{6, 2}, {20, 2}, {26, 8}, {26, 29}, {6, 29}});
  painter.drawPolygon(outline);
  painter.drawPolyline(QPolygon({{20, 2}, {20, 8}, {26, 8}}));
  for (int y = 12; y <= 24; y += 4) painter.drawLine(10, y, 22, y);
  return QIcon(page);
}

}  // namespace

QImage renderIcon(const QIcon& icon, const QColor& background) {
  QPixmap canvas(kRenderSize, kRenderSize);
  canvas.fill(background);
  {
    QPainter painter(&canvas);
    icon.paint(&painter, QRect(0, 0, kRenderSize, kRenderSize));
  }
  return canvas.toImage()
      .scaledToHeight(kIconHeight, Qt::FastTransformation)
      .convertToFormat(QImage::Format_RGB32);
}

QImage transparentFromRenderings(const QImage& onWhite, const QImage& onBlack) {
  QImage result = onWhite.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < result.height(); ++y)
    for (int x = 0; x < result.width(); ++x) {
      const QRgb white = onWhite.pixel(x, y) & 0xffffff;
      const QRgb black = onBlack.pixel(x, y) & 0xffffff;
      result.setPixel(x, y, white == black ? (0xff000000u | white) : 0u);
    }
  return result;
}

QPixmap shellFileTypeIcon(const pelmo::ByteString& extension) {
  const QString name = "." + QString::fromLocal8Bit(extension.c_str());
  const QMimeDatabase types;
  const QMimeType type = types.mimeTypeForFile("file" + name, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  if (icon.isNull()) icon = genericDocumentIcon();
  return QPixmap::fromImage(
      transparentFromRenderings(renderIcon(icon, Qt::white), renderIcon(icon, Qt::black)));
}
