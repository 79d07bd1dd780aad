/*
 * Paints the 16 by 16 pictures from a table of shapes, colours and letters; the names that look
 * like files are only keys, and no image is loaded. catalogueIcon finds the row for a name, lets
 * draw paint it on first use and keeps the icon in a hash for later calls. A new picture needs a
 * row in the table, and a new shape also needs a case in draw.
 */
#include "tender/qacatalog/item_icons.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QString>

#include <cstring>

namespace qacatalog {

namespace {

constexpr int kSize = 16;

enum class Shape { FolderOpen, FolderClosed, Question, KnockOut, Arrow };

struct IconRow {
  const char* name;
  Shape shape;
  unsigned colour;
  const char* glyph;
};

// The last column is painted for questions, knock-out marks and arrows; the folder cases in draw
// do not read it.
constexpr IconRow kIcons[] = {
    {"folderOpen_green.png", Shape::FolderOpen, kIconGreen, ""},
    {"folderOpen_red.png", Shape::FolderOpen, kIconRed, ""},
    {"folderClosed_green.png", Shape::FolderClosed, kIconGreen, ""},
    {"folderClosed_red.png", Shape::FolderClosed, kIconRed, ""},
    {"question_green.png", Shape::Question, kIconGreen, "?"},
    {"question_red.png", Shape::Question, kIconRed, "?"},
    {"koUnknown.png", Shape::KnockOut, kIconGrey, "?"},
    {"koYes.png", Shape::KnockOut, kIconGreen, "+"},
    {"koNo.png", Shape::KnockOut, kIconRed, "-"},
    {"back.png", Shape::Arrow, kIconGrey, "<"},
    {"next.png", Shape::Arrow, kIconGrey, ">"},
    {"toStart.png", Shape::Arrow, kIconGrey, "^"},
    {"toEnd.png", Shape::Arrow, kIconGrey, "v"},
    {"filesave", Shape::Arrow, 0x2050a0, "S"},
    {"print", Shape::Arrow, 0x2050a0, "P"},
    {"searchfind", Shape::Arrow, 0x2050a0, "F"},
};

QPixmap draw(const IconRow& row) {
  QPixmap pixmap(kSize, kSize);
  // A new pixmap starts with undefined contents, so it is cleared before anything is drawn around
  // the shape's edges.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  // fromRgb ignores the alpha bits, so a plain 0xRRGGBB value gives an opaque colour.
  const QColor colour = QColor::fromRgb(row.colour);
  p.setPen(colour.darker(150));
  p.setBrush(colour);
  switch (row.shape) {
    case Shape::FolderClosed:
      p.drawRect(1, 4, 13, 10);
      p.drawRect(1, 2, 6, 2);
      break;
    case Shape::FolderOpen:
      p.drawRect(1, 3, 12, 10);
      p.setBrush(colour.lighter(130));
      p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)}));
      break;
    case Shape::Question:
    case Shape::KnockOut:
    case Shape::Arrow:
      if (row.shape == Shape::Question) p.drawEllipse(1, 1, 13, 13);
      else if (row.shape == Shape::Arrow) p.drawRoundedRect(1, 1, 13, 13, 3, 3);
      else p.drawRect(1, 1, 13, 13);
      p.setPen(Qt::white);
      // This declaration needs no braces only because no case label follows it; a case added below
      // would jump over its initialisation and fail to compile.
      QFont font = p.font();
      font.setPixelSize(12);
      font.setBold(true);
      p.setFont(font);
      p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QString::fromLatin1(row.glyph));
      break;
  }
  return pixmap;
}

}  // namespace

QIcon catalogueIcon(const char* name) {
  static QHash<QString, QIcon> made;
  if (!name) return {};
  const QString key = QString::fromLatin1(name);
  if (auto it = made.constFind(key); it != made.constEnd()) return *it;
  // Unknown names end in the null icon and are not remembered, so they are searched for again on
  // the next call.
  for (const IconRow& row : kIcons) {
    if (std::strcmp(row.name, name) == 0) {
      QIcon icon(draw(row));
      made.insert(key, icon);
      return icon;
    }
  }
  return {};
}

}  // namespace qacatalog
