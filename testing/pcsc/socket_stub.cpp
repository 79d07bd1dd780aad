/*
 * Binds a Unix socket once, then leaves a detached thread to accept and close connections.
 * PCSCLITE_CSOCK_NAME is set last, when the socket already listens.
 */
#include "testing/pcsc/socket_stub.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace qem::testing {

void AnswerPcscSocket() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* tmp = std::getenv("QEM_TEST_TMP");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/pcscd.comm";
    sockaddr_un address{};
    // The path and its closing NUL must both fit into sun_path.
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // bind fails when the name exists, so a file left by an earlier run goes first.
    unlink(path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 64) != 0)
      throw std::runtime_error("cannot listen on " + path);
    std::thread([fd] {
      for (;;) {
        const int peer = accept(fd, nullptr, nullptr);
        if (peer >= 0) close(peer);
      }
    }).detach();
    setenv("PCSCLITE_CSOCK_NAME", path.c_str(), 1);
  });
}

}  // namespace qem::testing
