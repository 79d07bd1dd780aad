// LoadLibrary and friends on dlopen: module tokens with reference counts, name mapping, search.
#include "platform/os/library.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/os/ascii_case.h"
#include "platform/os/folders.h"
#include "platform/os/guard.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/process_info.h"
#include "platform/os/session_lock.h"

namespace platform {
namespace {

// Implements the Windows module calls on top of dlopen. A requested name is mapped by LoadName,
// tried in the folders Candidates lists, opened, and handed to Register, which answers a
// handle-table token used as the HMODULE. The other calls turn that token back into one of three
// objects: mapped code, an open data file, or a built-in system module. Registry is the shared
// state, and its mutex guards the handle map, the reference counts and the extra search folder.
// Code that may run a library's destructors through dlclose must run after that mutex is released.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;
// RTLD_NOLOAD still adds a dlopen reference when it finds the library, so every successful probe
// must be passed to Register, which keeps or drops that reference.
constexpr int kProbeFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD;  // finds loaded ones only
// Ordinals are 16-bit, so a table has at most 65536 distinct ones. This bounds the scan in
// GetProcAddress if the closing null entry is not met.
constexpr std::size_t kMaxOrdinals = 0x10000;

// A library mapped into the process. It holds exactly one dlopen reference of its own.
class CodeModule final : public HandleObject {
 public:
  CodeModule(void* dl, bool pinned) : m_dl(dl), m_bPinned(pinned) {
    // The link map identifies the library: OwnSymbol compares it with a symbol's owner, and
    // CodeModulePath reads the file name from it. Null is tolerated by CodeModulePath, which then
    // answers the program's path.
    if (dlinfo(dl, RTLD_DI_LINKMAP, &m_map) != 0) m_map = nullptr;
  }
  ~CodeModule() override { dlclose(m_dl); }
  // A copy would close the same dlopen reference twice.
  CodeModule(const CodeModule&) = delete;
  CodeModule& operator=(const CodeModule&) = delete;

  void* m_dl;
  link_map* m_map = nullptr;
  // Separate from dlopen's own count: after two LoadLibraryA calls for one file this is 2, while
  // the module still holds a single dlopen reference.
  int m_refs = 0;  // LoadLibrary references; guarded by the registry's mutex
  bool m_bPinned;  // the program, or a library someone else loaded: never unloaded by us
};

// A file opened by LOAD_LIBRARY_AS_DATAFILE: kept open, never mapped.
class DataFileModule final : public HandleObject {
 public:
  DataFileModule(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}
  ~DataFileModule() override { close(m_fd); }
  DataFileModule(const DataFileModule&) = delete;
  DataFileModule& operator=(const DataFileModule&) = delete;

  std::string m_path;
  int m_fd;
  // Per file, so a slow read of one data file does not hold up the registry or other modules.
  std::mutex m_contentsMutex;
  std::shared_ptr<const std::string> m_contents;  // read on first request
};

// Reads the whole file behind the descriptor from its start; null with the last error set.
std::shared_ptr<const std::string> ReadWholeFile(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  // An empty file gives an empty string, not null, so callers can tell it from a failed read.
  // Bytes added after this size was taken are not read.
  auto bytes = std::make_shared<std::string>(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes->size()) {
    // pread takes an explicit offset and leaves the descriptor's position alone, so a repeated
    // read starts at byte 0 again.
    const ssize_t n =
        pread(fd, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastErrorFromErrno();
      return nullptr;
    }
    if (n == 0) break;  // shrunk since fstat: keep what is there
    done += static_cast<std::size_t>(n);
  }
  bytes->resize(done);
  return bytes;
}

struct Registry {
  std::mutex mutex;
  // dlopen answers the same handle for a library that is still loaded, which makes the handle a
  // usable key: different names that reach one file end at one token.
  std::unordered_map<void*, DWORD> byHandle;  // dlopen handle -> token
  std::string dllDirectory;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: modules may be freed during exit
  return *registry;
}

// The HMODULE is a number in pointer form, not the load address, so it must not be dereferenced.
HMODULE ToModule(DWORD token) {
  return reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(token));
}
DWORD ToToken(HMODULE module) {
  return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(module));
}

