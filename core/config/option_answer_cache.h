// CqemOptionAnswerCache: the options server's answers kept in the client's process.
//
// Every option read asked the server over the wire, a verification some fifteen times. The
// cache keeps GetOption's and GetOptionUsage's answers per option, each with the server's change
// count (options_change_stamp.h) as it stood before the question: an answer is given again only
// while the count is unchanged, so a change anywhere is seen by the next read. Without the
// server's count nothing is kept. Thread-safe; never calls out.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "core/config/options_change_stamp.h"
#include "platform/automation/owned_variant.h"
#include "platform/os/types.h"

class CqemOptionAnswerCache final {
 public:
  // Opens the server's count (a connection's start); Detach drops every answer and closes it.
  void Attach() noexcept;
  void Detach() noexcept;

  // The count to pass to Keep*, read before the question is asked.
  std::uint64_t Stamp() const noexcept;

  // GetOption's answer: its result and a copy of its value (value cleared by the caller).
  bool FindValue(DWORD id, VARIANT& value, LONG& result);
  void KeepValue(DWORD id, std::uint64_t stamp, const VARIANT& value, LONG result) noexcept;
  // GetOptionUsage's answer.
  bool FindUsage(DWORD id, LONG& admin, LONG& user, LONG& result);
  void KeepUsage(DWORD id, std::uint64_t stamp, LONG admin, LONG user, LONG result) noexcept;

 private:
  struct Value {
    std::uint64_t stamp = 0;
    platform::OwnedVariant value;
    LONG result = 0;
  };
  struct Usage {
    std::uint64_t stamp = 0;
    LONG admin = 0, user = 0, result = 0;
  };

  mutable std::mutex m_lock;
  CqemOptionsChangeStamp m_count;
  std::map<DWORD, Value> m_values;
  std::map<DWORD, Usage> m_usages;
};
