// In-process HTTP/1.0 file server for download tests: one thread, one request per connection.
#include "testing/http_file_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace qem::testing {
namespace {

namespace fs = std::filesystem;

// Tested before each recv of up to 1024 bytes, so a head can end at most at 8191 + 1024 = 9215
// bytes.
constexpr std::size_t kMaxRequestHead = 8192;
constexpr int kSocketTimeoutSeconds = 5;

// errno must still hold the failed call's value here, so nothing that may change it can run in
// between.
[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Owns one descriptor, -1 standing for none. Copying is off because two owners would close the
// same number twice.
class Fd final {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// send may take only part of the data, so the loop drops what went out and sends the rest.
// MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE could end the test
// process.
void SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;  // the client went away; nothing to report to
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void Answer(int fd, std::string_view status, std::string_view type, std::string_view body) {
  std::string head = "HTTP/1.0 ";
  head += status;
  head += "\r\nContent-Type: ";
  head += type;
  head += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  SendAll(fd, head);
  SendAll(fd, body);
}

// The comparison is case-sensitive: ".CRL" falls through to application/octet-stream.
std::string_view ContentType(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".crl") return "application/pkix-crl";
  if (ext == ".der" || ext == ".cer" || ext == ".crt") return "application/pkix-cert";
  if (ext == ".p7m" || ext == ".p7s") return "application/pkcs7-mime";
  return "application/octet-stream";
}

// The file a request target names inside `root`, or empty when it names none or lies outside
// (".." segments, symbolic links leading out).
fs::path Resolve(const fs::path& root, std::string_view target) {
  // "/a.crl?x=1" becomes "/a.crl"; without either mark the whole target stays.
  target = target.substr(0, target.find_first_of("?#"));
  if (target.size() < 2 || target.front() != '/') return {};
  // The leading slash must go, since joining an absolute path would discard root. "//x" still
  // leaves one, which the comparison with root below has to catch.
  const fs::path relative(std::string(target.substr(1)));
  for (const auto& part : relative) {
    if (part == "..") return {};
  }
  std::error_code ec;
  // canonical follows symbolic links and fails when nothing exists, so the comparison below sees
  // the real location. It needs root in canonical form too, which the constructor provides.
  const fs::path file = fs::canonical(root / relative, ec);
  if (ec || !fs::is_regular_file(file, ec)) return {};
  // Compares whole path components: with root /srv/data, the file /srv/data2/x is refused, though
  // a plain string prefix would match.
  if (std::mismatch(root.begin(), root.end(), file.begin(), file.end()).first != root.end())
    return {};
  return file;
}

}  // namespace

// Shared by the server thread and the test's threads. The root, descriptors and port are set
// before the thread starts and only read afterwards; the counter and the behaviour are atomic, and
// targetsLock guards targets.
struct HttpFileServer::State {
  fs::path root;
  Fd listener;
  // The byte written at shutdown is never read, so the pipe stays readable and one byte ends both
  // a stalled Serve and the loop in Run.
  Fd wakeRead;
  Fd wakeWrite;
  int port = 0;
  std::atomic<int> requests{0};
  std::atomic<Behaviour> behaviour{Behaviour::Serve};
  mutable std::mutex targetsLock;
  std::vector<std::string> targets;
  std::thread thread;

  State(fs::path folder, int listenFd, int wakeReadFd, int wakeWriteFd)
      : root(std::move(folder)), listener(listenFd), wakeRead(wakeReadFd), wakeWrite(wakeWriteFd) {}

