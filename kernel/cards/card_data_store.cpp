// The card entry's named texts; every text is wiped before its memory goes.
#include "kernel/cards/card_data_store.h"

#include <algorithm>

namespace {

using Item = std::pair<CqemString, CqemString>;

// The predicate keeps the pointer, not a copy, so name must stay valid while the search runs.
auto Named(const char* name) {
  return [name](const Item& item) { return item.first.IsEqualText(name) > 0; };
}

}  // namespace

void CqemCardDataStore::Set(const char* name, const CqemString& value) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto found = std::find_if(m_items.begin(), m_items.end(), Named(name));
  if (found != m_items.end()) {
    // Wiped first, so the old secret is gone whatever Assign does with the memory block.
    found->second.Wipe();
    found->second.Assign(value);
    return;
  }
  // A growing vector moves the texts (their blocks travel, nothing is copied).
  m_items.emplace_back(CqemString(name), value);
}

bool CqemCardDataStore::Get(const char* name, CqemString& out) const {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto found = std::find_if(m_items.begin(), m_items.end(), Named(name));
  if (found == m_items.end()) return false;
  // The caller's former text may be a secret as well. The copy handed out is the caller's to wipe.
  out.Wipe();
  out.Assign(found->second);
  return true;
}

void CqemCardDataStore::Erase(const char* name) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto found = std::find_if(m_items.begin(), m_items.end(), Named(name));
  if (found == m_items.end()) return;
  // Has to come before erase, which moves later items over this one.
  found->second.Wipe();
  m_items.erase(found);
}

void CqemCardDataStore::Clear() noexcept {
  std::lock_guard<std::mutex> guard(m_lock);
  // Wipes the texts but not the names, which are no secrets.
  for (Item& item : m_items) item.second.Wipe();
  m_items.clear();
}
