/*
 * Reads single text values from ini files and the machine registry, and builds the paths of the
 * two qemp11.ini files from the install folder and the module folder.
 */
#include "p11/p11_settings.h"

#include "core/base/byte_string.h"
#include "core/base/ini_read.h"
#include "p11/job_bridge.h"
#include "platform/os/registry.h"

namespace p11 {

std::string IniValue(const std::string& path, const char* section, const char* key) {
  CqemString value;
  if (CqemReadIniString(path.c_str(), section, key, value, nullptr) != 0x21000001) return {};
  return std::string(reinterpret_cast<const char*>(value.GetData()), value.GetLength());
}

// Asks for type and size first, then reads into a buffer of that size. out is written only on
// success and otherwise keeps the caller's value.
bool MachineRegistryText(const char* key, const char* name, std::string& out) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool found = RegQueryValueExA(opened, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
               type == REG_SZ;
  if (found) {
    std::string text(size, '\0');
    found = RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                             &size) == ERROR_SUCCESS;
    // Registry text may be stored with or without its terminating null, so trailing nulls are cut.
    text.resize(std::min<size_t>(size, text.size()));
    while (!text.empty() && text.back() == '\0') text.pop_back();
    if (found) out = text;
  }
  RegCloseKey(opened);
  return found;
}

std::string InstallIniPath() {
  std::string folder;
  (void)MachineRegistryText("Software\\Quillbox", "InstallDir", folder);
  // "/opt/q" and "/opt/q/" both give "/opt/q/qemp11.ini".
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "qemp11.ini";
}

std::string ModuleIniPath() { return ModuleFolder() + "qemp11.ini"; }

}  // namespace p11
