// Helpers of the network tests: handle owners, one-call GETs, files, and TLS server certificates.
#pragma once

#include "platform/net/internet.h"
#include "platform/os/last_error.h"
#include "testing/files.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace nettest {

// Closes an internet handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HINTERNET h = nullptr) : m_h(h) {}
  ~Handle() {
    if (m_h) InternetCloseHandle(m_h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET get() const { return m_h; }
  explicit operator bool() const { return m_h != nullptr; }

 private:
  HINTERNET m_h;
};

struct Response {
  bool sent = false;
  DWORD error = 0;  // last error of the failed step
  DWORD status = 0;
  std::string body;
};

inline std::string ReadAll(HINTERNET request, DWORD* error = nullptr, DWORD chunk = 1000) {
  std::string body;
  std::vector<char> buffer(chunk);
  for (;;) {
    DWORD got = 0;
    if (!InternetReadFile(request, buffer.data(), chunk, &got)) {
      if (error) *error = GetLastError();
      return body;
    }
    if (got == 0) return body;
    body.append(buffer.data(), got);
  }
}

inline DWORD Status(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                      nullptr))
    return 0;
  return status;
}

// A GET on an open session; the request is closed afterwards.
inline Response Get(HINTERNET session, const std::string& host, INTERNET_PORT port,
                    const std::string& path, DWORD flags = 0) {
  Response r;
  Handle connection(
      InternetConnectA(session, host.c_str(), port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  Handle request(connection ? HttpOpenRequestA(connection.get(), "GET", path.c_str(), nullptr,
                                               nullptr, nullptr, flags, 0)
                            : nullptr);
  if (!request) {
    r.error = GetLastError();
    return r;
  }
  if (!HttpSendRequestA(request.get(), nullptr, 0, nullptr, 0)) {
    r.error = GetLastError();
    return r;
  }
  r.sent = true;
  r.status = Status(request.get());
  r.body = ReadAll(request.get(), &r.error);
  return r;
}

inline std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command line built from quoted arguments; the exit code.
inline int Run(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& a : args) line += Quote(a) + " ";
  line += ">/dev/null 2>&1";
  return std::system(line.c_str());
}

struct ServerCert {
  std::string cert;
  std::string key;
};

// A TLS server certificate issued by the test PKI's intermediate for the subjectAltName given
// ("DNS:localhost,IP:127.0.0.1"); written into folder as name.pem and name.key.
inline ServerCert MakeServerCert(const std::string& folder, const std::string& name,
                                 const std::string& altNames, const std::string& caCert,
                                 const std::string& caKey) {
  const ServerCert out{folder + "/" + name + ".pem", folder + "/" + name + ".key"};
  const std::string ext = folder + "/" + name + ".ext";
  qem::testing::WriteWholeFile(
      ext,
      "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
      "extendedKeyUsage=serverAuth\nsubjectAltName=" +
          altNames + "\n");
  const std::string csr = folder + "/" + name + ".csr";
  Run({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
       out.key});
  Run({"openssl", "req", "-new", "-key", out.key, "-subj", "/CN=" + name, "-out", csr});
  Run({"openssl", "x509", "-req", "-in", csr, "-CA", caCert, "-CAkey", caKey, "-set_serial", "9001",
       "-days", "30", "-extfile", ext, "-out", out.cert});
  return out;
}

}  // namespace nettest
