// A scripted TCP peer on 127.0.0.1 for the socket tests: proxies and servers that answer as told.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qem::testing {

// One accepted connection, handed to the peer's script on the peer's thread. Reads and writes
// give up after a few seconds or when the peer is being destroyed.
class PeerConnection {
 public:
  explicit PeerConnection(int fd, int stopFd) : m_fd(fd), m_stopFd(stopFd) {}
  // Bytes up to and including the first CR LF CR LF (empty when the client closed first).
  std::string ReadHead();
  void Send(const std::string& bytes);
  // Waits until the client closes or the peer stops, reading and dropping what comes.
  void WaitForClose();
  // Connects to 127.0.0.1:port and copies bytes both ways until either side closes.
  void Relay(int port);

 private:
  bool WaitReadable(int fd);
  int m_fd;
  int m_stopFd;
  std::string m_pending;  // bytes read past the head
};

class LoopbackPeer final {
 public:
  using Script = std::function<void(PeerConnection&, int connectionIndex)>;
  // Listens on a free port; every connection runs the script (one at a time, in order).
  explicit LoopbackPeer(Script script);
  ~LoopbackPeer();  // stops listening, ends a running script's waits and joins the thread
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  int port() const;
  int connections() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// A CONNECT proxy: answers 407 with the challenge (e.g. "Basic realm=\"t\"") unless the request
// carries exactly the expected Proxy-Authorization value (empty: none needed), then 200 and a
// tunnel to 127.0.0.1 at the requested port.
LoopbackPeer::Script ProxyScript(std::string challenge, std::string expectedAuthorization);

// "CONNECT host:port HTTP/1.0" -> port; 0 when the line is not a CONNECT.
int ConnectTargetPort(const std::string& head);
// The value of a header in a request head (name compared without regard to case), or "".
std::string HeaderValue(const std::string& head, const std::string& name);

}  // namespace qem::testing
