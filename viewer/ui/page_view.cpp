// Painting of the page view by document kind and view mode.
#include "viewer/ui/page_view.h"

#include <QFont>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>

#include "platform/pdfkit/pdf_viewer.h"
#include "viewer/doc/tiff_doc.h"

namespace {

// ContentSize and DrawRasterPage both cap the height at this value, so the size the view is given
// and the picture painted into it keep the same limit. The width has no such cap.
constexpr int kMaximumBottom = 32767;
constexpr int kTextPointSize = 10;
// The sample whose extent gives the text line height.
constexpr const char* kMeasureSample = "XX\xC3\x96\xC3\x96yy\xC3\x96\xC3\x96XX";

}  // namespace

// The document is held by reference and read in every paint, so it has to stay alive as long as
// the view can paint.
CQemTiffView::CQemTiffView(CQemTiffDoc& document, QWidget* parent)
    : QWidget(parent), m_document(document) {
  setObjectName(QStringLiteral("pageView"));
  // Every paint covers the whole client area itself.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
}

// The cached text size is dropped before the callback runs, because the callback may ask for
// ContentSize again and would otherwise get the previous document's measure. The repaint is
// requested last, once the view may have its new size.
void CQemTiffView::OnUpdate() {
  m_document.SetLayoutChanged(true);
  m_textSize = QSize();
  if (m_onLayoutChanged) m_onLayoutChanged();
  update();
}

