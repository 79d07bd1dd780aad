/*
 * Draws every tree icon once, in the constructor, and keeps the results as pixmaps in the object.
 * The constructor walks through families and variants, and the drawing functions paint rectangles
 * and lines on a Canvas, which is then converted to a pixmap. Afterwards the getters only pick an
 * array element, so repainting a tree costs no drawing. They return references to members, which
 * hold only as long as the TX_TreeIcons object lives. Since QPixmap needs a QGuiApplication, that
 * has to exist before the object is built.
 */
#include "tender/bidding/tree/tree_icons.h"

#include <QImage>
#include <QPainter>

namespace tendrix {
namespace {

constexpr int kSize = 16;

struct Colours {
  QColor outline, fill, light;
};

Colours coloursOf(TX_Family family) {
  if (family == TX_Family::Green)
    return {QColor::fromRgb(TX_TreeIcons::kGreenOutline), QColor::fromRgb(TX_TreeIcons::kGreenFill),
            QColor::fromRgb(TX_TreeIcons::kGreenFillLight)};
  return {QColor::fromRgb(TX_TreeIcons::kRedOutline), QColor::fromRgb(TX_TreeIcons::kRedFill),
          QColor::fromRgb(TX_TreeIcons::kRedFillLight)};
}

// Drawn on an image without smoothing, so that every pixel has one of the family's colours.
class Canvas {
 public:
  explicit Canvas(QColor background = Qt::transparent) : m_image(kSize, kSize, QImage::Format_ARGB32) {
    // A QImage made from a size starts with undefined pixels, so the fill is needed even for a
    // transparent background.
    m_image.fill(background);
  }
  // w and h count the pixels including the outline. drawRect with a one-pixel pen covers one
  // column and row more than its arguments, hence the -1: box(1, 2, 6, 3) fills columns 1 to 6 and
  // rows 2 to 4, and its outline runs along exactly those edges.
  void box(int x, int y, int w, int h, const QColor& fill, const QColor& outline) {
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(x, y, w, h, fill);
    painter.setPen(outline);
    painter.drawRect(x, y, w - 1, h - 1);
  }
  void line(int x1, int y1, int x2, int y2, const QColor& colour) {
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(colour);
    painter.drawLine(x1, y1, x2, y2);
  }
  // The small black glyph of base (a square) and alternative (an A-like wedge) variants.
  void variantMark(TX_Variant variant) {
    // An Ordinary variant matches neither branch and leaves the picture unmarked.
    if (variant == TX_Variant::Base) {
      box(11, 11, 4, 4, Qt::black, Qt::black);
    } else if (variant == TX_Variant::Alternative) {
      // The feet stand on row 15, the last one of the canvas; the tip is at (13, 10).
      line(11, 15, 13, 10, Qt::black);
      line(13, 10, 15, 15, Qt::black);
      line(12, 13, 14, 13, Qt::black);
    }
  }
  QPixmap pixmap() const { return QPixmap::fromImage(m_image); }

