// CqemRedrawChain: the windows to repaint after a modal step, newest first.
#pragma once

#include "platform/ui/ui_types.h"

// An entry lives on its owner's stack (or in a dialog) and is pushed by its constructor. The
// head is one process-wide pointer; entries are made and removed on the kernel host's thread
// (a file dialog's watcher only calls Redraw while its dialog's entry is in the chain).
class CqemRedrawChain {
 public:
  // hwnd 0: the current head's window (0 on an empty chain). The entry becomes the head.
  explicit CqemRedrawChain(HWND hwnd) noexcept;
  // Repaints and leaves the chain unless Pop did so already.
  virtual ~CqemRedrawChain();
  CqemRedrawChain(const CqemRedrawChain&) = delete;
  CqemRedrawChain& operator=(const CqemRedrawChain&) = delete;

  // Repaints the entry's window (when it has one) and the desktop, then the older entries.
  virtual void Redraw() noexcept;
  // Repaints, then leaves the chain: the head moves to the older entry when this one is the
  // head; an entry further down is unlinked from the newer entry that points to it, and the
  // head stays. Once only.
  void Pop() noexcept;

  HWND Window() const noexcept { return m_hwnd; }
  // The newest entry, or null.
  static CqemRedrawChain* Head() noexcept;

 private:
  HWND m_hwnd;
  CqemRedrawChain* m_next;
  bool m_bPopped = false;
};