namespace {

// The style hint makes Qt look for another typewriter face when "Courier New" is not installed.
// Screen and print both take their font from here, so a change affects the two alike.
QFont TextFont() {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSize(kTextPointSize);
  return font;
}

// The text lines are UTF-8 when the analysis found UTF-8, else Windows-1252 bytes, of which
// Latin-1 covers the letters the analysis lets through.
QString LineText(const CQemTiffDoc& document, std::size_t k) {
  const std::string bytes = document.GetTextLine(k);
  if (document.TextContent().IsUtf8())
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// Measuring walks through every line, so the result is kept until OnUpdate resets it to an invalid
// QSize. With a font height of 16, L is int(19.2) = 19, and three lines give a height of 16 + 4 *
// 19 = 92. The width is the widest line, or the sample if that is wider, plus a margin of L on
// both sides.
QSize CQemTiffView::TextSize() const {
  if (m_textSize.isValid()) return m_textSize;
  const QFontMetrics metrics(TextFont(), this);
  const int t = metrics.height();
  const int L = static_cast<int>(t * 1.2);
  int widest = metrics.horizontalAdvance(QString::fromUtf8(kMeasureSample));
  const std::size_t count = m_document.GetTextLineCount();
  for (std::size_t k = 0; k < count; ++k) widest = std::max(widest, metrics.horizontalAdvance(LineText(m_document, k)));
  m_textSize = QSize(widest + 2 * L, t + static_cast<int>(count + 1) * L);
  return m_textSize;
}

// Returning the pane itself means there is nothing to scroll; that is also the answer when no page
// is current or its image is missing. The scaling here has to follow DrawRasterPage, or the scroll
// range would not match the painted page.
QSize CQemTiffView::ContentSize(QSize pane) const {
  if (m_document.IsTextDocument()) return TextSize();
  if (!(m_document.IsTiffDocument() || m_document.IsPdfDocument()) || m_document.CurrentPage() == 0) return pane;
  const int index = m_document.CurrentPage() - 1;
  // The processed image takes precedence and the plain one is the fallback. Painting and printing
  // choose in the same order, so all three work on the same picture.
  const QImage* image = m_document.GetProcessedDIB(index);
  if (!image) image = m_document.GetHDIB(index);
  if (!image || image->isNull() || image->width() <= 0) return pane;
  const int w = image->width(), h = image->height();
  switch (m_document.GetViewMode()) {
    case CQemTiffDoc::kFitPage:
      return pane;
    case CQemTiffDoc::kFitWidth:
      // A pane 800 wide and an image of 1000 x 2000 give 800 * 2000 / 1000 = 1600 rows. The double
      // keeps the product from overflowing an int.
      return QSize(pane.width(), std::min(static_cast<int>(static_cast<double>(pane.width()) * h / w), kMaximumBottom));
    case CQemTiffDoc::kZoomPercent: {
      // A zoom of 0 or less counts as 0.1 %, and the lower bound of 1 below keeps small images
      // from shrinking to an empty size.
      const double z = m_document.GetZoom() > 0 ? m_document.GetZoom() / 100.0 : 0.001;
      return QSize(std::max(1, static_cast<int>(w * z)), std::clamp(static_cast<int>(h * z), 1, kMaximumBottom));
    }
    default:
      return QSize(w, std::min(h, kMaximumBottom));
  }
}

// Pages count from 1, and 0 means that none is current, which disables both commands. With five
// pages, page 1 allows only next and page 5 only previous; an unknown id is never enabled.
bool CQemTiffView::IsPageCommandEnabled(unsigned id) const {
  const int current = m_document.CurrentPage();
  if (id == kCmdPreviousPage) return current > 1;
  if (id == kCmdNextPage) return current > 0 && current < m_document.GetPageCount();
  return false;
}

bool CQemTiffView::OnPageCommand(unsigned id) {
  // This check also rejects unknown ids, so in the choice below anything other than next can only
  // be previous.
  if (!IsPageCommandEnabled(id)) return false;
  const int current = m_document.CurrentPage();
  static_cast<void>(m_document.CurrentPage(id == kCmdNextPage ? current + 1 : current - 1));
  OnUpdate();
  return true;
}

void CQemTiffView::paintEvent(QPaintEvent* event) {
  // Kept for DrawTextPage, which paints only the lines that touch this part; it must be set before
  // the drawing methods run.
  m_paintRect = event->rect();
  QPainter painter(this);
  if (m_document.IsTiffDocument() || m_document.IsPdfDocument())
    DrawRasterPage(painter);
  else if (m_document.IsTextDocument())
    DrawTextPage(painter);
  else
    DrawEmptyPage(painter);
}

// The view is declared opaque, so Qt does not clear it beforehand and the whole client area has to
// be filled here.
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
  // Clears the flag that OnUpdate raised, as this paint works with the current layout.
  m_document.SetLayoutChanged(false);
  const QImage* image = m_document.GetProcessedDIB(m_nShownPage - 1);
  if (!image) image = m_document.GetHDIB(m_nShownPage - 1);
  if (!image || image->isNull()) {
    painter.fillRect(client, Qt::darkGray);
    return;
  }
  const int w = image->width(), h = image->height();
  // Records the image's own pixel size, not the scaled size it is drawn at.
  m_document.SetDisplaySize(m_nShownPage - 1, w, h);
  // QRect's right() and bottom() are the last pixel inside, so 1 is added to make r and b
  // exclusive. The rectangles built from corner points below subtract it again.
  const int l = client.left(), t = client.top(), r = client.right() + 1, b = client.bottom() + 1;
  const double W = r - l, H = b - t;
  // C is the image's height per width and B the pane's. If C is larger, the image is the taller
  // shape and the height limits its scale.
  const double C = static_cast<double>(h) / w, B = H / W;
  QRect destination;
  QRect grey;
  QRect greyBelow;
  switch (m_document.GetViewMode()) {
    case CQemTiffDoc::kFitPage:
      if (C > B) {
        // A pane of 800 x 600 and an image of 1000 x 2000 give C = 2 and B = 0.75, so right is 600
        // / 2 - 1 = 299. The image takes columns 0 to 298 and grey the columns 299 to 799.
        const int right = static_cast<int>(H / C) + l - 1;
        destination = QRect(QPoint(l, t), QPoint(right - 1, b - 1));
        grey = QRect(QPoint(right, t), QPoint(r - 1, b - 1));
      } else {
        // The image is relatively wider than the pane, or of the same shape: it spans the full
        // width and the grey strip lies below it.
        const int bottom = static_cast<int>(W * C) + t - 1;
        destination = QRect(QPoint(l, t), QPoint(r - 1, bottom - 1));
        grey = QRect(QPoint(l, bottom), QPoint(r - 1, b - 1));
      }
      break;
    case CQemTiffDoc::kFitWidth: {
      const int bottom = std::min(static_cast<int>(W * C) + t - 1, kMaximumBottom);
      destination = QRect(QPoint(l, t), QPoint(r - 1, bottom - 1));
      // Grey is needed only when the scaled page does not run past the bottom of the client area.
      if (C <= B) grey = QRect(QPoint(l, bottom), QPoint(r - 1, b - 1));
      break;
    }
    default: {
      // Zoom percent, or actual size; an effective zoom of 0 draws at 0.1 %, never at zero.
      double z = 1.0;
      if (m_document.GetViewMode() == CQemTiffDoc::kZoomPercent)
        z = m_document.GetZoom() > 0 ? m_document.GetZoom() / 100.0 : 0.001;
      const int e = std::max(1, static_cast<int>(w * z));
      // At 25 % an image of 1000 x 2000 becomes 250 x 500. In a client area of 800 x 600 both
      // strips then apply, one at the right and one below, and they may overlap because they have
      // the same colour.
      const int f = std::clamp(static_cast<int>(h * z), 1, kMaximumBottom);
      destination = QRect(0, 0, e, f);
      if (e < r) grey = QRect(QPoint(e - 1, 0), QPoint(r - 1, std::max(b, f) - 1));
      if (f < b) greyBelow = QRect(QPoint(l, f - 1), QPoint(r - 1, b - 1));
      break;
    }
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(destination, *image);
  // A strip that was not set is a default QRect, which is invalid, so it is skipped.
  if (grey.isValid()) painter.fillRect(grey, Qt::darkGray);
  if (greyBelow.isValid()) painter.fillRect(greyBelow, Qt::darkGray);
}

void CQemTiffView::DrawTextPage(QPainter& painter) {
  m_nShownPage = m_document.CurrentPage();
  // Only the part in the pane is painted; the scroller moves the view under it.
  const QRect visible = m_paintRect.isEmpty() ? rect() : m_paintRect;
  painter.fillRect(visible, Qt::white);
  const QFont font = TextFont();
  painter.setFont(font);
  painter.setPen(Qt::black);
  const QFontMetrics metrics(font);
  const int L = static_cast<int>(metrics.height() * 1.2);
  if (m_nLineHeight == 0) m_nLineHeight = L;
  const QSize total = TextSize();
  const std::size_t count = m_document.GetTextLineCount();
  for (std::size_t k = 0; k < count; ++k) {
    const QRect line(L, static_cast<int>(k + 1) * L, total.width() + 2 * L, L);
    // The lines run from top to bottom, so the first one below the painted part ends the loop.
    // Lines above it are skipped without fetching their text.
    if (line.top() > visible.bottom()) break;
    if (!line.intersects(visible)) continue;
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, LineText(m_document, k));
  }
  // Stores the whole text's size for the page, not just the part painted now.
  if (m_nShownPage > 0) m_document.SetPageSize(m_nShownPage - 1, total.width(), total.height());
}

bool CQemTiffView::IsPrintEnabled() const {
  if (!m_document.HasPages()) return false;
  if (m_document.IsTiffDocument() || m_document.IsPdfDocument()) return true;
  // A failed font check blocks only text; page images are printed without that font.
  return m_document.IsTextDocument() && !m_bFontCheckFailed;
}

// For text the result depends on the last measured lines per page: 120 lines at 52 per page give
// 120 / 52 + 1 = 3. An empty text still counts as one page.
int CQemTiffView::PrintPageCount() const {
  if (m_document.IsTextDocument())
    return static_cast<int>(m_document.GetTextLineCount()) / std::max(1, m_nLinesPerPrintPage) + 1;
  return m_document.GetPageCount();
}

// Both ends of the range are clamped, so a from below 1 starts at page 1 and a to beyond the end
// stops at the last page. For text the upper limit is known only after the measuring pass, which
// needs an active painter.
bool CQemTiffView::Print(QPagedPaintDevice& printer, int from, int to) {
  if (!IsPrintEnabled()) return false;
  from = std::max(from, 1);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const QRect page(QPoint(0, 0), QSize(printer.width(), printer.height()));
  if (m_document.IsTextDocument()) {
    // The pages follow from the printer's line height: measured on the first page.
    PrintTextPage(painter, -1, page);
    to = std::min(to, PrintPageCount());
  } else {
    to = std::min(to, m_document.GetPageCount());
  }
  for (int p = from; p <= to; ++p) {
    // The painter begins on the first sheet, so a new one is requested only before the second and
    // later pages.
    if (p > from) static_cast<void>(printer.newPage());
    if (m_document.IsTextDocument())
      PrintTextPage(painter, p - 1, page);
    else
      PrintRasterPage(painter, p - 1, page);
  }
  return painter.end();
}

void CQemTiffView::PrintRasterPage(QPainter& painter, int index, const QRect& page) {
  const QImage* image = m_document.GetProcessedDIB(index);
  if (!image) image = m_document.GetHDIB(index);
  // Returning here leaves the sheet blank, since Print has already moved on to it. The width check
  // also protects the division below.
  if (!image || image->isNull() || image->width() <= 0) return;
  // Scaled to the printable width; a page that would run past the sheet's end is fitted to it.
  QSize size(page.width(), static_cast<int>(static_cast<double>(page.width()) * image->height() / image->width()));
  // On a sheet of 2000 x 2800 an image of 1000 x 2000 would need 4000 rows, so it is fitted to
  // 1400 x 2800 instead.
  if (size.height() > page.height()) size = image->size().scaled(page.size(), Qt::KeepAspectRatio);
  painter.drawImage(QRect(QPoint(0, 0), size), *image);
}

void CQemTiffView::PrintTextPage(QPainter& painter, int index, const QRect& page) {
  QFont font = TextFont();
  painter.setFont(font);
  painter.setPen(Qt::black);
  // Measured for the painter's device, because the printer's resolution gives other pixel heights
  // than the screen.
  const QFontMetrics metrics(font, painter.device());
  const QString sample = QString::fromUtf8(kMeasureSample) + QString(100, QLatin1Char('_'));
  const int X = metrics.horizontalAdvance(sample);
  // At least 1, as the page height is divided by it.
  const int L = std::max(1, static_cast<int>(metrics.height() * 1.2));
  m_nLineHeight = L;
  // A sheet 2800 high with L = 50 gives 56 - 3 = 53 lines, the three rows taken off being left for
  // margins. PrintPageCount uses this value as well.
  m_nLinesPerPrintPage = std::max(1, page.height() / L - 3);
  if (index < 0) return;  // measuring only
  const std::size_t count = m_document.GetTextLineCount();
  const std::size_t first = static_cast<std::size_t>(index) * static_cast<std::size_t>(m_nLinesPerPrintPage);
  const int right = std::min(X - 4 * L, page.width() - 4 * L);
  for (std::size_t k = 0; k < static_cast<std::size_t>(m_nLinesPerPrintPage) && first + k < count; ++k) {
    // Rows start one line height down, after a left margin of four. With L = 50 the first row
    // covers 50 to 99, as the corner points are inclusive. The max keeps the right edge from
    // falling left of the margin on a narrow sheet.
    const QRect line(QPoint(4 * L, static_cast<int>(k + 1) * L), QPoint(std::max(4 * L, right), static_cast<int>(k + 2) * L - 1));
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, LineText(m_document, first + k));
  }
}

