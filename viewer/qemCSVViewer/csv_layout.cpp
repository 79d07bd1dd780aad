// The table page's layout and drawing: every run in one fixed-pitch font at a readable size,
// lines spread so that they do not overlap, runs of one line pushed apart.
#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cmath>

#include "viewer/qemCSVViewer/csv_model.h"

namespace {

// Turns the runs of each page into rectangles and paints them. Layout measures every run with the
// device's font metrics, stores the rectangle in the item and the reference font size in the page,
// and returns one size that covers all pages. DrawPage reads these stored values, so Layout has to
// run first, and again after StepScale has changed the scales.
constexpr float kLineGap = 5.0f;
constexpr float kMaximumScale = 4.0f;
constexpr float kMinimumScale = 1.0f;
constexpr float kScaleStep = 0.05f;

// Sizes are in tenths of a point, so 90 gives 9 points. The lower bound keeps the size above zero,
// as Qt requires.
QFont TableFont(const std::string& face, float tenths) {
  QFont font(QString::fromStdString(face));
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSizeF(std::max(tenths, 1.0f) / 10.0);
  return font;
}

}  // namespace

// Sizes keep their proportion only between one and three times the base size; larger ones are
// pulled back. With base 90 and reference 9, a font size of 10 gives 100, 5 gives 90, 31.5 gives
// 135 instead of 315, and 45 gives 180 instead of 450.
float CqemCSV::PointSize(float fontSize, float reference) const noexcept {
  const float a = m_fTextSize;
  if (reference <= 0) return a;
  const float w = a * fontSize / reference;
  if (w > 4 * a) return 2 * a;
  if (w > 3 * a) return 1.5f * a;
  if (w < a) return a;
  return w;
}

QSizeF CqemCSV::Layout(QPaintDevice* dc) {
  if (!dc) return {0, 0};
  float minLeft = 0, maxRight = 0, minTop = 0, maxBottom = 0;
  for (CqemCSVPage& page : m_pages) {
    if (page.items.empty()) continue;
    float sum = 0;
    for (const CqemCSVItem& item : page.items) sum += item.fontSize;
    // Sizes 8, 10 and 12 average 10 and give the reference 9, so a run of average size comes out
    // about 11 percent above the base size.
    page.referenceFontSize = 0.9f * (sum / static_cast<float>(page.items.size()));
    // First pass: measured sizes, and the line factor that keeps lines from overlapping.
    float running = static_cast<float>(page.maxY);
    float previousY = static_cast<float>(page.items.front().y);
    float previousHeight = 0;
    float lineFactor = 1.0f;
    for (CqemCSVItem& item : page.items) {
      const float size = item.y < 0 ? m_fTextSize : PointSize(item.fontSize, page.referenceFontSize);
      const QFontMetricsF metrics(TableFont(m_strFontFace, size), dc);
      const float cx = static_cast<float>(metrics.horizontalAdvance(QString::fromStdString(item.text)));
      const float cy = static_cast<float>(metrics.height());
      running = std::trunc(running + cy);
      // A run with a negative y is placed at the running position, which starts at page.maxY and
      // grows by the height of every run, placed or not.
      const float d = item.y >= 0 ? static_cast<float>(item.y) : running;
      const float f = std::max(static_cast<float>(item.x), m_fLeftMargin);
      const float y = static_cast<float>(item.y);
      // Runs with the same y or a falling one are passed over. For y 110 after y 100 with height
      // 17, the factor is 117 / 110, about 1.06, times m_fScaleY; the largest one found applies to
      // the whole page.
      if (y - previousY > 0 && y - previousY < previousHeight) {
        const float j = (previousY + previousHeight) / y * m_fScaleY;
        lineFactor = std::max(lineFactor, j);
      }
      item.left = std::trunc(f);
      item.top = std::trunc(d);
      item.right = cx;                  // width until the second pass
      item.bottom = cy + kLineGap;      // height until the second pass
      previousY = y;
      previousHeight = cy + kLineGap;
    }
    // Second pass: scaled positions; a run overlapping the one before on its line moves right.
    float lineTop = 0, previousRight = 0;
    bool first = true;
    for (CqemCSVItem& item : page.items) {
      // Scaling moves the start of a run but not its width, so a larger scale widens the gaps and
      // not the text.
      const float left = std::trunc(m_fScaleX * item.left);
      const float top = std::trunc(lineFactor * item.top + m_fTopMargin);
      float l = left, r = std::trunc(left + item.right);
      const float b = std::trunc(top + item.bottom);
      // Both tops are truncated to whole numbers, so the exact comparison is reliable.
      if (!first && top == lineTop && l < previousRight) {
        // The right edge moves first, while l still holds the old start: 100 to 160 after a run
        // ending at 120 becomes 120 to 180.
        r += previousRight - l;
        l = previousRight;
      } else {
        lineTop = top;
      }
      previousRight = r;
      item.left = l;
      item.right = r;
      item.top = top;
      item.bottom = b;
      first = false;
      minLeft = std::min(minLeft, l);
      maxRight = std::max(maxRight, r);
      minTop = std::min(minTop, top);
      maxBottom = std::max(maxBottom, b);
    }
  }
  // The right-hand margin: the left one.
  return {maxRight - minLeft + m_fLeftMargin, m_fTopMargin + maxBottom - minTop};
}

void CqemCSV::DrawPage(QPainter& painter, const QRect& rect, int page) const {
  painter.fillRect(rect, Qt::white);
  painter.setPen(QPen(Qt::black, 1));
  const int inset = static_cast<int>(m_fTopMargin / 2);
  const QRect frame(QPoint(rect.left() + inset - 1, rect.top() + inset - 1),
                    QPoint(rect.right() - inset + 1, rect.bottom() - inset + 1));
  if (m_pages.empty()) {
    painter.drawRect(rect);
    return;
  }
  painter.drawRect(frame);
  if (page < 1 || page > PageCount()) page = 1;
  const CqemCSVPage& shown = m_pages[static_cast<std::size_t>(page - 1)];
  const float height = static_cast<float>(rect.bottom());
  for (const CqemCSVItem& item : shown.items) {
    // Layout counted these runs too, so hiding a font leaves a gap and the other runs stay in
    // place.
    if (!IsFontSelected(item.font)) continue;
    const QFont font = TableFont(m_strFontFace, PointSize(item.fontSize, shown.referenceFontSize));
    painter.setFont(font);
    const QString text = QString::fromStdString(item.text);
    const float cx = static_cast<float>(QFontMetricsF(font, painter.device()).horizontalAdvance(text));
    const float right = item.left + cx >= static_cast<float>(rect.width()) ? item.right : item.left + cx;
    // The data's y axis grows upwards.
    const QRectF target(QPointF(item.left, height - item.bottom), QPointF(right, height - item.top));
    painter.drawText(target, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
  }
}

// Only zero or not zero counts: zero shrinks both scales by 0.05, any other step, even a negative
// one, enlarges them. The limit is tested before the change.
void CqemCSV::StepScale(float step) noexcept {
  for (float* scale : {&m_fScaleY, &m_fScaleX}) {
    if (step != 0) {
      if (*scale < kMaximumScale) *scale += kScaleStep;
    } else if (*scale > kMinimumScale) {
      *scale -= kScaleStep;
    }
  }
}
