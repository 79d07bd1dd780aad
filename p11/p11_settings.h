// The settings qemP11 reads: qemp11.ini (in the installation folder for the certificate filters,
// in the module's own folder for the login profile and the data objects) and the registry.
#pragma once

#include <string>

namespace p11 {

// The value of key in section of the ini file at path; empty when missing.
std::string IniValue(const std::string& path, const char* section, const char* key);
// qemp11.ini in the folder named by HKLM Software\Quillbox InstallDir.
std::string InstallIniPath();
// qemp11.ini beside the module file.
std::string ModuleIniPath();
// A text value under HKLM; false when the key or the value is missing.
bool MachineRegistryText(const char* key, const char* name, std::string& out);

}  // namespace p11
