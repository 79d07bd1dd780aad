// The thumbnails, their render worker, the text miniature and the header.
#include "viewer/ui/thumbs_view.h"

#include <QFont>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <string>

#include "platform/imaging/tiff_image.h"
#include "platform/os/file.h"
#include "platform/os/library.h"
#include "platform/pdfkit/pdf2img.h"
#include "platform/suite/ctl/message_box.h"
#include "platform/ui/qt/images.h"
#include "platform/ui/qt/message_box.h"
#include "platform/ui/qt/resources.h"
#include "viewer/doc/tiff_doc.h"
#include "viewer/doc/temp_files.h"

namespace {

// Draws a column of page thumbnails, or one miniature for a text document, below a header that can
// be closed. Painting drives the rendering: paintEvent notes the first visible page without a
// picture, StartRender lets a worker make it, and TakeThumb stores it on the interface thread and
// asks for another paint, which finds the next gap. The worker gets copies of its inputs, and
// m_generation marks results that belong to an earlier state of the view. ThumbRect and sizeHint
// both build on HeaderHeight, so hiding the header moves the thumbnails up and shrinks the widget.
constexpr int kFrame = 10;
constexpr int kHeaderBar = 8;
// The line height below which a miniature's lines are strokes.
constexpr double kStrokeLineHeight = 5.0;
// Gives a miniature its least width, so a document of very short lines does not become a sliver.
constexpr const char* kMeasureText = "XX\xC3\x96\xC3\x96yy\xC3\x96\xC3\x96XX";

// One page through the kit at the thumbnail's resolution, or from the TIFF; null on failure.
QImage RenderPage(bool pdf, const std::string& path, const std::string& password, const std::string& scratch, int page) {
  // Pages count from 1 in the view and from 0 in the TIFF loader: page 1 is index 0. This path
  // uses neither the kit nor the scratch file.
  if (!pdf) return platform::imaging::LoadTiffPage(path, page - 1);
  QImage image;
  static_cast<void>(Pdf2ImgInitialize());
  const DWORD object = Pdf2ImgCreateObject();
  // The conditions run in order and stop at the first failure, so the page count is asked only of
  // an opened document. The object is closed and destroyed below in either case.
  if (object && Pdf2ImgOpenA(object, path.c_str(), password.c_str()) && Pdf2ImgCreateImageA(object, scratch.c_str()) &&
      page <= Pdf2ImgGetPageCount(object)) {
    static_cast<void>(Pdf2ImgSetRotateMode(object, 1));
    static_cast<void>(Pdf2ImgSetResolution(object, CqemThumbsView::kThumbDpi));
    // The picture is read back from the scratch file, which must happen before the file is deleted
    // at the end.
    if (Pdf2ImgRenderPage(object, page)) image = platform::imaging::LoadImageFile(scratch);
    static_cast<void>(Pdf2ImgCloseImage(object));
  }
  if (object) {
    static_cast<void>(Pdf2ImgClose(object));
    Pdf2ImgDestroyObject(object);
  }
  static_cast<void>(Pdf2ImgUnInitialize());
  static_cast<void>(DeleteFileA(scratch.c_str()));
  return image;
}

QImage ProgramBitmap(UINT id) {
  HBITMAP bitmap = LoadBitmapA(nullptr, MAKEINTRESOURCEA(id));
  if (!bitmap) return {};
  // Convert first, delete after: the handle is needed for the conversion, and callers only receive
  // the QImage.
  QImage image = platform::ui::BitmapImage(bitmap);
  static_cast<void>(DeleteObject(bitmap));
  return image;
}

QImage ProgramIcon(UINT id) {
  HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(id));
  if (!icon) return {};
  return platform::ui::IconImage(icon).pixmap(32, 32).toImage();
}

QFont MiniatureFont(double pixels) {
  QFont font(QStringLiteral("Courier"));
  font.setStyleHint(QFont::TypeWriter);
  // A pixel size below 1 is not valid for QFont, so heavily shrunken miniatures keep a 1-pixel
  // font while their line spacing goes on shrinking.
  font.setPixelSize(std::max(1, static_cast<int>(pixels)));
  return font;
}

}  // namespace

