// The thumbnails and their render worker.
#include "viewer/ui/thumbs_view.h"

#include <QMouseEvent>
#include <QPainter>

#include <string>

#include "platform/imaging/tiff_image.h"
#include "platform/os/file.h"
#include "platform/pdfkit/pdf2img.h"
#include "viewer/doc/tiff_doc.h"
#include "viewer/ui/temp_files.h"

namespace {

constexpr int kFrame = 10;

// One page through the kit at the thumbnail's resolution, or from the TIFF; null on failure.
QImage RenderPage(bool pdf, const std::string& path, const std::string& password, const std::string& scratch, int page) {
  if (!pdf) return platform::imaging::LoadTiffPage(path, page - 1);
  QImage image;
  static_cast<void>(Pdf2ImgInitialize());
  const DWORD object = Pdf2ImgCreateObject();
  if (object && Pdf2ImgOpenA(object, path.c_str(), password.c_str()) && Pdf2ImgCreateImageA(object, scratch.c_str()) &&
      page <= Pdf2ImgGetPageCount(object)) {
    static_cast<void>(Pdf2ImgSetRotateMode(object, 1));
    static_cast<void>(Pdf2ImgSetResolution(object, CqemThumbsView::kThumbDpi));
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

}  // namespace

CqemThumbsView::CqemThumbsView(CQemTiffDoc& document, QWidget* parent) : QWidget(parent), m_document(document) {
  setObjectName(QStringLiteral("thumbsView"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::gray);
  setPalette(palette);
}

CqemThumbsView::~CqemThumbsView() {
  if (m_worker.joinable()) m_worker.join();
}

void CqemThumbsView::OnUpdate() {
  ++m_generation;
  m_thumbs.clear();
  m_rendered = 0;
  resize(sizeHint());
  update();
}

QRect CqemThumbsView::ThumbRect(int page) const {
  return QRect(kLeft, kTop + (page - 1) * kPitch, kThumbWidth, m_thumbHeight);
}

QSize CqemThumbsView::sizeHint() const {
  return QSize(kLeft + kThumbWidth + kLeft, kTop + m_document.GetPageCount() * kPitch + kTop);
}

void CqemThumbsView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), Qt::gray);
  if (!m_document.IsTiffDocument() && !m_document.IsPdfDocument()) return;
  const int current = m_document.CurrentPage();
  int missing = 0;
  for (int page = 1; page <= m_document.GetPageCount(); ++page) {
    const QRect box = ThumbRect(page);
    // Only thumbnails that meet the painted area are drawn or asked for.
    if (!box.adjusted(-kFrame, -kFrame, kFrame, kFrame).intersects(event->rect())) continue;
    if (page == current) {
      painter.fillRect(box.adjusted(-kFrame, -kFrame, kFrame + 2, kFrame + 2), palette().button());
      painter.setPen(Qt::darkGray);
      painter.drawRect(box.adjusted(-kFrame + 4, -kFrame + 4, kFrame - 2, kFrame - 2));
    }
    const auto found = m_thumbs.find(page);
    if (found == m_thumbs.end()) {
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
  if (m_rendering.exchange(true)) return;
  if (m_worker.joinable()) m_worker.join();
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

void CqemThumbsView::TakeThumb(int generation, int page, QImage image) {
  m_rendering = false;
  if (generation != m_generation) return;
  if (image.isNull()) image = QImage(kThumbWidth, m_thumbHeight, QImage::Format_RGB32), image.fill(Qt::white);
  if (m_thumbs.empty()) m_thumbHeight = image.height();
  m_thumbs[page] = std::move(image);
  ++m_rendered;
  update();
}

void CqemThumbsView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  for (int page = m_document.GetPageCount(); page >= 1; --page) {
    if (!ThumbRect(page).contains(at, true)) continue;
    static_cast<void>(m_document.CurrentPage(page));
    update();
    if (m_onSelected) m_onSelected(page);
    return;
  }
  QWidget::mouseReleaseEvent(event);
}