// The kit's viewer calls back with this view as its context, so it must not outlive the view.
CQemTiffView::~CQemTiffView() { StopMarking(); }

// Only one marking runs at a time, so an earlier viewer is destroyed first. When this returns
// false, the callbacks passed in were not stored and done is not called.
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
  // The viewer's page numbers start at 1, so a current page of 0 becomes page 1.
  static_cast<void>(PdfViewerSetPage(m_pdfViewer, std::max(1, m_document.CurrentPage())));
  static_cast<void>(PdfViewerSetOnMarkRect(m_pdfViewer, &CQemTiffView::OnMarkRect, this));
  static_cast<void>(PdfViewerSetCursorMode(m_pdfViewer, kPdfViewerCursorMarkRect));
  m_markQuestion = std::move(question);
  m_markDone = std::move(done);
  widget->show();
  widget->raise();
  return true;
}

// Setting the handle to 0 makes a second call harmless and lets OnMarkRect ignore a late call from
// the destroyed viewer.
void CQemTiffView::StopMarking() {
  if (m_pdfViewer != 0) PdfViewerDestroyObject(m_pdfViewer);
  m_pdfViewer = 0;
}

QWidget* CQemTiffView::MarkingWidget() const { return m_pdfViewer ? PdfViewerGetHwnd(m_pdfViewer) : nullptr; }

