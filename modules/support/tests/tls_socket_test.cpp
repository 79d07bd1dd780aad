// HTTPS against `openssl s_server -www` with certificates made under the test PKI's
// intermediate: accepted only for a trusted root and a matching name; TLS 1.2 or later; SNI;
// through a Basic proxy's tunnel.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/file.h"
#include "modules/support/https_socket.h"
#include "modules/support/socket_status.h"
#include "modules/support/ssl_binding.h"
#include "modules/support/tests/loopback_peer.h"
#include "modules/support/tests/socket_fetch.h"
#include "platform/os/registry.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;

// X509_V_ERR_* codes the handshake reports.
constexpr long kUnableToGetIssuerLocally = 20;
constexpr long kCertHasExpired = 10;
constexpr long kHostnameMismatch = 62;
// OpenSSL checks a numeric host against the certificate's IP names and other hosts against its DNS
// names, and reports a different code for each.
constexpr long kIpAddressMismatch = 64;

// Prepares the certificates once for the whole suite: a single key and signing request, issued
// three times with different names or dates. The tests then differ only in which certificate the
// server shows and which anchor folder the client trusts. Everything lies below s_dir, which has
// to be set before Path, Issue or StartServer is used.
class TlsSocketTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = qem::testing::TestTempDir() / "tls";
    fs::remove_all(s_dir);  // made afresh when the program repeats its cases
    fs::create_directories(s_dir / "anchors");
    // Stays empty: a client pointed here trusts no root, while the server and its certificate
    // remain the same.
    fs::create_directories(s_dir / "no_anchors");
    // Intermediate and root in one file: every certificate of a PEM file becomes an anchor.
    fs::copy_file(PkiFile(qem::testing::kRsaChain), s_dir / "anchors" / "chain.pem");
    std::ofstream(s_dir / "anchors" / "readme.txt") << "not a certificate\n";  // ignored
    // The smallest setup that openssl ca accepts. All three certificates carry the same subject,
    // so unique_subject has to be off or the second one would be refused.
    std::ofstream(s_dir / "ca.cnf")
        << "[ca]\ndefault_ca = test\n[test]\ndatabase = " << Path("index.txt")
        << "\nnew_certs_dir = " << s_dir.string() << "\nserial = " << Path("serial")
        << "\ndefault_md = sha256\npolicy = any\nunique_subject = no\n"
           "[any]\ncommonName = supplied\n";
    // The database of issued certificates must exist, even if empty, before openssl ca runs.
    std::ofstream(s_dir / "index.txt");
    // The first serial number, in hexadecimal; openssl ca raises it with each certificate, so the
    // three get 1000, 1001 and 1002.
    std::ofstream(s_dir / "serial") << "1000\n";
    Run({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
         Path("server.key")});
    Run({"openssl", "req", "-new", "-key", Path("server.key"), "-subj", "/CN=Test TLS Server",
         "-out", Path("server.csr")});
    Issue("good", "DNS:localhost,IP:127.0.0.1", {"-days", "30"});
    Issue("wrong_name", "DNS:other.example", {"-days", "30"});
    // Fixed dates in the past, so this certificate is expired whenever the test runs. Its names
    // match, which leaves the date as the only reason to reject it.
    Issue("expired", "DNS:localhost,IP:127.0.0.1",
          {"-startdate", "20200101000000Z", "-enddate", "20210101000000Z"});
  }

  static std::string Path(const std::string& name) { return (s_dir / name).string(); }

  // Fails the test with the command's own output when it does not exit with 0. It returns void
  // because ASSERT_EQ needs that.
  static void Run(std::vector<std::string> args) {
    const auto result = qem::testing::RunCommand(args);
    ASSERT_EQ(result.exitCode, 0) << result.output;
  }

  // A server certificate for the key, issued by the PKI's intermediate with openssl ca.
  static void Issue(const std::string& name, const std::string& altNames,
                    std::vector<std::string> validity) {
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before openssl reads it.
    std::ofstream(s_dir / (name + ".ext"))
        << "subjectAltName=" << altNames
        << "\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n";
    // The ca command is used because it takes explicit start and end dates. With -batch it asks no
    // questions, and with -notext the output holds only the PEM block.
    std::vector<std::string> args = {"openssl",  "ca",
                                     "-batch",   "-notext",
                                     "-config",  Path("ca.cnf"),
                                     "-cert",    PkiFile(qem::testing::kIntermediateCert),
                                     "-keyfile", PkiFile(qem::testing::kIntermediateKey),
                                     "-in",      Path("server.csr"),
                                     "-out",     Path(name + ".pem"),
                                     "-extfile", Path(name + ".ext")};
    args.insert(args.end(), validity.begin(), validity.end());
    Run(args);
  }

  // With -www the server answers a GET with an HTML page about the connection. With -cert_chain it
  // sends the intermediate along with its own certificate, so an empty anchor folder fails for
  // want of the root. Options in extra are added at the end.
  static qem::testing::LoopbackServer StartServer(const std::string& cert,
                                                  std::vector<std::string> extra) {
    std::vector<std::string> args = {"openssl",
                                     "s_server",
                                     "-accept",
                                     "127.0.0.1:{port}",
                                     "-www",
                                     "-cert",
                                     Path(cert + ".pem"),
                                     "-key",
                                     Path("server.key"),
                                     "-cert_chain",
                                     PkiFile(qem::testing::kIntermediateCert)};
    args.insert(args.end(), extra.begin(), extra.end());
    return qem::testing::LoopbackServer(args);
  }

  static inline fs::path s_dir;
};

