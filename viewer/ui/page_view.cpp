// Painting of the page view by document kind and view mode.
#include "viewer/ui/page_view.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>

#include "viewer/doc/tiff_doc.h"

namespace {

constexpr int kMaximumBottom = 32767;
constexpr int kTextPointSize = 10;
// The sample whose extent gives the text line height.
constexpr const char* kMeasureSample = "XX\xC3\x96\xC3\x96yy\xC3\x96\xC3\x96XX";

}  // namespace

CQemTiffView::CQemTiffView(CQemTiffDoc& document, QWidget* parent)
    : QWidget(parent), m_document(document) {
  setObjectName(QStringLiteral("pageView"));
  // Every paint covers the whole client area itself.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void CQemTiffView::OnUpdate() {
  m_document.SetLayoutChanged(true);
  update();
}

bool CQemTiffView::IsPageCommandEnabled(unsigned id) const {
  const int current = m_document.CurrentPage();
  if (id == kCmdPreviousPage) return current > 1;
  if (id == kCmdNextPage) return current > 0 && current < m_document.GetPageCount();
  return false;
}

bool CQemTiffView::OnPageCommand(unsigned id) {
  if (!IsPageCommandEnabled(id)) return false;
  const int current = m_document.CurrentPage();
  static_cast<void>(m_document.CurrentPage(id == kCmdNextPage ? current + 1 : current - 1));
  OnUpdate();
  return true;
}

void CQemTiffView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_document.IsTiffDocument() || m_document.IsPdfDocument())
    DrawRasterPage(painter);
  else if (m_document.IsTextDocument())
    DrawTextPage(painter);
  else
    DrawEmptyPage(painter);
}

void CQemTiffView::DrawEmptyPage(QPainter& painter) {
  m_nShownPage = m_document.CurrentPage();
  painter.fillRect(rect(), Qt::darkGray);
}

void CQemTiffView::DrawRasterPage(QPainter& painter) {
  m_nShownPage = m_document.CurrentPage();
  const QRect client = rect();
  if (m_nShownPage == 0) {
    painter.fillRect(client, Qt::darkGray);
    return;
  }
  m_document.SetLayoutChanged(false);
  const QImage* image = m_document.GetProcessedDIB(m_nShownPage - 1);
  if (!image) image = m_document.GetHDIB(m_nShownPage - 1);
  if (!image || image->isNull()) {
    painter.fillRect(client, Qt::darkGray);
    return;
  }
  const int w = image->width(), h = image->height();
  m_document.SetDisplaySize(m_nShownPage - 1, w, h);
  const int l = client.left(), t = client.top(), r = client.right() + 1, b = client.bottom() + 1;
  const double W = r - l, H = b - t;
  const double C = static_cast<double>(h) / w, B = H / W;
  QRect destination;
  QRect grey;
  QRect greyBelow;
  switch (m_document.GetViewMode()) {
    case CQemTiffDoc::kFitPage:
      if (C > B) {
        const int right = static_cast<int>(H / C) + l - 1;
        destination = QRect(QPoint(l, t), QPoint(right - 1, b - 1));
        grey = QRect(QPoint(right, t), QPoint(r - 1, b - 1));
      } else {
        const int bottom = static_cast<int>(W * C) + t - 1;
        destination = QRect(QPoint(l, t), QPoint(r - 1, bottom - 1));
        grey = QRect(QPoint(l, bottom), QPoint(r - 1, b - 1));
      }
      break;
    case CQemTiffDoc::kFitWidth: {
      const int bottom = std::min(static_cast<int>(W * C) + t - 1, kMaximumBottom);
      destination = QRect(QPoint(l, t), QPoint(r - 1, bottom - 1));
      if (C <= B) grey = QRect(QPoint(l, bottom), QPoint(r - 1, b - 1));
      break;
    }
    default: {
      // Zoom percent, or actual size; an effective zoom of 0 draws at 0.1 %, never at zero.
      double z = 1.0;
      if (m_document.GetViewMode() == CQemTiffDoc::kZoomPercent)
        z = m_document.GetZoom() > 0 ? m_document.GetZoom() / 100.0 : 0.001;
      const int e = std::max(1, static_cast<int>(w * z));
      const int f = std::clamp(static_cast<int>(h * z), 1, kMaximumBottom);
      destination = QRect(0, 0, e, f);
      if (e < r) grey = QRect(QPoint(e - 1, 0), QPoint(r - 1, std::max(b, f) - 1));
      if (f < b) greyBelow = QRect(QPoint(l, f - 1), QPoint(r - 1, b - 1));
      break;
    }
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(destination, *image);
  if (grey.isValid()) painter.fillRect(grey, Qt::darkGray);
  if (greyBelow.isValid()) painter.fillRect(greyBelow, Qt::darkGray);
}

void CQemTiffView::DrawTextPage(QPainter& painter) {
  m_nShownPage = m_document.CurrentPage();
  painter.fillRect(rect(), Qt::white);
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSize(kTextPointSize);
  painter.setFont(font);
  painter.setPen(Qt::black);
  const QFontMetrics metrics(font);
  const int t = metrics.height();
  const int L = static_cast<int>(t * 1.2);
  if (m_nLineHeight == 0) m_nLineHeight = L;
  int widest = metrics.horizontalAdvance(QString::fromUtf8(kMeasureSample));
  const std::size_t count = m_document.GetTextLineCount();
  const QRect visible = rect();
  for (std::size_t k = 0; k < count; ++k) {
    const QRect line(L, static_cast<int>(k + 1) * L, width() + 2 * L, L);
    if (line.top() > visible.bottom()) break;
    if (!line.intersects(visible)) continue;
    // The lines are Windows-1252 bytes; Latin-1 covers the letters the analysis lets through.
    const std::string bytes = m_document.GetTextLine(k);
    const QString text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    widest = std::max(widest, metrics.horizontalAdvance(text));
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }
  m_document.SetPageSize(m_nShownPage - 1, widest + 2 * L, t + static_cast<int>(count + 1) * L);
}
