// One inotify watcher thread for every store file a handle asked to be told about.
#include "platform/certstore/internal/store_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/sync.h"

namespace platform::certstore {

namespace {

// Signals Win32 events when watched store files change. One process-wide Watcher owns an inotify
// descriptor, a table of registrations and a thread that starts with the first successful setup
// and runs until the object is destroyed. Folders are watched instead of files, so the thread
// matches each inotify event to registrations by watch descriptor and file name. One mutex guards
// both tables between callers and the thread.
struct Registration {
  const void* owner;
  std::string folder;
  std::string file;
  HANDLE event;
};

class Watcher final {
 public:
  static Watcher& Instance() {
    static Watcher watcher;
    return watcher;
  }

  DWORD Add(const void* owner, const StoreLocation& location, HANDLE event) {
    std::lock_guard lock(m_mutex);
    if (DWORD rc = StartLocked(); rc != 0) return rc;
    // Repeating the same owner, event and file succeeds without a second entry, so one change does
    // not signal the event twice.
    for (const Registration& r : m_registrations)
      if (r.owner == owner && r.event == event && r.folder == location.folder &&
          r.file == location.FileName())
        return 0;
    // One inotify watch serves all registrations of a folder. The folder must exist to be watched,
    // so it is created first.
    if (!m_watches.count(location.folder)) {
      if (!MakeDirectories(location.folder, 0755)) return ERROR_PATH_NOT_FOUND;
      // Replacing the file is a rename into the folder; removing it a delete there.
      const int wd = inotify_add_watch(m_inotify, location.folder.c_str(),
                                       IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM);
      if (wd < 0) return Win32ErrorFromErrno(errno);
      m_watches[location.folder] = wd;
    }
    m_registrations.push_back({owner, location.folder, location.FileName(), event});
    return 0;
  }

  void Remove(const void* owner, HANDLE event) {
    std::lock_guard lock(m_mutex);
    // A null event drops all of the owner's registrations. The folder's watch stays in m_watches
    // for a later Add to reuse.
    std::erase_if(m_registrations, [&](const Registration& r) {
      return r.owner == owner && (event == nullptr || r.event == event);
    });
  }

  ~Watcher() {
    // Run polls without a timeout, so only the eventfd write wakes it for shutdown. The join comes
    // before the closes because the thread still uses both descriptors.
    if (m_thread.joinable()) {
      const uint64_t one = 1;
      (void)::write(m_stop, &one, sizeof one);
      m_thread.join();
    }
    if (m_inotify >= 0) ::close(m_inotify);
    if (m_stop >= 0) ::close(m_stop);
  }

 private:
  Watcher() = default;

  // The caller holds m_mutex. Descriptors already opened are kept, so a call after a partial
  // failure opens only what is still absent.
  DWORD StartLocked() {
    if (m_thread.joinable()) return 0;
    if (m_inotify < 0) m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_stop < 0) m_stop = eventfd(0, EFD_CLOEXEC);
    if (m_inotify < 0 || m_stop < 0) return Win32ErrorFromErrno(errno);
    m_thread = std::thread([this] { Run(); });
    return 0;
  }

  void Run() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_stop, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
      if (n <= 0) continue;
      // Locked only after the wait and the read, so Add and Remove are not held up while the
      // thread sleeps.
      std::lock_guard lock(m_mutex);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        // Records vary in size: a header plus len bytes of null-padded name. Stepping on before
        // the check below lets nameless records be skipped without looping forever.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->len == 0) continue;
        const std::string name(e->name);
        for (const Registration& r : m_registrations) {
          const auto watch = m_watches.find(r.folder);
          if (watch != m_watches.end() && watch->second == e->wd && r.file == name)
            SetEvent(r.event);
        }
      }
    }
  }

  std::mutex m_mutex;
  int m_inotify = -1;
  int m_stop = -1;
  std::thread m_thread;
  std::map<std::string, int> m_watches;  // folder -> watch descriptor
  std::vector<Registration> m_registrations;
};

}  // namespace

DWORD AddStoreWatch(const void* owner, const StoreLocation& location, HANDLE event) {
  return Watcher::Instance().Add(owner, location, event);
}

void RemoveStoreWatch(const void* owner, HANDLE event) { Watcher::Instance().Remove(owner, event); }

}  // namespace platform::certstore
