// Inheritable handles: descriptors at their handle values, handed to children and adopted there.
#include "platform/os/internal/inherit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

namespace platform::internal {
namespace {

struct Inheritables {
  std::mutex mutex;
  std::map<DWORD, std::weak_ptr<DescriptorObject>> objects;
};

Inheritables& TheInheritables() {
  static auto* table = new Inheritables;  // never destroyed, as the handle table
  return *table;
}

// The descriptors the parent listed, not adopted yet.
struct Inherited {
  std::mutex mutex;
  bool read = false;
  std::set<int> fds;
};

Inherited& TheInherited() {
  static auto* inherited = new Inherited;
  return *inherited;
}

// Reads the list once. The parent's pid in it keeps a grandchild that inherited the variable
// through some other exec from taking descriptors that mean something else there. The listed
// descriptors become close-on-exec, so only a spawn that hands them on passes them further.
void ReadInherited(Inherited& inherited) {
  if (inherited.read) return;
  inherited.read = true;
  const char* value = std::getenv(kInheritedHandlesVariable);
  if (!value) return;
  std::string_view text(value);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return;
  if (std::atol(std::string(text.substr(0, colon)).c_str()) != static_cast<long>(getppid())) return;
  text.remove_prefix(colon + 1);
  while (!text.empty()) {
    const auto comma = text.find(',');
    const int fd = std::atoi(std::string(text.substr(0, comma)).c_str());
    const int flags = fd > 2 ? fcntl(fd, F_GETFD) : -1;
    if (flags >= 0) {
      fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
      inherited.fds.insert(fd);
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

int InheritableDescriptor(int fd) {
  while (fd >= 0 && (fd < 3 || (fd >= 0x1000 && fd % 4 == 0))) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, fd < 3 ? 3 : fd + 1);
    const int saved = errno;
    close(fd);
    errno = saved;
    fd = moved;
  }
  return fd;
}

DWORD InsertInheritable(std::shared_ptr<DescriptorObject> object) {
  const auto token = static_cast<DWORD>(object->Descriptor());
  Inheritables& table = TheInheritables();
  std::lock_guard lock(table.mutex);
  if (!HandleInsertAt(token, object)) return 0;
  table.objects[token] = object;
  return token;
}

std::vector<std::shared_ptr<DescriptorObject>> InheritableObjects() {
  {
    Inherited& inherited = TheInherited();
    std::lock_guard lock(inherited.mutex);
    ReadInherited(inherited);
  }
  std::vector<std::shared_ptr<DescriptorObject>> open;
  Inheritables& table = TheInheritables();
  std::lock_guard lock(table.mutex);
  for (auto it = table.objects.begin(); it != table.objects.end();) {
    auto object = it->second.lock();
    // Closed handles drop out; the token alone could name a newer object by now.
    if (!object || HandleFind(it->first) != object) {
      it = table.objects.erase(it);
      continue;
    }
    open.push_back(std::move(object));
    ++it;
  }
  return open;
}

std::string InheritedHandlesEntry(const std::vector<int>& fds) {
  std::string entry =
      std::string(kInheritedHandlesVariable).append("=").append(std::to_string(getpid())).append(":");
  for (std::size_t i = 0; i < fds.size(); ++i) entry += (i ? "," : "") + std::to_string(fds[i]);
  return entry;
}

int TakeInheritedDescriptor(DWORD token) {
  Inherited& inherited = TheInherited();
  std::lock_guard lock(inherited.mutex);
  ReadInherited(inherited);
  const auto it = inherited.fds.find(static_cast<int>(token));
  if (it == inherited.fds.end()) return -1;
  inherited.fds.erase(it);
  return static_cast<int>(token);
}

}  // namespace platform::internal
