// Path forms and the well-known folders, with Windows' buffer rules.
#include "platform/os/path.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/os/folders.h"
#include "platform/os/internal/file_util.h"
#include "platform/os/last_error.h"

namespace {

namespace internal = platform::internal;

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> CurrentFolder() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

// '.' and '..' resolved by text; a trailing '/' kept.
std::optional<std::string> FullPathByText(const std::string& path) {
  std::string absolute = path;
  if (path.empty() || path.front() != '/') {
    const auto cwd = CurrentFolder();
    if (!cwd) return std::nullopt;
    absolute = *cwd + "/" + path;
  }
  std::vector<std::string_view> parts;
  std::string_view rest(absolute);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result;
  for (const auto part : parts) {
    result += '/';
    result += part;
  }
  if (result.empty()) return std::string("/");
  if (absolute.back() == '/') result += '/';
  return result;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return WithoutTrailingSlash(home);
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return WithoutTrailingSlash(found->pw_dir);
  return "/tmp";
}

// An XDG variable counts only when it is an absolute path (the XDG base-directory rules).
std::string XdgFolder(const char* variable, const char* underHome) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return WithoutTrailingSlash(value);
  return HomeFolder() + "/" + underHome;
}

std::string WindowsFolder() { return WithoutTrailingSlash(platform::WindowsDir()); }

struct ShellFolder {
  std::string path;
  unsigned createMode;
};

// The users' homes; a private root (tests, a relocated installation) keeps its own.
std::string ProfilesFolder() {
  const char* root = std::getenv("QEM_ROOT");
  return root && *root ? platform::RootDir() + "Users" : std::string("/home");
}

std::optional<ShellFolder> FolderFor(int csidl) {
  switch (csidl) {
    case CSIDL_APPDATA:
      return ShellFolder{XdgFolder("XDG_CONFIG_HOME", ".config"), 0700};
    case CSIDL_LOCAL_APPDATA:
      return ShellFolder{XdgFolder("XDG_DATA_HOME", ".local/share"), 0700};
    case CSIDL_COMMON_APPDATA:
      return ShellFolder{platform::RootDir() + "ProgramData", 0755};
    case CSIDL_PROGRAM_FILES:
      return ShellFolder{platform::RootDir() + "ProgramFiles", 0755};
    case CSIDL_PERSONAL:
      return ShellFolder{XdgFolder("XDG_DOCUMENTS_DIR", "Documents"), 0755};
    case CSIDL_DESKTOPDIRECTORY:
      return ShellFolder{XdgFolder("XDG_DESKTOP_DIR", "Desktop"), 0755};
    case CSIDL_TEMPLATES:
      return ShellFolder{XdgFolder("XDG_TEMPLATES_DIR", "Templates"), 0755};
    case CSIDL_WINDOWS:
      return ShellFolder{WindowsFolder(), 0755};
    case CSIDL_SYSTEM:
      return ShellFolder{WindowsFolder() + "/system32", 0755};
    case CSIDL_FONTS:
      return ShellFolder{WindowsFolder() + "/Fonts", 0755};
    case CSIDL_COMMON_PROGRAMS:
      return ShellFolder{platform::RootDir() + "ProgramData/Start Menu/Programs", 0755};
    case CSIDL_COMMON_DESKTOPDIRECTORY:
      return ShellFolder{platform::RootDir() + "Users/Public/Desktop", 0755};
    case CSIDL_PROFILES:
      return ShellFolder{ProfilesFolder(), 0755};
    default:
      return std::nullopt;
  }
}

// The first `count` characters of UTF-8 text (never half a character).
std::string FirstCharacters(const char* text, int count) {
  std::string out;
  if (!text) return out;
  for (const char* p = text; *p && count > 0; --count) {
    out += *p++;
    while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) out += *p++;
  }
  return out;
}

unsigned StartNumber() {
  unsigned value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) != sizeof value)
    value = static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(getpid());
  return value;
}

std::string TempName(const std::string& folder, const std::string& prefix, unsigned number) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%X", number & 0xFFFFu);
  return folder + prefix + hex + ".tmp";
}

}  // namespace

namespace platform {

std::string NormalizeSeparators(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string CanonicalPath(std::string_view path) {
  namespace fs = std::filesystem;
  try {
    const std::string native = NormalizeSeparators(path);
    if (native.empty()) return {};
    std::error_code ec;
    const fs::path absolute = fs::absolute(native, ec);
    if (ec) return WithoutTrailingSlash(native);
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    if (ec) canonical = absolute.lexically_normal();
    return WithoutTrailingSlash(canonical.string());
  } catch (...) {
    return platform::Caught(__func__, std::string());
  }
}

bool IsSamePath(std::string_view a, std::string_view b) {
  const std::string left = CanonicalPath(a);
  return !left.empty() && left == CanonicalPath(b);
}

}  // namespace platform

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) noexcept {
  return internal::Guarded<DWORD>(0, [&] {
    const char* value = std::getenv("TMPDIR");
    std::string folder = value && *value ? value : "/tmp";
    if (folder.back() != '/') folder += '/';
    return internal::CopyOut(folder, lpBuffer, nBufferLength);
  });
}

UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                      LPSTR lpTempFileName) noexcept {
  return internal::Guarded<UINT>(0, [&]() -> UINT {
    if (!lpPathName || !lpTempFileName) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    std::string folder = *lpPathName ? internal::NativePath(lpPathName) : std::string("./");
    if (folder.back() != '/') folder += '/';
    const std::string prefix = FirstCharacters(lpPrefixString, 3);
    auto deliver = [&](const std::string& name, UINT number) -> UINT {
      std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
      return number;
    };
    if (TempName(folder, prefix, 0xFFFF).size() >= MAX_PATH)
      return SetLastError(ERROR_BUFFER_OVERFLOW), 0;
    if (uUnique != 0) return deliver(TempName(folder, prefix, uUnique), uUnique & 0xFFFFu);
    if (!IsFolder(folder)) return SetLastError(ERROR_DIRECTORY), 0;

    // Windows counts from the clock; a random start keeps concurrent programs apart sooner.
    const unsigned start = StartNumber();
    for (unsigned i = 0; i < 0xFFFF; ++i) {
      const unsigned number = (start + i) % 0xFFFF + 1;  // 0 is never a unique number
      const std::string name = TempName(folder, prefix, number);
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        close(fd);
        return deliver(name, number);
      }
      if (errno != EEXIST) return internal::SetPathError(name, errno), 0;
    }
    return SetLastError(ERROR_FILE_EXISTS), 0;
  });
}

DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer,
                       LPSTR* lpFilePart) noexcept {
  return internal::Guarded<DWORD>(0, [&]() -> DWORD {
    const std::string name = internal::NativePath(lpFileName);
    if (name.empty()) return SetLastError(ERROR_INVALID_NAME), 0;
    const auto full = FullPathByText(name);
    if (!full) return platform::SetLastErrorFromErrno(), 0;
    const DWORD result = internal::CopyOut(*full, lpBuffer, nBufferLength);
    if (lpFilePart && result < nBufferLength) {
      const auto slash = full->rfind('/');
      *lpFilePart = slash + 1 == full->size() ? nullptr : lpBuffer + slash + 1;
    }
    return result;
  });
}

DWORD GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer) noexcept {
  return internal::Guarded<DWORD>(0, [&]() -> DWORD {
    if (!lpszLongPath) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    const std::string name = internal::NativePath(lpszLongPath);
    if (name.empty()) return SetLastError(ERROR_FILE_NOT_FOUND), 0;
    std::unique_ptr<char, void (*)(void*)> resolved(realpath(name.c_str(), nullptr), std::free);
    if (!resolved) return internal::SetPathError(name, errno), 0;
    std::string canonical = resolved.get();
    if (name.back() == '/' && canonical != "/") canonical += '/';
    return internal::CopyOut(canonical, lpszShortPath, cchBuffer);
  });
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) noexcept {
  return internal::Guarded<DWORD>(0, [&]() -> DWORD {
    const auto cwd = CurrentFolder();
    if (!cwd) return platform::SetLastErrorFromErrno(), 0;
    return internal::CopyOut(*cwd, lpBuffer, nBufferLength);
  });
}

BOOL SetCurrentDirectoryA(LPCSTR lpPathName) noexcept {
  return internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    const std::string path = internal::NativePath(lpPathName);
    if (path.empty()) return SetLastError(ERROR_INVALID_NAME), FALSE;
    if (chdir(path.c_str()) == 0) return TRUE;
    struct stat st {};
    if (errno == ENOTDIR && stat(path.c_str(), &st) == 0)
      return SetLastError(ERROR_DIRECTORY), FALSE;
    return internal::SetPathError(path, errno), FALSE;
  });
}

UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) noexcept {
  return internal::Guarded<UINT>(
      0, [&] { return internal::CopyOut(WindowsFolder(), lpBuffer, uSize); });
}

UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) noexcept {
  return internal::Guarded<UINT>(
      0, [&] { return internal::CopyOut(WindowsFolder() + "/system32", lpBuffer, uSize); });
}

HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR pszPath) noexcept {
  return internal::Guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
    if (!pszPath) return E_INVALIDARG;
    pszPath[0] = '\0';
    const auto folder = FolderFor(csidl & ~CSIDL_FLAG_MASK);
    if (!folder) return E_INVALIDARG;
    if (folder->path.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_BUFFER_OVERFLOW);
    bool exists = IsFolder(folder->path);
    if (!exists && (csidl & CSIDL_FLAG_CREATE)) {
      if (!platform::MakeDirectories(folder->path, folder->createMode))
        return HRESULT_FROM_WIN32(platform::SetLastErrorFromErrno());
      exists = true;
    }
    internal::CopyOut(folder->path, pszPath, MAX_PATH);
    return exists || (csidl & CSIDL_FLAG_DONT_VERIFY) ? S_OK : S_FALSE;
  });
}

BOOL SHGetSpecialFolderPathA(HWND hwndOwner, LPSTR lpszPath, int csidl, BOOL fCreate) noexcept {
  const HRESULT hr = SHGetFolderPathA(hwndOwner, csidl | (fCreate ? CSIDL_FLAG_CREATE : 0), nullptr,
                                      SHGFP_TYPE_CURRENT, lpszPath);
  if (hr == S_OK) return TRUE;
  SetLastError(hr == S_FALSE ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_PARAMETER);
  return FALSE;
}
