// In-process HTTP proxy for download tests: a listener thread and one thread per connection.
#include "testing/http_proxy_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace qem::testing {
namespace {

// A head that reaches this size without its blank line is dropped without an answer.
constexpr std::size_t kMaxHead = 16384;

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Turns each three bytes into four characters of 6 bits: "a:b" gives "YTpi".
std::string Base64(std::string_view in) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                       (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  // One or two bytes are left and get padded to four characters: "a" gives "YQ==", "ab" gives
  // "YWI=".
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The casts matter: std::tolower is undefined for negative char values.
bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Returns the value of the first header with this name, leading spaces removed. The search starts
// at the first line break and so skips the request line. A missing header and an empty one both
// give "".
std::string Header(std::string_view head, std::string_view name) {
  std::size_t pos = head.find("\r\n");
  while (pos != std::string_view::npos) {
    const std::size_t start = pos + 2;
    const std::size_t end = head.find("\r\n", start);
    // A line without its closing CRLF is not looked at, so the caller must pass a head that still
    // ends in one.
    if (end == std::string_view::npos || end == start) break;
    const std::string_view line = head.substr(start, end - start);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && SameNoCase(line.substr(0, colon), name)) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      return std::string(value);
    }
    pos = end;
  }
  return {};
}

void SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// extra goes in unchanged before Content-Type, so it must be whole header lines, each with its
// CRLF. The body repeats the status: "502 Bad Gateway" plus a newline makes a Content-Length of
// 16.
void Answer(int fd, std::string_view status, std::string_view extra = {}) {
  const std::string body = std::string(status) + "\n";
  std::string head = "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(extra) +
                     "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n\r\n";
  SendAll(fd, head + body);
}

// Connects to an upstream on loopback only; -1 when refused or not loopback.
int ConnectUpstream(const std::string& host, std::string port,
                    const std::map<std::string, int>& hosts) {
  const auto named = hosts.find(host);
  if (named != hosts.end())
    port = std::to_string(named->second);
  else if (host != "127.0.0.1" && host != "localhost")
    return -1;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // The address is fixed; getaddrinfo is here to turn the port text into a socket address, and
  // text it rejects ends in -1.
  if (getaddrinfo("127.0.0.1", port.c_str(), &hints, &found) != 0) return -1;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A failed socket call skips this branch and its -1 is returned below, so found is freed on each
  // path.
  if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
    close(fd);
    freeaddrinfo(found);
    return -1;
  }
  freeaddrinfo(found);
  return fd;
}

}  // namespace

// Shared by the acceptor, one worker per connection and the test's threads. The options,
// descriptors and port are set before the acceptor starts and only read afterwards; the counters
// are atomic, and lock guards the two last-request strings and the two lists while threads run.
struct HttpProxyServer::State {
  HttpProxyOptions options;
  int listener = -1;
  // The stop byte is never read, so the pipe stays readable and a single byte releases the
  // acceptor and every waiting worker.
  int stopRead = -1;
  int stopWrite = -1;
  int port = 0;
  std::atomic<int> requests{0};
  std::atomic<int> challenges{0};
  std::atomic<int> tunnels{0};
  mutable std::mutex lock;
  std::string lastAuthorization;
  std::string lastHead;
  std::list<std::thread> workers;
  std::list<int> clients;
  std::thread acceptor;

  // Waits until fd is readable or the server stops; false on stop.
  bool WaitReadable(int fd) const {
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {stopRead, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (fds[1].revents) return false;
      // Also reached on a hang-up or error of fd; the accept4 or recv that follows reports it.
      return true;
    }
  }

  void Accept() {
    for (;;) {
      if (!WaitReadable(listener)) return;
      const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // Held until the worker is in the list. A new worker that wants to record its request waits
      // for it.
      std::lock_guard guard(lock);
      // Stays open until the destructor closes it, so its number cannot be given to another
      // connection while a worker may still use it.
      clients.push_back(client);
      workers.emplace_back([this, client] {
        Serve(client);
        shutdown(client, SHUT_RDWR);  // the answer ends here; the descriptor closes with the server
      });
    }
  }

