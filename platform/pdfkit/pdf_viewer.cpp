// The viewer interface on poppler-qt6: a page widget with a rubber band for marking.
#include "platform/pdfkit/pdf_viewer.h"

#include <poppler-qt6.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/os/fault.h"
#include "platform/os/handles.h"

namespace {

// Puts a PDF viewer behind a plain C interface, where callers hold a numeric token and exported
// functions look up the object behind it. That object holds the document, page, rotation, fit and
// callback, while the widget keeps just the token and finds the object again when it paints or
// handles a mark. Setters change the object and drop the widget's cached picture, and the next
// paint renders it anew. A finished drag is reported in widget pixels, which PdfViewerConvertPt
// turns into page points. Painting and conversion must share Scale and Origin, or marks would miss
// what is on screen.
constexpr float kMinimumZoom = 0.05f;
constexpr float kMaximumZoom = 20.0f;
constexpr double kPointsPerInch = 72.0;

class PageWidget;

class ViewerObject final : public platform::HandleObject {
 public:
  ~ViewerObject() override;
  std::unique_ptr<Poppler::Document> document;
  // The parent widget may delete the page widget first. The QPointer then turns null, so later
  // calls and the destructor don't touch a dead widget.
  QPointer<PageWidget> widget;
  DWORD token = 0;
  // Counts from 1, with 0 meaning that no page is shown; poppler counts from 0, hence the page - 1
  // in its calls.
  int page = 0;
  // Kept at 0, 90, 180 or 270 by PdfViewerSetRotate; Turned and RotationOf rely on that.
  int rotate = 0;
  int fitMode = kPdfViewerFitPage;
  // Pixels per point, used when neither fit mode applies: 1.0 renders at 72 dpi, 2.0 at 144.
  float zoom = 1.0f;
  int cursorMode = kPdfViewerCursorBrowse;
  PdfViewerMarkRectFn onMarkRect = nullptr;
  void* markContext = nullptr;

