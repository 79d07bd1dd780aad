#include "tender/tools/kavr/soft_token_settings.h"

#include <cstdio>
#include <vector>

#include "platform/os/descriptor_io.h"
#include "platform/os/folders.h"
#include "platform/os/profile.h"
#include "platform/os/registry.h"

namespace kavr {

namespace {
constexpr char kSection[] = "qem0pfx.dll";
constexpr char kNameKey[] = "Name";
constexpr char kProductKey[] = "SOFTWARE\\Quillbox";
constexpr DWORD kLineLimit = 65535;
constexpr unsigned kPrivateMode = 0600;
}  // namespace

std::string installationFolder() {
  char value[MAX_PATH] = {};
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, kProductKey, "InstallDir", RRF_RT_REG_SZ, nullptr, value,
                   &size) == ERROR_SUCCESS &&
      value[0] != '\0') {
    std::string folder(value);
    if (folder.back() != '/') folder += '/';
    return folder;
  }
  return platform::InstallDir();
}

SoftTokenSettings SoftTokenSettings::installed() {
  return SoftTokenSettings(installationFolder() + "qem0pfx.ini");
}

std::string SoftTokenSettings::currentPath() const {
  std::vector<char> value(kLineLimit + 1);
  GetPrivateProfileStringA(kSection, kNameKey, "", value.data(), kLineLimit, m_file.c_str());
  // A relative name lies beside the settings, as the token module reads it.
  const std::string name = value.data();
  if (name.empty() || name.front() == '/') return name;
  const auto slash = m_file.rfind('/');
  return slash == std::string::npos ? name : m_file.substr(0, slash + 1) + name;
}

bool SoftTokenSettings::setPath(const std::string& path) const {
  // A new file is private from its first byte; an existing one keeps its mode through the
  // profile functions' replacement.
  const int made = platform::CreateNewFile(m_file, kPrivateMode);
  if (made >= 0) platform::CloseDescriptor(made);
  if (!WritePrivateProfileStringA(kSection, kNameKey, path.c_str(), m_file.c_str())) {
    if (made >= 0) std::remove(m_file.c_str());
    return false;
  }
  return true;
}

}  // namespace kavr