// The values outlast the socket and the test, so each test sets them before connecting, even when
// it wants no proxy; an empty server with enable 0 asks for a direct connection.
void SetTlsSystemProxy(const std::string& server, DWORD enable) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER,
                            "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                 static_cast<DWORD>(server.size() + 1));
  RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable),
                 sizeof enable);
  RegCloseKey(key);
}

// Where the credential function notes its flags; set for the length of one case's fetch.
std::vector<DWORD>* g_tlsFlags = nullptr;
int TlsCredentials(char* user, char* password, DWORD flags, int) {
  g_tlsFlags->push_back(flags);
  std::snprintf(user, kCredentialBufferSize, "user");
  std::snprintf(password, kCredentialBufferSize, "secret");
  return 0;
}

TEST_F(TlsSocketTest, AcceptsOnlyAVerifiedServer) {
  struct Case {
    const char* name;
    std::string cert;
    std::vector<std::string> serverArgs;
    const char* host;
    // Chooses between the folder with the PKI's root and the empty one.
    bool trusted;
    int methodIndex;
    bool viaProxy;
    DWORD status;
    // The certificate check's result that the socket must report. It is 0 both for an accepted
    // certificate and for the TLS 1.1 server, where the handshake fails before any certificate is
    // checked.
    long verifyResult;
  };
  // OpenSSL's default security level can keep the server itself from speaking TLS 1.1. Level 0
  // lets it, so that the refusal comes from the client's minimum version.
  const std::vector<std::string> tls11 = {"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"};
  // The server shows its main certificate unless the client names localhost, and then switches to
  // the good one. As the main one in this case is wrong_name, a client that sent no server name
  // would end with a host name mismatch.
  const std::vector<std::string> sni = {"-servername",    "localhost", "-cert2",
                                        Path("good.pem"), "-key2",     Path("server.key")};
  const Case cases[] = {
      {"trusted root, matching name", "good", {}, "localhost", true, 3, false, QEM_SOCK_OK, 0},
      {"numeric host against the IP name", "good", {}, "127.0.0.1", true, 3, false, QEM_SOCK_OK, 0},
      {"the SSLv2 method index is TLS too",
       "good",
       {},
       "localhost",
       true,
       0,
       false,
       QEM_SOCK_OK,
       0},
      {"SNI picks the certificate for the name", "wrong_name", sni, "localhost", true, 3, false,
       QEM_SOCK_OK, 0},
      {"through a Basic proxy's tunnel", "good", {}, "localhost", true, 3, true, QEM_SOCK_OK, 0},
      {"root not trusted",
       "good",
       {},
       "localhost",
       false,
       3,
       false,
       QEM_SOCK_E_CERTIFICATE,
       kUnableToGetIssuerLocally},
      {"wrong host name",
       "wrong_name",
       {},
       "localhost",
       true,
       3,
       false,
       QEM_SOCK_E_CERTIFICATE,
       kHostnameMismatch},
      {"wrong IP address",
       "wrong_name",
       {},
       "127.0.0.1",
       true,
       3,
       false,
       QEM_SOCK_E_CERTIFICATE,
       kIpAddressMismatch},
      {"expired",
       "expired",
       {},
       "localhost",
       true,
       3,
       false,
       QEM_SOCK_E_CERTIFICATE,
       kCertHasExpired},
      {"server below TLS 1.2", "good", tls11, "localhost", true, 3, false, QEM_SOCK_E_FAILURE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qem::testing::LoopbackServer server = StartServer(c.cert, c.serverArgs);
    std::unique_ptr<qem::testing::LoopbackPeer> proxy;
    if (c.viaProxy) {
      proxy = std::make_unique<qem::testing::LoopbackPeer>(
          qem::testing::ProxyScript("Basic realm=\"t\"", "Basic dXNlcjpzZWNyZXQ="));
      SetTlsSystemProxy("127.0.0.1:" + std::to_string(proxy->port()), 1);
    } else {
      // Undoes the setting of an earlier case, whose proxy is gone by now.
      SetTlsSystemProxy("", 0);
    }
    // The binding is one object for the whole process and keeps its folder between cases, so it is
    // set anew for each case, before the fetch.
    CqemSslBinding::Instance()->SetAnchorFolder(Path(c.trusted ? "anchors" : "no_anchors").c_str());

    std::vector<DWORD> flags;
    g_tlsFlags = &flags;
    CqemHTTPSSocket socket;
    ASSERT_TRUE(socket.IsUsable());
    socket.SetMethodIndex(c.methodIndex);
    ASSERT_EQ(socket.SetAuthCallback(TlsCredentials, 0), QEM_SOCK_OK);
    CqemString memory;
    CqemFile file;
    file.AttachString(&memory);
    const auto got = qem::testing::Fetch(socket, c.host, server.port(), "/", file);
    // Closed before the proxy is destroyed. The verify result is read after this, so the socket
    // has to keep it beyond the connection.
    socket.Close();
    proxy.reset();
    g_tlsFlags = nullptr;

    EXPECT_EQ(got.status, c.status) << server.error_output();
    EXPECT_EQ(socket.GetVerifyResult(), c.verifyResult);
    EXPECT_FALSE(socket.IsConnected());
    // The tunnel case must ask for credentials exactly once, after the proxy's 407; a direct
    // connection must never ask.
    EXPECT_EQ(flags, c.viaProxy ? std::vector<DWORD>{1} : std::vector<DWORD>{});
    // Finding the HTML tag shows that the server's page arrived decrypted, not just that the
    // handshake passed.
    if (c.status == QEM_SOCK_OK) {
      EXPECT_EQ(got.httpStatus, 200);
      EXPECT_NE(std::string(reinterpret_cast<const char*>(memory.GetData()), memory.GetLength())
                    .find("<HTML>"),
                std::string::npos);
    } else {
      EXPECT_EQ(memory.GetLength(), 0u);  // nothing of an unverified server reaches the target
    }
  }
}

}  // namespace