  // Connections are served one after another; while Serve is busy, further ones wait in the listen
  // queue.
  void Run() {
    for (;;) {
      pollfd fds[2] = {{listener.get(), POLLIN, 0}, {wakeRead.get(), POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Looked at before the listener, so a stop wins over a connection already waiting.
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      // Closes at the end of this pass, after Serve returns, and so ends the connection for the
      // client.
      const Fd client(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (client.get() >= 0) Serve(client.get());
    }
  }

  void Serve(int fd) {
    // A client that stalls must not hold up the destructor for long.
    timeval timeout{kSocketTimeoutSeconds, 0};
    // The limit holds for each recv or send call, not for the request as a whole.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

    std::string head;
    char buffer[1024];
    // End of stream, an error or a timeout leaves the loop with a partial head, which is still
    // recorded and counted unless it is empty.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestHead) {
      const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    if (head.empty()) return;  // a connection without a request is no request

    const auto lineEnd = head.find("\r\n");
    {
      const std::string_view first = std::string_view(head).substr(0, lineEnd);
      const auto from = first.find(' ');
      const auto to = first.find(' ', from == std::string_view::npos ? first.size() : from + 1);
      const std::lock_guard<std::mutex> lock(targetsLock);
      // For "GET /a.crl HTTP/1.0" the spaces are at 3 and 10, so 6 characters from 4 are taken.
      // Without a second space the length is cut to the line's end; without any space an empty
      // target is stored, keeping one entry per request.
      targets.emplace_back(from == std::string_view::npos ? std::string_view()
                                                          : first.substr(from + 1, to - from - 1));
    }
    // Raised after the target is stored, so a test that sees the new count also finds the target.
    ++requests;
    // Read once per request. The other behaviours act before the request line is checked, so
    // NotFound answers even a malformed one with 404.
    switch (behaviour.load()) {
      case Behaviour::Drop:
        return;
      case Behaviour::Stall: {
        // Waits for the shutdown byte alone. As there is only one thread, no other connection is
        // accepted meanwhile.
        pollfd wake{wakeRead.get(), POLLIN, 0};
        while (poll(&wake, 1, -1) < 0 && errno == EINTR) {}
        return;
      }
      case Behaviour::NotFound:
        Answer(fd, "404 Not Found", "text/plain", "not found\n");
        return;
      case Behaviour::Serve:
        break;
    }
    const std::string_view line = std::string_view(head).substr(0, lineEnd);
    const auto firstSpace = line.find(' ');
    const auto secondSpace =
        line.find(' ', firstSpace == std::string_view::npos ? 0 : firstSpace + 1);
    if (lineEnd == std::string::npos || firstSpace == std::string_view::npos ||
        secondSpace == std::string_view::npos ||
        line.substr(secondSpace + 1).substr(0, 5) != "HTTP/") {
      Answer(fd, "400 Bad Request", "text/plain", "bad request\n");
      return;
    }
    if (line.substr(0, firstSpace) != "GET") {
      Answer(fd, "405 Method Not Allowed", "text/plain", "only GET\n");
      return;
    }
    const fs::path file = Resolve(root, line.substr(firstSpace + 1, secondSpace - firstSpace - 1));
    // An empty path fails to open, so a refused target, a missing file and an unreadable one all
    // end in the same 404.
    std::ifstream in(file, std::ios::binary);
    if (file.empty() || !in) {
      Answer(fd, "404 Not Found", "text/plain", "not found\n");
      return;
    }
    // Read whole because Content-Length goes out ahead of the body.
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Answer(fd, "200 OK", ContentType(file), body);
  }
};

// A folder that does not exist throws here, before any descriptor is open.
HttpFileServer::HttpFileServer(std::string folder) {
  const fs::path root = fs::canonical(folder);
  const int listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd < 0) ThrowErrno("socket");
  int wake[2] = {-1, -1};
  if (pipe2(wake, O_CLOEXEC) != 0) {
    // close may overwrite errno, and the exception has to report why pipe2 failed.
    const int saved = errno;
    close(listenFd);
    errno = saved;
    ThrowErrno("pipe2");
  }
  // From here State owns the three descriptors, so a throw further down closes them.
  m_state = std::make_unique<State>(root, listenFd, wake[0], wake[1]);

  // The port stays 0, which makes the system pick a free one; getsockname then writes it back into
  // addr.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd, 16) != 0 ||
      getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    ThrowErrno("listening on 127.0.0.1");
  m_state->port = ntohs(addr.sin_port);
  // Started last, when all that Run reads is in place. The raw pointer holds because the
  // destructor joins the thread before State goes.
  m_state->thread = std::thread([state = m_state.get()] { state->Run(); });
}

// The join must come before State is destroyed: the thread uses its descriptors, and destroying a
// joinable std::thread terminates the process.
HttpFileServer::~HttpFileServer() {
  const char stop = 'x';
  while (write(m_state->wakeWrite.get(), &stop, 1) < 0 && errno == EINTR) {}
  m_state->thread.join();
}

int HttpFileServer::port() const { return m_state->port; }

std::string HttpFileServer::url() const {
  return "http://127.0.0.1:" + std::to_string(m_state->port);
}

int HttpFileServer::request_count() const { return m_state->requests.load(); }

std::vector<std::string> HttpFileServer::request_targets() const {
  const std::lock_guard<std::mutex> lock(m_state->targetsLock);
  return m_state->targets;
}

void HttpFileServer::set_behaviour(Behaviour behaviour) { m_state->behaviour = behaviour; }

}  // namespace qem::testing
