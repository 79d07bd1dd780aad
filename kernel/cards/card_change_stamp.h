// CqemCardChangeStamp: a text that moves whenever a card is put into or taken from a reader, so
// that a caller of the card listing can keep the card names it read and ask only whether they
// still hold.
//
// The text joins a number drawn at the kernel's start with a count of the changes: a kernel that
// starts anew never answers a stamp an earlier one handed out.
#pragma once

#include <atomic>
#include <string>

#include "platform/os/types.h"

class CqemCardChangeStamp {
 public:
  CqemCardChangeStamp();
  CqemCardChangeStamp(const CqemCardChangeStamp&) = delete;
  CqemCardChangeStamp& operator=(const CqemCardChangeStamp&) = delete;

  // A card entry was bound to a reader or taken from it (after the entry's texts are set).
  void Raise() noexcept { m_changes.fetch_add(1, std::memory_order_acq_rel); }
  // "<start number in hex>:<changes>". Take it before reading the listing it stands for: a
  // change during the read then shows at the next question.
  std::string Text() const;

 private:
  std::string m_start;
  std::atomic<DWORD> m_changes{0};
};

// The kernel's stamp.
CqemCardChangeStamp& CqemKernelCardChangeStamp();
