// A tiny HTTP proxy inside the test process (forwarding, CONNECT tunnels, Basic authentication).
#pragma once

#include <map>
#include <memory>
#include <string>

namespace qem::testing {

struct HttpProxyOptions {
  enum class Mode {
    Forward,  // forwards GET with an absolute URL and opens CONNECT tunnels
    Refuse,   // answers every request with 407, whatever credentials it carries
    Silent,   // accepts connections, reads requests and never answers
  };
  Mode mode = Mode::Forward;
  // Non-empty: requests need "Proxy-Authorization: Basic base64(user:password)", else 407.
  std::string user;
  std::string password;
  // Host names stood in for on loopback: a request for one of them (any port) reaches
  // 127.0.0.1 at the port given here, so a client's real names can be tested.
  std::map<std::string, int> hosts = {};
};

// Listens on a free 127.0.0.1 port; every connection is served on a thread of its own and
// answers one request (a tunnel lasts until either side closes it). Only 127.0.0.1, localhost
// and the names in `hosts` are reached upstream; anything else gets 502. The destructor closes every
// connection and joins every thread.
class HttpProxyServer final {
 public:
  // Throws std::system_error when it cannot listen.
  explicit HttpProxyServer(HttpProxyOptions options = {});
  ~HttpProxyServer();

  HttpProxyServer(const HttpProxyServer&) = delete;
  HttpProxyServer& operator=(const HttpProxyServer&) = delete;

  int port() const;
  // "127.0.0.1:<port>", as a proxy list names it.
  std::string address() const;
  // Requests read so far (GET or CONNECT), counted before the answer is sent.
  int request_count() const;
  // 407 answers sent so far.
  int challenge_count() const;
  // Tunnels opened so far.
  int tunnel_count() const;
  // The Proxy-Authorization value of the latest request (empty when it had none).
  std::string last_authorization() const;
  // The request line and header lines of the latest request, CR LF each.
  std::string last_request_head() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace qem::testing
