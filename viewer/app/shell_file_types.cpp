// The document type under the user's classes, written only where it differs.
#include "viewer/app/shell_file_types.h"

#include "platform/os/registry.h"

namespace {

// Registers a document type for the current user by writing the default values of a few keys.
// Register picks the fields it needs out of the document strings with DocumentString and passes
// each key and value to SetDefault, which reads first and writes only on a difference. Repeating
// the registration with the same input therefore writes nothing once the values are in place.
constexpr const char* kClassesKey = "Software\\Classes\\";
// Zero-based field positions, as DocumentString counts them.
constexpr int kTypeId = 5;
constexpr int kTypeName = 6;
constexpr int kFilterExtension = 4;

// The default value of the key, written when it differs; false when it cannot be.
bool SetDefault(const std::string& key, const std::string& value) {
  char current[4096] = {};
  DWORD size = sizeof current;
  // A missing key, a value of another type or one too long for the buffer also falls through to
  // the write.
  if (RegGetValueA(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, current, &size) == ERROR_SUCCESS &&
      value == current)
    return true;
  HKEY handle = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // The null value name addresses the key's default value.
  const LONG written = RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                      static_cast<DWORD>(value.size() + 1));
  RegCloseKey(handle);
  return written == ERROR_SUCCESS;
}

}  // namespace

std::string CqemShellFileTypes::DocumentString(const std::string& strings, int index) {
  std::size_t start = 0;
  // Each round steps past one separator. For "a\nb\n\nd", index 1 starts at 2 and gives "b", index
  // 2 starts on a separator at 4 and gives an empty field, and index 4 runs out of separators and
  // also returns empty text.
  for (int i = 0; i < index; ++i) {
    const std::size_t next = strings.find('\n', start);
    if (next == std::string::npos) return {};
    start = next + 1;
  }
  const std::size_t end = strings.find('\n', start);
  return strings.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool CqemShellFileTypes::Register(const std::string& programPath, const std::string& documentStrings) {
  const std::string type = DocumentString(documentStrings, kTypeId);
  // Checked before anything is written: an empty type would address the classes key itself, and a
  // backslash would turn the name into a nested key path.
  if (type.empty() || programPath.empty() || type.find('\\') != std::string::npos) return false;
  const std::string base = std::string(kClassesKey) + type;
  bool written = SetDefault(base, DocumentString(documentStrings, kTypeName));
  // The call stands left of && so that it runs even after an earlier failure; one failure still
  // makes the final result false.
  written = SetDefault(base + "\\DefaultIcon", programPath + ",0") && written;
  // The quotes keep a program or document path with spaces in one piece; the shell puts the
  // document's path in place of %1.
  written = SetDefault(base + "\\shell\\open\\command", "\"" + programPath + "\" \"%1\"") && written;
  // An extension of the strings points at the type (none is named today).
  const std::string extension = DocumentString(documentStrings, kFilterExtension);
  // A lone "." or an extension with a backslash is passed over without making the result false.
  if (extension.size() > 1 && extension[0] == '.' && extension.find('\\') == std::string::npos)
    written = SetDefault(std::string(kClassesKey) + extension, type) && written;
  return written;
}
