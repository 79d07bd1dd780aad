// Painting of the page view by document kind and view mode.
#include "viewer/ui/page_view.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>

#include "platform/pdfkit/pdf_viewer.h"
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

CQemTiffView::~CQemTiffView() { StopMarking(); }

bool CQemTiffView::StartMarking(std::function<bool()> question, MarkDone done) {
  StopMarking();
  if (!m_document.IsPdfDocument()) return false;
  m_pdfViewer = PdfViewerCreateObjectA(this);
  if (m_pdfViewer == 0) return false;
  QWidget* widget = PdfViewerGetHwnd(m_pdfViewer);
  if (!widget || !PdfViewerOpenA(m_pdfViewer, m_document.GetDisplayPath().c_str(), m_document.GetPdfPassword().c_str())) {
    StopMarking();
    return false;
  }
  widget->setGeometry(rect());
  static_cast<void>(PdfViewerSetPage(m_pdfViewer, std::max(1, m_document.CurrentPage())));
  static_cast<void>(PdfViewerSetOnMarkRect(m_pdfViewer, &CQemTiffView::OnMarkRect, this));
  static_cast<void>(PdfViewerSetCursorMode(m_pdfViewer, kPdfViewerCursorMarkRect));
  m_markQuestion = std::move(question);
  m_markDone = std::move(done);
  widget->show();
  widget->raise();
  return true;
}

void CQemTiffView::StopMarking() {
  if (m_pdfViewer != 0) PdfViewerDestroyObject(m_pdfViewer);
  m_pdfViewer = 0;
}

QWidget* CQemTiffView::MarkingWidget() const { return m_pdfViewer ? PdfViewerGetHwnd(m_pdfViewer) : nullptr; }

void CQemTiffView::OnMarkRect(DWORD viewer, float x1, float y1, float x2, float y2, void* context) {
  auto* view = static_cast<CQemTiffView*>(context);
  if (!view || viewer != view->m_pdfViewer) return;
  int page = 0;
  const bool converted = PdfViewerConvertPt(viewer, &x1, &y1, &page) && PdfViewerConvertPt(viewer, &x2, &y2, nullptr);
  const bool confirmed = converted && (!view->m_markQuestion || view->m_markQuestion());
  // The kit's viewer goes before the answer is handed on: the flow may open the document again.
  MarkDone done = std::move(view->m_markDone);
  view->m_markQuestion = nullptr;
  QMetaObject::invokeMethod(view, [view] { view->StopMarking(); }, Qt::QueuedConnection);
  if (!done) return;
  const auto scaled = [](double value) { return static_cast<int>(value * kMarkScale); };
  if (confirmed)
    done(true, page, scaled(x1), scaled(y2), scaled(x2 - x1), scaled(y1 - y2));
  else
    done(false, 0, 0, 0, 0, 0);
}