std::string Normalised(std::string_view name) {
  std::string result(name);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

// The file LoadLibrary looks for: mapped name, with Windows' default extension rule.
std::string LoadName(std::string_view name) {
  std::string file = ModuleFile(name);
  const auto slash = file.rfind('/');
  // Only the last path component decides the extension: "mods.d/foo" becomes "mods.d/foo.so"
  // although the folder has a dot. "foo.dll" has already become "foo.so", "foo." becomes "foo",
  // and a path ending in a slash is returned as it is.
  const std::string_view base =
      std::string_view(file).substr(slash == std::string::npos ? 0 : slash + 1);
  if (base.empty()) return file;
  if (base.back() == '.') {
    file.pop_back();
  } else if (base.find('.') == std::string_view::npos) {
    file += ".so";
  }
  return file;
}

std::string ProgramPath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // readlink neither terminates the text nor reports truncation. A result that fills the buffer
    // may be cut, so it is retried with 512, 1024 and so on until at least one byte stays free.
    if (static_cast<std::size_t>(n) < buffer.size())
      return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  // The trailing slash is kept, so Candidates can append a file name directly: "/opt/app/prog"
  // gives "/opt/app/". A path without a slash gives an empty string.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsRegularFile(const std::string& path) {
  // stat follows symbolic links, so a link to a regular file counts, while a folder or a dangling
  // link does not and the search moves on.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Canonical(const std::string& path) {
  // With a null buffer realpath allocates the result with malloc, hence free as the deleter. If
  // the path cannot be resolved it is used unchanged.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

// Where a name is looked for before dlopen's own search: a name with a folder only there.
std::vector<std::string> Candidates(const std::string& file) {
  if (file.find('/') != std::string::npos) return {file};
  std::vector<std::string> result;
  const std::string programDir = FolderOf(ProgramPath());
  if (!programDir.empty()) result.push_back(programDir + file);
  std::string dllDirectory;
  {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // Copied under the lock because SetDllDirectoryA may replace the string from another thread.
    // The lock ends here, so no file is touched while it is held.
    dllDirectory = registry.dllDirectory;
  }
  if (!dllDirectory.empty()) result.push_back(dllDirectory + file);
  result.push_back(InstallDir() + file);
  return result;
}

// Why dlopen refused an existing file: not a shared object of ours is 193, anything else
// (a missing dependency, an unresolved symbol) is 126, as Windows answers.
DWORD LoadFailure(const std::string& path) {
  unsigned char header[sizeof(Elf64_Ehdr)] = {};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ERROR_MOD_NOT_FOUND;
  const ssize_t n = read(fd, header, sizeof header);
  close(fd);
  // The smaller 32-bit header is the minimum, so a 32-bit library passes this test and is refused
  // by its class below. Bytes a short read did not fill stay zero.
  if (n < static_cast<ssize_t>(sizeof(Elf32_Ehdr)) || std::memcmp(header, ELFMAG, SELFMAG) != 0) {
    return ERROR_BAD_EXE_FORMAT;
  }
  const unsigned char nativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  if (header[EI_CLASS] != nativeClass || header[EI_DATA] != ELFDATA2LSB)
    return ERROR_BAD_EXE_FORMAT;
  Elf64_Half type = 0;
  Elf64_Half machine = 0;
  // Type and machine lie at the same offsets in 32- and 64-bit ELF headers, so the 64-bit layout
  // serves both. memcpy avoids reading through a misaligned pointer.
  std::memcpy(&type, header + offsetof(Elf64_Ehdr, e_type), sizeof type);
  std::memcpy(&machine, header + offsetof(Elf64_Ehdr, e_machine), sizeof machine);
#if defined(__x86_64__)
  constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
  constexpr Elf64_Half kMachine = EM_AARCH64;
#elif defined(__i386__)
  constexpr Elf64_Half kMachine = EM_386;
#else
  const Elf64_Half kMachine = machine;
#endif
  // Reaching the last return means the file itself looks loadable here, so the refusal is put down
  // to a dependency or symbol.
  if (type != ET_DYN || machine != kMachine) return ERROR_BAD_EXE_FORMAT;
  return ERROR_MOD_NOT_FOUND;
}

// Gives a dlopen reference to the registry and answers the module's token. A module already
// known keeps its token (the extra dlopen reference is dropped); counted loads add a reference.
DWORD Register(void* dl, bool counted) {
  Registry& registry = TheRegistry();
  DWORD token = 0;
  bool surplus = false;
  std::shared_ptr<CodeModule> module;
  {
    std::lock_guard lock(registry.mutex);
    if (auto it = registry.byHandle.find(dl); it != registry.byHandle.end()) {
      // The map can hold a token whose object has gone from the handle table, so the token is
      // trusted only if it still yields a CodeModule.
      module = HandleGet<CodeModule>(it->second);
      if (module) {
        token = it->second;
        surplus = true;
        if (counted) ++module->m_refs;
      } else {
        registry.byHandle.erase(it);  // its token was closed behind our back
      }
    }
    if (!token) {
      // A module first met by an uncounted lookup was loaded by someone else and is pinned for
      // good: a later LoadLibraryA raises its count, but FreeLibrary will not unload it. One first
      // met by a counted load starts unpinned with count 1.
      module = std::make_shared<CodeModule>(dl, !counted);
      module->m_refs = counted ? 1 : 0;
      token = HandleInsert(module);
      registry.byHandle.emplace(dl, token);
    }
  }
  // Runs after the lock is released. It cannot unload the library, because the local module
  // pointer keeps the registered reference alive.
  if (surplus) dlclose(dl);
  return token;
}

void* OwnSymbol(const CodeModule& module, const char* symbol) {
  void* address = dlsym(module.m_dl, symbol);
  if (!address) return nullptr;
  // dlsym also searches the library's dependencies; GetProcAddress answers only its own exports.
  Dl_info info{};
  link_map* owner = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP)) return nullptr;
  // Owners are compared by link map, not by name, so the test also works for the program, whose
  // link map name is empty.
  return owner == module.m_map ? address : nullptr;
}

