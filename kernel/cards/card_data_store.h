// CqemCardDataStore: a card entry's texts keyed by name, such as the card access number an
// identity card's module asks for under "CAN;".
//
// The texts are secrets as a rule: the store never logs them, and wipes a text when it is
// replaced, erased, cleared or destroyed. The card entry outlives its card (a card put back is
// the same entry), so the kernel clears the store when the card leaves its reader. Thread-safe:
// a card module's query may come from the identification thread while a job writes.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "core/base/byte_string.h"

class CqemCardDataStore final {
 public:
  CqemCardDataStore() = default;
  ~CqemCardDataStore() { Clear(); }
  CqemCardDataStore(const CqemCardDataStore&) = delete;
  CqemCardDataStore& operator=(const CqemCardDataStore&) = delete;

  // Keeps value under name, in place of the text held there before.
  void Set(const char* name, const CqemString& value);
  // A copy of the text under name: true; false (out untouched) when the store holds none.
  bool Get(const char* name, CqemString& out) const;
  // Wipes and removes the text under name; nothing when there is none.
  void Erase(const char* name);
  // Wipes and removes every text.
  void Clear() noexcept;

 private:
  mutable std::mutex m_lock;
  std::vector<std::pair<CqemString, CqemString>> m_items;  // name, text
};
