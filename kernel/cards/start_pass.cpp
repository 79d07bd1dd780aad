/*
 * Keeps two process-wide atomics, a flag that is set once and a 32-bit reader mask, and works out
 * the running state from both on each query.
 */
#include "kernel/cards/start_pass.h"

#include <atomic>

#include "platform/ui/message.h"

namespace {

std::atomic<bool> g_reportsHandled{false};
std::atomic<DWORD> g_pendingCards{0};  // bit n: reader n's card is being identified

}  // namespace

UINT CqemStartPassMessage() noexcept {
  static const UINT message = RegisterWindowMessageA("QuillboxStartPass");
  return message;
}

void CqemStartPassReportsHandled() noexcept { g_reportsHandled = true; }

void CqemStartPassCardPending(LONG index, bool pending) noexcept {
  // Other indexes are ignored, as no bit of the mask stands for them.
  if (index < 0 || index >= 32) return;
  const DWORD bit = 1u << index;
  if (pending)
    g_pendingCards |= bit;
  else
    g_pendingCards &= ~bit;
}

bool CqemStartPassRunning() noexcept {
  return !g_reportsHandled.load() || g_pendingCards.load() != 0;
}