std::string CodeModulePath(const CodeModule& module) {
  if (!module.m_map || !module.m_map->l_name || !*module.m_map->l_name) return ProgramPath();
  return module.m_map->l_name;
}

// "kernel32.dll" and "user32.dll" have no file here, yet callers bind a few system functions
// from them by name. Each is always loaded under one handle, never unloaded, and exports the
// platform functions listed.
class SystemModule final : public HandleObject {
 public:
  struct Export {
    const char* name;
    FARPROC address;
  };

  explicit SystemModule(bool user32) : m_bUser32(user32) {}

  FARPROC Find(const std::string& name) const {
    static const Export kKernel32[] = {
        {"IsWow64Process", reinterpret_cast<FARPROC>(&::IsWow64Process)},
    };
    static const Export kUser32[] = {
        {"LockWorkStation", reinterpret_cast<FARPROC>(&::LockWorkStation)},
    };
    if (m_bUser32) {
      for (const Export& entry : kUser32) {
        if (name == entry.name) return entry.address;
      }
      return nullptr;
    }
    for (const Export& entry : kKernel32) {
      if (name == entry.name) return entry.address;
    }
    return nullptr;
  }

 private:
  bool m_bUser32;
};

bool IsUser32Name(const std::string& file) {
  // Size and ending together mean equality regardless of case: "user32.so" has 9 characters, so
  // "myuser32.so" fails on size. The name has been through LoadName, so "USER32", "user32.dll" and
  // "User32.DLL" all match.
  return file.find('/') == std::string::npos && file.size() == 9 && EndsWithNoCase(file, "user32.so");
}

bool IsSystemModuleName(const std::string& file) {
  return (file.find('/') == std::string::npos && file.size() == 11 &&
          EndsWithNoCase(file, "kernel32.so")) ||
         IsUser32Name(file);
}

HMODULE SystemModuleHandle(const std::string& file) {
  // Function-local statics are initialised once even with several threads, so each system module
  // gets one token. FreeLibrary leaves these tokens in the table, which keeps the stored values
  // valid.
  static const DWORD kernel32 = HandleInsert(std::make_shared<SystemModule>(false));
  static const DWORD user32 = HandleInsert(std::make_shared<SystemModule>(true));
  return ToModule(IsUser32Name(file) ? user32 : kernel32);
}

