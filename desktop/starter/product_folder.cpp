// The product folders from the registry, the program's own folder and the existence test.
#include "desktop/starter/product_folder.h"

#include "desktop/starter/starter_texts.h"
#include "platform/os/file.h"
#include "platform/os/library.h"
#include "platform/os/registry.h"

namespace qem::starter {

namespace {
constexpr DWORD kMaxFolderBytes = 258;
}

int ReadProductFolder(const char* key, std::string& folder) {
  folder.clear();
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return 0;
  char buffer[260] = {};
  DWORD type = 0;
  DWORD size = sizeof buffer;
  const LONG status = RegQueryValueExA(handle, kInstallDirValue, nullptr, &type,
                                       reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS || size == 0 || size > kMaxFolderBytes) return 0;
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return 0;
  if (buffer[size - 1] != '\0') return 0;
  if (type == REG_MULTI_SZ && (size < 2 || buffer[size - 2] != '\0')) return 0;
  folder.assign(buffer);
  if (folder.empty()) return 0;
  if (folder.back() != '\\' && folder.back() != '/') folder += '/';
  return 1;
}

std::string OwnFolder() {
  char path[4096] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path - 1);
  std::string text(path, length);
  const auto cut = text.find_last_of("/\\");
  return cut == std::string::npos ? std::string("./") : text.substr(0, cut + 1);
}

bool FileExists(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace qem::starter
