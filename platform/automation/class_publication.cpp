// Class sockets in the runtime folder: offered by local servers, found by clients.
#include "platform/automation/internal/class_publication.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/automation/internal/apartment_context.h"
#include "platform/automation/internal/class_objects.h"
#include "platform/automation/internal/key_names.h"
#include "platform/automation/internal/link.h"
#include "platform/os/folders.h"

namespace platform::automation {
namespace {

struct Published {
  CLSID clsid;
  ULONG registrations = 0;
  bool listening = false;
  std::string path;
};

struct Publications {
  std::mutex mutex;
  std::vector<Published> entries;
  bool exitHookInstalled = false;
};

Publications& ThePublications() {
  static Publications* publications = new Publications;  // never destroyed: read at exit
  return *publications;
}

// Sockets still offered when the process exits are removed then.
void RemoveSocketsAtExit() {
  Publications& publications = ThePublications();
  std::lock_guard lock(publications.mutex);
  for (const auto& entry : publications.entries)
    if (entry.listening) unlink(entry.path.c_str());
}

// The session's lock over class sockets; a crashed holder's lock goes with its process.
class SessionLock final {
 public:
  SessionLock() : m_fd(OpenRuntimeFile("com-classes.lock", O_RDWR | O_CREAT)) {
    if (m_fd >= 0)
      while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {}
  }
  ~SessionLock() {
    if (m_fd >= 0) close(m_fd);
  }
  // false when the lock file was refused: nothing is bound or removed without the lock.
  bool Held() const { return m_fd >= 0; }
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

 private:
  int m_fd;
};

Published* Find(Publications& publications, const CLSID& clsid) {
  for (auto& entry : publications.entries)
    if (entry.clsid == clsid) return &entry;
  return nullptr;
}

// A class socket file that is not this user's own socket is refused (said, and the program
// ends): it was put there to take our clients' calls, or to keep our server from its name.
bool Untrusted(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    RefuseRuntimeFile(path, "is a link");
  } else if (st.st_uid != geteuid()) {
    RefuseRuntimeFile(path, "belongs to user " + std::to_string(st.st_uid));
  } else if (!S_ISSOCK(st.st_mode)) {
    RefuseRuntimeFile(path, "is not a socket");
  } else {
    return false;
  }
  return true;
}

// A listener there that runs as another user (the peer check): refused as a planted socket is.
ConnectResult Connect(const std::string& path, UniqueFd& out, DWORD* peerPid) {
  if (Untrusted(path)) return ConnectResult::Denied;
  const ConnectResult result = ConnectUnix(path, out, peerPid);
  if (result == ConnectResult::Denied) RefuseRuntimeFile(path, "is served by another user");
  return result;
}

// Binds the class socket, replacing one left by a process that has ended.
HRESULT Bind(Published& entry) {
  const SessionLock lock;
  if (!lock.Held() || Untrusted(entry.path)) return E_ACCESSDENIED;
  UniqueFd listener;
  HRESULT hr = ListenUnix(entry.path, listener);
  if (hr == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)) {
    UniqueFd probe;
    switch (Connect(entry.path, probe, nullptr)) {
      case ConnectResult::Connected:
        return CO_E_OBJISREG;
      case ConnectResult::NoListener:
        unlink(entry.path.c_str());
        hr = ListenUnix(entry.path, listener);
        break;
      default:
        return E_ACCESSDENIED;
    }
  }
  if (FAILED(hr)) return hr;
  Link::Get().Listen(entry.clsid, std::move(listener));
  entry.listening = true;
  return S_OK;
}

void Unbind(Published& entry) {
  if (!entry.listening) return;
  entry.listening = false;
  unlink(entry.path.c_str());
  Link::Get().StopListening(entry.clsid);
}

}  // namespace

std::string StartNoticePath(const CLSID& clsid) {
  const std::string dir = RuntimeDir();
  return dir.empty() ? std::string() : dir + "com-" + GuidText(clsid) + ".starting";
}

