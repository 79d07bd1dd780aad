// The redraw chain over RedrawWindow.
#include "kernel/base/redraw_chain.h"

#include <atomic>

#include "platform/ui/paint.h"

namespace {

std::atomic<CqemRedrawChain*>& HeadPointer() noexcept {
  static std::atomic<CqemRedrawChain*> head{nullptr};
  return head;
}

constexpr UINT kRepaint = RDW_UPDATENOW | RDW_INVALIDATE;

}  // namespace

CqemRedrawChain::CqemRedrawChain(HWND hwnd) noexcept : m_hwnd(hwnd), m_next(HeadPointer().load()) {
  if (!m_hwnd && m_next) m_hwnd = m_next->m_hwnd;
  HeadPointer().store(this);
}

CqemRedrawChain::~CqemRedrawChain() { Pop(); }

CqemRedrawChain* CqemRedrawChain::Head() noexcept { return HeadPointer().load(); }

void CqemRedrawChain::Redraw() noexcept {
  if (m_bPopped) return;  // out of the chain: its older entries may be gone
  if (m_hwnd) static_cast<void>(RedrawWindow(m_hwnd, nullptr, nullptr, kRepaint));
  static_cast<void>(RedrawWindow(nullptr, nullptr, nullptr, kRepaint));
  if (m_next && m_next != this) m_next->Redraw();
}

void CqemRedrawChain::Pop() noexcept {
  if (m_bPopped) return;
  Redraw();
  m_bPopped = true;
  CqemRedrawChain* self = this;
  if (HeadPointer().compare_exchange_strong(self, m_next)) return;
  // Further down: the newer entry that points here skips this one, so no entry is left
  // pointing at a destroyed one.
  for (CqemRedrawChain* entry = HeadPointer().load(); entry; entry = entry->m_next) {
    if (entry->m_next == this) {
      entry->m_next = m_next;
      break;
    }
  }
}