HMODULE LoadDataFile(const std::string& file) {
  for (const std::string& candidate : Candidates(file)) {
    if (!IsRegularFile(candidate)) continue;
    const std::string path = Canonical(candidate);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The first regular file found decides the result. If it cannot be opened the search stops
    // with that error instead of trying the next folder.
    if (fd < 0) {
      SetLastErrorFromErrno();
      return nullptr;
    }
    auto module = std::make_shared<DataFileModule>(path, fd);
    return ToModule(HandleInsert(std::move(module)));
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE LoadCode(const std::string& file) {
  for (const std::string& candidate : Candidates(file)) {
    if (!IsRegularFile(candidate)) continue;
    const std::string path = Canonical(candidate);
    void* dl = dlopen(path.c_str(), kOpenFlags);
    if (!dl) {
      // A file that exists but is refused ends the search, so a broken library in the program's
      // folder is reported and not hidden by another copy further on.
      SetLastError(LoadFailure(path));
      return nullptr;
    }
    return ToModule(Register(dl, true));
  }
  // Only a bare name falls through to the dynamic linker's own search path; a name with a folder
  // means exactly that file.
  if (file.find('/') == std::string::npos) {
    if (void* dl = dlopen(file.c_str(), kOpenFlags)) return ToModule(Register(dl, true));
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

}  // namespace

std::string ModuleFile(std::string_view windowsName) {
  std::string file = Normalised(windowsName);
  // The ending is one character shorter afterwards: "plugins\Foo.DLL" becomes "plugins/Foo.so",
  // with the case of the stem kept.
  if (EndsWithNoCase(file, ".dll")) file.replace(file.size() - 4, 4, ".so");
  return file;
}

std::string ProgramFile(std::string_view windowsName) {
  std::string file = Normalised(windowsName);
  if (EndsWithNoCase(file, ".exe")) file.resize(file.size() - 4);
  // One build here serves both names of a program that Windows ships as a 32- and a 64-bit twin.
  static constexpr std::string_view kTwins[][2] = {{"KAVR64", "KAVR"}};
  const auto slash = file.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  for (const auto& twin : kTwins) {
    // The whole last component must match, case included, after ".exe" was removed. Longer names
    // that merely contain the twin's name stay unchanged, and the folder part is kept.
    if (std::string_view(file).substr(base) == twin[0])
      file.replace(base, std::string::npos, twin[1]);
  }
  return file;
}

std::string PlainProcName(std::string_view name) {
  if (name.size() >= 2 && name[0] == '?' && name[1] != '?') {
    const auto at = name.find('@', 1);
    // The first '@' ends the name and later scopes are dropped, so "?Get@Foo@@QAEHXZ" gives "Get".
    // With nothing between '?' and '@' the name is returned whole.
    if (at != std::string_view::npos && at > 1) return std::string(name.substr(1, at - 1));
    return std::string(name);
  }
  // stdcall "_Name@12", fastcall "@Name@12", or undecorated-prefix "Name@12".
  const auto at = name.rfind('@');
  // Without an '@' nothing is stripped, so a plain "_Name" keeps its underscore. Digits must
  // follow the last '@', so "a@b" and "Name@" stay whole too.
  if (at == std::string_view::npos || at == 0 || at + 1 == name.size()) return std::string(name);
  if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(at) + 1, name.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return std::string(name);
  }
  std::string_view plain = name.substr(0, at);
  // Just one prefix character goes: "__Name@4" gives "_Name". If nothing is left, as with "_@4",
  // or another '@' remains, the original name is returned.
  if (plain.front() == '_' || plain.front() == '@') plain.remove_prefix(1);
  if (plain.empty() || plain.find('@') != std::string_view::npos) return std::string(name);
  return std::string(plain);
}

std::string ModulePath(HMODULE module) {
  return Guarded<std::string>({}, [&]() -> std::string {
    const auto object = HandleFind(ToToken(module));
    if (auto code = std::dynamic_pointer_cast<CodeModule>(object)) return CodeModulePath(*code);
    if (auto data = std::dynamic_pointer_cast<DataFileModule>(object)) return data->m_path;
    // System modules and unknown handles match neither cast and get an empty path.
    return {};
  });
}

std::string ModulePathOfAddress(const void* address) {
  return Guarded<std::string>({}, [&]() -> std::string {
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname) return {};
    char resolved[PATH_MAX];
    return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
  });
}

std::string LoadedNameOfAddress(const void* address) {
  return Guarded<std::string>({}, [&]() -> std::string {
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname) return {};
    return info.dli_fname;
  });
}