CqemThumbsView::CqemThumbsView(CQemTiffDoc& document, QWidget* parent) : QWidget(parent), m_document(document) {
  setObjectName(QStringLiteral("thumbsView"));
  setAutoFillBackground(true);
  // Without tracking, move events arrive only while a mouse button is held, which is all the close
  // box needs.
  setMouseTracking(false);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::gray);
  setPalette(palette);
}

// Waits for a page still being rendered. Destroying a joinable std::thread would end the program,
// and the worker uses this view to post its result. A result already queued is dropped by Qt
// together with the view.
CqemThumbsView::~CqemThumbsView() {
  if (m_worker.joinable()) m_worker.join();
}

// Call this when the document changes. Raising the generation first makes a picture still in the
// works count as outdated when it arrives, so it cannot land among the new document's pages.
void CqemThumbsView::OnUpdate() {
  ++m_generation;
  m_thumbs.clear();
  m_rendered = 0;
  m_textThumb = QImage();
  m_bTextThumbTried = false;
  // Must come before sizeHint, whose header height depends on the loaded banner.
  LoadHeaderImages();
  resize(sizeHint());
  update();
}

void CqemThumbsView::LoadHeaderImages() {
  if (m_bHeaderImagesLoaded) return;
  // Set before loading, so a missing bitmap is not looked for again at each paint.
  m_bHeaderImagesLoaded = true;
  m_hBanner = ProgramBitmap(kBannerBitmap);
  m_hWarning = ProgramBitmap(kWarningBitmap);
  m_hSignedIcon = ProgramIcon(kSignedIcon);
}

// Without a banner the height is 0 even when the header is switched on, which also turns off the
// close box. A banner 40 pixels high gives 48.
int CqemThumbsView::HeaderHeight() const {
  return m_bShowHeader && !m_hBanner.isNull() ? m_hBanner.height() + kHeaderBar : 0;
}

// Both corners belong to the rectangle: at width 200 it covers x 176 to 192 and y 8 to 22. It
// follows the right edge, so it is worked out anew on each call.
QRect CqemThumbsView::CloseBox() const { return QRect(QPoint(width() - 24, 8), QPoint(width() - 8, 22)); }

void CqemThumbsView::ToggleHeader() {
  m_bShowHeader = !m_bShowHeader;
  m_bClosePressed = false;
  resize(sizeHint());
  update();
}

// Both values are percentages of the text, drawn as a marker by DrawTextThumb; paged documents
// show no marker and need no repaint.
void CqemThumbsView::SetTextPosition(int top, int visible) {
  m_nTextTop = top;
  m_nTextVisible = visible;
  if (m_document.IsTextDocument()) update();
}

// Pages lie kPitch apart whatever their height, so page 3 starts two pitches below page 1. A text
// document has a single rectangle and ignores the number.
QRect CqemThumbsView::ThumbRect(int page) const {
  if (m_document.IsTextDocument()) {
    const int height = m_textThumb.isNull() ? m_thumbHeight : m_textThumb.height();
    return QRect(kLeft, HeaderHeight() + kTop, kThumbWidth, height);
  }
  return QRect(kLeft, HeaderHeight() + kTop + (page - 1) * kPitch, kThumbWidth, m_thumbHeight);
}

// Until the miniature exists, a text document counts as one page; DrawTextThumb resizes again once
// the real height is known.
QSize CqemThumbsView::sizeHint() const {
  const int pages = m_document.IsTextDocument() ? 1 : m_document.GetPageCount();
  const int tall = m_document.IsTextDocument() && !m_textThumb.isNull() ? m_textThumb.height() + kTop
                                                                       : pages * kPitch;
  return QSize(kLeft + kThumbWidth + kLeft, HeaderHeight() + kTop + tall + kTop);
}