  // The page's size in points as poppler shows it, before our rotation.
  QSizeF PageSize() const {
    if (!document || page < 1) return {};
    const std::unique_ptr<Poppler::Page> p = document->page(page - 1);
    return p ? p->pageSizeF() : QSizeF();
  }
  bool Turned() const { return rotate == 90 || rotate == 270; }
  // Pixels per point for the widget's size.
  double Scale(const QSize& area) const {
    const QSizeF size = PageSize();
    // Without a page there is nothing to divide by, so a neutral scale is returned.
    if (size.isEmpty()) return 1.0;
    // A quarter turn swaps the sides: a 612 x 792 page at 90 degrees is fitted as 792 x 612.
    const double w = Turned() ? size.height() : size.width();
    const double h = Turned() ? size.width() : size.height();
    // The tighter side wins: a 612 x 792 page in a 612 x 396 widget gives min(1.0, 0.5) = 0.5. The
    // floor of 0.01 keeps the scale above zero for a widget with no width or height, since the dpi
    // and the division in PdfViewerConvertPt depend on it.
    if (fitMode == kPdfViewerFitPage) return std::max(0.01, std::min(area.width() / w, area.height() / h));
    if (fitMode == kPdfViewerFitWidth) return std::max(0.01, area.width() / w);
    return zoom;
  }
  // The top left of the page image: centred where it is smaller than the widget.
  QPointF Origin(const QSize& area, const QSize& image) const {
    // An 800 pixel wide widget with a 600 pixel image gives a left edge of 100. A larger image
    // starts at 0, so its right and bottom parts are cut off.
    return QPointF(std::max(0, (area.width() - image.width()) / 2), std::max(0, (area.height() - image.height()) / 2));
  }
};

std::shared_ptr<ViewerObject> Find(DWORD viewer) { return platform::HandleGet<ViewerObject>(viewer); }

Poppler::Page::Rotation RotationOf(int degrees) {
  switch (degrees) {
    case 90: return Poppler::Page::Rotate90;
    case 180: return Poppler::Page::Rotate180;
    case 270: return Poppler::Page::Rotate270;
    default: return Poppler::Page::Rotate0;
  }
}

// Swallows poppler's debug and error messages.
void QuietPoppler(const QString&, const QVariant&) {}

class PageWidget final : public QWidget {
 public:
  PageWidget(DWORD token, QWidget* parent) : QWidget(parent), m_token(token) {
    setObjectName(QStringLiteral("qemPDFviewer"));
    // paintEvent fills the whole rectangle itself, so Qt need not clear the background first.
    setAutoFillBackground(false);
  }
  // The picture of the shown page for the current size, made again after any change.
  void Invalidate() {
    m_image = QImage();
    update();
  }
  QSize ImageSize() const { return m_image.size(); }
  const QImage& Image() {
    Render();
    return m_image;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Exceptions must not travel through Qt's event dispatch, so they are noted and end here.
    try {
      QPainter painter(this);
      // Filled before the image check, so a viewer with no document still shows a plain grey area.
      painter.fillRect(rect(), Qt::gray);
      Render();
      if (m_image.isNull()) return;
      const auto viewer = Find(m_token);
      if (!viewer) return;
      painter.drawImage(viewer->Origin(size(), m_image.size()), m_image);
      if (m_dragging) {
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.drawRect(QRect(m_start, m_end).normalized());
      }
    } catch (...) {
      platform::NoteCaught(__func__);
    }
  }
  // The scale may depend on the widget's size, so the old picture can't be kept; the paint after
  // the resize makes the new one.
  void resizeEvent(QResizeEvent*) override { m_image = QImage(); }
  void mousePressEvent(QMouseEvent* event) override {
    const auto viewer = Find(m_token);
    // The mode is checked only at the press: a drag already begun runs to its end even if the mode
    // changes meanwhile.
    if (!viewer || viewer->cursorMode != kPdfViewerCursorMarkRect || event->button() != Qt::LeftButton) return;
    m_dragging = true;
    m_start = m_end = event->position().toPoint();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!m_dragging) return;
    m_end = event->position().toPoint();
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!m_dragging || event->button() != Qt::LeftButton) return;
    m_dragging = false;
    m_end = event->position().toPoint();
    update();
    const auto viewer = Find(m_token);
    // The drag may go in any direction: from (200, 150) to (50, 40) is reported as left 50, top
    // 40, right 200, bottom 150.
    const int left = std::min(m_start.x(), m_end.x()), right = std::max(m_start.x(), m_end.x());
    const int top = std::min(m_start.y(), m_end.y()), bottom = std::max(m_start.y(), m_end.y());
    // A click without a drag marks nothing.
    if (!viewer || !viewer->onMarkRect || right - left < 2 || bottom - top < 2) return;
    viewer->onMarkRect(m_token, static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                       static_cast<float>(bottom), viewer->markContext);
  }

 private:
  void Render() {
    // A null image is the sign that rendering is due. If rendering fails the image stays null, and
    // the next paint tries again.
    if (!m_image.isNull()) return;
    const auto viewer = Find(m_token);
    if (!viewer || !viewer->document || viewer->page < 1) return;
    const std::unique_ptr<Poppler::Page> page = viewer->document->page(viewer->page - 1);
    if (!page) return;
    // The scale is in pixels per point and there are 72 points to the inch, so a scale of 0.5
    // renders at 36 dpi.
    const double dpi = viewer->Scale(size()) * kPointsPerInch;
    const QImage rendered = page->renderToImage(dpi, dpi, -1, -1, -1, -1, RotationOf(viewer->rotate));
    if (!rendered.isNull()) m_image = rendered.convertToFormat(QImage::Format_RGB32);
  }

  DWORD m_token;
  QImage m_image;
  bool m_dragging = false;
  QPoint m_start;
  QPoint m_end;
};

// Defined where the widget's class is complete: the widget goes with its object.
ViewerObject::~ViewerObject() { delete widget.data(); }

// Runs the body of an exported function and turns any exception into the given failure value,
// because none may cross the C boundary. Result is deduced from that value, so it must have the
// function's return type.
template <class Result, class Fn>
Result Guarded(const char* name, Result failure, Fn&& fn) {
  try {
    return fn();
  } catch (...) {
    return platform::Caught(name, failure);
  }
}