std::shared_ptr<const std::string> DataFileContents(HMODULE module) {
  return Guarded<std::shared_ptr<const std::string>>(
      nullptr, [&]() -> std::shared_ptr<const std::string> {
        const auto data = HandleGet<DataFileModule>(ToToken(module));
        if (!data) return nullptr;
        std::lock_guard lock(data->m_contentsMutex);
        // A failed read leaves the field null, so the next request tries again. The returned
        // pointer shares ownership, so a caller that keeps it keeps the bytes even after
        // FreeLibrary.
        if (!data->m_contents) data->m_contents = ReadWholeFile(data->m_fd);
        return data->m_contents;
      });
}

}  // namespace platform

using platform::Guarded;

HMODULE LoadLibraryA(LPCSTR lpLibFileName) noexcept {
  return LoadLibraryExA(lpLibFileName, nullptr, 0);
}

HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) noexcept {
  if (!lpLibFileName || !*lpLibFileName || hFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Guarded<HMODULE>(nullptr, [&] {
    const std::string file = platform::LoadName(lpLibFileName);
    // Tested before the system names, so "kernel32.dll" opened as a data file is searched for on
    // disk like any other name.
    if (dwFlags & LOAD_LIBRARY_AS_DATAFILE) return platform::LoadDataFile(file);
    if (platform::IsSystemModuleName(file)) return platform::SystemModuleHandle(file);
    return platform::LoadCode(file);
  });
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) noexcept {
  return Guarded<FARPROC>(nullptr, [&]() -> FARPROC {
    if (const auto system =
            platform::HandleGet<platform::SystemModule>(platform::ToToken(hModule))) {
      FARPROC address =
          IS_INTRESOURCE(lpProcName) ? nullptr : system->Find(platform::PlainProcName(lpProcName));
      if (!address) SetLastError(ERROR_PROC_NOT_FOUND);
      return address;
    }
    // Holding the object through the call keeps the library mapped during the lookup, even if
    // another thread drops the last reference. The returned address gives no such hold: the caller
    // must keep the library loaded while using it.
    const auto module = platform::HandleGet<platform::CodeModule>(platform::ToToken(hModule));
    if (!module) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    std::string symbol;
    if (IS_INTRESOURCE(lpProcName)) {
      const auto ordinal = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpProcName));
      // OwnSymbol matters here because several libraries may export this same table name; a
      // dependency's table must not answer for this module.
      const auto* table =
          static_cast<const QemOrdinal*>(platform::OwnSymbol(*module, "qem_ordinals"));
      for (std::size_t i = 0; table && i < platform::kMaxOrdinals && table[i].name; ++i) {
        // A null lpProcName also counts as an ordinal, namely 0. Refusing 0 turns it into
        // ERROR_PROC_NOT_FOUND and keeps the closing entry from matching.
        if (table[i].ordinal == ordinal && ordinal != 0) {
          symbol = table[i].name;
          break;
        }
      }
      if (symbol.empty()) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
      }
    } else {
      symbol = platform::PlainProcName(lpProcName);
    }
    void* address = platform::OwnSymbol(*module, symbol.c_str());
    if (!address) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
  });
}