// Measures the lines at a tiny font, shrinks the layout until it fits kMaxImageHeight, then draws
// text or, when lines get too low to read, strokes. A null image comes back if the picture cannot
// be allocated.
QImage CqemThumbsView::TextMiniature(const std::vector<std::string>& lines) {
  // One point at the screen's resolution.
  QImage probe(1, 1, QImage::Format_RGB32);
  double fontHeight = std::max(1.0, probe.logicalDpiY() / 72.0);
  QFontMetricsF metrics(MiniatureFont(fontHeight), &probe);
  double width = metrics.horizontalAdvance(QString::fromUtf8(kMeasureText));
  double total = metrics.height();
  const double first = total;
  double line = 1.2 * first;
  std::vector<double> widths;
  widths.reserve(lines.size());
  for (const std::string& text : lines) {
    widths.push_back(metrics.horizontalAdvance(QString::fromUtf8(text.c_str())));
    width = std::max(width, widths.back());
    total += line;
  }
  // The widest line at the first size: each stroke is as long as its line against it.
  const double measured = std::max(width, 1.0);
  double imageHeight = line + total;
  // Everything shrinks by the same factor, so proportions hold. A picture 1.5 times the limit
  // takes four rounds: 1.5 × 0.9^4 is about 0.98. The measured widths keep their first size, since
  // only their ratio is used later.
  while (imageHeight > kMaxImageHeight) {
    imageHeight *= 0.9;
    fontHeight *= 0.9;
    line *= 0.9;
    width *= 0.9;
  }
  const bool strokes = line < kStrokeLineHeight;
  QImage image(std::max(1, static_cast<int>(width)), std::max(1, static_cast<int>(imageHeight)), QImage::Format_RGB32);
  if (image.isNull()) return image;
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(MiniatureFont(fontHeight));
  painter.setPen(Qt::black);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // Worked out from the index, not by adding rounded steps, so rounding does not pile up: a line
    // height of 2.4 gives tops 2, 4 and 7. The first line starts one line height down, as a
    // margin.
    const int top = static_cast<int>((static_cast<double>(k) + 1) * line);
    const QRect box(static_cast<int>(line), top, static_cast<int>(width - 2 * line), static_cast<int>(line));
    if (box.top() >= image.height()) break;
    if (strokes) {
      // If box.right() is 100, a line half as wide as the widest ends at 50. The lower bound in
      // the next line keeps very short lines visible as a dot, while empty lines draw nothing.
      const int right = static_cast<int>(box.right() * widths[k] / measured);
      if (widths[k] > 0) painter.drawLine(box.left(), box.bottom(), std::max(box.left(), right), box.bottom());
    } else {
      painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromUtf8(lines[k].c_str()));
    }
  }
  return image;
}

void CqemThumbsView::DrawCloseBox(QPainter& painter, bool pushed) {
  QStyleOptionButton option;
  option.initFrom(this);
  option.rect = CloseBox();
  option.state = QStyle::State_Enabled | (pushed ? QStyle::State_Sunken : QStyle::State_Raised);
  style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
  painter.setPen(QPen(Qt::black, 1.5));
  const QRect cross = CloseBox().adjusted(4, 3, -4, -3).translated(pushed ? 1 : 0, pushed ? 1 : 0);
  painter.drawLine(cross.topLeft(), cross.bottomRight());
  painter.drawLine(cross.topRight(), cross.bottomLeft());
  m_bCloseDrawnPushed = pushed;
}