namespace {

// The client-key callback's signer: the DigestInfo signed by `openssl pkeyutl` with erika's key
// (PKCS#1 v1.5 over the given bytes), each DigestInfo noted.
struct PkeyutlSigner {
  // Not owned: the vector must live for as long as the socket may call the signer. Being a
  // pointer, it also lets the const call operator add to it.
  std::vector<std::string>* seen;
  bool refuse;
  bool operator()(const std::string& digestInfo, std::string& signature) const {
    // Noted before the refusal is decided, so a refused request counts as well.
    seen->push_back(digestInfo);
    if (refuse) return false;
    // The file names are fixed, so two signatures must not be made at the same time.
    const fs::path in = qem::testing::TestTempDir() / "tls_client_tbs.bin";
    const fs::path out = qem::testing::TestTempDir() / "tls_client_sig.bin";
    qem::testing::WriteWholeFile(in, digestInfo);
    // Without a digest option pkeyutl pads and signs the bytes just as they are. The input must
    // therefore already be the whole DigestInfo, algorithm prefix included, and not the bare hash.
    const auto made = qem::testing::RunCommand(
        {"openssl", "pkeyutl", "-sign", "-inkey", PkiFile(qem::testing::kSignerKey), "-pkeyopt",
         "rsa_padding_mode:pkcs1", "-in", in.string(), "-out", out.string()});
    // A failed command looks like a refusal to the socket.
    if (made.exitCode != 0) return false;
    signature = qem::testing::ReadWholeFile(out);
    return true;
  }
};

}  // namespace

TEST_F(TlsSocketTest, AClientKeySignedElsewhere) {
  SetTlsSystemProxy("", 0);
  CqemSslBinding::Instance()->SetAnchorFolder(Path("anchors").c_str());
  // The server asks for a client certificate under the PKI and refuses a connection without one.
  qem::testing::LoopbackServer server = StartServer(
      "good", {"-Verify", "2", "-verify_return_error", "-purpose", "any", "-CAfile",
               PkiFile(qem::testing::kRsaChain)});
  // The client presents this certificate, with the intermediate beside it as its chain; the
  // private key stays with the signer and is not given to the socket.
  const std::string erika = qem::testing::ReadWholeFile(PkiFile(qem::testing::kSignerCertDer));
  const std::string ca1 = qem::testing::ReadWholeFile(PkiFile(qem::testing::kIntermediateCertDer));
  // The same server takes both connections, one after the other, so only the signer's answer
  // differs.
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "the signer refuses" : "the signer signs");
    std::vector<std::string> seen;
    CqemHTTPSSocket socket;
    socket.SetClientKey(erika, {ca1}, PkeyutlSigner{&seen, refuse});
    CqemString memory;
    CqemFile file;
    file.AttachString(&memory);
    const auto got = qem::testing::Fetch(socket, "localhost", server.port(), "/", file);
    socket.Close();
    // Exactly one call in both cases: a refusal must not be tried again, and a successful
    // handshake needs a single client signature.
    ASSERT_EQ(seen.size(), 1u) << "one handshake signature";
    // A fixed prefix of 19 bytes that names the algorithm, then the 32 bytes of the hash: 51 in
    // all.
    EXPECT_EQ(seen[0].size(), 19u + 32u) << "a SHA-256 DigestInfo";
    if (refuse) {
      EXPECT_EQ(got.status, QEM_SOCK_E_FAILURE);
      continue;
    }
    EXPECT_EQ(got.status, QEM_SOCK_OK) << server.error_output();
    const std::string page(reinterpret_cast<const char*>(memory.GetData()), memory.GetLength());
    // The page names the protocol in use. It has to be TLS 1.2, because TLS 1.3 does not allow
    // PKCS#1 v1.5 for handshake signatures, and that is what this signer makes.
    EXPECT_NE(page.find("TLSv1.2"), std::string::npos) << page;
  }
}