void CQemTiffView::OnMarkRect(DWORD viewer, float x1, float y1, float x2, float y2, void* context) {
  auto* view = static_cast<CQemTiffView*>(context);
  if (!view || viewer != view->m_pdfViewer) return;
  int page = 0;
  // Both corners are converted in place to page coordinates; the page number comes from the first
  // corner alone.
  const bool converted = PdfViewerConvertPt(viewer, &x1, &y1, &page) && PdfViewerConvertPt(viewer, &x2, &y2, nullptr);
  // The question is asked only when both conversions worked, and without a question the rectangle
  // counts as confirmed.
  const bool confirmed = converted && (!view->m_markQuestion || view->m_markQuestion());
  // The kit's viewer goes before the answer is handed on: the flow may open the document again.
  MarkDone done = std::move(view->m_markDone);
  view->m_markQuestion = nullptr;
  // Queued, so that the viewer is not destroyed right here, inside its own callback. With the view
  // as context object, Qt drops the call if the view is deleted first.
  QMetaObject::invokeMethod(view, [view] { view->StopMarking(); }, Qt::QueuedConnection);
  if (!done) return;
  // The cast cuts off the fraction: 290 / 2.8 = 103.57 becomes 103.
  const auto scaled = [](double value) { return static_cast<int>(value * kMarkScale); };
  // Corners (290, 700) and (435, 640) give left 103, y 228, width 51 and height 21. The height is
  // y1 - y2 because page coordinates grow upwards.
  if (confirmed)
    done(true, page, scaled(x1), scaled(y2), scaled(x2 - x1), scaled(y1 - y2));
  else
    done(false, 0, 0, 0, 0, 0);
}
