// Owner-named working files: the name's form and the removal of ended owners' leftovers.
#include "platform/os/owned_names.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/os/ownership.h"
#include "platform/os/process.h"

namespace platform {

namespace {

constexpr std::size_t kPidDigits = 8;

// The owner's id of a name of the form, 0 for another name.
DWORD OwnerOfName(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() + kPidDigits + 1 || name.compare(0, prefix.size(), prefix) != 0 ||
      name[prefix.size() + kPidDigits] != '-')
    return 0;
  DWORD pid = 0;
  for (std::size_t i = prefix.size(); i < prefix.size() + kPidDigits; ++i) {
    const char c = name[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return 0;
    pid = pid * 16 + static_cast<DWORD>(digit);
  }
  return pid;
}

}  // namespace

std::string OwnedNamePrefix(const std::string& prefix) {
  char pid[kPidDigits + 2];
  std::snprintf(pid, sizeof pid, "%08x-", static_cast<unsigned>(getpid()));
  return prefix + pid;
}

std::size_t RemoveLeftoversOfEndedOwners(const std::string& folder, const std::string& prefix) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
  if (error) return 0;
  const DWORD self = static_cast<DWORD>(getpid());
  const unsigned user = EffectiveUserId();
  std::size_t removed = 0;
  for (const auto& entry : entries) {
    const std::string path = entry.path().string();
    const DWORD owner = OwnerOfName(entry.path().filename().string(), prefix);
    if (owner == 0 || owner == self || FileOwner(path) != user || !ProcessHasEnded(owner)) continue;
    std::error_code ignored;
    // remove_all takes a link itself and does not follow it.
    if (std::filesystem::remove_all(entry.path(), ignored) > 0) ++removed;
  }
  return removed;
}

}  // namespace platform
