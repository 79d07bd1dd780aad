// The plain HTTP socket against loopback servers: downloads into the three kinds of target,
// HTTP statuses, prefix reads, bounded headers and the server's Basic challenge.
#include "modules/support/http_socket.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/file.h"
#include "modules/support/socket_status.h"
#include "modules/support/tests/loopback_peer.h"
#include "modules/support/tests/socket_fetch.h"
#include "testing/http_file_server.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::Fetch;
using qem::testing::FetchResult;
using qem::testing::LoopbackPeer;
using qem::testing::PeerConnection;

// A folder under QEM_TEST_TMP with one file of pseudo-random bytes, served over HTTP.
class HttpSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = qem::testing::TestTempDir() / "http_served";
    fs::create_directories(m_folder);
    // The fixed seed gives the same content on each run. At 100000 bytes the file needs at least
    // 49 blocks of 2048, so a download has to loop over many reads.
    std::mt19937 random(7);
    m_content.resize(100000);
    for (char& ch : m_content) ch = static_cast<char>(random());
    std::ofstream(m_folder / "data.bin", std::ios::binary) << m_content;
    m_server = std::make_unique<qem::testing::HttpFileServer>(m_folder.string());
  }

  fs::path m_folder;
  std::string m_content;
  std::unique_ptr<qem::testing::HttpFileServer> m_server;
};

TEST_F(HttpSocketTest, DownloadsIntoTemporaryNamedAndMemoryTargets) {
  enum class Target { kTemporary, kNamed, kMemory };
  struct Case {
    const char* name;
    Target target;
    int blockSize;
  };
  // The cases share one download path and differ in where the bytes land and in how much is taken
  // per read.
  const Case cases[] = {
      {"temporary file", Target::kTemporary, 2048},
      {"named file", Target::kNamed, 2048},
      {"memory", Target::kMemory, 2048},
      // Smaller than what arrives with the header: handed out in several pieces.
      {"memory, 7-byte blocks", Target::kMemory, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemFile file;
    CqemString name;
    CqemString memory;
    switch (c.target) {
      case Target::kTemporary:
        // SetTempFileName writes the generated path into name; the prefix given here is checked
        // again after the download, before the file is removed.
        ASSERT_EQ(name.SetTempFileName("qem"), QEM_S_OK);
        ASSERT_EQ(file.Open(name.GetText(), 1), QEM_S_OK);
        break;
      case Target::kNamed:
        name.SetText((m_folder / "named.out").c_str());
        ASSERT_EQ(file.Open(name.GetText(), 1), QEM_S_OK);
        break;
      case Target::kMemory:
        // From here on what is written to the file object lands in memory, so the check below
        // reads the string instead of a path.
        file.AttachString(&memory);
        break;
    }
    CqemHTTPSocket socket;
    const FetchResult got =
        Fetch(socket, "127.0.0.1", m_server->port(), "/data.bin", file, c.blockSize);
    // The target is closed before its content is read back by name, so the comparison sees the
    // finished file.
    file.Close();
    EXPECT_EQ(got.status, QEM_SOCK_OK);
    EXPECT_EQ(got.httpStatus, 200);
    EXPECT_EQ(got.received, m_content.size());
    const std::string stored =
        c.target == Target::kMemory
            ? std::string(reinterpret_cast<const char*>(memory.GetData()), memory.GetLength())
            : qem::testing::ReadFileOrEmpty(name.GetText());
    // Compared inside EXPECT_TRUE so that a mismatch does not print 100000 binary bytes.
    EXPECT_TRUE(stored == m_content);
    if (c.target == Target::kTemporary) {
      EXPECT_EQ(fs::path(name.GetText()).filename().string().rfind("qem", 0), 0u);
      fs::remove(name.GetText());
    }
  }
}

TEST_F(HttpSocketTest, MissingFileGivesItsStatusAndPrefixReadStopsEarly) {
  CqemString memory;
  CqemFile file;
  file.AttachString(&memory);
  CqemHTTPSocket missing;
  const FetchResult notFound = Fetch(missing, "127.0.0.1", m_server->port(), "/nothing.bin", file);
  EXPECT_EQ(notFound.status, QEM_SOCK_OK);  // the socket worked; the status is the server's
  EXPECT_EQ(notFound.httpStatus, 404);
  // The body of the error answer must not reach the target. The string is therefore still empty
  // when the prefix read below reuses the same file object.
  EXPECT_EQ(memory.GetLength(), 0u);

  CqemHTTPSocket prefix;
  // The last argument limits the read to 100 bytes. The block size of 2048 is larger, so a client
  // that stored a whole block would fail the two checks below.
  const FetchResult first =
      Fetch(prefix, "localhost", m_server->port(), "/data.bin", file, 2048, 100);
  EXPECT_EQ(first.status, QEM_SOCK_OK);
  EXPECT_EQ(first.received, 100u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.GetData()), memory.GetLength()),
            m_content.substr(0, 100));
}

