// A time-stamping authority on 127.0.0.1 inside the test process: each POST is recorded and
// answered by `openssl ts -reply` with the test PKI's TSA, or in one of the failure modes.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qem::testing {

class TsaServer final {
 public:
  enum class Mode {
    Reply,         // 200 with the TimeStampResp of `openssl ts -reply` (token included)
    Token,         // 200 with the bare token of that reply (`-token_out`)
    Status500,     // 500, no body
    Rejection,     // 200 with a TimeStampResp of status rejection (2) and no token
    Garbage,       // 200 with bytes that are no DER
    Silent,        // reads the request and never answers, until the server ends
    WrongNonce,    // a genuine reply to the request with its nonce changed
    WrongImprint,  // a genuine reply to the request with its digest changed
    Oversized,     // 200 with a 2 MiB body
    Empty,         // 200 without a body
    KeepOpen,      // Reply's answer as HTTP/1.1 with its length, the connection then held open
                   // until the client ends it (or the server ends)
  };

  struct Request {
    std::string head;           // request line and header lines, CR LF each
    std::string body;           // the TimeStampReq as sent
    std::string authorization;  // the Authorization header's value, empty without one
    std::string contentType;
    std::string clientSubject;  // TLS mode: the subject line of the client's certificate
  };

  // TLS mode: the server's certificate and key (PEM files) and the certificates that must have
  // issued a client's certificate (PEM; empty: none is asked for). The client certificate's key
  // usages are not looked at. TLS 1.2 or later unless maxVersionTls10 holds it to TLS 1.0.
  struct Tls {
    std::string certificate;
    std::string key;
    std::string clientIssuers;
    bool tls10Only = false;
  };

  // Listens on a free port; the working folder (its own tsa.cnf and serial) lies under the test
  // program's temporary folder. Throws std::system_error when it cannot listen.
  TsaServer();
  explicit TsaServer(const Tls& tls);
  ~TsaServer();  // closes every connection and joins every thread
  TsaServer(const TsaServer&) = delete;
  TsaServer& operator=(const TsaServer&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>/tsa" ("https://" in TLS mode)
  std::string url() const;
  void set_mode(Mode mode);
  // Non-empty: a request without "Authorization: Basic base64(user:password)" gets 401.
  void require_basic(const std::string& user, const std::string& password);
  std::vector<Request> requests() const;
  // The folder with tsa.cnf; `openssl ts -reply -config` takes it.
  std::string config() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace qem::testing
