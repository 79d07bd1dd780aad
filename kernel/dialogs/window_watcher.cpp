// The print dialog's watcher thread.
#include "kernel/dialogs/window_watcher.h"

#include <chrono>

#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>

#include "platform/ui/qt/platform_features.h"

// Tells the watcher, on the window's own thread, whether the window is shown. A hidden or
// destroyed window is never posted to.
class CqemWindowWatcher::Publisher final : public QObject {
 public:
  explicit Publisher(CqemWindowWatcher& watcher) : m_watcher(watcher) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Destroy) {
      std::lock_guard<std::mutex> lock(m_watcher.m_lock);
      m_watcher.m_bShown = type == QEvent::Show;
      if (type == QEvent::Destroy && watched == m_watcher.m_pWindow) m_watcher.m_pWindow = nullptr;
    }
    return false;
  }

 private:
  CqemWindowWatcher& m_watcher;
};

CqemWindowWatcher::CqemWindowWatcher(const std::atomic<bool>& watching) : m_watching(watching) {}

CqemWindowWatcher::~CqemWindowWatcher() {
  if (m_thread.joinable()) {
    m_thread.request_stop();
    m_thread.join();
  }
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_pWindow && m_publisher) m_pWindow->removeEventFilter(m_publisher.get());
}

QPoint CqemWindowWatcher::Placement(const QRect& desktop, const QSize& frame) noexcept {
  return {desktop.x() + desktop.width() - frame.width(), desktop.y() + desktop.height() - 100 - frame.height()};
}

void CqemWindowWatcher::Start(QWidget* window) {
  if (!window || m_thread.joinable()) return;
  m_publisher = std::make_unique<Publisher>(*this);
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_pWindow = window;
    m_bShown = window->isVisible();
  }
  window->installEventFilter(m_publisher.get());
  m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void CqemWindowWatcher::Run(std::stop_token stop) {
  using namespace std::chrono_literals;
  while (!stop.stop_requested()) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      QWidget* window = m_pWindow;
      if (!m_watching.load()) {
        if (window && m_bShown) QMetaObject::invokeMethod(window, [window] { window->close(); }, Qt::QueuedConnection);
        break;
      }
      if (!m_bPlaced.load() && window && m_bShown) {
        QMetaObject::invokeMethod(
            window,
            [window] {
              const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
              if (!screen) return;
              window->move(Placement(screen->geometry(), window->frameGeometry().size()));
              platform::ui::RaiseWindow(*window);
              window->activateWindow();
            },
            Qt::QueuedConnection);
        m_bPlaced = true;
      } else if (m_bPlaced.load() && (!window || !m_bShown)) {
        break;
      }
    }
    std::this_thread::sleep_for(100ms);
  }
  m_bEnded = true;
}
