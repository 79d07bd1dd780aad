// The answer cache: per option the server's answer and the change count it was asked under.
#include "core/config/option_answer_cache.h"

#include <new>
#include <utility>

#include "platform/automation/variant.h"

namespace {

// Values that are copied whole: no references, and no VT_LPSTR pointer (30) into the server.
bool Keepable(const VARIANT& value) noexcept { return !(value.vt & VT_BYREF) && value.vt != 30; }

}  // namespace

// When the page cannot be opened the count stays closed: every look-up then misses and every Keep
// call returns at its IsOpen test, so each read goes to the server.
void CqemOptionAnswerCache::Attach() noexcept {
  std::lock_guard lock(m_lock);
  static_cast<void>(m_count.Open());
}

void CqemOptionAnswerCache::Detach() noexcept {
  std::lock_guard lock(m_lock);
  // The answers go together with the count, under one lock; entries left behind could happen to
  // match a count read after a later Attach.
  m_values.clear();
  m_usages.clear();
  m_count.Close();
}

std::uint64_t CqemOptionAnswerCache::Stamp() const noexcept {
  std::lock_guard lock(m_lock);
  return m_count.Current();
}

bool CqemOptionAnswerCache::FindValue(DWORD id, VARIANT& value, LONG& result) {
  std::lock_guard lock(m_lock);
  if (!m_count.IsOpen()) return false;
  const auto it = m_values.find(id);
  if (it == m_values.end()) return false;
  // An answer asked under count 7 is given while the count is still 7. At 8 it is erased here and
  // the caller asks again.
  if (it->second.stamp != m_count.Current()) {
    m_values.erase(it);
    return false;
  }
  if (FAILED(VariantCopy(&value, &it->second.value.Get()))) return false;
  result = it->second.result;
  return true;
}

void CqemOptionAnswerCache::KeepValue(DWORD id, std::uint64_t stamp, const VARIANT& value, LONG result) noexcept {
  std::lock_guard lock(m_lock);
  if (!m_count.IsOpen() || !Keepable(value)) return;
  try {
    Value kept;
    kept.stamp = stamp;
    kept.result = result;
    // The copy is made before the old entry is erased, so a failed copy leaves that entry in
    // place, still guarded by its own stamp.
    if (FAILED(VariantCopy(kept.value.Ptr(), &value))) return;
    m_values.erase(id);
    m_values.emplace(id, std::move(kept));
  } catch (const std::bad_alloc&) {
    m_values.erase(id);  // not kept: the next read asks the server
  }
}

bool CqemOptionAnswerCache::FindUsage(DWORD id, LONG& admin, LONG& user, LONG& result) {
  std::lock_guard lock(m_lock);
  if (!m_count.IsOpen()) return false;
  const auto it = m_usages.find(id);
  if (it == m_usages.end()) return false;
  if (it->second.stamp != m_count.Current()) {
    m_usages.erase(it);
    return false;
  }
  admin = it->second.admin;
  user = it->second.user;
  result = it->second.result;
  return true;
}

void CqemOptionAnswerCache::KeepUsage(DWORD id, std::uint64_t stamp, LONG admin, LONG user, LONG result) noexcept {
  std::lock_guard lock(m_lock);
  if (!m_count.IsOpen()) return;
  try {
    // Replaces an older entry of the same option. The stamp predates the question, so a change
    // made during the call makes the next FindUsage miss.
    m_usages[id] = Usage{stamp, admin, user, result};
  } catch (const std::bad_alloc&) {
    m_usages.erase(id);
  }
}
