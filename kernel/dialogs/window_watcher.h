// CqemWindowWatcher: places the banking dialog's print dialog at the desktop's lower right
// corner once it is shown, and closes it when the banking dialog is cancelled meanwhile.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

class CqemWindowWatcher final {
 public:
  // watching: the banking dialog's flag, cleared when it is cancelled; read, never written.
  explicit CqemWindowWatcher(const std::atomic<bool>& watching);
  // Stops the thread and waits for it.
  ~CqemWindowWatcher();
  CqemWindowWatcher(const CqemWindowWatcher&) = delete;
  CqemWindowWatcher& operator=(const CqemWindowWatcher&) = delete;

  // On the window's (GUI) thread, before it is shown: starts the thread, which looks every
  // 100 ms. The first time the window is shown it is moved (size kept) to Placement and
  // brought to the front; the thread ends once it is hidden again. With the flag cleared it
  // asks a shown window to close and ends. The widget itself is touched on its own thread
  // only: the thread posts its moves and closes there.
  void Start(QWidget* window);

  bool Placed() const noexcept { return m_bPlaced.load(); }
  bool Ended() const noexcept { return m_bEnded.load(); }

  // The top-left corner of a frame of that size whose right edge meets the desktop's right
  // edge and whose bottom lies 100 pixels above the desktop's bottom.
  static QPoint Placement(const QRect& desktop, const QSize& frame) noexcept;

 private:
  class Publisher;
  void Run(std::stop_token stop);

  const std::atomic<bool>& m_watching;
  std::mutex m_lock;  // guards m_pWindow and m_bShown; held while posting to the window
  QWidget* m_pWindow = nullptr;
  bool m_bShown = false;
  std::atomic<bool> m_bPlaced{false};
  std::atomic<bool> m_bEnded{false};
  std::unique_ptr<Publisher> m_publisher;
  std::jthread m_thread;
};