BOOL FreeLibrary(HMODULE hLibModule) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    const DWORD token = platform::ToToken(hLibModule);
    // Declared before the lock, so it is destroyed after it. A library's destructors may call back
    // into these functions, and the registry mutex is not recursive.
    std::shared_ptr<platform::HandleObject>
        doomed;  // released after the lock: dlclose runs destructors
    platform::Registry& registry = platform::TheRegistry();
    std::lock_guard lock(registry.mutex);
    doomed = platform::HandleFind(token);
    if (std::dynamic_pointer_cast<platform::SystemModule>(doomed)) return TRUE;
    // Data files have no count, since each load made its own handle; the first FreeLibrary retires
    // it.
    if (std::dynamic_pointer_cast<platform::DataFileModule>(doomed)) {
      platform::HandleErase(token);
      return TRUE;
    }
    auto module = std::dynamic_pointer_cast<platform::CodeModule>(doomed);
    if (!module) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    // The test stops the count from going below zero when a pinned module is freed more often than
    // it was loaded; such a call still answers TRUE.
    if (module->m_refs > 0) --module->m_refs;
    if (module->m_refs == 0 && !module->m_bPinned) {
      // Map entry and token go under one lock, so Register cannot find a token that is being
      // retired.
      registry.byHandle.erase(module->m_dl);
      platform::HandleErase(token);
    }
    return TRUE;
  });
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName) noexcept {
  return Guarded<HMODULE>(nullptr, [&]() -> HMODULE {
    if (!lpModuleName) {
      // Even a handle to the program carries a dlopen reference. Register keeps it the first time
      // and drops it on later calls.
      void* dl = dlopen(nullptr, RTLD_NOW);
      if (!dl) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
      }
      return platform::ToModule(platform::Register(dl, false));
    }
    const std::string file = platform::LoadName(lpModuleName);
    if (platform::IsSystemModuleName(file)) return platform::SystemModuleHandle(file);
    for (const std::string& candidate : platform::Candidates(file)) {
      // No file check is needed: a candidate that does not exist or is not loaded simply yields
      // null, and nothing gets loaded by asking.
      if (void* dl = dlopen(candidate.c_str(), platform::kProbeFlags))
        return platform::ToModule(platform::Register(dl, false));
    }
    if (file.find('/') == std::string::npos) {
      if (void* dl = dlopen(file.c_str(), platform::kProbeFlags))
        return platform::ToModule(platform::Register(dl, false));
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  });
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) noexcept {
  if (!lpFilename && nSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Guarded<DWORD>(0, [&]() -> DWORD {
    std::string path;
    if (!hModule) {
      path = platform::ProgramPath();
    } else if (auto module =
                   platform::HandleGet<platform::CodeModule>(platform::ToToken(hModule))) {
      path = platform::CodeModulePath(*module);
    } else {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    // Handled apart because nSize - 1 below would wrap around for zero.
    if (nSize == 0) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    // The terminating zero needs a place too. A 10-character path with nSize 10 is cut to 9
    // characters and answers 10; with nSize 11 it fits and also answers 10, so only the last error
    // tells them apart.
    if (path.size() >= nSize) {
      std::memcpy(lpFilename, path.data(), nSize - 1);
      lpFilename[nSize - 1] = '\0';
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return nSize;
    }
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
  });
}

BOOL SetDllDirectoryA(LPCSTR lpPathName) noexcept {
  return Guarded<BOOL>(FALSE, [&] {
    std::string folder = lpPathName ? platform::Normalised(lpPathName) : std::string();
    // Candidates joins folder and file name without adding a slash. An empty folder stays empty,
    // which makes Candidates skip it.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    platform::Registry& registry = platform::TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.dllDirectory = std::move(folder);
    return TRUE;
  });
}

BOOL GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule) noexcept {
  constexpr DWORD kKnownFlags = GET_MODULE_HANDLE_EX_FLAG_PIN |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                                GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  // Cleared before any check, so every failure leaves the caller with null; the handle is stored
  // only at the end.
  if (phModule) *phModule = nullptr;
  if (!phModule || (dwFlags & ~kKnownFlags) ||
      ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) &&
       (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    HMODULE module = nullptr;
    if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
      Dl_info info{};
      link_map* owner = nullptr;
      if (!dladdr1(lpModuleName, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) ||
          !owner) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
      }
      // The program's own map has an empty name; dlopen(null) answers the program.
      const bool program = !owner->l_name || !*owner->l_name;
      // The library holding the address is already mapped, so the probe just fetches its handle
      // and a reference for Register.
      void* dl = program ? dlopen(nullptr, RTLD_NOW) : dlopen(owner->l_name, platform::kProbeFlags);
      if (!dl) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
      }
      module = platform::ToModule(platform::Register(dl, false));
    } else {
      module = GetModuleHandleA(lpModuleName);
      if (!module) return FALSE;
    }
    if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) {
      platform::Registry& registry = platform::TheRegistry();
      std::lock_guard lock(registry.mutex);
      // Null for a system module, which has no count to raise; the call still succeeds.
      if (auto code = platform::HandleGet<platform::CodeModule>(platform::ToToken(module))) {
        // Pinning is not undone anywhere: FreeLibrary still lowers the count but no longer unloads
        // the library.
        if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) code->m_bPinned = true;
        ++code->m_refs;
      }
    }
    *phModule = module;
    return TRUE;
  });
}
