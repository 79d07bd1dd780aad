// Registry key holder on the platform's registry.
#include "tender/signer/lib/util/save_key.h"

#include <ostream>

#include "platform/os/registry.h"
#include "tender/libs/util/console.h"

namespace tenmark {

// Holds one open registry key and reads, writes and lists its values. setPath comes first, since
// the other methods need the key it stores; it closes the previous key before trying the new path,
// so after a failure no key is held.
bool SaveKey::setPath(HKEY root, const std::vector<std::string>& path, bool writable) {
  close();
  std::string joined;
  for (const std::string& part : path) {
    // The parts "Software" and "Viewer" give Software\Viewer.
    if (!joined.empty()) joined += '\\';
    joined += part;
  }
  const REGSAM access = KEY_READ | (writable ? KEY_CREATE_SUB_KEY | KEY_SET_VALUE : 0);
  HKEY key = nullptr;
  // Creates the key when it does not exist, even if writable is false.
  const LONG rc = RegCreateKeyExA(root, joined.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                  nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) {
    if (std::ostream* trace = pelmo::traceStream(__FILE__, __LINE__))
      *trace << "SaveKey::setPath : " << joined << " : " << rc << std::endl;
    return false;
  }
  m_key = key;
  return true;
}

bool SaveKey::readValue(const std::string& name, std::string& out) const {
  if (!m_key) return false;
  DWORD size = 0;
  // The first query asks for the size only, and the second fills a buffer of that size. If the
  // value grew in between, the second fails and out stays untouched.
  if (RegQueryValueExA(m_key, name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
    return false;
  std::string bytes(size, '\0');
  if (RegQueryValueExA(m_key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(bytes.data()),
                       &size) != ERROR_SUCCESS)
    return false;
  bytes.resize(size);
  out = std::move(bytes);
  return true;
}

bool SaveKey::writeValue(const std::string& name, const std::string& text) const {
  return m_key &&
         RegSetValueExA(m_key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                        static_cast<DWORD>(text.size())) == ERROR_SUCCESS;
}

std::vector<std::string> SaveKey::valueNames() const {
  std::vector<std::string> names;
  if (!m_key) return names;
  for (DWORD index = 0;; ++index) {
    char name[1024];
    // Reset in each round, because the call replaces the buffer size with the length of the name
    // found.
    DWORD length = sizeof name;
    if (RegEnumValueA(m_key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    // A key's default value has an empty name and is listed as "Default".
    names.emplace_back(length ? std::string(name, length) : std::string("Default"));
  }
  return names;
}

void SaveKey::close() {
  if (m_key) RegCloseKey(m_key);
  // Cleared so that a second close does nothing and the other methods see that no key is open.
  m_key = nullptr;
}

}  // namespace tenmark
