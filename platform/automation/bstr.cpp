// BSTR allocation on the C heap: [byte length][text][NUL NUL].
#include "platform/automation/bstr.h"

#include <cstdlib>
#include <cstring>

namespace {

// Keeps every size computation within 32 bits, as the length prefix is.
constexpr UINT kMaxBytes = 0x7FFFFFF0u;

BSTR AllocateBytes(const void* source, UINT bytes) noexcept {
  if (bytes > kMaxBytes) return nullptr;
  auto* block = static_cast<BYTE*>(std::malloc(sizeof(DWORD) + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  const DWORD length = bytes;
  std::memcpy(block, &length, sizeof length);
  BYTE* text = block + sizeof(DWORD);
  if (source)
    std::memcpy(text, source, bytes);
  else
    std::memset(text, 0, bytes);
  text[bytes] = 0;
  text[bytes + 1] = 0;
  return reinterpret_cast<BSTR>(text);
}

BYTE* BlockOf(BSTR bstr) { return reinterpret_cast<BYTE*>(bstr) - sizeof(DWORD); }

UINT TextLength(const OLECHAR* psz) {
  UINT n = 0;
  while (psz[n]) ++n;
  return n;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) noexcept {
  if (!psz) return nullptr;
  return SysAllocStringLen(psz, TextLength(psz));
}

BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) noexcept {
  if (cch > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return AllocateBytes(pch, cch * static_cast<UINT>(sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) noexcept { return AllocateBytes(psz, len); }

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) noexcept {
  if (!pbstr) return FALSE;
  return SysReAllocStringLen(pbstr, psz ? psz : u"", psz ? TextLength(psz) : 0);
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT cch) noexcept {
  if (!pbstr) return FALSE;
  BSTR fresh = SysAllocStringLen(psz, cch);
  if (!fresh) return FALSE;
  if (!psz && *pbstr) {
    const UINT keep = SysStringLen(*pbstr) < cch ? SysStringLen(*pbstr) : cch;
    std::memcpy(fresh, *pbstr, keep * sizeof(OLECHAR));
  }
  // The copy is made before the old string goes, so psz may point into it.
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

void SysFreeString(BSTR bstr) noexcept {
  if (bstr) std::free(BlockOf(bstr));
}

UINT SysStringByteLen(BSTR bstr) noexcept {
  if (!bstr) return 0;
  DWORD length;
  std::memcpy(&length, BlockOf(bstr), sizeof length);
  return length;
}

UINT SysStringLen(BSTR bstr) noexcept {
  return SysStringByteLen(bstr) / static_cast<UINT>(sizeof(OLECHAR));
}
