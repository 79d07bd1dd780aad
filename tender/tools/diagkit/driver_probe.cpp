/*
 * Finds out which of the listed driver files are present and reads four texts from the version
 * record of each. The file type decides how presence is tested; files that fail the test are left
 * out and the rest keep the list's order.
 */
#include "tender/tools/diagkit/driver_probe.h"

#include "platform/os/folders.h"
#include "platform/os/library.h"
#include "platform/os/version_record.h"
#include "tender/tools/diagkit/file_version.h"

namespace diagkit {

namespace {

// The three characters after the first "." of the file name.
std::string fileType(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  // The search starts behind the last slash, so a dot in a folder name is passed over:
  // "a.b/ct32.dll" gives "dll".
  const std::size_t dot = path.find('.', slash == std::string::npos ? 0 : slash + 1);
  return dot == std::string::npos ? std::string() : path.substr(dot + 1, 3);
}

// The file behind a library that loads by its name; "" when it does not load.
std::string loadedPath(const std::string& name) {
  HMODULE module = LoadLibraryA(name.c_str());
  if (!module) return {};
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  // Freed only after the path has been read, since the handle is good only while the module is
  // loaded.
  FreeLibrary(module);
  // A length of MAX_PATH means that the name was cut, so it counts as not found.
  return length > 0 && length < MAX_PATH ? std::string(path, length) : std::string();
}

}  // namespace

std::vector<std::string> driverFileList() {
  return {"ctdeutin.dll", "ct32.dll", "chyctapisp.dll", "ctpcsc32.dll", "ctrsct32.dll",
          "ctrsct_01_32.dll", "ctorg323.dll",
          platform::WindowsDir() + "system32/drivers/chysck2k.sys"};
}

std::vector<DriverEntry> probeDrivers(const std::vector<std::string>& files) {
  std::vector<DriverEntry> drivers;
  for (const std::string& file : files) {
    const std::string type = fileType(file);
    std::string path;
    // A library is listed by bare name and gets its path from loading; a .sys file already carries
    // its folder and is only looked at.
    if (type == "dll") path = loadedPath(file);
    else if (type == "sys" && GetFileVersionInfoSizeA(file.c_str(), nullptr) != 0) path = file;
    if (path.empty()) continue;
    // A library that loads but has no version record still gets an entry, with empty texts.
    const CFileVersion version(path);
    drivers.push_back({version.value("InternalName"), version.value("FileVersion"),
                       version.value("CompanyName"), version.value("FileDescription")});
  }
  return drivers;
}

}  // namespace diagkit
