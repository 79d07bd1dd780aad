// ShellExecute on xdg-open and SpawnProcess.
#include "platform/os/shell_execute.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/ascii_case.h"
#include "platform/os/handles.h"
#include "platform/os/internal/file_util.h"
#include "platform/os/last_error.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"

namespace platform {
namespace {

// "scheme:..." with a scheme of two or more characters, so "C:\file" stays a file name.
bool IsAddress(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon < 2 ||
      !std::isalpha(static_cast<unsigned char>(text[0])))
    return false;
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

std::string CurrentFolder() {
  std::string cwd(4096, '\0');
  if (!getcwd(cwd.data(), cwd.size())) return ".";
  cwd.resize(cwd.find('\0'));
  return cwd;
}

HINSTANCE Result(DWORD code) {
  SetLastError(code > 32 ? ERROR_SUCCESS : code);
  return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(code));
}

HINSTANCE Failure() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
      return Result(SE_ERR_FNF);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
      return Result(SE_ERR_PNF);
    case ERROR_ACCESS_DENIED:
      return Result(SE_ERR_ACCESSDENIED);
    case ERROR_NOT_ENOUGH_MEMORY:
      return Result(SE_ERR_OOM);
    default:
      return Result(SE_ERR_NOASSOC);
  }
}

HINSTANCE Start(const std::vector<std::string>& argv, const std::string& folder) {
  SpawnOptions options;
  options.currentDirectory = folder;
  HANDLE process = SpawnProcess(argv, options);
  if (!process) return Failure();
  CloseHandle(process);  // the watcher still reaps it
  return Result(42);
}

HINSTANCE OpenWithHandler(const std::string& target, const std::string& folder) {
  SpawnOptions options;
  options.currentDirectory = folder;
  HANDLE process = SpawnProcess({"xdg-open", target}, options);
  if (!process) return GetLastError() == ERROR_FILE_NOT_FOUND ? Result(SE_ERR_NOASSOC) : Failure();
  CloseHandle(process);
  return Result(42);
}

HINSTANCE Execute(LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory) {
  if (operation && *operation && !EqualsNoCase(operation, "open") &&
      !EqualsNoCase(operation, "explore")) {
    return Result(SE_ERR_NOASSOC);
  }
  if (!file || !*file) return Result(SE_ERR_FNF);
  const std::string folder =
      directory && *directory ? internal::NativePath(directory) : std::string();
  if (IsAddress(file) && !std::string_view(file).starts_with("file:"))
    return OpenWithHandler(file, folder);
  std::string name = internal::NativePath(file);
  if (std::string_view(name).starts_with("file://")) name.erase(0, 7);
  const bool bare = name.find('/') == std::string::npos;
  std::string path = name;
  if (path.front() != '/') path = (folder.empty() ? CurrentFolder() : folder) + "/" + path;
  const std::string_view last = internal::LastComponent(name);
  const bool exeName = last.size() > 4 && EqualsNoCase(last.substr(last.size() - 4), ".exe");
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  const bool program =
      exeName || (exists && S_ISREG(st.st_mode) && last.find('.') == std::string_view::npos &&
                  access(path.c_str(), X_OK) == 0);
  if (program) {
    // Parameters follow a program name on a command line; a placeholder takes that name's rules.
    std::vector<std::string> argv =
        SplitCommandLine(std::string("x ") + (parameters ? parameters : ""));
    // A bare name that is no file here is looked up as CreateProcessA does; else this very file.
    argv[0] = bare && !exists ? name : path;
    return Start(argv, folder);
  }
  if (!exists) {
    internal::SetPathError(path, ENOENT);
    return Failure();
  }
  return OpenWithHandler(path, folder);
}

}  // namespace
}  // namespace platform

HINSTANCE ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                        LPCSTR lpDirectory, INT) noexcept {
  try {
    return platform::Execute(lpOperation, lpFile, lpParameters, lpDirectory);
  } catch (...) {
    return platform::Caught(__func__, platform::Result(SE_ERR_OOM));
  }
}

int platform::OpenWithDesktopHandler(const std::string& target, DWORD waitMs) noexcept {
  try {
    HANDLE process = SpawnProcess({"xdg-open", target}, SpawnOptions());
    if (!process) return -1;
    int answer = 0;
    if (WaitForSingleObject(process, waitMs) == WAIT_OBJECT_0) {
      DWORD code = 0;
      if (GetExitCodeProcess(process, &code)) answer = static_cast<int>(code);
    }
    CloseHandle(process);  // one still running is reaped by the watcher
    return answer;
  } catch (...) {
    return Caught(__func__, -1);
  }
}
