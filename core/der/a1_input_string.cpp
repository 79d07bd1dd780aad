// CqemA1InputString: seek, tell and read over a memory range, all positions checked.
#include "core/der/a1_input_string.h"

#include <algorithm>
#include <cstring>

DWORD CqemA1InputString::Seek(LONG offset, DWORD origin) {
  const std::int64_t size = m_dwSize;
  switch (origin) {
    case 0:
      if (offset < 0) {
        m_dwPosition = 0;
        return QEM_E_INVALID_PARAMETER;
      }
      m_dwPosition = static_cast<DWORD>(offset);
      return offset <= size ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
    case 1: {
      const std::int64_t target = std::int64_t{m_dwPosition} + offset;
      if (target >= 0 && target <= size) {
        m_dwPosition = static_cast<DWORD>(target);
        return QEM_S_OK;
      }
      m_dwPosition = offset < 0 ? 0 : m_dwSize;
      return QEM_E_INVALID_PARAMETER;
    }
    case 2:
      if (offset > 0) {
        m_dwPosition = m_dwSize;
        return QEM_E_INVALID_PARAMETER;
      }
      if (-std::int64_t{offset} > size) {
        m_dwPosition = 0;
        return QEM_E_INVALID_PARAMETER;
      }
      m_dwPosition = static_cast<DWORD>(size + offset);
      return QEM_S_OK;
    default:
      return QEM_E_INVALID_PARAMETER;
  }
}

DWORD CqemA1InputString::Tell(DWORD* position) {
  if (!HasMore()) return QEM_E_EXCEPTION;
  if (position) *position = m_dwPosition;
  return QEM_S_OK;
}

DWORD CqemA1InputString::Read(void* buffer, DWORD length, DWORD* read) {
  if (read) *read = 0;
  const DWORD left = m_dwPosition < m_dwSize ? m_dwSize - m_dwPosition : 0;
  const DWORD count = std::min(length, left);
  if (count && !buffer) return QEM_E_NULL_POINTER;
  if (count) std::memcpy(buffer, m_pData + m_dwPosition, count);
  m_dwPosition += count;
  if (read) *read = count;
  return QEM_S_OK;
}