std::string ClassSocketPath(const CLSID& clsid) {
  const std::string dir = RuntimeDir();
  return dir.empty() ? std::string() : dir + "com-" + GuidText(clsid) + ".sock";
}

HRESULT PublishLocalClass(const CLSID& clsid) {
  Publications& publications = ThePublications();
  std::lock_guard lock(publications.mutex);
  if (!publications.exitHookInstalled) {
    std::atexit(RemoveSocketsAtExit);
    publications.exitHookInstalled = true;
  }
  Published* entry = Find(publications, clsid);
  if (!entry) {
    std::string path = ClassSocketPath(clsid);
    if (path.empty()) return E_ACCESSDENIED;  // the runtime folder is refused
    publications.entries.push_back(Published{clsid, 0, false, std::move(path)});
    entry = &publications.entries.back();
  }
  if (!entry->listening) {
    const HRESULT hr = Bind(*entry);
    if (FAILED(hr)) {
      if (entry->registrations == 0)
        std::erase_if(publications.entries, [&](const Published& e) { return e.clsid == clsid; });
      return hr;
    }
  }
  ++entry->registrations;
  // Offered now: the client no longer needs the notice to keep waiting.
  if (const std::string notice = StartNoticePath(clsid); !notice.empty()) unlink(notice.c_str());
  return S_OK;
}

HRESULT AnnounceLocalClassStarting(const CLSID& clsid) {
  const std::string path = StartNoticePath(clsid);
  if (path.empty()) return E_ACCESSDENIED;  // the runtime folder is refused
  const std::string temporary = path + "." + std::to_string(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  const std::string text = std::to_string(getpid()) + "\n";
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return E_FAIL;
  }
  return S_OK;
}

bool LocalClassStartingIn(const CLSID& clsid, DWORD pid) {
  // Only a notice of this user's own counts (the runtime file check): anybody else's could
  // hold the client forever.
  const int fd = OpenRuntimeFile("com-" + GuidText(clsid) + ".starting", O_RDONLY);
  if (fd < 0) return false;
  char text[24] = {};
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return false;
  char* end = nullptr;
  const unsigned long named = std::strtoul(text, &end, 10);
  return end != text && *end == '\n' && named == pid;
}

void WithdrawLocalClass(const CLSID& clsid) {
  Publications& publications = ThePublications();
  std::lock_guard lock(publications.mutex);
  Published* entry = Find(publications, clsid);
  if (!entry || --entry->registrations > 0) return;
  Unbind(*entry);
  std::erase_if(publications.entries, [&](const Published& e) { return e.clsid == clsid; });
}

void HideLocalClass(const CLSID& clsid) {
  Publications& publications = ThePublications();
  std::lock_guard lock(publications.mutex);
  if (Published* entry = Find(publications, clsid)) Unbind(*entry);
}

void SuspendLocalClasses() {
  Publications& publications = ThePublications();
  std::lock_guard lock(publications.mutex);
  for (auto& entry : publications.entries) Unbind(entry);
}

std::shared_ptr<ApartmentContext> LocalClassApartment(const CLSID& clsid) {
  {
    Publications& publications = ThePublications();
    std::lock_guard lock(publications.mutex);
    const Published* entry = Find(publications, clsid);
    if (!entry || !entry->listening) return nullptr;
  }
  const auto apartment = LocalClassObjectApartment(clsid);
  return apartment ? ApartmentContext::Of(*apartment) : nullptr;
}

ConnectResult ConnectToClass(const CLSID& clsid, UniqueFd& out, DWORD* peerPid) {
  const std::string path = ClassSocketPath(clsid);
  if (path.empty()) return ConnectResult::Denied;  // the runtime folder is refused
  const ConnectResult result = Connect(path, out, peerPid);
  if (result != ConnectResult::NoListener) return result;
  // Tried again under the lock: a server may have bound the socket since.
  const SessionLock lock;
  if (!lock.Held()) return ConnectResult::Denied;
  const ConnectResult again = Connect(path, out, peerPid);
  if (again == ConnectResult::NoListener) unlink(path.c_str());
  return again;
}

}  // namespace platform::automation