void CqemThumbsView::DrawHeader(QPainter& painter) {
  const int header = HeaderHeight();
  if (header > 0) {
    const int bannerHeight = m_hBanner.height();
    painter.fillRect(QRect(0, 0, width(), bannerHeight), Qt::white);
    painter.drawImage(width() - m_hBanner.width(), 0, m_hBanner);
    // The strip reaches past the right edge, so the panel's right border is cut off and the strip
    // seems to run on.
    const QRect bar(0, bannerHeight, width() + kHeaderBar, kHeaderBar);
    painter.fillRect(bar, palette().button());
    qDrawShadePanel(&painter, bar, palette(), false, 1);
    const bool warned =
        m_document.HasPages() && (!m_document.LastWarning().empty() || !m_document.PendingWarning().empty());
    if (warned && !m_hWarning.isNull()) {
      // The host is asked for room for both pictures side by side, for instance 160 + 24 = 184, so
      // the sign need not cover the banner.
      if (m_ensureWidth) m_ensureWidth(m_hBanner.width() + m_hWarning.width());
      // Combined with AND: the sign's white leaves the banner as it is.
      painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
      painter.drawImage(0, 0, m_hWarning);
      // Back to normal drawing, or the close box and signed icon would be combined with the
      // background as well.
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    DrawCloseBox(painter, m_bClosePressed);
  }
  // Shown even when the header is hidden; it then sits 3 pixels from the top, because the header
  // height is 0.
  if (!m_hSignedIcon.isNull() && m_document.HasSignatures()) painter.drawImage(width() - 35, header + 3, m_hSignedIcon);
}

void CqemThumbsView::DrawTextThumb(QPainter& painter) {
  if (!m_bTextThumbTried) {
    // Set before the attempt, so a failure is reported once and not at each repaint. OnUpdate
    // clears it for the next document.
    m_bTextThumbTried = true;
    std::vector<std::string> lines;
    lines.reserve(m_document.GetTextLineCount());
    for (std::size_t i = 0; i < m_document.GetTextLineCount(); ++i) lines.push_back(m_document.GetTextLine(i));
    const QImage miniature = TextMiniature(lines);
    if (miniature.isNull()) {
      std::string text = m_loadText ? m_loadText(kTextMiniatureTooLarge) : std::string();
      // The size that could not be made is named in the message.
      for (const auto& [mark, value] : {std::pair<std::string, int>{"%1", miniature.width()}, {"%2", miniature.height()}})
        if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, 2, std::to_string(value));
      static_cast<void>(qemMessageBox(text.c_str(), MB_TOPMOST, nullptr));
    } else {
      // Multiplying before dividing keeps the integer result exact enough. The aspect ratio is
      // ignored so that the height limit can squeeze a very long text without narrowing it.
      m_textThumb = miniature.scaled(kThumbWidth, std::min(kMaxImageHeight, miniature.height() * kThumbWidth /
                                                                              std::max(1, miniature.width())),
                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      resize(sizeHint());
    }
  }
  if (m_textThumb.isNull()) return;
  const QRect box = ThumbRect(1);
  painter.drawImage(box, m_textThumb);
  // The marker of the part the page view shows.
  if (m_nTextTop < 0 || m_nTextTop > 100) return;
  const int height = box.height();
  // On a miniature 400 pixels high, a position of 25 puts the marker 100 pixels down, and a
  // visible share of 10 makes it 40 high. It is at least 1 pixel high.
  const int top = HeaderHeight() + kTop + m_nTextTop * height / 100;
  painter.fillRect(QRect(30, top, 16, std::max(1, m_nTextVisible * height / 100)), palette().button());
}

void CqemThumbsView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), Qt::gray);
  LoadHeaderImages();
  DrawHeader(painter);
  if (m_document.IsTextDocument()) {
    DrawTextThumb(painter);
    return;
  }
  if (!m_document.IsTiffDocument() && !m_document.IsPdfDocument()) return;
  const int current = m_document.CurrentPage();
  int missing = 0;
  for (int page = 1; page <= m_document.GetPageCount(); ++page) {
    const QRect box = ThumbRect(page);
    // Only thumbnails that meet the painted area are drawn or asked for.
    if (!box.adjusted(-kFrame, -kFrame, kFrame, kFrame).intersects(event->rect())) continue;
    // The frame is drawn before the picture is looked up, so the current page is marked even while
    // its thumbnail is pending.
    if (page == current) {
      painter.fillRect(box.adjusted(-kFrame, -kFrame, kFrame + 2, kFrame + 2), palette().button());
      painter.setPen(Qt::darkGray);
      painter.drawRect(box.adjusted(-kFrame + 4, -kFrame + 4, kFrame - 2, kFrame - 2));
    }
    const auto found = m_thumbs.find(page);
    if (found == m_thumbs.end()) {
      // Only the first gap is kept, since one page is rendered at a time; the loop goes on to draw
      // the pictures already there.
      if (missing == 0) missing = page;
      continue;
    }
    painter.drawImage(box.topLeft(), found->second);
    const QString number = QString::number(page);
    const int boxWidth = page < 10 ? 15 : page < 100 ? 30 : 50;
    const QRect label(box.right() - boxWidth, box.bottom() - 20, boxWidth, 20);
    painter.fillRect(label, Qt::white);
    painter.setPen(page == current ? QColor(255, 0, 0) : QColor(0, 0, 0));
    painter.drawText(label, Qt::AlignLeft | Qt::AlignTop, number);
  }
  if (missing > 0) StartRender(missing);
}

