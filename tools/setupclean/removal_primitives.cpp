// Removal primitives: files, registry keys, shared folders and programs started with a limit.
#include "tools/setupclean/removal_primitives.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/os/file.h"
#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "platform/os/ownership.h"
#include "platform/os/path.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"
#include "platform/os/time.h"
#include "tools/setupclean/folder_functions.h"
#include "tools/setupclean/tool_output.h"

namespace setupclean {
namespace {

namespace fs = std::filesystem;

// Separators are unified first, so a folder written with backslashes and one written with slashes
// can compare equal. The path checks below compare only results of this function.
std::string Canonical(const std::string& path) {
  return platform::CanonicalPath(platform::NormalizeSeparators(path));
}

// A folder the layer cannot name comes back empty; IsProtectedPath leaves such entries out of its
// comparison.
std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = "";
  return SUCCEEDED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))
             ? std::string(path)
             : std::string();
}

// Looks at the name itself: a symbolic link to a folder does not count as a folder, and neither
// does a path that cannot be read.
bool IsFolder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error));
}

// The folders of the system itself, and those whose direct entries are the system's too.
constexpr std::array kSystemFolders = {"/bin",   "/boot",  "/dev",    "/etc",   "/home", "/lib",
                                       "/lib32", "/lib64", "/libx32", "/media", "/mnt",  "/opt",
                                       "/proc",  "/root",  "/run",    "/sbin",  "/srv",  "/sys",
                                       "/tmp",   "/usr",   "/var"};
// Protects direct children only: /usr/lib and /var/lib/dpkg are refused, /usr/lib/suite is not.
// /opt is missing on purpose of use: the folder itself is protected above, while /opt/suite can be
// removed.
constexpr std::array kSystemParents = {"/usr", "/usr/local", "/var", "/var/lib", "/etc"};

// A name directly below the root, or one without a slash, has the parent "/".
std::string Parent(const std::string& path) {
  const auto cut = path.rfind('/');
  return cut == std::string::npos || cut == 0 ? std::string("/") : path.substr(0, cut);
}

}  // namespace

// Tests run from the fixed lists to the folders looked up at run time, and doubt counts as
// protected: a path with no canonical form is refused. Only the folders themselves match, so
// something deeper in a user's home is not protected by this check.
bool IsProtectedPath(const std::string& path) {
  if (path.empty()) return true;
  const std::string canonical = Canonical(path);
  if (canonical.empty() || canonical == "/") return true;
  for (const char* folder : kSystemFolders)
    if (canonical == folder) return true;
  const std::string parent = Parent(canonical);
  for (const char* folder : kSystemParents)
    if (parent == folder) return true;
  // Gathered on each call, so the current environment and the current profiles count.
  std::vector<std::string> own = {platform::RootDir(),
                                  platform::WindowsDir(),
                                  ShellFolder(CSIDL_PROGRAM_FILES),
                                  ShellFolder(CSIDL_COMMON_APPDATA),
                                  ShellFolder(CSIDL_PROFILES),
                                  ShellFolder(CSIDL_SYSTEM),
                                  ShellFolder(CSIDL_COMMON_PROGRAMS)};
  if (const char* home = std::getenv("HOME")) own.emplace_back(home);
  for (const std::string& profile : ListProfileFolders()) own.push_back(profile);
  for (const std::string& folder : own)
    if (!folder.empty() && Canonical(folder) == canonical) return true;
  return false;
}

// The protection test comes first, so neither a matching expectedRoot nor a marker file can
// release a protected folder. With an empty expectedRoot only the marker decides; if it cannot be
// examined, the answer is false.
bool IsInstallationFolder(const std::string& path, const std::string& expectedRoot) {
  if (IsProtectedPath(path)) return false;
  const std::string canonical = Canonical(path);
  if (!expectedRoot.empty() && canonical == Canonical(expectedRoot)) return true;
  std::error_code error;
  return fs::is_regular_file(fs::path(canonical) / kInstallationMarker, error);
}

DWORD DeleteFileOrSchedule(const std::string& path) {
  if (DeleteFileA(path.c_str())) return 1;
  // Read at once, before another call can replace it. Only "file not found" counts as gone; any
  // other error answers 0.
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND ? 1 : 0;
}

