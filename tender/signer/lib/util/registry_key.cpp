// Registry key reads on the platform's registry.
#include "tender/signer/lib/util/registry_key.h"

#include <cstring>
#include <vector>

namespace tenmark {

// Opens a key on request, reads its values as text and closes it at destruction. Call open before
// readString.
RegistryKey::~RegistryKey() {
  if (m_key) m_lastResult = RegCloseKey(m_key);
}

bool RegistryKey::open() {
  HKEY key = nullptr;
  m_lastResult = RegOpenKeyA(m_root, m_subkey.c_str(), &key);
  if (m_lastResult != ERROR_SUCCESS) return false;
  // The earlier key is closed only after the new open succeeded, so a failed open leaves it
  // readable.
  if (m_key) RegCloseKey(m_key);
  m_key = key;
  return true;
}

std::string RegistryKey::readString(const std::string& valueName) {
  if (!m_key) {
    m_lastResult = ERROR_INVALID_HANDLE;
    return {};
  }
  std::vector<char> buffer(kBufferSize, '\0');
  DWORD size = kBufferSize;
  m_lastResult = RegQueryValueExA(m_key, valueName.c_str(), nullptr, nullptr,
                                  reinterpret_cast<BYTE*>(buffer.data()), &size);
  if (m_lastResult != ERROR_SUCCESS) return {};
  // Registry text may be stored without a final 0, so the search for one is bounded by the bytes
  // received.
  const std::size_t n = std::min<std::size_t>(size, kBufferSize);
  return std::string(buffer.data(), strnlen(buffer.data(), n));
}

}  // namespace tenmark
