// CqemRegKey and CqemRegValue: a registry key by root index and path, and one value read from it.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

// A value as the registry gave it: raw bytes always, and the number or text its type allows.
class CqemRegValue {
 public:
  enum Kind : int { kOther = 0, kBinary = 1, kNumber = 2, kText = 3, kMultiText = 4 };

  bool IsRead() const noexcept { return m_bRead; }
  // kBinary (REG_BINARY), kNumber (REG_DWORD), kText (REG_SZ), kMultiText (REG_MULTI_SZ, raw
  // bytes), kOther for every other type.
  int GetKind() const noexcept { return m_nKind; }
  DWORD GetNumber() const noexcept { return m_dwNumber; }
  DWORD GetSize() const noexcept { return m_data.GetLength(); }
  const CqemString& GetData() const noexcept { return m_data; }
  const CqemString& GetText() const noexcept { return m_text; }

 private:
  friend class CqemRegKey;

  bool m_bRead = false;
  DWORD m_dwNumber = 0;
  CqemString m_data;  // the raw bytes, as many as the registry reported
  int m_nKind = kOther;
  CqemString m_text;  // REG_SZ without its terminating zero
};

class CqemRegKey {
 public:
  // Root indexes: 0 HKEY_CLASSES_ROOT, 1 HKEY_LOCAL_MACHINE, 2 HKEY_CURRENT_USER,
  // 3 HKEY_CURRENT_CONFIG, 4 HKEY_USERS.
  CqemRegKey() noexcept = default;
  ~CqemRegKey() { (void)Close(); }
  CqemRegKey(const CqemRegKey&) = delete;
  CqemRegKey& operator=(const CqemRegKey&) = delete;

  // Opens root\path with full access (an empty path holds the root itself, which is never
  // closed); a key held before is closed first. 0x21000001; 0xE100FFFC for an unknown root
  // index or a null path; the registry's error e as e | 0xEFFF0000.
  DWORD OpenRoot(int root, const char* path) noexcept;
  DWORD Open(int root, const CqemString& path) noexcept;
  // Closes the key unless nothing is open: the registry's result, 0 when nothing was open.
  LONG Close() noexcept;
  // Deletes the sub-key with everything below it. 0x21000001; 0xE100FFFE without an open key,
  // 0xE100FFFC without a name; the registry's error e as e | 0xEFFF0000.
  DWORD DeleteSubKey(const char* name) noexcept;
  // The named value (null or "" the default value); IsRead() false when it cannot be read.
  CqemRegValue QueryValue(const char* name) const noexcept;

  bool IsOpen() const noexcept { return m_hKey != nullptr; }
  const CqemString& GetPath() const noexcept { return m_path; }

 private:
  HKEY m_hKey = nullptr;
  bool m_bNothingToClose = true;  // a predefined root or a closed key
  CqemString m_path;
};