TEST(HttpSocket, ConnectionFailuresHaveTheirStatuses) {
  CqemHTTPSocket socket;
  // A port nobody listens on: the one of a peer that has just gone.
  int freePort = 0;
  {
    // The peer is a temporary: it is destroyed at the end of this statement, which closes its
    // listener and leaves a port number that was free a moment ago.
    freePort = LoopbackPeer([](PeerConnection&, int) {}).port();
  }
  EXPECT_EQ(socket.SetServer("127.0.0.1", static_cast<WORD>(freePort)), QEM_SOCK_E_FAILURE);
  // The top-level name "invalid" is reserved and has no addresses, so this fails at name
  // resolution rather than at connecting.
  EXPECT_EQ(socket.SetServer("host.invalid", 80), QEM_SOCK_E_RESOLVE);
  // After the failed SetServer calls the socket holds no connection, and both Close and Receive
  // have to say so instead of reporting success.
  EXPECT_EQ(socket.Close(), QEM_SOCK_E_NOT_CONNECTED);
  BYTE byte = 0;
  int count = 0;
  EXPECT_EQ(socket.Receive(&byte, 1, nullptr, &count), QEM_SOCK_E_NOT_CONNECTED);
}

TEST(HttpSocket, EndlessHeaderAndSilentServerEndWithAFailure) {
  // Sends 200 lines of 1012 bytes, 202400 bytes in all, without the blank line that ends a header.
  // Waiting for the client to close afterwards means that the failure cannot come from the server
  // hanging up.
  LoopbackPeer endless([](PeerConnection& peer, int) {
    (void)peer.ReadHead();
    peer.Send("HTTP/1.0 200 OK\r\n");
    const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    for (int i = 0; i < 200; ++i) peer.Send(line);  // 200 KB of header, never ended
    peer.WaitForClose();
  });
  // Accepts the request and answers nothing, so the client can only get out through its own
  // timeout.
  LoopbackPeer silent([](PeerConnection& peer, int) {
    (void)peer.ReadHead();
    peer.WaitForClose();
  });
  // One second keeps the test short; the silent peer costs about this long.
  const TIMEVAL timeout{1, 0};
  for (const LoopbackPeer* peer : {&endless, &silent}) {
    CqemHTTPSocket socket;
    ASSERT_EQ(socket.SetServer("127.0.0.1", static_cast<WORD>(peer->port())), QEM_SOCK_OK);
    // Sending succeeds with both peers. The failure belongs to reading the response.
    ASSERT_EQ(socket.Request(CqemHTTPRequest::kGet, "/", &timeout), QEM_SOCK_OK);
    CqemHTTPResponse response;
    EXPECT_EQ(socket.getHTTPResponse(response, &timeout, false), QEM_SOCK_E_FAILURE);
  }
}

// Credential function of the authentication tests: counts calls, keeps the flags, answers
// "user"/"secret" (or gives up with 5 when data is 5).
struct CredentialLog {
  std::vector<DWORD> flags;
};
// The credential callback is a plain function with an int for its data, so the log of the current
// case is reached through this pointer. It must be set before a request that can trigger the
// callback.
CredentialLog* g_credentials = nullptr;
// The flags are logged before the function gives up, which is why the case with data 5 still
// expects one entry. Its non-zero return value comes back as the status of getHTTPResponse.
int GiveCredentials(char* user, char* password, DWORD flags, int data) {
  g_credentials->flags.push_back(flags);
  if (data == 5) return 5;
  std::snprintf(user, kCredentialBufferSize, "user");
  std::snprintf(password, kCredentialBufferSize, "secret");
  return 0;
}