 private:
  QImage m_image;
};

QPixmap drawFolder(bool open, TX_Family family, TX_Variant variant) {
  const Colours c = coloursOf(family);
  Canvas canvas;
  // The tab reaches down to row 4, where the body drawn next begins, so the two share that outline
  // row.
  canvas.box(1, 2, 6, 3, c.light, c.outline);  // the tab
  if (open) {
    canvas.box(1, 4, 13, 10, c.light, c.outline);
    // The front covers the lower part of the back, so it must be drawn second.
    canvas.box(3, 7, 12, 7, c.fill, c.outline);
  } else {
    canvas.box(1, 4, 14, 10, c.fill, c.outline);
  }
  canvas.variantMark(variant);
  return canvas.pixmap();
}

QPixmap drawPage(TX_Family family, TX_Variant variant, bool contingency, bool surcharge) {
  const Colours c = coloursOf(family);
  // The page covers columns 3 to 12, so a contingency page differs by the white margin around it.
  Canvas canvas(contingency ? QColor(Qt::white) : QColor(Qt::transparent));
  canvas.box(3, 1, 10, 14, c.fill, c.outline);
  for (int y = 4; y <= 10; y += 3) canvas.line(5, y, 10, y, c.light);
  // The plus is centred on (7, 7) and overwrites most of the middle text line, so it has to follow
  // the loop above.
  if (surcharge) {  // a plus on the page
    canvas.line(5, 7, 9, 7, Qt::black);
    canvas.line(7, 5, 7, 9, Qt::black);
  }
  canvas.variantMark(variant);
  return canvas.pixmap();
}

QPixmap drawPlainPage(const QColor& fill, const QColor& outline, int left, int top, int width, int height) {
  Canvas canvas;
  canvas.box(left, top, width, height, fill, outline);
  // Text lines stay clear of the outline. For the small page (5, 4, 7, 9) they lie on rows 7 and
  // 10, from column 7 to column 9.
  for (int y = top + 3; y < top + height - 2; y += 3) canvas.line(left + 2, y, left + width - 3, y, outline);
  return canvas.pixmap();
}

}  // namespace

TX_TreeIcons::TX_TreeIcons() {
  for (TX_Family family : {TX_Family::Green, TX_Family::Red}) {
    for (TX_Variant variant : {TX_Variant::Ordinary, TX_Variant::Base, TX_Variant::Alternative}) {
      // Green takes slots 0 to 2 and Red 3 to 5, so the order of the TX_Variant enumerators
      // decides the slot. The getters use the same function.
      const int i = at(family, variant);
      m_folders[0][i] = drawFolder(false, family, variant);
      m_folders[1][i] = drawFolder(true, family, variant);
      m_pages[0][i] = drawPage(family, variant, false, false);
      m_pages[1][i] = drawPage(family, variant, true, false);
      m_surcharge[i] = drawPage(family, variant, false, true);
    }
    const Colours c = coloursOf(family);
    m_small[family == TX_Family::Red ? 1 : 0] = drawPlainPage(c.fill, c.outline, 5, 4, 7, 9);
  }
  m_description[0] = drawPlainPage(QColor(255, 236, 204), QColor(153, 102, 51), 3, 1, 10, 14);
  m_description[1] = drawPlainPage(QColor(255, 153, 0), QColor(153, 102, 51), 3, 1, 10, 14);
  m_remark = drawPlainPage(QColor(255, 255, 153), QColor(128, 128, 0), 3, 1, 10, 14);
  {
    Canvas canvas;
    canvas.box(3, 1, 10, 14, Qt::white, QColor(128, 128, 128));
    // Each diagonal is drawn twice, one column apart, to make the red cross two pixels wide.
    canvas.line(4, 3, 11, 13, Qt::red);
    canvas.line(5, 3, 12, 13, Qt::red);
    canvas.line(11, 3, 4, 13, Qt::red);
    canvas.line(12, 3, 5, 13, Qt::red);
    m_omitted = canvas.pixmap();
  }
  {
    Canvas bright, grey;
    bright.box(2, 3, 12, 10, Qt::white, QColor::fromRgb(kMarkerBlue));
    // A second box one pixel further in doubles the blue outline; the grey marker has a single
    // one.
    bright.box(3, 4, 10, 8, Qt::white, QColor::fromRgb(kMarkerBlue));
    grey.box(2, 3, 12, 10, QColor(224, 224, 224), QColor::fromRgb(kMarkerGrey));
    m_markerBright = bright.pixmap();
    m_markerGrey = grey.pixmap();
  }
  {
    Canvas canvas;
    canvas.box(2, 2, 12, 12, QColor(255, 204, 0), QColor(102, 51, 0));
    canvas.box(5, 5, 6, 6, QColor(51, 102, 204), QColor(102, 51, 0));
    m_root = canvas.pixmap();
  }
  // A transparent pixmap of full size, not a null one, so it has the same dimensions as the other
  // icons.
  m_empty = Canvas().pixmap();
}

const QPixmap& TX_TreeIcons::folder(bool open, TX_Family family, TX_Variant variant) const {
  return m_folders[open ? 1 : 0][at(family, variant)];
}

const QPixmap& TX_TreeIcons::page(TX_Family family, TX_Variant variant, bool contingency) const {
  return m_pages[contingency ? 1 : 0][at(family, variant)];
}

const QPixmap& TX_TreeIcons::surchargePage(TX_Family family, TX_Variant variant) const {
  return m_surcharge[at(family, variant)];
}

const QPixmap& TX_TreeIcons::smallPage(TX_Family family) const { return m_small[family == TX_Family::Red ? 1 : 0]; }

const QPixmap& TX_TreeIcons::descriptionPage(bool orange) const { return m_description[orange ? 1 : 0]; }

}  // namespace tendrix
