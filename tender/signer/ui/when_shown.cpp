// The watcher behind whenShown: on the widget until it is shown (only then has it a window), then
// on its window until the first exposure.
#include "tender/signer/ui/when_shown.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace tenmark {

namespace {

class ShownWatcher : public QObject {
 public:
  ShownWatcher(QWidget* widget, std::function<void()> work)
      : QObject(widget), m_widget(widget), m_work(std::move(work)) {
    widget->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_widget && event->type() == QEvent::Show && !m_window) {
      m_window = m_widget->windowHandle();
      if (m_window) m_window->installEventFilter(this);
    } else if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
      m_widget->removeEventFilter(this);
      m_window->removeEventFilter(this);
      QTimer::singleShot(0, m_widget, std::move(m_work));
      deleteLater();
    }
    return false;
  }

 private:
  QWidget* m_widget;
  QPointer<QWindow> m_window;
  std::function<void()> m_work;
};

}  // namespace

void whenShown(QWidget* widget, std::function<void()> work) {
  if (widget && work) new ShownWatcher(widget, std::move(work));  // owned by the widget
}

}  // namespace tenmark
