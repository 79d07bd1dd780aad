// TsaServer: one thread per connection; `openssl ts -reply` for the answers, one at a time.
#include "testing/tsa_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <list>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/time.h>

#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace qem::testing {
namespace {

namespace fs = std::filesystem;

// Runs an HTTP or HTTPS responder on loopback whose behaviour a test can switch while it runs. An
// acceptor thread hands each connection to a worker, which reads one request, records it, checks
// Basic credentials and then answers by the current mode. Genuine replies go through the openssl
// command, working on files in a folder of this instance. State is shared by the threads: a mutex
// guards the records and credentials, and a second one serialises openssl. A byte written to the
// stop pipe ends the waits, after which the destructor joins the threads before it releases what
// they use.
constexpr std::size_t kMaxHead = 16384;
// The limits are tested before a read, so head and body can each end up to one 8192-byte buffer
// less one byte above them.
constexpr std::size_t kMaxBody = 1 << 20;
constexpr std::size_t kOversized = 2u << 20;

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// One client: its socket, and in TLS mode its TLS connection.
struct Peer {
  int fd = -1;
  SSL* ssl = nullptr;
};

// Sends in a loop because send may take just part of the data. A failure ends it silently: the
// caller is not told, and the client sees a short answer. MSG_NOSIGNAL keeps a client that has
// already gone from ending the test process with SIGPIPE.
void SendAll(const Peer& peer, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = peer.ssl ? SSL_write(peer.ssl, data.data(), static_cast<int>(data.size()))
                                  : send(peer.fd, data.data(), data.size(), MSG_NOSIGNAL);
    // SSL_write reports through its own error state, so errno decides about a retry for plain
    // sockets alone.
    if (sent < 0 && errno == EINTR && !peer.ssl) continue;
    if (sent <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// extra holds whole header lines, each with its own CR LF, because Content-Length follows it
// directly. With keepOpen the status line says HTTP/1.1 and no Connection header is sent, so the
// client has to rely on Content-Length to find the end.
void Answer(const Peer& fd, const std::string& status, const std::string& body,
            const std::string& extra = "", bool keepOpen = false) {
  SendAll(fd, std::string(keepOpen ? "HTTP/1.1 " : "HTTP/1.0 ") + status +
                  "\r\nContent-Type: application/timestamp-reply\r\n" + extra +
                  "Content-Length: " + std::to_string(body.size()) +
                  (keepOpen ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n"));
  SendAll(fd, body);
}

// Returns the value of the first line whose name matches without regard to case, or an empty
// string. Leading spaces are dropped, trailing ones stay.
std::string Header(const std::string& head, const std::string& name) {
  std::istringstream lines(head);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    // Comparing the colon's position with the name's length rules out longer names that merely
    // start the same, and bounds the index into name below.
    if (colon == std::string::npos || colon != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < colon; ++i)
      same = same && std::tolower(static_cast<unsigned char>(line[i])) ==
                         std::tolower(static_cast<unsigned char>(name[i]));
    if (!same) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    return value;
  }
  return {};
}

std::string Base64(const std::string& in) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Three octets make 24 bits, cut into four 6-bit indexes from the top: "Man" is 0x4D616E, giving
  // 19, 22, 5, 46, hence "TWFu".
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                       (static_cast<unsigned char>(in[i + 1]) << 8) | static_cast<unsigned char>(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += table[(v >> s) & 63];
  }
  // One or two octets are left over; absent ones count as zero bits and '=' fills the group. "M"
  // gives 19 and 16, hence "TQ==".
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += i + 1 < in.size() ? table[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The offset of the last digest octet of a TimeStampReq (SEQUENCE, version, messageImprint
// { AlgorithmIdentifier, OCTET STRING }), or npos.
std::size_t DigestEnd(const std::string& req) {
  if (req.size() < 8 || static_cast<unsigned char>(req[0]) != 0x30) return std::string::npos;
  std::size_t at = 1;
  const unsigned char first = static_cast<unsigned char>(req[at]);
  // A short-form length is one octet. In the long form the low seven bits count the octets that
  // follow, so 0x81 means two octets to skip in total.
  at += first < 0x80 ? 1 : 1 + (first & 0x7F);
  at += 3;  // version 02 01 01
  if (at + 2 > req.size() || static_cast<unsigned char>(req[at]) != 0x30) return std::string::npos;
  const std::size_t imprintLength = static_cast<unsigned char>(req[at + 1]);
  // For a SHA-256 request with a short outer length, the imprint's SEQUENCE is at 5 and its length
  // octet at 6 holds 49, so the content runs from 7 to 55 and 5 + 1 + 49 = 55 is returned. The
  // result is not compared with the request's size here; the caller does that, which rejects npos
  // too.
  return at + 1 + imprintLength;
}

}  // namespace

struct TsaServer::State {
  fs::path folder;
  int listener = -1;
  // The byte written at shutdown is never read from this end, so it stays readable and wakes all
  // the threads that poll it, now or later.
  int stopRead = -1;
  int stopWrite = -1;
  int port = 0;
  // Atomic because a test sets it while workers read it. Serve loads it more than once per
  // request, so set the mode before sending the request it is meant for.
  std::atomic<Mode> mode{Mode::Reply};
  // Guards user, password and recorded, and the acceptor's additions to workers and clients.
  mutable std::mutex lock;
  std::string user, password;
  std::vector<Request> recorded;
  std::list<std::thread> workers;
  std::list<int> clients;
  std::thread acceptor;
  std::mutex openssl;  // one reply at a time: the serial file is shared
  int counter = 0;
  SSL_CTX* tls = nullptr;  // TLS mode

  // Waits without a time limit until fd has something to report or the server is ending. Returns
  // false for the latter, and for a failed poll.
  bool WaitReadable(int fd) const {
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {stopRead, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // The stop pipe wins even when fd is ready as well, so pending input does not delay the
      // shutdown.
      return !fds[1].revents;
    }
  }

  void Accept() {
    for (;;) {
      if (!WaitReadable(listener)) return;
      const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::lock_guard guard(lock);
      // The descriptor stays in this list and is closed by the destructor. Workers merely shut the
      // socket down, so its number cannot be reused while the server lives.
      clients.push_back(client);
      workers.emplace_back([this, client] {
        Peer peer{client, nullptr};
        if (tls) {
          // A bounded wait: a client that stalls in the handshake does not hold the server.
          const timeval limit{5, 0};
          // The limit stays in force after the handshake. Receive does not poll the stop pipe in
          // TLS mode, so this timeout is what lets a worker waiting for a silent client come to an
          // end.
          setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
          peer.ssl = SSL_new(tls);
          if (!peer.ssl || SSL_set_fd(peer.ssl, client) != 1 || SSL_accept(peer.ssl) != 1) {
            if (peer.ssl) SSL_free(peer.ssl);
            // The OpenSSL error queue belongs to the thread; a failed handshake leaves no request
            // in the records.
            ERR_clear_error();
            shutdown(client, SHUT_RDWR);
            return;
          }
        }
        Serve(peer);
        if (peer.ssl) {
          // Sends the close_notify alert before the socket goes down, so that the client can tell
          // a finished answer from a cut one.
          SSL_shutdown(peer.ssl);
          SSL_free(peer.ssl);
        }
        shutdown(client, SHUT_RDWR);
      });
    }
  }

  // The reply of `openssl ts -reply` to query (the token alone when tokenOnly); empty when
  // openssl refused.
  std::string Reply(const std::string& query, bool tokenOnly) {
    std::lock_guard guard(openssl);
    // Incremented under the mutex, so concurrent requests get separate query and reply files: the
    // first uses q1.tsq and r1.tsr.
    const std::string n = std::to_string(++counter);
    const fs::path in = folder / ("q" + n + ".tsq");
    const fs::path out = folder / ("r" + n + ".tsr");
    WriteWholeFile(in, query);
    std::vector<std::string> args = {"openssl", "ts", "-reply", "-config",
                                     (folder / "tsa.cnf").string(), "-queryfile", in.string(),
                                     "-out", out.string()};
    if (tokenOnly) args.push_back("-token_out");
    const CommandResult result = RunCommand(args);
    if (result.exitCode != 0) return {};
    return ReadWholeFile(out);
  }

  ssize_t Receive(const Peer& peer, char* buffer, std::size_t size) const {
    // SSL_read is called without polling first, because OpenSSL may already hold decrypted data
    // that poll on the socket would not show.
    if (peer.ssl) return SSL_read(peer.ssl, buffer, static_cast<int>(size));
    if (!WaitReadable(peer.fd)) return -1;
    return recv(peer.fd, buffer, size, 0);
  }

  // Handles a single request per connection. A client that closes or stalls before the blank line
  // gets no answer and is not recorded.
  void Serve(const Peer& client) {
    std::string data;
    char buffer[8192];
    std::size_t headEnd = std::string::npos;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos && data.size() < kMaxHead) {
      const ssize_t got = Receive(client, buffer, sizeof buffer);
      if (got <= 0) return;
      data.append(buffer, static_cast<std::size_t>(got));
    }
    if (headEnd == std::string::npos) return;
    Request request;
    // Keeps the CR LF of the last header line and leaves out the blank line, so Header finds
    // complete lines.
    request.head = data.substr(0, headEnd + 2);
    // A missing or non-numeric Content-Length gives 0; the body is then whatever arrived together
    // with the head.
    const std::size_t length = std::strtoul(Header(request.head, "Content-Length").c_str(), nullptr, 10);
    request.body = data.substr(headEnd + 4);
    while (request.body.size() < length && request.body.size() < kMaxBody) {
      const ssize_t got = Receive(client, buffer, sizeof buffer);
      // A body cut short is still recorded and processed with the octets received.
      if (got <= 0) break;
      request.body.append(buffer, static_cast<std::size_t>(got));
    }
    request.authorization = Header(request.head, "Authorization");
    request.contentType = Header(request.head, "Content-Type");
    if (client.ssl) {
      // The get1 call returns a reference of our own, which X509_free gives back. A subject longer
      // than the buffer is cut to fit.
      if (X509* peerCert = SSL_get1_peer_certificate(client.ssl)) {
        char line[512] = {};
        X509_NAME_oneline(X509_get_subject_name(peerCert), line, sizeof line);
        request.clientSubject = line;
        X509_free(peerCert);
      }
    }
    std::string expected;
    {
      std::lock_guard guard(lock);
      // Recorded before the credentials are checked and before anything is sent: a request refused
      // with 401 is listed too, and a client that has its answer can count on finding the request
      // in requests().
      recorded.push_back(request);
      if (!user.empty()) expected = "Basic " + Base64(user + ":" + password);
    }
    if (!expected.empty() && request.authorization != expected) {
      Answer(client, "401 Unauthorized", "", "WWW-Authenticate: Basic realm=\"tsa\"\r\n");
      return;
    }
    std::string query = request.body;
    switch (mode.load()) {
      case Mode::Silent:
        // Holds the connection open without a word until the stop pipe becomes readable; input
        // from the client does not end this wait.
        WaitReadable(stopRead);
        return;
      case Mode::Status500:
        Answer(client, "500 Internal Server Error", "");
        return;
      case Mode::Rejection:
        Answer(client, "200 OK", std::string("\x30\x05\x30\x03\x02\x01\x02", 7));
        return;
      case Mode::Garbage:
        Answer(client, "200 OK", "this is not a time-stamp response");
        return;
      case Mode::Empty:
        Answer(client, "200 OK", "");
        return;
      case Mode::Oversized:
        Answer(client, "200 OK", std::string(kOversized, '\x30'));
        return;
      case Mode::WrongNonce:
        // The nonce INTEGER ends right before certReq (01 01 FF) at the end of the request.
        if (query.size() > 4) query[query.size() - 4] ^= 0x01;
        break;
      case Mode::WrongImprint:
        if (const std::size_t end = DigestEnd(query); end < query.size()) query[end] ^= 0x01;
        break;
      case Mode::Reply:
      case Mode::Token:
      case Mode::KeepOpen:
        break;
    }
    const std::string reply = Reply(query, mode.load() == Mode::Token);
    if (reply.empty()) {
      Answer(client, "500 Internal Server Error", "");
      return;
    }
    const bool keepOpen = mode.load() == Mode::KeepOpen;
    Answer(client, "200 OK", reply, "", keepOpen);
    // Held until the client closes its side (or the server ends): a reader that waits for the
    // end of the connection waits for good.
    while (keepOpen && Receive(client, buffer, sizeof buffer) > 0) {
    }
  }
};

// The delegated constructor has finished before this body runs, so an exception here still invokes
// the destructor, which stops the acceptor and frees the context already stored in the state.
TsaServer::TsaServer(const Tls& tls) : TsaServer() {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context) throw std::runtime_error("SSL_CTX_new");
  m_state->tls = context;
  if (tls.tls10Only) {
    SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(context, TLS1_VERSION);
    // OpenSSL 3 does not negotiate TLS 1.0 at its default security level, so the level is lowered
    // along with the version.
    SSL_CTX_set_cipher_list(context, "DEFAULT@SECLEVEL=0");
  } else {
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  }
  if (SSL_CTX_use_certificate_chain_file(context, tls.certificate.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, tls.key.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("the TSA's TLS certificate or key");
  if (!tls.clientIssuers.empty()) {
    SSL_CTX_load_verify_locations(context, tls.clientIssuers.c_str(), nullptr);
    // A client that presents no certificate, or one that does not verify against the loaded
    // issuers, fails in SSL_accept and never reaches Serve.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    SSL_CTX_set_purpose(context, X509_PURPOSE_ANY);
  }
}

TsaServer::TsaServer() : m_state(std::make_unique<State>()) {
  State& s = *m_state;
  static std::atomic<int> instances{0};
  // The process id and an instance number keep servers apart, within one test program and across
  // several; a folder left by an earlier process with the same id is emptied first.
  s.folder = TestTempDir() / ("tsa_server_" + std::to_string(getpid()) + "_" +
                              std::to_string(++instances));
  fs::remove_all(s.folder);
  fs::create_directories(s.folder);
  std::ofstream(s.folder / "serial") << "01\n";
  std::ofstream(s.folder / "tsa.cnf")
      << "[tsa]\ndefault_tsa = t\n[t]\nserial = " << (s.folder / "serial").string()
      << "\nsigner_cert = " << PkiFile(kTsaCert) << "\ncerts = " << PkiFile(kIntermediateCert)
      << "\nsigner_key = " << PkiFile(kTsaKey)
      << "\nsigner_digest = sha256\ndefault_policy = 2.999.2.1\nother_policies = 2.999.2.2\n"
         "digests = sha1, sha256, sha512\naccuracy = secs:1\ness_cert_id_alg = sha256\n";
  int stop[2] = {-1, -1};
  if (pipe2(stop, O_CLOEXEC) != 0) ThrowErrno("pipe2");
  s.stopRead = stop[0];
  s.stopWrite = stop[1];
  s.listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.listener < 0) ThrowErrno("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is 0, so the kernel picks a free one, and getsockname reads back which.
  if (bind(s.listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(s.listener, 64) != 0 ||
      getsockname(s.listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    ThrowErrno("listening on 127.0.0.1");
  s.port = ntohs(addr.sin_port);
  // Started last, once the listener, the pipe and the folder that it and its workers use exist.
  // The raw pointer stays valid because the destructor joins the thread before the state goes.
  s.acceptor = std::thread([state = m_state.get()] { state->Accept(); });
}

TsaServer::~TsaServer() {
  const char stop = 'x';
  while (write(m_state->stopWrite, &stop, 1) < 0 && errno == EINTR) {}
  // The acceptor goes first: it is what adds to workers and clients, so both lists can be walked
  // without the lock afterwards.
  m_state->acceptor.join();
  for (auto& worker : m_state->workers) worker.join();
  // Closed after the joins, since a worker may use its descriptor until it returns.
  for (int client : m_state->clients) close(client);
  close(m_state->listener);
  close(m_state->stopRead);
  close(m_state->stopWrite);
  std::error_code ignored;
  fs::remove_all(m_state->folder, ignored);
  if (m_state->tls) SSL_CTX_free(m_state->tls);
}

int TsaServer::port() const { return m_state->port; }
std::string TsaServer::url() const {
  return (m_state->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port()) + "/tsa";
}
void TsaServer::set_mode(Mode mode) { m_state->mode = mode; }
// Sets both under one lock, so a worker never pairs a new user with an old password. An empty user
// turns the check off.
void TsaServer::require_basic(const std::string& user, const std::string& password) {
  std::lock_guard guard(m_state->lock);
  m_state->user = user;
  m_state->password = password;
}
// Returns a copy, which later requests do not change.
std::vector<TsaServer::Request> TsaServer::requests() const {
  std::lock_guard guard(m_state->lock);
  return m_state->recorded;
}
std::string TsaServer::config() const { return (m_state->folder / "tsa.cnf").string(); }

}  // namespace qem::testing