TEST(HttpSocket, ServerBasicChallenge) {
  constexpr const char* kExpected = "Basic dXNlcjpzZWNyZXQ=";  // user:secret
  struct Case {
    const char* name;
    bool allow;
    bool function;
    int data;
    const char* scheme;
    bool alwaysRefuse;
    DWORD status;
    int httpStatus;
    // Expected flags, one entry for each call of the credential function; the length also
    // determines how many requests the server should see.
    std::vector<DWORD> flags;
  };
  // The rows separate the socket status from the HTTP status: a refused login can end with
  // QEM_SOCK_OK and 401. In the last row the function is asked three times, first with 2 and then
  // with 18, before the client stops and leaves the 401 as the result.
  const Case cases[] = {
      {"plain HTTP: no credentials unless allowed",
       false,
       true,
       0,
       "Basic",
       false,
       QEM_SOCK_OK,
       401,
       {}},
      {"allowed: asked once, then 200", true, true, 0, "Basic", false, QEM_SOCK_OK, 200, {2}},
      {"another scheme", true, true, 0, "Digest", false, QEM_SOCK_E_SERVER_SCHEME, 401, {}},
      {"no credential function", true, false, 0, "Basic", false, QEM_SOCK_E_FAILURE, 401, {}},
      {"the function gives up", true, true, 5, "Basic", false, 5, 401, {2}},
      {"refused every time: bounded", true, true, 0, "Basic", true, QEM_SOCK_OK, 401, {2, 18, 18}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> authorizations;
    // The script answers one request and returns, which closes the connection, so each retry
    // arrives as a new connection and adds one entry to authorizations.
    auto server = std::make_unique<LoopbackPeer>([&](PeerConnection& peer, int) {
      const std::string head = peer.ReadHead();
      const std::string authorization = qem::testing::HeaderValue(head, "Authorization");
      authorizations.push_back(authorization);
      // With alwaysRefuse set even the correct credentials get a 401, which drives the client to
      // its retry limit.
      if (authorization == kExpected && !c.alwaysRefuse) {
        peer.Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
      } else {
        peer.Send("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: " + std::string(c.scheme) +
                  " realm=\"t\"\r\n\r\n");
      }
    });
    CredentialLog log;
    // Points the callback at this case's log, which lives only until the end of the loop body; the
    // pointer is cleared again below.
    g_credentials = &log;
    CqemHTTPSocket socket;
    socket.SetAllowBasicOverHttp(c.allow);
    if (c.function) {
      ASSERT_EQ(socket.SetAuthCallback(GiveCredentials, c.data), QEM_SOCK_OK);
    }
    const TIMEVAL timeout{5, 0};
    ASSERT_EQ(socket.SetServer("127.0.0.1", static_cast<WORD>(server->port())), QEM_SOCK_OK);
    ASSERT_EQ(socket.Request(CqemHTTPRequest::kGet, "/protected", &timeout), QEM_SOCK_OK);
    CqemHTTPResponse response;
    EXPECT_EQ(socket.getHTTPResponse(response, &timeout, false), c.status);
    EXPECT_EQ(response.GetStatusCode(), c.httpStatus);
    EXPECT_EQ(log.flags, c.flags);
    socket.Close();
    // Destroying the peer joins its thread. Only after that may authorizations be read here, since
    // the script fills it on that thread.
    server.reset();
    g_credentials = nullptr;
    // Credentials went out only where they were asked for, and never to a refused scheme.
    for (std::size_t i = 1; i < authorizations.size(); ++i) EXPECT_EQ(authorizations[i], kExpected);
    // One request goes out without credentials, then one for each call that supplied some. Refused
    // every time gives 1 + 3 = 4; giving up gives 1 + 1 - 1 = 1, because that call led to no
    // further request.
    EXPECT_EQ(authorizations.size(), 1 + c.flags.size() - (c.data == 5 ? 1 : 0));
    if (!authorizations.empty()) {
      // The first request carries no Authorization header even when credentials are allowed: they
      // are sent only in answer to a challenge.
      EXPECT_EQ(authorizations[0], "");
    }
  }
}

}  // namespace
