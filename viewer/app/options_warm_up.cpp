// The helper thread of CQemOptionsWarmUp: one client, connected, held until released.
#include "viewer/app/options_warm_up.h"

#include <string>

#include "platform/automation/apartment.h"
#include "platform/os/library.h"

// Keeps one options client connected on a helper thread while the program starts. Run connects,
// reports that through m_connected and then sleeps until Release sets m_released; WaitConnected
// sleeps on the same condition variable. Both flags are guarded by m_lock. The path functions here
// supply the places the client is built from.
std::string ViewerProgramFolder() {
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  // A length above MAX_PATH means the name did not fit; it counts as unreadable and ends in "./".
  const std::string program(buffer, length <= MAX_PATH ? length : 0);
  const std::size_t slash = program.find_last_of('/');
  return slash == std::string::npos ? std::string("./") : program.substr(0, slash + 1);
}

CqemOptionsPlaces ViewerOptionsPlaces() {
  CqemOptionsPlaces places;
  const std::string folder = ViewerProgramFolder();
  static_cast<void>(places.libraryFolder.SetBytes(folder.data(), static_cast<DWORD>(folder.size())));
  static_cast<void>(places.programFile.SetModuleFileName(nullptr));
  return places;
}

// m_thread is the last member declared, so the lock, condition variable and flags exist before Run
// can touch them.
CQemOptionsWarmUp::CQemOptionsWarmUp() : m_thread([this] { Run(); }) {}

CQemOptionsWarmUp::~CQemOptionsWarmUp() { Release(); }

void CQemOptionsWarmUp::Run() {
  {
    // The inner scope destroys the client before CoUninitialize runs below.
    CqemOptionsClient client(ViewerOptionsPlaces());
    // Connecting reads the mode first: in file mode nothing is started.
    static_cast<void>(client.Connect());
    std::unique_lock lock(m_lock);
    // Set after a failed connect as well, so WaitConnected does not sit out its full bound.
    m_connected = true;
    m_changed.notify_all();
    // The predicate also covers a Release that came before the connect finished: the wait then
    // returns at once.
    m_changed.wait(lock, [this] { return m_released; });
  }
  // The client's connection initialised COM on this thread.
  CoUninitialize();
}

void CQemOptionsWarmUp::WaitConnected() {
  std::unique_lock lock(m_lock);
  static_cast<void>(m_changed.wait_for(lock, kConnectWait, [this] { return m_connected || m_released; }));
}

void CQemOptionsWarmUp::Release() {
  {
    std::lock_guard lock(m_lock);
    m_released = true;
  }
  m_changed.notify_all();
  // Joined outside the lock, which Run needs to see the flag. A second call, such as the
  // destructor's after an explicit Release, finds nothing to join.
  if (m_thread.joinable()) m_thread.join();
}