void CqemThumbsView::StartRender(int page) {
  // The exchange lets one render through at a time. Requests made meanwhile are dropped, not
  // queued, because the paint after TakeThumb looks for gaps again.
  if (m_rendering.exchange(true)) return;
  // The previous thread has posted its result but is still joinable, and assigning over a joinable
  // std::thread would end the program.
  if (m_worker.joinable()) m_worker.join();
  // All document values are read here on the interface thread and copied into the worker, which
  // never touches the document itself.
  const bool pdf = m_document.IsPdfDocument();
  const std::string path = pdf ? m_document.GetDisplayPath() : m_document.GetPathName();
  const std::string password = m_document.GetPdfPassword();
  const std::string scratch = pdf ? MakeTempFileName(TempFiles(), "bmp", false) : std::string();
  const int generation = m_generation;
  m_worker = std::thread([this, pdf, path, password, scratch, page, generation] {
    QImage image = RenderPage(pdf, path, password, scratch, page);
    if (!image.isNull()) image = image.scaledToWidth(kThumbWidth, Qt::SmoothTransformation);
    // Back on the interface thread; a view that went meanwhile takes nothing.
    QMetaObject::invokeMethod(
        this, [this, generation, page, image] { TakeThumb(generation, page, image); }, Qt::QueuedConnection);
  });
}

// Runs on the interface thread, so the map needs no lock. The flag is cleared before the
// generation check; otherwise an outdated result would block rendering for good.
void CqemThumbsView::TakeThumb(int generation, int page, QImage image) {
  m_rendering = false;
  if (generation != m_generation) return;
  // A failed page gets a white sheet. Without an entry, paintEvent would ask for the same page
  // again and never reach those after it.
  if (image.isNull()) image = QImage(kThumbWidth, m_thumbHeight, QImage::Format_RGB32), image.fill(Qt::white);
  // The first picture sets the height used for all page rectangles.
  if (m_thumbs.empty()) m_thumbHeight = image.height();
  m_thumbs[page] = std::move(image);
  ++m_rendered;
  update();
}

// Only remembers the press; the header closes on release, so dragging out of the box cancels.
void CqemThumbsView::mousePressEvent(QMouseEvent* event) {
  if (HeaderHeight() > 0 && event->button() == Qt::LeftButton && CloseBox().contains(event->position().toPoint())) {
    m_bClosePressed = true;
    update(CloseBox());
  }
  QWidget::mousePressEvent(event);
}

void CqemThumbsView::mouseMoveEvent(QMouseEvent* event) {
  // Pushed only while the button is held inside the box.
  if (HeaderHeight() > 0 && m_bClosePressed) {
    const bool inside = CloseBox().contains(event->position().toPoint());
    if (inside != m_bCloseDrawnPushed) update(CloseBox());
  }
  QWidget::mouseMoveEvent(event);
}

void CqemThumbsView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!m_document.IsTextDocument()) {
    for (int page = m_document.GetPageCount(); page >= 1; --page) {
      // The strict test leaves out the rectangle's border pixels.
      if (!ThumbRect(page).contains(at, true)) continue;
      // The document changes page before the callback runs, so a listener that asks it sees the
      // new page.
      static_cast<void>(m_document.CurrentPage(page));
      update();
      if (m_onSelected) m_onSelected(page);
      break;
    }
  }
  // Closing needs the press and the release inside the box. A release elsewhere just clears the
  // press and redraws the box.
  if (HeaderHeight() > 0 && m_bClosePressed) {
    m_bClosePressed = false;
    if (CloseBox().contains(at)) {
      ToggleHeader();
    } else {
      update(CloseBox());
    }
  }
  QWidget::mouseReleaseEvent(event);
}
