// CqemTokenList: the kernel's one list of token entries; position 0 is the placeholder that
// stands for no reader. Used under its lock; entries are handed out as shared pointers, so an
// entry a caller holds outlives a Clear.
#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "kernel/cards/token_entry.h"

class CqemTokenList {
 public:
  CqemTokenList() = default;
  ~CqemTokenList() { Clear(); }
  CqemTokenList(const CqemTokenList&) = delete;
  CqemTokenList& operator=(const CqemTokenList&) = delete;

  // Appends the entry, sets its index to its position and gives it its token.
  DWORD Add(std::shared_ptr<CqemTokenEntry> entry);
  // The entry at position handle, else the last entry whose handle word equals the handle's
  // high 16 bits. 0x21000001, or 0xE100FFF9 (out null).
  DWORD FindByHandle(DWORD handle, std::shared_ptr<CqemTokenEntry>& out) const;
  // The entry whose token (the number modules hold) this is. 0x21000001, or 0 (out null).
  DWORD FindByToken(DWORD token, std::shared_ptr<CqemTokenEntry>& out) const;
  DWORD GetCount() const;
  // Readers: the entries but the placeholder.
  DWORD GetReaderCount() const;
  // The readers whose soft token stayed closed for want of its PIN, with the cause
  // (CqemTokenEntry::SoftTokenClosedCause), in list order.
  std::vector<std::pair<CqemString, LONG>> ClosedSoftTokens() const;
  // Closes and drops every entry from the last to the first and forgets the window handle.
  void Clear() noexcept;

  // Rebuilds the list: the placeholder (text 5077), then, when token modules are loaded, the
  // readers offered by name (installed in Calais\Readers with the default group, then those
  // only PC/SC lists) to each module in list order (the first to accept takes a reader), then
  // each module's own readers (SetJob 0x4101 until it answers 0 or less). Each entry gets its
  // index, display name, capabilities and its 2-second timer 0x8000 + index on the window.
  // Without token modules neither the registry nor PC/SC is asked. Always 0x21000001.
  DWORD Load(HWND window);
  // DoJob 0x4102 (0x4103) with flag 0x40000000 on every bound token module; results unread.
  DWORD StartWatching();
  void StopWatching();
  // Per entry: its display name, "Source ID<index>", "Internal Collection ID: <position>".
  void LogEntries() const;

  HWND m_hWindow = nullptr;
  DWORD m_dwTables[3][20] = {};

 private:
  mutable std::mutex m_lock;
  std::vector<std::shared_ptr<CqemTokenEntry>> m_entries;
};

// The kernel's token list (kernel_statics).
CqemTokenList& CqemKernelTokenList();

// The registered messages "StartThreads" and "StopThreads": the kernel window starts or stops
// the watching when any process posts them.
UINT CqemStartThreadsMessage() noexcept;
UINT CqemStopThreadsMessage() noexcept;
