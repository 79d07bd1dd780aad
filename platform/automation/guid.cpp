// GUID text forms and random GUIDs from getrandom.
#include "platform/automation/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/automation/class_registry.h"
#include "platform/automation/task_memory.h"

namespace {

// Converts GUIDs to and from their 38-character braced text and makes random ones. The two string
// writers that format share FormatGuid and the two readers share ParseGuid, so the output is upper
// case while the input may use either case. The readers and CoCreateGuid store through their out
// pointer only on success, so a failed call leaves the caller's value as it was.
constexpr int kGuidChars = 38;  // without the NUL

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Does no bounds check: the caller must know that at + digits lies within text. Leaves *value
// alone when it meets a character that is not a hex digit.
bool ReadHex(std::u16string_view text, std::size_t at, int digits, ULONGLONG* value) {
  ULONGLONG result = 0;
  for (int i = 0; i < digits; ++i) {
    const int v = HexValue(text[at + i]);
    if (v < 0) return false;
    result = result << 4 | static_cast<ULONGLONG>(v);
  }
  *value = result;
  return true;
}

std::optional<GUID> ParseGuid(std::u16string_view text) {
  // The length is tested first, which makes the fixed indexes here and in the ReadHex calls below
  // valid.
  if (text.size() != kGuidChars || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' ||
      text[14] != u'-' || text[19] != u'-' || text[24] != u'-')
    return std::nullopt;
  GUID guid{};
  ULONGLONG v = 0;
  if (!ReadHex(text, 1, 8, &v)) return std::nullopt;
  guid.Data1 = static_cast<DWORD>(v);
  if (!ReadHex(text, 10, 4, &v)) return std::nullopt;
  guid.Data2 = static_cast<WORD>(v);
  if (!ReadHex(text, 15, 4, &v)) return std::nullopt;
  guid.Data3 = static_cast<WORD>(v);
  for (int i = 0; i < 8; ++i) {
    // Data4 spans the last two groups: bytes 0 and 1 are at 20 and 22, the dash at 24 is skipped,
    // and bytes 2 to 7 are at 25 to 35.
    const std::size_t at = i < 2 ? 20 + 2 * i : 25 + 2 * (i - 2);
    if (!ReadHex(text, at, 2, &v)) return std::nullopt;
    guid.Data4[i] = static_cast<BYTE>(v);
  }
  return guid;
}

// out must have room for kGuidChars + 1 characters; both callers ensure it.
void FormatGuid(REFGUID guid, OLECHAR* out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  int pos = 0;
  auto hex = [&](ULONGLONG value, int digits) {
    // Highest digit first: 0x1A with two digits is shifted by 4 for '1', then by 0 for 'A'.
    for (int i = digits - 1; i >= 0; --i)
      out[pos++] = static_cast<OLECHAR>(kDigits[(value >> (4 * i)) & 0xF]);
  };
  out[pos++] = u'{';
  hex(guid.Data1, 8);
  out[pos++] = u'-';
  hex(guid.Data2, 4);
  out[pos++] = u'-';
  hex(guid.Data3, 4);
  out[pos++] = u'-';
  hex(guid.Data4[0], 2);
  hex(guid.Data4[1], 2);
  out[pos++] = u'-';
  for (int i = 2; i < 8; ++i) hex(guid.Data4[i], 2);
  out[pos++] = u'}';
  out[pos] = 0;
}

std::u16string_view View(LPCOLESTR text) {
  return text ? std::u16string_view(text) : std::u16string_view();
}

}  // namespace

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) noexcept {
  if (!lpsz || cchMax < kGuidChars + 1) return 0;
  FormatGuid(rguid, lpsz);
  return kGuidChars + 1;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) noexcept {
  if (!lplpsz) return E_INVALIDARG;
  *lplpsz = static_cast<LPOLESTR>(CoTaskMemAlloc((kGuidChars + 1) * sizeof(OLECHAR)));
  if (!*lplpsz) return E_OUTOFMEMORY;
  FormatGuid(rclsid, *lplpsz);
  return S_OK;
}

HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) noexcept {
  return StringFromCLSID(rclsid, lplpsz);
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) noexcept {
  if (!pclsid) return E_INVALIDARG;
  if (!lpsz) {
    *pclsid = CLSID_NULL;
    return S_OK;
  }
  const std::u16string_view text = View(lpsz);
  // A leading brace settles the form: malformed braced text fails here and is never looked up as a
  // ProgID.
  if (!text.empty() && text[0] == u'{') {
    const auto guid = ParseGuid(text);
    if (!guid) return CO_E_CLASSSTRING;
    *pclsid = *guid;
    return S_OK;
  }
  CLSID found;
  // Every lookup failure becomes CO_E_CLASSSTRING, so its own code is lost.
  if (text.empty() || FAILED(CLSIDFromProgID(lpsz, &found))) return CO_E_CLASSSTRING;
  *pclsid = found;
  return S_OK;
}

HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid) noexcept {
  if (!lpiid) return E_INVALIDARG;
  if (!lpsz) {
    *lpiid = IID_NULL;
    return S_OK;
  }
  const auto guid = ParseGuid(View(lpsz));
  if (!guid) return E_INVALIDARG;
  *lpiid = *guid;
  return S_OK;
}

HRESULT CoCreateGuid(GUID* pguid) noexcept {
  if (!pguid) return E_INVALIDARG;
  BYTE random[16];
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop resumes
  // at filled.
  while (filled < sizeof random) {
    const ssize_t n = getrandom(random + filled, sizeof random - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }
    filled += static_cast<std::size_t>(n);
  }
  GUID guid;
  std::memcpy(&guid, random, sizeof guid);
  // RFC 4122 4.4: version 4 in the high nibble of Data3, variant 10xx in Data4[0].
  guid.Data3 = static_cast<WORD>((guid.Data3 & 0x0FFF) | 0x4000);
  // Keeps the low six bits: 0xFF becomes 0x3F, then 0xBF.
  guid.Data4[0] = static_cast<BYTE>((guid.Data4[0] & 0x3F) | 0x80);
  *pguid = guid;
  return S_OK;
}
