// The .ini value reader: GetPrivateProfileStringA into a buffer that doubles while the value fills it.
#include "core/base/ini_read.h"

#include "platform/os/profile.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr DWORD kFirstBuffer = 512;
// A value longer than this is not a setting: the buffer stops growing there.
constexpr DWORD kLargestBuffer = 0x10000000;

DWORD Fail(DWORD result, CqemString& out, const char* defaultText) noexcept {
  if (defaultText) {
    out.SetText(defaultText);
  } else {
    out.Free();
  }
  return result;
}

// strtoul in base 0 with a 32-bit unsigned long, as the settings files were written for.
DWORD ToNumber(const char* text) noexcept {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*text))) return 0;  // no second sign or blank
  errno = 0;
  const unsigned long long value = std::strtoull(text, nullptr, 0);
  if (errno == ERANGE || value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  const auto number = static_cast<DWORD>(value);
  return negative ? static_cast<DWORD>(0u - number) : number;
}

}  // namespace

DWORD CqemReadIniString(const char* file, const char* section, const char* key, CqemString& out,
                        const char* defaultText) noexcept {
  if (!file || !*file || std::strlen(file) >= MAX_PATH || !section || !*section || !key || !*key) {
    return Fail(QEM_E_INVALID_PARAMETER, out, defaultText);
  }
  for (DWORD size = kFirstBuffer; size <= kLargestBuffer; size *= 2) {
    CqemString buffer;
    if (buffer.Allocate(size) != 1) break;
    char* text = reinterpret_cast<char*>(buffer.GetData());
    const DWORD length = GetPrivateProfileStringA(section, key, "", text, size, file);
    if (length == size - 1) continue;  // filled to the brim: the value may have been cut
    if (length == 0) return Fail(0, out, defaultText);
    buffer.SetLength(length);
    out.MoveFrom(buffer);
    return QEM_S_OK;
  }
  return Fail(QEM_E_MEMORY, out, defaultText);
}

DWORD CqemIniReadNumber(const char* file, const char* section, const char* key,
                        DWORD& out) noexcept {
  CqemString text;
  const DWORD result = CqemReadIniString(file, section, key, text, nullptr);
  out = result == QEM_S_OK ? ToNumber(text.GetText()) : 0;
  return result;
}