  // Copies bytes both ways until one side ends or fails or the server stops. The first side to end
  // finishes both directions; closing upstream is left to the caller.
  void Relay(int a, int b) {
    char buffer[65536];
    for (;;) {
      pollfd fds[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {stopRead, POLLIN, 0}};
      if (poll(fds, 3, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[2].revents) return;
      for (int i = 0; i < 2; ++i) {
        // A hang-up counts as well: recv delivers what is still buffered before it returns 0.
        if (!fds[i].revents) continue;
        const ssize_t got = recv(fds[i].fd, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        SendAll(i == 0 ? b : a, std::string_view(buffer, static_cast<std::size_t>(got)));
      }
    }
  }

  // Handles one request per connection: reads and records the head, applies the mode and the
  // credentials, then either opens a tunnel or forwards an absolute URL.
  void Serve(int client) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead) {
      // Waiting here rather than in recv lets a stop end a worker whose client sends nothing.
      if (!WaitReadable(client)) return;
      const ssize_t got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    const auto headEnd = head.find("\r\n\r\n");
    if (headEnd == std::string::npos) return;
    // Bytes that came in the same recv as the end of the head: the start of a body or of the
    // tunnelled data. They must be passed on, as no later recv returns them.
    const std::string rest = head.substr(headEnd + 4);
    // Keeps the last header's CRLF but drops the blank line, so each line in head ends in CRLF.
    // Header and the forwarding loop below rely on that.
    head.resize(headEnd + 2);
    // Counts challenged and silent requests too: a client that gets a 407 and comes back with
    // credentials counts twice.
    ++requests;
    {
      std::lock_guard guard(lock);
      lastAuthorization = Header(head, "Proxy-Authorization");
      lastHead = head;
    }
    if (options.mode == HttpProxyOptions::Mode::Silent) {
      // Both poll entries watch the stop pipe here, so this returns only when the server stops or
      // poll fails.
      WaitReadable(stopRead);
      return;
    }
    // An empty user switches the check off. Otherwise the value must match exactly, including the
    // case of "Basic": user "a" with password "b" needs "Basic YTpi".
    const bool authorized =
        options.user.empty() || Header(head, "Proxy-Authorization") ==
                                    "Basic " + Base64(options.user + ":" + options.password);
    // Refuse answers 407 even to the right credentials.
    if (options.mode == HttpProxyOptions::Mode::Refuse || !authorized) {
      ++challenges;
      Answer(client, "407 Proxy Authentication Required",
             "Proxy-Authenticate: Basic realm=\"test proxy\"\r\n");
      return;
    }

    const std::string_view line = std::string_view(head).substr(0, head.find("\r\n"));
    const auto s1 = line.find(' ');
    const auto s2 = line.find(' ', s1 == std::string_view::npos ? 0 : s1 + 1);
    if (s1 == std::string_view::npos || s2 == std::string_view::npos) {
      Answer(client, "400 Bad Request");
      return;
    }
    const std::string method(line.substr(0, s1));
    const std::string target(line.substr(s1 + 1, s2 - s1 - 1));

    if (method == "CONNECT") {
      // The last colon parts host and port; a target without one gets the 502 below.
      const auto colon = target.rfind(':');
      const int upstream =
          colon == std::string::npos
              ? -1
              : ConnectUpstream(target.substr(0, colon), target.substr(colon + 1), options.hosts);
      if (upstream < 0) {
        Answer(client, "502 Bad Gateway");
        return;
      }
      // Raised before the 200 goes out, so a client that has read it finds its tunnel counted.
      ++tunnels;
      SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
      // Must precede Relay, or later bytes from the client would overtake these.
      if (!rest.empty()) SendAll(upstream, rest);
      Relay(client, upstream);
      close(upstream);
      return;
    }

    // An absolute URL: http://host[:port]/path
    if (target.rfind("http://", 0) != 0) {
      Answer(client, "400 Bad Request");
      return;
    }
    const std::string authorityAndPath = target.substr(7);
    const auto slash = authorityAndPath.find('/');
    const std::string authority = authorityAndPath.substr(0, slash);
    const std::string path = slash == std::string::npos ? "/" : authorityAndPath.substr(slash);
    const auto colon = authority.rfind(':');
    // Without a colon this is the whole authority, and the port becomes 80.
    const std::string host = authority.substr(0, colon);
    const std::string port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
    const int upstream = ConnectUpstream(host, port, options.hosts);
    if (upstream < 0) {
      Answer(client, "502 Bad Gateway");
      return;
    }
    // The origin server gets the path alone, not the absolute URL. HTTP/1.0 and "Connection:
    // close" ask it to close after its answer, and that close is what ends Relay.
    std::string forward = method + " " + path + " HTTP/1.0\r\n";
    std::size_t pos = head.find("\r\n") + 2;
    while (pos < head.size()) {
      // Always found, since head ends in CRLF; end + 2 is then the next line or the end of head.
      const std::size_t end = head.find("\r\n", pos);
      const std::string headerLine = head.substr(pos, end - pos);
      const std::string name = headerLine.substr(0, headerLine.find(':'));
      // These headers concern the hop between client and proxy, so they are not passed on; a
      // Connection line of the proxy's own follows below.
      if (!SameNoCase(name, "Proxy-Authorization") && !SameNoCase(name, "Proxy-Connection") &&
          !SameNoCase(name, "Connection"))
        forward += headerLine + "\r\n";
      pos = end + 2;
    }
    // The first CRLF ends the Connection line, the second the head. Body bytes that arrive later
    // go through Relay.
    forward += "Connection: close\r\n\r\n" + rest;
    SendAll(upstream, forward);
    Relay(client, upstream);
    close(upstream);
  }
};

HttpProxyServer::HttpProxyServer(HttpProxyOptions options) : m_state(std::make_unique<State>()) {
  m_state->options = std::move(options);
  int stop[2] = {-1, -1};
  if (pipe2(stop, O_CLOEXEC) != 0) ThrowErrno("pipe2");
  m_state->stopRead = stop[0];
  m_state->stopWrite = stop[1];
  m_state->listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_state->listener < 0) ThrowErrno("socket");
  // Port 0 asks the system for a free one, which getsockname reads back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(m_state->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(m_state->listener, 64) != 0 ||
      getsockname(m_state->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    ThrowErrno("listening on 127.0.0.1");
  m_state->port = ntohs(addr.sin_port);
  // Started last, because Accept reads the listener and the stop pipe without a lock.
  m_state->acceptor = std::thread([state = m_state.get()] { state->Accept(); });
}

// The order matters. Once the acceptor is joined no worker or client can be added, so the lists
// are walked without the lock. Descriptors close only after all workers have ended, as a worker
// may still be polling them.
HttpProxyServer::~HttpProxyServer() {
  const char stop = 'x';
  while (write(m_state->stopWrite, &stop, 1) < 0 && errno == EINTR) {}
  m_state->acceptor.join();
  for (auto& worker : m_state->workers) worker.join();
  for (int client : m_state->clients) close(client);
  close(m_state->listener);
  close(m_state->stopRead);
  close(m_state->stopWrite);
}

int HttpProxyServer::port() const { return m_state->port; }

std::string HttpProxyServer::address() const {
  return "127.0.0.1:" + std::to_string(m_state->port);
}

int HttpProxyServer::request_count() const { return m_state->requests.load(); }

int HttpProxyServer::challenge_count() const { return m_state->challenges.load(); }

int HttpProxyServer::tunnel_count() const { return m_state->tunnels.load(); }

// Returns a copy made under the lock, as a worker may replace the string at any time. It is empty
// when the latest request carried no such header.
std::string HttpProxyServer::last_authorization() const {
  std::lock_guard guard(m_state->lock);
  return m_state->lastAuthorization;
}

// Ends with the last header's CRLF, without the blank line or any body.
std::string HttpProxyServer::last_request_head() const {
  std::lock_guard guard(m_state->lock);
  return m_state->lastHead;
}

}  // namespace qem::testing
