// The temporary file of an atomic replacement: its fixed name, its lock, its removal.
#include "platform/os/replacement_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/internal/file_util.h"
#include "platform/os/last_error.h"

namespace platform {
namespace {

constexpr std::string_view kPrefix = ".~qem.";
constexpr std::string_view kSuffix = ".tmp";

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether fd (locked by us) is still the file at path: a writer that finished renamed it away,
// one that found it stale removed it, and then the name is someone else's to take.
bool StillAt(int fd, const std::string& path) {
  struct stat held {
  }, named{};
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && SameFile(held, named);
}

int SyncFolderOf(const std::string& path) {
  const int dir = open(internal::ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  const int rc = fsync(dir) == 0 ? 0 : errno;
  close(dir);
  return rc;
}

}  // namespace

std::string ReplacementNameOf(std::string_view target) {
  const std::string folder = internal::ParentFolder(target);
  const std::string_view name = internal::LastComponent(target);
  std::string stem(name);
  if (kPrefix.size() + name.size() + kSuffix.size() > NAME_MAX) {
    // Two long names may share the hashed stem: the lock then takes turns between them.
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    stem = hex;
  }
  return (folder == "/" ? folder : folder + "/") + std::string(kPrefix) + stem +
         std::string(kSuffix);
}

ReplacementFile::~ReplacementFile() {
  if (m_fd < 0) return;
  // Removed while the lock is held, so no other writer is using it.
  if (!m_placed && StillAt(m_fd, m_path)) unlink(m_path.c_str());
  close(m_fd);
}

int ReplacementFile::Open(const std::string& target, bool wait) {
  if (m_fd >= 0) return EBUSY;
  const std::string path = ReplacementNameOf(target);
  for (;;) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    const bool created = fd >= 0;
    if (!created) {
      if (errno != EEXIST) return errno;
      // Left by a writer that is working or has died; read access is enough for the lock.
      fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        if (errno == ENOENT) continue;  // finished meanwhile
        return errno;
      }
    }
    int locked;
    while ((locked = flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {}
    if (locked != 0) {
      const int err = errno;
      close(fd);
      return err;
    }
    if (!StillAt(fd, path)) {
      close(fd);
      continue;
    }
    if (!created) {
      // Nobody holds it, so its writer died: start with a file of our own, empty and with
      // the mode a new file gets.
      unlink(path.c_str());
      close(fd);
      continue;
    }
    m_fd = fd;
    m_path = path;
    m_target = target;
    m_placed = false;
    return 0;
  }
}

int ReplacementFile::Commit() {
  if (m_fd < 0 || m_placed) return EBADF;
  if (fsync(m_fd) != 0) return errno;
  if (rename(m_path.c_str(), m_target.c_str()) != 0) return errno;
  m_placed = true;
  // The rename is durable once the folder is flushed; readers see the new file either way.
  SyncFolderOf(m_target);
  return 0;
}

}  // namespace platform

namespace {

// A replacement file as a handle: the descriptor the handle functions use is a duplicate, so
// the lock (on the open file) holds until both are closed.
class ReplacementObject final : public platform::DescriptorObject {
 public:
  ReplacementObject(int fd, std::unique_ptr<platform::ReplacementFile> file) noexcept
      : DescriptorObject(fd, GENERIC_READ | GENERIC_WRITE), m_file(std::move(file)) {}
  platform::ReplacementFile& File() { return *m_file; }

 private:
  std::unique_ptr<platform::ReplacementFile> m_file;  // goes first: removes the file under the lock
};

std::shared_ptr<ReplacementObject> FindReplacement(HANDLE handle) {
  auto object = platform::HandleGet<ReplacementObject>(handle);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

}  // namespace

HANDLE CreateReplacementFileA(LPCSTR lpTargetName) noexcept {
  namespace internal = platform::internal;
  return internal::Guarded<HANDLE>(INVALID_HANDLE_VALUE, [&]() -> HANDLE {
    const std::string target = internal::NativePath(lpTargetName);
    if (target.empty() || internal::LastComponent(target).empty()) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_unique<platform::ReplacementFile>();
    if (const int err = file->Open(target)) {
      internal::SetPathError(platform::ReplacementNameOf(target), err);
      return INVALID_HANDLE_VALUE;
    }
    const int fd = fcntl(file->Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      platform::SetLastErrorFromErrno();
      return INVALID_HANDLE_VALUE;
    }
    const DWORD token =
        platform::HandleInsert(std::make_shared<ReplacementObject>(fd, std::move(file)));
    if (token == 0) {
      SetLastError(ERROR_TOO_MANY_OPEN_FILES);
      return INVALID_HANDLE_VALUE;
    }
    return platform::TokenToHandle(token);
  });
}

BOOL CommitReplacementFile(HANDLE hReplacement) noexcept {
  return platform::internal::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    const auto object = FindReplacement(hReplacement);
    if (!object) return FALSE;
    platform::ReplacementFile& file = object->File();
    if (fsync(file.Descriptor()) != 0) return platform::SetLastErrorFromErrno(), FALSE;
    // MoveFileExA's checks and errors; the temporary file is in no share table, so only the
    // target's handles can refuse.
    if (!MoveFileExA(file.Path().c_str(), file.Target().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return FALSE;
    file.MarkPlaced();
    return TRUE;
  });
}

DWORD GetReplacementFileNameA(HANDLE hReplacement, LPSTR lpBuffer, DWORD nSize) noexcept {
  return platform::internal::Guarded<DWORD>(0, [&]() -> DWORD {
    const auto object = FindReplacement(hReplacement);
    if (!object) return 0;
    return platform::internal::CopyOut(object->File().Path(), lpBuffer, nSize);
  });
}