DWORD CanOpenFile(const std::string& path) {
  // OPEN_EXISTING keeps this probe from creating the file it asks about.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}

DWORD CopyFileTo(const std::string& source, const std::string& target, bool failIfExists) {
  if (source.empty() || target.empty()) return 0;
  return CopyFileA(source.c_str(), target.c_str(), failIfExists ? TRUE : FALSE) ? 1 : 0;
}

void GrantFullAccess(const std::string& path) {
  platform::MakeMachineOwned(path, IsFolder(platform::NormalizeSeparators(path)) ? 0755 : 0644);
}

void DeleteRegistryKey(HKEY root, const std::string& base, const std::string& relative,
                       const std::string& name) {
  // Joins base and relative with one backslash only when both have text: "Software" and "Suite\"
  // give "Software\Suite" once the trailing backslash is cut. If that parent key cannot be opened,
  // there is nothing to delete.
  std::string parent = base;
  if (!parent.empty() && !relative.empty()) parent += '\\';
  parent += relative;
  while (!parent.empty() && parent.back() == '\\') parent.pop_back();
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, parent.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  static_cast<void>(RegDeleteTreeA(key, name.c_str()));
  RegCloseKey(key);
}

// True exactly when folder ends up non-empty. A missing, empty or non-string value, or one too
// long for the buffer, leads to the fallback.
bool GetCommonAppDataFolder(std::string& folder) {
  folder.clear();
  char value[MAX_PATH] = "";
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_LOCAL_MACHINE,
                   "Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Shell Folders",
                   "Common AppData", RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS &&
      value[0]) {
    folder = value;
    return true;
  }
  // Without the shell's value the layer's folder stands in, so names never start at "/".
  folder = ShellFolder(CSIDL_COMMON_APPDATA);
  return !folder.empty();
}

// Callers must tell "no value" from an exit code: a program that was killed gives no value, not
// the 1 passed to TerminateProcess.
std::optional<DWORD> RunCommandAndWait(const std::string& commandLine, DWORD limitMs) {
  Trace(commandLine);
  // CreateProcessA takes a writable buffer, so it gets a copy and the caller's text stays whole
  // for the trace below.
  std::string line = commandLine;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &info))
    return std::nullopt;
  std::optional<DWORD> result;
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    DWORD code = 0;
    // The exit code is read before the clock, so a program that ended during the last wait still
    // gives its code even when the limit has passed. With a limit of 0 it is looked at once and
    // then ended.
    if (!GetExitCodeProcess(info.hProcess, &code)) break;
    if (code != STILL_ACTIVE) {
      result = code;
      break;
    }
    if (GetTickCount64() - start >= limitMs) {
      Trace("Time limit reached, ended: " + commandLine);
      TerminateProcess(info.hProcess, 1);
      // Termination need not be complete when the call returns; this gives the process a bounded
      // time to go.
      WaitForSingleObject(info.hProcess, kTerminateGraceMs);
      break;
    }
    // Returns early when the process ends, so a short program does not cost a whole interval.
    WaitForSingleObject(info.hProcess, kPollIntervalMs);
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return result;
}

std::string OurProgram(const std::string& windowsPath) {
  return platform::ProgramFile(windowsPath);
}
std::string OurLibrary(const std::string& windowsPath) { return platform::ModuleFile(windowsPath); }

// The folder from InstallDir must end with a slash, since the name is appended directly. With
// "/opt/q/" and "P/x.dll" the unregister form is "/opt/q/qemregsvr" /u /s "P/x.so", both paths in
// quotes so that blanks do not split them.
std::string RegistrationCommand(const std::string& dllPath, bool unregister) {
  return "\"" + platform::InstallDir() + "qemregsvr\"" + (unregister ? " /u" : "") + " /s \"" +
         OurLibrary(dllPath) + "\"";
}

// An empty path means there is no such program and starts nothing. The exit code is dropped here
// and in the run-and-wait functions below, so callers learn nothing of a failure.
void RunServiceSetup(const std::string& programPath) {
  if (!programPath.empty()) RunCommandAndWait("\"" + OurProgram(programPath) + "\" -Service");
}

void RunAndWait(const std::string& programPath) {
  if (!programPath.empty()) RunCommandAndWait("\"" + OurProgram(programPath) + "\"");
}

void RegisterServerAndWait(const std::string& programPath) {
  if (!programPath.empty()) RunCommandAndWait("\"" + OurProgram(programPath) + "\" /RegServer");
}

// systemFolder is only a condition here: empty means no import, and its value is not used further.
// A failed import is traced and the run goes on.
void ImportRegFile(const std::string& systemFolder, const std::string& regFile) {
  if (systemFolder.empty() || regFile.empty()) return;
  Trace("Import: " + regFile);
  if (!platform::RegImportFile(regFile)) Trace("Import failed: " + regFile);
}

// As in ImportRegFile, systemFolder only decides whether anything runs; the helper is taken from
// the layer's installation folder.
void RegisterDll(const std::string& systemFolder, const std::string& dllPath) {
  if (systemFolder.empty() || dllPath.empty()) return;
  RunCommandAndWait(RegistrationCommand(dllPath, false));
}

void UnregisterDllAndWait(const std::string& dllPath) {
  if (!dllPath.empty()) RunCommandAndWait(RegistrationCommand(dllPath, true));
}

}  // namespace setupclean
