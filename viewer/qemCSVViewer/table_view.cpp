/*
 * Shows one page of the model in a scrollable window and keeps the loading off the window's
 * thread. Open starts a thread that fills the model, and a timer watches for its end; OnTimer then
 * joins the thread, lays the pages out and calls the loaded callback. A joinable m_loader is what
 * counts as loading, so the join itself switches the window from the progress text to the page.
 * Painting takes a freshly drawn PageImage each time and copies out the part the scroll bars
 * select.
 */
#include "viewer/qemCSVViewer/table_view.h"


#include <QPainter>
#include <QScrollBar>

#include <cstdint>
#include <utility>

#include "viewer/qemCSVViewer/csv_model.h"
#include "viewer/qemCSVViewer/table_viewer_dialog.h"
#include "viewer/qemCSVViewer/trace_log.h"

qemCSVDraw::qemCSVDraw(CqemCSV& model, std::function<void()> loaded, QWidget* parent)
    : QAbstractScrollArea(parent), m_model(model), m_loaded(std::move(loaded)) {
  setObjectName("CSVViewer");
  horizontalScrollBar()->setSingleStep(kLineStep);
  verticalScrollBar()->setSingleStep(kLineStep);
  m_timer.setInterval(kPollMs);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

// The thread works on this object's members and must be joined before they go; destroying a
// joinable std::thread would end the process.
qemCSVDraw::~qemCSVDraw() { StopLoader(); }

void qemCSVDraw::StopLoader() {
  qem::viewer::TableTrace::Report("qemCSVDraw", "StopLoader()");
  m_timer.stop();
  // Nothing to join when no load was started or OnTimer has already joined it.
  if (!m_loader.joinable()) return;
  m_stop = true;
  // The loader tests the flag at every line, so the join is short.
  m_loader.join();
}

bool qemCSVDraw::Open(const std::string& path) {
  qem::viewer::TableTrace::Report("qemCSVDraw", "Open()");
  // Close must come before the flags are reset: it raises m_stop to end an earlier load, and a new
  // thread that found the flag still set would load nothing.
  Close();
  m_path = path;
  m_stop = false;
  m_loaderEnded = false;
  m_loader = std::thread([this, path] {
    if (m_model.Init(path)) {
      std::int64_t pos = 0;
      // Each call stores one page and moves pos on; the loop ends at the last page or on a stop.
      // Init takes no flag, so a stop during the file read acts once Init returns.
      while (!m_stop && m_model.LoadNextPage(pos, &m_stop)) {
      }
    }
    // Set last, also after a failed Init, so that OnTimer's join hardly waits and the timer does
    // not poll forever.
    m_loaderEnded = true;
  });
  m_timer.start();
  viewport()->update();
  return true;
}

void qemCSVDraw::Close() {
  qem::viewer::TableTrace::Report("qemCSVDraw", "Close()");
  StopLoader();
  m_model.Release();
  m_nCurPage = 0;
  // Without a page the content counts as being as large as the viewport, which at zoom 1 leaves
  // nothing to scroll.
  m_nWidth = viewport()->width();
  m_nHeight = viewport()->height();
  m_fZoom = 1.0f;
  m_nZoomIndex = kDefaultZoomIndex;
  m_nLoaded = false;
  UpdateScrollBars();
  viewport()->update();
}

void qemCSVDraw::OnTimer() {
  // The repaint is only queued here. It shows the new page count while loading and, after a failed
  // load, the note that no file is loaded, since the join below has run by then.
  viewport()->update();
  if (!m_loaderEnded) return;
  m_timer.stop();
  // Must precede Relayout, which returns at once while the thread is joinable.
  m_loader.join();
  if (m_model.IsComplete()) {
    Relayout();
    m_nLoaded = true;
    if (m_loaded) m_loaded();
  } else {
    m_nLoaded = false;
  }
}

void qemCSVDraw::Relayout() {
  if (IsLoading()) return;
  QImage device(1, 1, QImage::Format_Mono);
  // The model measures its font on a paint device; a one-pixel image serves, as nothing is drawn
  // on it here.
  const QSizeF size = m_model.Layout(&device);
  m_nWidth = static_cast<int>(size.width());
  m_nHeight = static_cast<int>(size.height());
  if (m_model.PageCount() > 0) m_nCurPage = 1;
  UpdateScrollBars();
  viewport()->update();
}

// While a load runs the zoom is only stored; the Relayout at its end applies it to the scroll
// bars.
void qemCSVDraw::SetZoom(int index) {
  if (index < 0 || index >= static_cast<int>(kZoomPercent.size())) return;
  m_nZoomIndex = index;
  m_fZoom = static_cast<float>(kZoomPercent[static_cast<std::size_t>(index)]) * 0.01f;
  if (!IsLoading() && m_model.PageCount() > 0) {
    UpdateScrollBars();
    viewport()->update();
  }
}

void qemCSVDraw::FirstPage() {
  if (IsLoading()) return;
  m_nCurPage = m_model.PageCount() > 0 ? 1 : 0;
  viewport()->update();
}

void qemCSVDraw::PreviousPage() {
  if (IsLoading()) return;
  if (m_nCurPage > 1) --m_nCurPage;
  viewport()->update();
}

void qemCSVDraw::NextPage() {
  if (IsLoading()) return;
  if (m_nCurPage < m_model.PageCount()) ++m_nCurPage;
  viewport()->update();
}

void qemCSVDraw::LastPage() {
  if (IsLoading()) return;
  m_nCurPage = m_model.PageCount();
  viewport()->update();
}

// The range is the part of the zoomed page that does not fit: a page 800 wide at 200 % in a
// viewport of 600 gives 0 to 1000. Both bars return to the start, so a new zoom or window size
// shows the top left corner.
void qemCSVDraw::UpdateScrollBars() {
  const int width = static_cast<int>(static_cast<float>(m_nWidth) * m_fZoom);
  const int height = static_cast<int>(static_cast<float>(m_nHeight) * m_fZoom);
  horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setValue(0);
}

QImage qemCSVDraw::PageImage() const {
  if (m_nCurPage == 0 || IsLoading() || m_nWidth <= 0 || m_nHeight <= 0) return {};
  const int width = static_cast<int>(static_cast<float>(m_nWidth) * m_fZoom);
  const int height = static_cast<int>(static_cast<float>(m_nHeight) * m_fZoom);
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  QPainter painter(&image);
  // The painter does the zooming, so DrawPage gets the unzoomed page rectangle and needs to know
  // nothing of the zoom.
  painter.scale(m_fZoom, m_fZoom);
  m_model.DrawPage(painter, QRect(0, 0, m_nWidth, m_nHeight), m_nCurPage);
  painter.end();
  // Black on white, as the page is.
  return image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

QString qemCSVDraw::Note() const {
  // The page count is put in for %1, so a language text for this id needs that placeholder too.
  if (IsLoading())
    return qemCSVViewer::Text(qemCSVViewer::kTextLoading, "Loading data ... page:%1")
        .arg(m_model.PagesDone());
  if (m_nCurPage == 0) return qemCSVViewer::Text(qemCSVViewer::kTextNoFile, "No file loaded!");
  return {};
}

void qemCSVDraw::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QRect client = viewport()->rect();
  painter.fillRect(client, palette().button());
  if (IsLoading()) {
    painter.drawText(client, Qt::AlignCenter, Note());
    return;
  }
  if (m_nCurPage == 0) {
    painter.drawRect(client.adjusted(0, 0, -1, -1));
    painter.drawText(client, Qt::AlignCenter, Note());
    return;
  }
  const QImage page = PageImage();
  // A page smaller than the window is centred: 400 in 600 gives an offset of 100. A larger one
  // starts at 0 and is moved by the scroll bars instead.
  const int ox = client.width() > page.width() ? (client.width() - page.width()) / 2 : 0;
  const int oy = client.height() > page.height() ? (client.height() - page.height()) / 2 : 0;
  // The offset of 1 and the size less 2 leave a one-pixel border free for the frame drawn
  // afterwards.
  painter.drawImage(QPoint(ox + 1, oy + 1), page,
                    QRect(horizontalScrollBar()->value(), verticalScrollBar()->value(), client.width() - 2,
                          client.height() - 2));
  painter.drawRect(client.adjusted(0, 0, -1, -1));
}

void qemCSVDraw::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (m_model.PageCount() == 0 || IsLoading()) {
    m_nWidth = viewport()->width();
    m_nHeight = viewport()->height();
  }
  UpdateScrollBars();
}

void qemCSVDraw::scrollContentsBy(int, int) { viewport()->update(); }
