// CqemOptionsChangeStamp: the options server's count of changes, in a page its clients read.
//
// The server counts every change of its store (a set, a load, a save) in a named memory page of
// the session before it answers the call that made it. A client that keeps the server's answers
// (option_answer_cache.h) keeps each only while the count is the one it read before asking, so a
// change made through any client or the server itself is seen by the next read in every process
// without a call. Without the page (a server of another kind, or none) a client keeps nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os/types.h"

class CqemOptionsChangeStamp final {
 public:
  CqemOptionsChangeStamp() noexcept = default;
  // Unmaps the page and closes the handle.
  ~CqemOptionsChangeStamp();
  CqemOptionsChangeStamp(const CqemOptionsChangeStamp&) = delete;
  CqemOptionsChangeStamp& operator=(const CqemOptionsChangeStamp&) = delete;

  // The server's side: makes the page, or opens the one an earlier server of the session left
  // (its count goes on); false when it cannot.
  bool Publish() noexcept;
  // The client's side: opens the server's page; false when there is none.
  bool Open() noexcept;
  void Close() noexcept;
  bool IsOpen() const noexcept { return m_count != nullptr; }

  // The count now; 0 when not open.
  std::uint64_t Current() const noexcept;
  // The server's side: one change more (nothing when not published).
  void Count() noexcept;

 private:
  HANDLE m_mapping = nullptr;
  std::atomic<std::uint64_t>* m_count = nullptr;
};
