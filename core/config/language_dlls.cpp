// CqemLanguageDlls: language modules as data files, texts through the bound text loader.
#include "core/config/language_dlls.h"

#include <memory>
#include <string>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "platform/os/file.h"
#include "platform/os/find_file.h"
#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "platform/os/win_errors.h"
#include "platform/suite/lang/load_string.h"

namespace {

constexpr int kWorkBufferCharacters = 4048;

bool IsLanguageCode(const CqemWString& text) { return text.GetLength() == 3; }

}  // namespace

int CqemLoadStringResource(HMODULE module, UINT number, WCHAR* buffer, int size) noexcept {
  if (buffer && size > 0) buffer[0] = 0;
  const WCHAR* text = nullptr;
  // Size 0 gives the text in place and its full length, so a cut copy still reports it.
  const int length = LoadStringW(module, number, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || !text || !buffer || size <= 0) return length > 0 ? length : 0;
  const int copied = length < size ? length : size - 1;
  for (int i = 0; i < copied; ++i) buffer[i] = text[i];
  buffer[copied] = 0;
  return length;
}

CqemLanguageDlls::CqemLanguageDlls() noexcept = default;

CqemLanguageDlls::~CqemLanguageDlls() { Unload(); }

DWORD CqemLanguageDlls::LoadAll(HMODULE module) noexcept {
  m_hModules[0] = nullptr;
  DWORD result = QEM_E_MODULE_INCOMPLETE;
  try {
    CqemString folder;
    if (CqemSucceeded(folder.SetModuleDirectory(module))) {
      const std::string pattern =
          std::string(folder.GetText()) + platform::ModuleFile("???SEMk.dll");
      WIN32_FIND_DATAA found{};
      const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
      if (search != INVALID_HANDLE_VALUE) {
        int slot = 1;
        do {
          if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
          if (platform::EqualsNoCase(std::string_view(found.cFileName).substr(0, 3), "qem"))
            continue;
          const std::string path = std::string(folder.GetText()) + found.cFileName;
          static_cast<void>(LoadModule(path.c_str(), slot));
          if (m_lStatus[slot] > 0) ++slot;
        } while (slot < kSlots && FindNextFileA(search, &found));
        FindClose(search);
      }
    }
  } catch (...) {
    qem::NoteCaught(__func__);
    // Out of memory while building a path: whatever was accepted so far stays.
  }
  if (m_hModules[0]) result = QEM_S_OK;
  m_lStatus[0] = static_cast<LONG>(result);
  return result;
}

DWORD CqemLanguageDlls::LoadModule(const char* path, int slot) noexcept {
  if (!path || slot < 1 || slot >= kSlots) return QEM_E_INVALID_PARAMETER;
  if (m_hModules[slot]) {
    if (m_hModules[0] == m_hModules[slot]) m_hModules[0] = nullptr;
    FreeLibrary(m_hModules[slot]);
    m_hModules[slot] = nullptr;
  }
  const HMODULE module = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) {
    m_lStatus[slot] = static_cast<LONG>(CqemLastErrorStatus());
    return QEM_S_OK;
  }
  CqemWString code;
  const DWORD read = LoadText(module, kCodeText, code);
  if (CqemSucceeded(read) && IsLanguageCode(code)) {
    m_hModules[slot] = module;
    m_lStatus[slot] = static_cast<LONG>(QEM_S_OK);
    if (!m_hModules[0]) m_hModules[0] = module;
  } else {
    FreeLibrary(module);
    m_lStatus[slot] = static_cast<LONG>(CqemSucceeded(read) ? QEM_E_MODULE_INCOMPLETE : read);
  }
  return QEM_S_OK;
}

DWORD CqemLanguageDlls::SelectLanguage(const char* code) noexcept {
  if (!code) return 0;
  CqemString wanted;
  wanted.SetText(code);
  wanted.MakeLower();
  for (int slot = 1; slot < kSlots; ++slot) {
    if (m_lStatus[slot] <= 0 || !m_hModules[slot]) continue;
    CqemWString wide;
    CqemString text;
    if (!CqemSucceeded(LoadText(m_hModules[slot], kCodeText, wide))) continue;
    if (!CqemSucceeded(wide.ToText(text))) continue;
    text.MakeLower();
    if (text.GetLength() == wanted.GetLength() && text.IsEqual(wanted) > 0) {
      m_hModules[0] = m_hModules[slot];
      return QEM_S_OK;
    }
  }
  return QEM_E_MODULE_INCOMPLETE;
}

DWORD CqemLanguageDlls::GetText(int slot, BOOL displayName, CqemString& out) noexcept {
  out.Free();
  if (slot < 0 || slot >= kSlots || !m_hModules[slot]) return QEM_E_MODULE_INCOMPLETE;
  if (m_lStatus[slot] <= 0) return QEM_E_MODULE_INCOMPLETE;
  CqemWString text;
  if (!CqemSucceeded(LoadText(m_hModules[slot], displayName ? kNameText : kCodeText, text))) {
    return QEM_E_MODULE_INCOMPLETE;
  }
  return text.ToText(out);
}

DWORD CqemLanguageDlls::LoadText(HMODULE module, UINT number, CqemWString& out) noexcept {
  if (!m_pfnLoadText) return QEM_E_EXCEPTION;
  int length = 0;
  std::unique_ptr<WCHAR[]> buffer;
  try {
    buffer = std::make_unique<WCHAR[]>(kWorkBufferCharacters);
    length = m_pfnLoadText(module, number, buffer.get(), kWorkBufferCharacters);
  } catch (...) {
    qem::NoteCaught(__func__);
    length = 0;  // a loader that throws has no text
  }
  if (length <= 0 || !buffer) {
    const DWORD status = CqemLastErrorStatus();
    return status ? status : CqemWin32Status(ERROR_RESOURCE_NAME_NOT_FOUND);
  }
  buffer[kWorkBufferCharacters - 1] = 0;  // whatever the loader wrote, the copy ends inside
  const DWORD set = out.SetText(buffer.get());
  return set == QEM_E_INVALID_PARAMETER ? CqemWin32Status(ERROR_RESOURCE_NAME_NOT_FOUND) : set;
}

DWORD CqemLanguageDlls::FindText(UINT number, CqemString& out) noexcept {
  out.Free();
  if (!m_pfnLoadText) return QEM_E_EXCEPTION;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!m_hModules[slot]) continue;
    CqemWString text;
    if (!CqemSucceeded(LoadText(m_hModules[slot], number, text))) continue;
    return text.ToText(out);
  }
  return 0;
}

void CqemLanguageDlls::Unload() noexcept {
  for (int slot = 1; slot < kSlots; ++slot) {
    if (m_hModules[slot]) FreeLibrary(m_hModules[slot]);
    m_hModules[slot] = nullptr;
    m_lStatus[slot] = 0;
  }
  m_hModules[0] = nullptr;
  m_lStatus[0] = 0;
}

HMODULE CqemLanguageDlls::GetSlotModule(int slot) const noexcept {
  return slot >= 0 && slot < kSlots ? m_hModules[slot] : nullptr;
}

LONG CqemLanguageDlls::GetSlotStatus(int slot) const noexcept {
  return slot >= 0 && slot < kSlots ? m_lStatus[slot] : 0;
}
