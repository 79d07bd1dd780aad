// The Cleaner base: construction, installation folder lookups and the two folder operations.
#include "tools/setupclean/cleaner.h"

#include <filesystem>
#include <system_error>

#include "platform/os/path.h"
#include "platform/os/registry.h"
#include "tools/setupclean/folder_functions.h"
#include "tools/setupclean/removal_primitives.h"
#include "tools/setupclean/tool_output.h"

namespace setupclean {
namespace {

namespace fs = std::filesystem;

// Finds where a product generation is installed and removes its two folder trees, the installation
// and the program group. The constructor stores the folders, so later steps still have the paths
// after the registry keys they came from are deleted. Both trees go through DeleteTreeSilently,
// and the installation tree must first pass IsInstallationFolder. An empty string stands for a
// folder that could not be found, and it is tested for before a name is appended or a tree
// deleted.
std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = "";
  return SUCCEEDED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))
             ? std::string(path)
             : std::string();
}

bool IsRealFolder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(platform::NormalizeSeparators(path), error));
}

// The fallback applies only when the key cannot be opened. A key that opens but holds no text
// InstallDir gives an empty answer, even if the default folder exists.
std::string LookUpInstallFolder(const char* key, const char* folderName) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | KEY_WOW64_32KEY, &handle) ==
      ERROR_SUCCESS) {
    char value[MAX_PATH + 1] = "";
    // One byte less than the buffer, so the zeroed last byte still ends the text when the stored
    // value has no terminator.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    const LONG rc = RegQueryValueExA(handle, "InstallDir", nullptr, &type,
                                     reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) ? std::string(value)
                                                                            : std::string();
  }
  const std::string fallback = ProgramFilesFolder(folderName);
  return IsRealFolder(fallback) ? fallback : std::string();
}

}  // namespace

std::string ProgramFilesFolder(const std::string& folderName) {
  const std::string programFiles = ShellFolder(CSIDL_PROGRAM_FILES);
  return programFiles.empty() ? std::string() : programFiles + "/" + folderName;
}

bool IsNative64Bit() { return sizeof(void*) == 8; }

Cleaner::Cleaner(std::string installFolder, const std::string& folderName)
    : m_is64(IsNative64Bit()),
      m_installFolder(std::move(installFolder)),
      m_expectedRoot(ProgramFilesFolder(folderName)) {
  const std::string programs = ShellFolder(CSIDL_COMMON_PROGRAMS);
  if (!programs.empty()) m_programGroupFolder = programs + "/" + folderName;
}

std::string Cleaner::InInstallFolder(const std::string& name) const {
  return m_installFolder.empty() ? std::string() : WithSlash(m_installFolder) + name;
}

void Cleaner::RemoveInstallFolder() {
  if (m_installFolder.empty()) return;
  // The path may come straight from the registry, so it is checked against the expected root
  // before a whole tree is deleted.
  if (!IsInstallationFolder(m_installFolder, m_expectedRoot)) {
    Trace("Not an installation, left alone: " + m_installFolder);
    return;
  }
  DeleteTreeSilently(m_installFolder);
}

void Cleaner::RemoveProgramGroup() {
  std::string folder = m_programGroupFolder;
  if (folder.empty()) {
    const std::string programs = ShellFolder(CSIDL_COMMON_PROGRAMS);
    if (programs.empty()) return;
    folder = programs + "/" + kKavr2FolderName;
  }
  if (IsRealFolder(folder)) DeleteTreeSilently(folder);
}

std::string GetKavr2InstallFolder() {
  return LookUpInstallFolder("SOFTWARE\\Quillbox", kKavr2FolderName);
}
std::string GetKavr3InstallFolder() {
  return LookUpInstallFolder("SOFTWARE\\Varentek", kKavr3FolderName);
}
// Reads the same key as generation 2; only the fallback folder differs.
std::string GetQuorelInstallFolder() {
  return LookUpInstallFolder("SOFTWARE\\Quillbox", kQuorelFolderName);
}

}  // namespace setupclean
