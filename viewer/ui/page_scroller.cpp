// Scrolling of the page view and page turning at a page's ends.
#include "viewer/ui/page_scroller.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "viewer/ui/page_view.h"

// Scrolls a page view whose size it sets itself, and turns to the neighbouring page when scrolling
// goes on past an end. A change of the view's layout, a resize of the viewport and a page turn all
// lead to Relayout. The paging keys and the wheel try TurnPage at a limit and fall back to normal
// scrolling if it returns false. Two optional callbacks lead outward: one carries out page
// commands, the other is told when the scroll position or range changes.
CQemPageScroller::CQemPageScroller(CQemTiffView* view, QWidget* parent) : QScrollArea(parent), m_view(view) {
  setObjectName(QStringLiteral("pageScroller"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(false);
  setFocusPolicy(Qt::StrongFocus);
  setBackgroundRole(QPalette::Dark);
  setWidget(view);
  view->SetOnLayoutChanged([this] { Relayout(); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (m_onScrolled) m_onScrolled();
  });
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
    if (m_onScrolled) m_onScrolled();
  });
}

void CQemPageScroller::Relayout() {
  // Resizing the view can show or hide a scroll bar, which resizes the viewport and leads back
  // here through viewportEvent; the flag stops that recursion.
  if (m_bInRelayout || !m_view) return;
  m_bInRelayout = true;
  // Twice: the first size may bring or remove a scroll bar, which changes the pane.
  for (int pass = 0; pass < 2; ++pass) {
    const QSize pane = viewport()->size();
    const QSize content = m_view->ContentSize(pane);
    m_view->resize(std::max(content.width(), pane.width()), std::max(content.height(), pane.height()));
  }
  m_bInRelayout = false;
  m_view->update();
  if (m_onScrolled) m_onScrolled();
}

bool CQemPageScroller::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Resize) {
    const bool handled = QScrollArea::viewportEvent(event);
    Relayout();
    return handled;
  }
  return QScrollArea::viewportEvent(event);
}

void CQemPageScroller::VisiblePart(int& top, int& extent) const {
  const int range = m_view ? m_view->height() : 0;
  const int pane = viewport()->height();
  if (range <= 0) {
    top = 0;
    extent = 100;
    return;
  }
  // Percentages of the view's height, rounded down: height 2000, pane 500 and bar value 750 give
  // top 37 and extent 25. The wider type keeps the product from overflowing int.
  top = static_cast<int>(static_cast<long long>(verticalScrollBar()->value()) * 100 / range);
  extent = range < pane ? 100 : static_cast<int>(static_cast<long long>(pane) * 100 / range);
}

bool CQemPageScroller::TurnPage(bool forward) {
  if (!m_onPageCommand) return false;
  if (!m_onPageCommand(forward ? CQemTiffView::kCmdNextPage : CQemTiffView::kCmdPreviousPage)) return false;
  // The bar's range must fit the new page before the value is set, or going back could miss that
  // page's end.
  Relayout();
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(forward ? bar->minimum() : bar->maximum());
  return true;
}

void CQemPageScroller::keyPressEvent(QKeyEvent* event) {
  QScrollBar* bar = verticalScrollBar();
  switch (event->key()) {
    case Qt::Key_PageDown:
    case Qt::Key_Space:
      // On a page that fits the pane, minimum and maximum are equal, so each press tries to turn.
      if (bar->value() >= bar->maximum() && TurnPage(true)) return event->accept();
      bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
      return event->accept();
    case Qt::Key_PageUp:
      if (bar->value() <= bar->minimum() && TurnPage(false)) return event->accept();
      bar->triggerAction(QAbstractSlider::SliderPageStepSub);
      return event->accept();
    case Qt::Key_Home:
      bar->setValue(bar->minimum());
      return event->accept();
    case Qt::Key_End:
      bar->setValue(bar->maximum());
      return event->accept();
    default:
      QScrollArea::keyPressEvent(event);
  }
}

void CQemPageScroller::wheelEvent(QWheelEvent* event) {
  QScrollBar* bar = verticalScrollBar();
  const int delta = event->angleDelta().y();
  if (delta < 0 && bar->value() >= bar->maximum() && TurnPage(true)) return event->accept();
  if (delta > 0 && bar->value() <= bar->minimum() && TurnPage(false)) return event->accept();
  QScrollArea::wheelEvent(event);
}
