// CqemRegKey: open, close, delete a tree and read a value, with the library's result codes.
#include "core/config/options_reg_key.h"

#include <cstring>

#include "platform/os/registry.h"

namespace {

HKEY RootOf(int root) noexcept {
  switch (root) {
    case 0:
      return HKEY_CLASSES_ROOT;
    case 1:
      return HKEY_LOCAL_MACHINE;
    case 2:
      return HKEY_CURRENT_USER;
    case 3:
      return HKEY_CURRENT_CONFIG;
    case 4:
      return HKEY_USERS;
    default:
      return nullptr;
  }
}

// An error keeps its number in the low word: ERROR_FILE_NOT_FOUND, 2, becomes 0xEFFF0002.
DWORD StatusOf(LONG error) noexcept {
  return error == ERROR_SUCCESS ? QEM_S_OK : CqemWin32Status(static_cast<DWORD>(error));
}

}  // namespace

// Both arguments are checked before Close, so a rejected call leaves the held key open. From there
// on a failure leaves no key open, though GetPath may already name the path that was tried.
DWORD CqemRegKey::OpenRoot(int root, const char* path) noexcept {
  const HKEY rootKey = RootOf(root);
  if (!rootKey || !path) return QEM_E_INVALID_PARAMETER;
  (void)Close();
  if (!CqemSucceeded(m_path.SetBytes(path, static_cast<DWORD>(std::strlen(path)))))
    return QEM_E_MEMORY;
  // The predefined handle is stored as it is and marked, so that Close never hands it to
  // RegCloseKey.
  if (!*path) {
    m_hKey = rootKey;
    m_bNothingToClose = true;
    return QEM_S_OK;
  }
  HKEY key = nullptr;
  const LONG error = RegOpenKeyA(rootKey, path, &key);
  if (error != ERROR_SUCCESS) return StatusOf(error);
  m_hKey = key;
  m_bNothingToClose = false;
  return QEM_S_OK;
}

DWORD CqemRegKey::Open(int root, const CqemString& path) noexcept {
  return OpenRoot(root, path.GetText());
}

// Both fields are reset even when RegCloseKey fails, so a second call, such as the destructor's,
// cannot close the same handle twice. The path is kept.
LONG CqemRegKey::Close() noexcept {
  LONG error = ERROR_SUCCESS;
  if (m_hKey && !m_bNothingToClose) error = RegCloseKey(m_hKey);
  m_hKey = nullptr;
  m_bNothingToClose = true;
  return error;
}

DWORD CqemRegKey::DeleteSubKey(const char* name) noexcept {
  if (!m_hKey) return QEM_E_BAD_HANDLE;
  // A null name would make RegDeleteTreeA empty the open key itself instead of one sub-key.
  if (!name || !*name) return QEM_E_INVALID_PARAMETER;
  return StatusOf(RegDeleteTreeA(m_hKey, name));
}

CqemRegValue CqemRegKey::QueryValue(const char* name) const noexcept {
  CqemRegValue value;
  if (!m_hKey) return value;
  DWORD type = 0;
  DWORD size = 0;
  // With no buffer this call only reports the size to allocate.
  if (RegQueryValueExA(m_hKey, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return value;
  if (!CqemSucceeded(value.m_data.Allocate(size))) return value;
  // size goes in as the capacity and comes back as the bytes delivered; a value that grew since
  // the first call fails here and counts as unread.
  if (size > 0 && RegQueryValueExA(m_hKey, name, nullptr, &type, value.m_data.GetData(), &size) !=
                      ERROR_SUCCESS) {
    value.m_data.Free();
    return value;
  }
  value.m_data.SetLength(size);
  switch (type) {
    case REG_BINARY:
      value.m_nKind = CqemRegValue::kBinary;
      break;
    case REG_DWORD:
      value.m_nKind = CqemRegValue::kNumber;
      // A REG_DWORD shorter than four bytes still counts as read, with the number 0.
      if (size >= sizeof(DWORD))
        std::memcpy(&value.m_dwNumber, value.m_data.GetData(), sizeof(DWORD));
      break;
    case REG_SZ: {
      value.m_nKind = CqemRegValue::kText;
      const char* text = value.m_data.GetText();
      // The registry does not guarantee a terminating zero, so the search stops at size: the four
      // bytes "abc" plus zero give length 3, and three bytes without the zero give 3 too.
      if (!CqemSucceeded(value.m_text.SetBytes(text, static_cast<DWORD>(::strnlen(text, size)))))
        return CqemRegValue();
      break;
    }
    case REG_MULTI_SZ:
      value.m_nKind = CqemRegValue::kMultiText;
      break;
    default:
      value.m_nKind = CqemRegValue::kOther;
      break;
  }
  // Set last, so that every earlier return hands back a value whose IsRead() is false.
  value.m_bRead = true;
  return value;
}
