// Administrator test, owners and modes through the POSIX calls.
#include "platform/os/ownership.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/internal/file_util.h"
#include "platform/os/path.h"

namespace platform {

bool IsAdministrator() noexcept { return geteuid() == 0; }

unsigned EffectiveUserId() noexcept { return static_cast<unsigned>(geteuid()); }

std::optional<std::string> UserNameOf(unsigned uid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::string buffer(16384, '\0');
  if (getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      !found)
    return std::nullopt;
  return std::string(found->pw_name);
}

std::optional<unsigned> FileOwner(const std::string& path) noexcept {
  struct stat st {};
  if (path.empty() || lstat(NormalizeSeparators(path).c_str(), &st) != 0) return std::nullopt;
  return static_cast<unsigned>(st.st_uid);
}

bool FileReadableByOthers(const std::string& path) noexcept {
  struct stat st {};
  if (path.empty() || stat(NormalizeSeparators(path).c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

bool MakeMachineOwned(const std::string& path, unsigned mode) noexcept {
  return internal::Guarded<bool>(false, [&] {
    const std::string native = NormalizeSeparators(path);
    struct stat st {};
    if (native.empty() || lstat(native.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    if (IsAdministrator() && (st.st_uid != 0 || st.st_gid != 0) &&
        lchown(native.c_str(), 0, 0) != 0)
      return false;
    return chmod(native.c_str(), static_cast<mode_t>(mode)) == 0;
  });
}

}  // namespace platform
