// PcscDaemon: a private pcscd for one test, with vpcd readers on ports of its own.
//
// pcscd 1.9.9 always serves /run/pcscd/pcscd.comm and ignores PCSCLITE_CSOCK_NAME; the client
// library honours that variable. So the daemon runs as `pcscd -f -c <conf.d>` under
// `unshare --mount`, with a temporary folder bound over /run/pcscd in its private mount
// namespace, and the test process's PCSCLITE_CSOCK_NAME names the socket in that folder. The
// client library reads the variable once per process: a process uses one socket path for its
// whole life (one daemon at a time), taken from PCSCLITE_CSOCK_NAME when it is set there (it
// must end in "/pcscd.comm") or else $QEM_TEST_TMP/pcscd/pcscd.comm, which is then set.
// Needs root (mount namespaces). The destructor stops the daemon by its pid (SIGTERM, SIGKILL
// after a grace period) and removes the configuration folder, also after a failed assertion.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qem::testing {

// One reader line of reader.conf.d.
struct PcscReaderLine {
  std::string friendlyName;
  std::string deviceName;
  std::string libraryPath;
  int readerCount = 1;  // readers the line gives (vpcd: 2 slots)
};

// A vpcd line: readers "<name> 00 00" on port and "<name> 00 01" on port + 1.
PcscReaderLine VpcdLine(const std::string& name, int port);
// The reader name of slot 0 or 1 of a vpcd line.
std::string VpcdReaderName(const std::string& name, int slot);
// A port p such that p and p + 1 are free on this machine now (vpcd listens on both).
int FreePortPair();
// The process's socket path (see above), set in PCSCLITE_CSOCK_NAME when not set yet. A case
// that reaches the client library before any daemon was started calls it first, or the library
// keeps the default path and no later daemon of the process is reached.
std::string PcscSocketPath();

class PcscDaemon final {
 public:
  // Starts the daemon and waits until it lists every reader of the lines. Throws
  // std::runtime_error (quoting the daemon's output) when it does not within timeout; nothing
  // is left running then.
  explicit PcscDaemon(std::vector<PcscReaderLine> lines,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(15000));
  ~PcscDaemon();
  PcscDaemon(const PcscDaemon&) = delete;
  PcscDaemon& operator=(const PcscDaemon&) = delete;

  int Pid() const noexcept { return m_pid; }
  const std::string& SocketPath() const noexcept { return m_socket; }
  // What the daemon logged so far (its -f output).
  std::string Output() const;
  // Stops the daemon now; idempotent.
  void Stop() noexcept;

 private:
  std::string m_workDir;
  std::string m_runDir;
  std::string m_socket;
  bool m_preloaded = false;  // pcscd runs with the sanitizer runtime
  int m_pid = -1;
};

// Waits until the reader reports a card (present true) or no card; false on time-out.
bool WaitForCard(const std::string& reader, bool present,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

}  // namespace qem::testing
