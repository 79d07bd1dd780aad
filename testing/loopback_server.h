// A server program that a test starts on a free 127.0.0.1 port and that stops with the test.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qem::testing {

struct LoopbackServerOptions {
  // How long the program may take until it listens on its port.
  std::chrono::milliseconds startTimeout{10000};
  // How long it may take to end after SIGTERM before it gets SIGKILL.
  std::chrono::milliseconds stopGrace{2000};
};

// Runs one program in its own process group and a new temporary working folder (under
// $QEM_TEST_TMP when set). The destructor ends the whole group (SIGTERM, then SIGKILL after
// the grace period), reaps the program and removes the folder, so a test leaves nothing behind.
class LoopbackServer final {
 public:
  // argv[0] is looked up in PATH (relative paths count from the working folder); every "{port}"
  // in any argument becomes a free TCP port. Returns once a socket of the program listens on
  // that port. Throws std::runtime_error, quoting the program's stderr, when it cannot be
  // started, exits first, or does not listen within startTimeout; nothing is left running then.
  explicit LoopbackServer(std::vector<std::string> argv, LoopbackServerOptions options = {});
  ~LoopbackServer();

  // A moved-from server owns nothing; it may only be destroyed or assigned to.
  LoopbackServer(LoopbackServer&&) noexcept;
  LoopbackServer& operator=(LoopbackServer&&) noexcept;
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>"
  std::string url() const;
  // False once the program has ended (it stays a zombie until stop, so its id is not reused).
  bool running() const;
  int pid() const;
  const std::string& work_dir() const;
  // What the program wrote to stderr so far.
  std::string error_output() const;
  // Ends the program and removes the folder now; the destructor does it otherwise. Idempotent.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// An `openssl ocsp` responder for the test PKI's intermediate CA, signing with its delegated
// responder certificate and answering from the intermediate's CA database. extraArgs go to
// openssl after the standard ones (e.g. "-nmin", "5"). openssl 3.0 listens on all interfaces;
// clients use url().
LoopbackServer StartOcspResponder(std::vector<std::string> extraArgs = {});

}  // namespace qem::testing
