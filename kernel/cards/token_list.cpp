// The token list: positions, handle words and tokens.
#include "kernel/cards/token_list.h"

#include "core/base/result_codes.h"
#include "kernel/cards/card_change_stamp.h"

DWORD CqemTokenList::Add(std::shared_ptr<CqemTokenEntry> entry) {
  if (!entry) return QEM_E_NULL_POINTER;
  std::lock_guard lock(m_lock);
  entry->m_lIndex = static_cast<LONG>(m_entries.size());
  entry->SetToken(platform::HandleInsert(entry));
  m_entries.push_back(std::move(entry));
  return QEM_S_OK;
}

DWORD CqemTokenList::FindByHandle(DWORD handle, std::shared_ptr<CqemTokenEntry>& out) const {
  std::lock_guard lock(m_lock);
  out.reset();
  if (handle < m_entries.size()) {
    out = m_entries[handle];
    return QEM_S_OK;
  }
  const DWORD word = handle & 0xFFFF0000u;
  for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
    if ((*it)->m_dwHandleWord == word && word) {
      out = *it;
      return QEM_S_OK;
    }
  }
  return QEM_E_NULL_POINTER;
}

DWORD CqemTokenList::FindByToken(DWORD token, std::shared_ptr<CqemTokenEntry>& out) const {
  std::lock_guard lock(m_lock);
  out.reset();
  for (const auto& entry : m_entries) {
    if (token && entry->Token() == token) {
      out = entry;
      return QEM_S_OK;
    }
  }
  return 0;
}

DWORD CqemTokenList::GetCount() const {
  std::lock_guard lock(m_lock);
  return static_cast<DWORD>(m_entries.size());
}

DWORD CqemTokenList::GetReaderCount() const {
  std::lock_guard lock(m_lock);
  DWORD readers = 0;
  for (const auto& entry : m_entries) readers += entry->m_lTokenKind != 0;
  return readers;
}

std::vector<std::pair<CqemString, LONG>> CqemTokenList::ClosedSoftTokens() const {
  std::vector<std::shared_ptr<CqemTokenEntry>> entries;
  {
    std::lock_guard lock(m_lock);
    entries = m_entries;
  }
  // The modules are asked outside the list's lock: a module may take its own.
  std::vector<std::pair<CqemString, LONG>> closed;
  for (const auto& entry : entries)
    if (const LONG cause = entry->m_lTokenKind ? entry->SoftTokenClosedCause() : 0)
      closed.emplace_back(entry->m_strReaderName, cause);
  return closed;
}

void CqemTokenList::Clear() noexcept {
  std::vector<std::shared_ptr<CqemTokenEntry>> doomed;
  {
    std::lock_guard lock(m_lock);
    doomed.swap(m_entries);
    m_hWindow = nullptr;
  }
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    (*it)->Close();
    platform::HandleErase((*it)->Token());
  }
  // The cards of the readers went with them.
  CqemKernelCardChangeStamp().Raise();
}
