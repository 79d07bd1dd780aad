// A registry key opened once and read as text values (the registered commands of programs).
#pragma once

#include <string>

#include "platform/os/registry.h"

namespace tenmark {

// The roots offered to callers, in this order.
inline const HKEY kRegistryRoots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_CONFIG, HKEY_CURRENT_USER,
                                      HKEY_LOCAL_MACHINE, HKEY_USERS};

class RegistryKey {
 public:
  static constexpr DWORD kBufferSize = 4096;
  // Stores both; opens nothing.
  RegistryKey(HKEY root, std::string subkey) : m_root(root), m_subkey(std::move(subkey)) {}
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  virtual ~RegistryKey();
  // True when the key opened; the Win32 result is kept as lastResult().
  bool open();
  // The value's text up to its first 0 byte, at most 4096 bytes; "" on failure (also for a
  // value of more than 4096 bytes) and from a key that is not open.
  std::string readString(const std::string& valueName);
  LONG lastResult() const { return m_lastResult; }

 private:
  HKEY m_key = nullptr;
  LONG m_lastResult = 0;
  HKEY m_root;
  std::string m_subkey;
};

}  // namespace tenmark
