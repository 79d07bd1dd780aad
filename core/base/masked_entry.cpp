// PIN entry logic: characters are taken only after their key was marked for handling.
#include "core/base/masked_entry.h"

#ifndef QEM_CONNECTOR_BUILD

namespace {

// Overwrites through a volatile pointer so the wipe is not optimised away.
void Wipe(std::string& text) noexcept {
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

}  // namespace

bool CqemMaskedEntry::OnChar(char ch) {
  if (!m_bMarked) return false;
  m_bMarked = false;
  if (m_sHidden.size() == m_sHidden.capacity()) {
    // Grow by hand so no copy of the secret is left behind in a freed block.
    std::string larger;
    larger.reserve(m_sHidden.capacity() * 2 + 16);
    larger = m_sHidden;
    Wipe(m_sHidden);
    m_sHidden.swap(larger);
  }
  m_sHidden.push_back(ch);
  m_sShown.push_back('*');
  return true;
}

bool CqemMaskedEntry::OnBackspace() noexcept {
  if (m_sHidden.empty()) return false;
  volatile char* last = &m_sHidden.back();
  *last = 0;
  m_sHidden.pop_back();
  m_sShown.pop_back();
  return true;
}

void CqemMaskedEntry::Clear() noexcept {
  Wipe(m_sHidden);
  m_sShown.clear();
  m_bMarked = false;
}

#endif  // QEM_CONNECTOR_BUILD
