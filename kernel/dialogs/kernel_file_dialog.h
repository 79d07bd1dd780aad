// CqemKernelFileDialog: the kernel's open and save dialog (Qt's own, not the desktop's) with a
// redraw entry for the caller's window and a watcher thread that repaints the chain whenever
// the dialog moves or changes size.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <QRect>
#include <QString>

#include "platform/ui/ui_types.h"

class CqemRedrawChain;
class QFileDialog;
class QWidget;

class CqemKernelFileDialog final {
 public:
  // filter in the framework's form: "Text|*.ext|All files (*.*)|*.*||". parentWindow may be 0
  // (the entry then holds no window) or another process's window.
  CqemKernelFileDialog(HWND parentWindow, bool open, const char* defaultExtension,
                       const char* fileName, const char* filter, QWidget* parent = nullptr);
  ~CqemKernelFileDialog();
  CqemKernelFileDialog(const CqemKernelFileDialog&) = delete;
  CqemKernelFileDialog& operator=(const CqemKernelFileDialog&) = delete;

  void SetTitle(const QString& title);
  // Asked when the user confirms a name; false keeps the dialog open (the check shows its own
  // message).
  void SetNameCheck(std::function<bool(const QString&)> check);

  // 1 (OK, the path in GetPathName) or 2 (cancel, also after an exception). The watcher has
  // ended when it returns.
  int DoModal();
  QString GetPathName() const { return m_path; }

  QFileDialog* Dialog() const noexcept;
  bool WatcherRunning() const noexcept { return m_bRunning.load(); }
  // Converts the framework's filter to Qt's ("Text (*.ext);;All files (*.*)").
  static QString QtFilter(const char* filter);

 private:
  class Window;
  void Watch(std::stop_token stop);

  std::unique_ptr<Window> m_dialog;
  std::unique_ptr<CqemRedrawChain> m_redraw;
  std::atomic<bool> m_bRunning{false};
  std::atomic<bool> m_bVisible{false};
  mutable std::mutex m_geometryLock;
  QRect m_geometry;  // the dialog's frame as last seen on the GUI thread
  QString m_path;
  friend class Window;
};
