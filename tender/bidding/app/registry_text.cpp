/*
 * Reads and writes one string value below Software in HKEY_LOCAL_MACHINE. Both functions walk down
 * with a KeyPath, go on only if it reached the sub-key, and leave the closing of the keys to its
 * destructor.
 */
#include "tender/bidding/app/registry_text.h"

#include <string>

#include "platform/os/last_error.h"
#include "platform/os/registry.h"

namespace tendrix {
namespace {

constexpr DWORD kValueBufferSize = 2048;

// Opens Software, then the key, then the sub-key, closing every level again.
class KeyPath final {
 public:
  // Stops at the first level that does not open; the levels opened so far stay counted for the
  // destructor.
  KeyPath(const QString& key, const QString& subKey, REGSAM access) {
    if (!open(HKEY_LOCAL_MACHINE, "Software", access)) return;
    if (!open(m_keys[0], key.toStdString(), access)) return;
    open(m_keys[1], subKey.toStdString(), access);
  }
  ~KeyPath() {
    for (int i = m_count - 1; i >= 0; --i) RegCloseKey(m_keys[i]);
  }
  // A copy would close the same handles a second time.
  KeyPath(const KeyPath&) = delete;
  KeyPath& operator=(const KeyPath&) = delete;
  // With the sub-key missing m_count is 2, and the result is null although two keys are open.
  HKEY leaf() const { return m_count == 3 ? m_keys[2] : nullptr; }

 private:
  bool open(HKEY parent, const std::string& name, REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, name.c_str(), 0, access, &key) != ERROR_SUCCESS) return false;
    m_keys[m_count++] = key;
    return true;
  }
  HKEY m_keys[3] = {};
  int m_count = 0;
};

}  // namespace

QString readRegistryString(const QString& key, const QString& subKey, const QString& valueName,
                           const QString& defaultText) {
  KeyPath path(key, subKey, KEY_READ);
  if (!path.leaf()) return defaultText;
  char buffer[kValueBufferSize] = {};
  // Keeps one byte back for the terminator, which stored registry strings may lack.
  DWORD size = sizeof buffer - 1;
  DWORD type = 0;
  const std::string name = valueName.toStdString();
  if (RegQueryValueExA(path.leaf(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return defaultText;
  buffer[std::min<DWORD>(size, kValueBufferSize - 1)] = '\0';
  return QString::fromUtf8(buffer);
}

bool writeRegistryString(const QString& key, const QString& subKey, const QString& valueName, const QString& text) {
  KeyPath path(key, subKey, KEY_READ | KEY_WRITE);
  if (!path.leaf()) return false;
  // An empty text leaves the stored value as it is.
  if (text.isEmpty()) return true;
  const QByteArray data = text.toUtf8();
  const std::string name = valueName.toStdString();
  // The size includes the terminating null: "abc" is written as 4 bytes.
  RegSetValueExA(path.leaf(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.constData()),
                 static_cast<DWORD>(data.size() + 1));
  return true;
}

}  // namespace tendrix