// Only drops the picture and requests a repaint; rendering waits for the paint event, so several
// setters in a row cost one rendering.
void Refresh(ViewerObject& viewer) {
  if (viewer.widget) viewer.widget->Invalidate();
}

}  // namespace

extern "C" {

BOOL PdfViewerInitialize() { return TRUE; }
BOOL PdfViewerUnInitialize() { return TRUE; }

DWORD PdfViewerCreateObjectA(QWidget* parent) {
  return Guarded(__func__, DWORD{0}, [&] {
    if (!parent) return DWORD{0};
    auto viewer = std::make_shared<ViewerObject>();
    // The object is registered before its widget exists, because the widget needs the token to
    // find it.
    const DWORD token = platform::HandleInsert(viewer);
    viewer->token = token;
    viewer->widget = new PageWidget(token, parent);
    viewer->widget->resize(parent->size());
    viewer->widget->show();
    return token;
  });
}

void PdfViewerDestroyObject(DWORD viewer) {
  try {
    if (Find(viewer)) static_cast<void>(platform::HandleErase(viewer));
  } catch (...) {
    platform::NoteCaught(__func__);
  }
}

QWidget* PdfViewerGetHwnd(DWORD viewer) {
  return Guarded(__func__, static_cast<QWidget*>(nullptr), [&]() -> QWidget* {
    const auto object = Find(viewer);
    return object ? object->widget.data() : nullptr;
  });
}

BOOL PdfViewerOpenA(DWORD viewer, const char* path, const char* password) {
  return Guarded(__func__, FALSE, [&]() -> BOOL {
    const auto object = Find(viewer);
    if (!object || !path) return FALSE;
    // The old document goes before the new one is tried, so a failed open leaves the viewer empty.
    // Rotation, fit and zoom carry over.
    object->document.reset();
    object->page = 0;
    // A static initialiser runs once per process, so the message handler is installed at the first
    // open only.
    static const bool quiet = [] {
      Poppler::setDebugErrorFunction(&QuietPoppler, QVariant());
      return true;
    }();
    static_cast<void>(quiet);
    const QByteArray secret = password ? QByteArray(password) : QByteArray();
    // The one password is offered as both owner and user password, so either kind opens the file.
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(QString::fromLocal8Bit(path), secret, secret);
    // A document still locked after loading did not accept the password. Requiring at least one
    // page makes page 1 valid below.
    if (!document || document->isLocked() || document->numPages() < 1) {
      Refresh(*object);
      return FALSE;
    }
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    object->document = std::move(document);
    object->page = 1;
    Refresh(*object);
    return TRUE;
  });
}

BOOL PdfViewerClose(DWORD viewer) {
  return Guarded(__func__, FALSE, [&]() -> BOOL {
    const auto object = Find(viewer);
    if (!object) return FALSE;
    object->document.reset();
    object->page = 0;
    Refresh(*object);
    return TRUE;
  });
}

int PdfViewerGetPageCount(DWORD viewer) {
  return Guarded(__func__, 0, [&] {
    const auto object = Find(viewer);
    return object && object->document ? object->document->numPages() : 0;
  });
}

int PdfViewerGetPage(DWORD viewer) {
  return Guarded(__func__, 0, [&] {
    const auto object = Find(viewer);
    return object ? object->page : 0;
  });
}

BOOL PdfViewerSetPage(DWORD viewer, int page) {
  return Guarded(__func__, FALSE, [&]() -> BOOL {
    const auto object = Find(viewer);
    if (!object || !object->document || page < 1 || page > object->document->numPages()) return FALSE;
    // Setting the page already shown succeeds without a new rendering.
    if (object->page != page) {
      object->page = page;
      Refresh(*object);
    }
    return TRUE;
  });
}

int PdfViewerGetRotate(DWORD viewer) {
  return Guarded(__func__, 0, [&] {
    const auto object = Find(viewer);
    return object ? object->rotate : 0;
  });
}

BOOL PdfViewerSetRotate(DWORD viewer, int degrees) {
  return Guarded(__func__, FALSE, [&]() -> BOOL {
    const auto object = Find(viewer);
    if (!object) return FALSE;
    // The remainder of a negative number is negative in C++, so a full turn is added: -90 becomes
    // 270, and 450 becomes 90.
    const int turned = ((degrees % 360) + 360) % 360;
    // Rounds down to a quarter turn: 100 becomes 90.
    object->rotate = turned - turned % 90;
    Refresh(*object);
    return TRUE;
  });
}

int PdfViewerGetFitMode(DWORD viewer) {
  return Guarded(__func__, 0, [&] {
    const auto object = Find(viewer);
    return object ? object->fitMode : 0;
  });
}

BOOL PdfViewerSetFitMode(DWORD viewer, int mode) {
  return Guarded(__func__, FALSE, [&]() -> BOOL {
    const auto object = Find(viewer);
    if (!object || mode < kPdfViewerFitNone || mode > kPdfViewerFitWidth) return FALSE;
    object->fitMode = mode;
    Refresh(*object);
    return TRUE;
  });
}

BOOL PdfViewerSetZoom(DWORD viewer, float zoom) {
  return Guarded(__func__, FALSE, [&]() -> BOOL {
    const auto object = Find(viewer);
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!object || !(zoom >= kMinimumZoom && zoom <= kMaximumZoom)) return FALSE;
    object->zoom = zoom;
    Refresh(*object);
    return TRUE;
  });
}

