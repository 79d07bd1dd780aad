// CqemCollection: pointer storage with index checks that answer codes, not exceptions.
#include "core/base/collection.h"

#include <cstring>

CqemCollection::~CqemCollection() = default;

DWORD CqemCollection::Add(void* element) {
  m_elements.Add(element);
  return QEM_S_OK;
}

DWORD CqemCollection::GetAt(DWORD index, void** out) const noexcept {
  if (!out) return QEM_E_NULL_POINTER;
  *out = nullptr;
  if (index >= m_elements.GetCount()) return QEM_E_NULL_POINTER;
  *out = m_elements[index];
  return QEM_S_OK;
}

LONG CqemCollection::RemoveAt(LONG index, void** out) {
  if (index < 0 || static_cast<DWORD>(index) >= m_elements.GetCount()) return -1;
  if (out) *out = m_elements[static_cast<DWORD>(index)];
  void** at = m_elements.begin() + index;
  m_elements.EraseRange(at, at + 1);
  return 1;
}

LONG CqemCollection::Remove(const void* element) {
  for (DWORD i = 0; i < m_elements.GetCount(); ++i)
    if (m_elements[i] == element) return RemoveAt(static_cast<LONG>(i));
  return -1;
}

#ifndef QEM_CONNECTOR_BUILD
DWORD CqemCollection::AddNonNull(void* element) {
  if (!element) return QEM_E_NULL_POINTER;
  return Add(element);
}

DWORD CqemCollection::SetAtGrow(DWORD index, void* element) {
  // 2^28 pointers are 2 GB: an index beyond that is a bad argument, not a reason to try.
  constexpr DWORD kMaxIndex = 0x0FFFFFFFu;
  if (index > kMaxIndex) return QEM_E_MEMORY;
  m_elements.GrowTo(std::size_t{index} + 1, nullptr);
  m_elements[index] = element;
  return QEM_S_OK;
}

DWORD CqemCollection::FindById(DWORD id, void** out) const noexcept {
  if (!out) return QEM_E_NULL_POINTER;
  *out = nullptr;
  for (void* element : m_elements) {
    if (!element) continue;
    DWORD leading;
    std::memcpy(&leading, element, sizeof leading);
    if (leading == id) {
      *out = element;
      return QEM_S_OK;
    }
  }
  return 0;
}

DWORD CqemCollection::CountWithId(DWORD id, void** out, DWORD position) const noexcept {
  if (out) *out = nullptr;
  DWORD count = 0;
  for (void* element : m_elements) {
    if (!element) continue;
    DWORD leading;
    std::memcpy(&leading, element, sizeof leading);
    if (leading != id) continue;
    if (out && count == position) *out = element;
    ++count;
  }
  return count;
}
#endif
