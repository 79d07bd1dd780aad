// CqemOidToId over the compile-time sorted identifier table.
#include "core/ident/oid_to_id.h"

#include "core/ident/internal/oid_table.h"
#include "core/base/byte_string.h"

#include <algorithm>
#include <cstring>

LONG CqemOidToId(const CqemString& der) noexcept {
  const BYTE* p = der.GetData();
  const DWORD n = der.GetLength();
  if (n < 2 || !p || p[0] != 0x06) return -1;
  const DWORD length = p[1];
  // n is at least 2 here, so n - 2 cannot wrap; the second bound keeps the memcpy inside the fixed
  // content array.
  if (length > n - 2 || length > qem::ident::kMaxOidContent) return -1;

  qem::ident::EncodedOid wanted;
  wanted.length = static_cast<BYTE>(length);
  std::memcpy(wanted.content.data(), p + 2, length);
  const auto& rows = qem::ident::kEncodedOids;
  const auto* it = std::lower_bound(rows.begin(), rows.end(), wanted);
  // lower_bound gives the first row not less than wanted, which may be a different OID, hence the
  // equality test on length and content.
  if (it == rows.end() || it->length != wanted.length || it->content != wanted.content) return -1;
  return it->id;
}