BOOL PdfViewerSetCursorMode(DWORD viewer, int mode) {
  return Guarded(__func__, FALSE, [&]() -> BOOL {
    const auto object = Find(viewer);
    if (!object || (mode != kPdfViewerCursorBrowse && mode != kPdfViewerCursorMarkRect)) return FALSE;
    object->cursorMode = mode;
    if (object->widget)
      object->widget->setCursor(mode == kPdfViewerCursorMarkRect ? Qt::CrossCursor : Qt::ArrowCursor);
    return TRUE;
  });
}

int PdfViewerGetCursorMode(DWORD viewer) {
  return Guarded(__func__, 0, [&] {
    const auto object = Find(viewer);
    return object ? object->cursorMode : 0;
  });
}

BOOL PdfViewerSetOnMarkRect(DWORD viewer, PdfViewerMarkRectFn callback, void* context) {
  return Guarded(__func__, FALSE, [&]() -> BOOL {
    const auto object = Find(viewer);
    if (!object) return FALSE;
    // A null callback switches reporting off; the context is handed back to the callback
    // unchanged.
    object->onMarkRect = callback;
    object->markContext = context;
    return TRUE;
  });
}

// Takes a point in widget pixels and overwrites it with page points measured from the bottom left,
// as PDF does. On failure x and y stay as they were. Points outside the page are not clamped, so
// results may be negative or exceed the page size.
BOOL PdfViewerConvertPt(DWORD viewer, float* x, float* y, int* page) {
  return Guarded(__func__, FALSE, [&]() -> BOOL {
    const auto object = Find(viewer);
    if (!object || !object->document || object->page < 1 || !x || !y || !object->widget) return FALSE;
    const QSizeF size = object->PageSize();
    const QSize area = object->widget->size();
    const double scale = object->Scale(area);
    // The size is computed from the scale, not read from the cached picture, so conversion works
    // before the first paint.
    const QSize image(static_cast<int>(std::lround((object->Turned() ? size.height() : size.width()) * scale)),
                      static_cast<int>(std::lround((object->Turned() ? size.width() : size.height()) * scale)));
    const QPointF origin = object->Origin(area, image);
    // Shown points (rotated, from the top left), then back through our rotation.
    const double u = (*x - origin.x()) / scale;
    const double v = (*y - origin.y()) / scale;
    const double w = size.width();
    const double h = size.height();
    double px = u;
    double fromTop = v;
    // Undoes the clockwise turn. On a 612 x 792 page at 90 degrees, u = 100 and v = 50 give px =
    // 50 and fromTop = 692, so the final y is 792 - 692 = 100.
    switch (object->rotate) {
      case 90: px = v, fromTop = h - u; break;
      case 180: px = w - u, fromTop = h - v; break;
      case 270: px = w - v, fromTop = u; break;
      default: break;
    }
    *x = static_cast<float>(px);
    *y = static_cast<float>(h - fromTop);
    if (page) *page = object->page;
    return TRUE;
  });
}

}  // extern "C"
