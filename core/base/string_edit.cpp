// CqemString::PercentDecode and CqemString::Erase: the download class's text edits.
#include "core/base/byte_string.h"

#include <cstring>

namespace {

int HexValue(BYTE c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

DWORD CqemString::PercentDecode(CqemString& out) const noexcept {
  CqemString decoded;
  if (!CqemSucceeded(decoded.Allocate(m_dwLength))) return QEM_E_MEMORY;
  BYTE* to = decoded.GetData();
  DWORD n = 0;
  for (DWORD i = 0; i < m_dwLength; ++i) {
    const BYTE c = m_pData[i];
    if (c != '%') {
      to[n++] = c;
      continue;
    }
    // A "%" needs two hexadecimal digits; anything else would decode to a guess.
    if (i + 2 >= m_dwLength) return QEM_E_INVALID_PARAMETER;
    const int high = HexValue(m_pData[i + 1]);
    const int low = HexValue(m_pData[i + 2]);
    if (high < 0 || low < 0) return QEM_E_INVALID_PARAMETER;
    to[n++] = static_cast<BYTE>(high * 16 + low);
    i += 2;
  }
  decoded.SetLength(n);
  out.MoveFrom(decoded);
  return QEM_S_OK;
}

void CqemString::Erase(DWORD from, DWORD to) noexcept {
  if (to > m_dwLength) to = m_dwLength;
  if (from >= to) return;
  if (!CqemSucceeded(MakeOwned(0))) return;
  std::memmove(m_pData + from, m_pData + to, m_dwLength - to);
  m_dwLength -= to - from;
  m_pData[m_dwLength] = 0;
}
