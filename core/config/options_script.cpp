// The options client in file mode: sections, entries and texts of the registry script.
#include "core/config/internal/options_script.h"

#include <cstdio>
#include <cstdlib>

#include "core/config/options_interface.h"
#include "platform/os/path.h"
#include "platform/os/profile.h"

namespace qem::options {
namespace {

constexpr char kValueEntry[] = "\"Value\"";
constexpr char kZeroNumber[] = "dword:00000000";

void SectionOf(DWORD id, char (&section)[64]) noexcept {
  std::snprintf(section, sizeof section, "HKEY_LOCAL_MACHINE\\%s\\0x%08x", kStoreKey, id);
}

// One value of an ini file, as the core library's ini reader gives it: the buffer grows until
// the value fits. 0x21000001 with a non-empty value; otherwise out holds the default (or is
// empty) and the result is 0, or 0xE100FFFA when the buffer cannot grow.
DWORD ReadIniValue(const CqemString& file, const char* section, const char* key, CqemString& out,
                   const char* defaultText) noexcept {
  DWORD rc = 0;
  CqemString buffer;
  for (DWORD size = 512;; size *= 2) {
    if (size > 0x40000000u || !CqemSucceeded(buffer.Allocate(size))) {
      rc = QEM_E_MEMORY;
      break;
    }
    const DWORD length = GetPrivateProfileStringA(
        section, key, "", reinterpret_cast<LPSTR>(buffer.GetData()), size, file.GetText());
    if (length != size - 1) {
      buffer.SetLength(length);
      break;
    }
  }
  if (rc == 0 && buffer.GetLength() > 0) {
    out.MoveFrom(buffer);
    return QEM_S_OK;
  }
  out.SetText(defaultText);
  return rc;
}

// The text after the first six characters ("dword:") as a hexadecimal number.
DWORD NumberOf(const CqemString& text) noexcept {
  if (text.GetLength() <= 6) return 0;
  return static_cast<DWORD>(std::strtoul(text.GetText() + 6, nullptr, 16));
}

#ifndef QEM_CONNECTOR_BUILD
// Replaces every occurrence of a pattern that the text holds. 1, or 0xE100FFFA when memory runs
// out (Replace then leaves the text as it was).
DWORD ReplaceAll(CqemString& text, const char* pattern, const char* replacement) noexcept {
  if (text.Find(pattern) < 0) return 1;
  return text.Replace(pattern, replacement) > 0 ? 1 : QEM_E_MEMORY;
}
#endif

}  // namespace

bool ReadScriptSwitch(const CqemString& script) noexcept {
  char section[64];
  SectionOf(kFileModeSwitch, section);
  CqemString value;
  return ReadIniValue(script, section, kValueEntry, value, kZeroNumber) == QEM_S_OK &&
         NumberOf(value) != 0;
}

DWORD ReadScriptNumber(const CqemString& script, DWORD id, DWORD& value) noexcept {
  value = 0;
  char section[64];
  SectionOf(id, section);
  CqemString text;
  const DWORD rc = ReadIniValue(script, section, kValueEntry, text, kZeroNumber);
  if (rc != QEM_S_OK) return rc;
  value = NumberOf(text);
  return QEM_S_OK;
}

DWORD ReadScriptText(const CqemString& script, DWORD id, const CqemString& libraryFolder,
                     CqemString& value) noexcept {
  value.Free();
#ifdef QEM_CONNECTOR_BUILD
  (void)libraryFolder;
  if (id == kCrlFolder) {
    // The connector keeps its revocation lists in the temporary folder when it runs from a
    // folder of its own; the suffix is there even when the folder is not.
    const DWORD rc = GetTempFolder(value);
    value.Append("qemData/CRLs/");
    return rc;
  }
#endif
  char section[64];
  SectionOf(id, section);
  const DWORD rc = ReadIniValue(script, section, kValueEntry, value, nullptr);
#ifndef QEM_CONNECTOR_BUILD
  if (rc != QEM_S_OK) return rc;
  // The script doubles every backslash, as a registry export does.
  if (ReplaceAll(value, "\\\\", "\\") != 1) return QEM_E_MEMORY;
  // Only one placeholder is expanded: a text naming the installation never also gets %TEMP%.
  DWORD expanded = 1;
  if (value.Find("%INSTALLDIR%") >= 0) {
    expanded = ReplaceAll(value, "%INSTALLDIR%", libraryFolder.GetText());
  } else if (value.Find("%TEMP%") >= 0) {
    CqemString temp;
    (void)GetTempFolder(temp);
    expanded = ReplaceAll(value, "%TEMP%", temp.GetText());
  }
  return expanded == 1 ? QEM_S_OK : QEM_E_MEMORY;
#else
  return rc;
#endif
}

DWORD GetTempFolder(CqemString& out) noexcept {
  out.Free();
  // Measured, not a fixed MAX_PATH buffer: the folder may be longer here.
  DWORD size = GetTempPathA(0, nullptr);
  for (int attempt = 0; attempt < 3 && size > 0; ++attempt) {
    CqemString buffer;
    if (!CqemSucceeded(buffer.Allocate(size))) return 0;
    const DWORD length = GetTempPathA(size, reinterpret_cast<LPSTR>(buffer.GetData()));
    if (length == 0) return 0;
    if (length < size) {
      buffer.SetLength(length);
      out.MoveFrom(buffer);
      return length;
    }
    size = length;  // the folder changed between the calls
  }
  return 0;
}

}  // namespace qem::options
