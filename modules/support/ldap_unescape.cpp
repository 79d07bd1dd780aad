// Undoing the RFC 4515 escapes of an LDAP search filter.
#include "modules/support/ldap_unescape.h"

#include <cstring>

namespace {

int HexValue(char ch) noexcept {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

bool CqemLdapUnescapeFilter(CqemString& out, const char* text) noexcept {
  out.Free();
  if (!text) return false;
  const std::size_t length = std::strlen(text);
  CqemString decoded;
  if (!CqemSucceeded(decoded.Allocate(static_cast<DWORD>(length)))) return false;
  BYTE* target = decoded.GetData();
  DWORD written = 0;
  int escapes = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] != '\\') {
      target[written++] = static_cast<BYTE>(text[i]);
      continue;
    }
    const int high = i + 1 < length ? HexValue(text[i + 1]) : -1;
    const int low = i + 2 < length ? HexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) return false;
    target[written++] = static_cast<BYTE>(high * 16 + low);
    i += 2;
    ++escapes;
  }
  if (escapes == 0) return false;
  decoded.SetLength(written);
  out.MoveFrom(decoded);
  return true;
}
