// CqemDownload on the socket road against a loopback file server: the three targets, a status
// other than 200, prefix reads, an answer cut short and a proxy that refuses every password.
#include "modules/support/download/download.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "modules/support/tests/download_test_env.h"
#include "testing/http_file_server.h"
#include "testing/http_proxy_server.h"

namespace {

using downloadtest::Reported;
using downloadtest::SetSystemProxy;
using downloadtest::Text;
using qem::testing::HttpFileServer;
using qem::testing::ReadWholeFile;

// Turns the socket road on for each test of this group: the base fixture prepares m_download and
// the folders, then m_bUseWinInet is cleared.
class SocketDownload : public downloadtest::DownloadTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, so that the flag written after it has the last word.
    DownloadTest::SetUp();
    m_download.m_bUseWinInet = 0;
  }

  // Downloads into the target kind and returns the status with the bytes that arrived there.
  DWORD Fetch(DWORD mode, const std::string& url, const std::string& compare, DWORD extraFlags,
              std::string& got) {
    // Stays empty when no compare string is given, which asks for a plain download without
    // comparison.
    CqemString compareData;
    if (!compare.empty())
      (void)compareData.SetBytes(compare.data(), static_cast<DWORD>(compare.size()));
    CqemString target;
    // Only the named file needs a path beforehand. For the temporary file the download puts the
    // chosen path into target, for memory the received bytes.
    if (mode == kDownloadToNamedFile) target.SetText((m_work + "/named.crl").c_str());
    const DWORD rc = m_download.DoDownload(mode | extraFlags, url.c_str(), compareData, target);
    if (mode == kDownloadToMemory) {
      got = Text(target);
    } else {
      // In both file modes target now holds a path. The file is removed after reading, so a caller
      // can count what else is left in m_work.
      got = qem::testing::ReadFileOrEmpty(Text(target));
      std::filesystem::remove(Text(target));
    }
    return rc;
  }
};

struct Target {
  const char* name;
  DWORD mode;
};
constexpr Target kTargets[] = {{"temporary file", kDownloadToTempFile},
                               {"named file", kDownloadToNamedFile},
                               {"memory", kDownloadToMemory}};

TEST_F(SocketDownload, FetchesIntoEachTarget) {
  HttpFileServer server(m_served);
  const std::string expected = ReadWholeFile(m_served + "/data.bin");
  for (const auto& t : kTargets) {
    SCOPED_TRACE(t.name);
    std::string got;
    EXPECT_EQ(Fetch(t.mode, server.url() + "/data.bin", "", 0, got), QEM_S_OK);
    EXPECT_EQ(got, expected);
    // Counts the entries of m_work. Fetch has already deleted the result itself, so even one entry
    // would be a leftover of the download.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_work), {}), 0)
        << "no temporary file left";
  }
  // One request for each of the three targets, so no download was repeated.
  EXPECT_EQ(server.request_count(), 3);
}

TEST_F(SocketDownload, PrefixReadWritesOnlyTheFirstBytes) {
  HttpFileServer server(m_served);
  const std::string data = ReadWholeFile(m_served + "/data.bin");
  for (const auto& t : kTargets) {
    SCOPED_TRACE(t.name);
    std::string got;
    // With the prefix flag the compare data gives only the length: 3000 letters z do not match the
    // file, yet its first 3000 bytes arrive and the status is success.
    EXPECT_EQ(
        Fetch(t.mode, server.url() + "/data.bin", std::string(3000, 'z'), kDownloadPrefixRead, got),
        QEM_S_OK);
    EXPECT_EQ(got, data.substr(0, 3000));
  }
  std::string got;
  // Without the flag the same argument is compared by content, and 100 equal leading bytes end the
  // download with its own status.
  EXPECT_EQ(Fetch(kDownloadToMemory, server.url() + "/data.bin", data.substr(0, 100), 0, got),
            QEM_E_DATA_EQUAL);
}

TEST_F(SocketDownload, AnswerOtherThan200FailsWithoutRetryAndKeepsTheNamedFile) {
  HttpFileServer server(m_served);
  const std::string target = m_work + "/list.crl";
  qem::testing::WriteWholeFile(target, "the list we had");
  CqemString name(target.c_str());
  // On this road a 404 is reported as an invalid parameter; the HTTP code shows up only in the
  // report text checked below.
  EXPECT_EQ(m_download.DoDownload(kDownloadToNamedFile, (server.url() + "/missing").c_str(),
                                  CqemString(), name),
            QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(server.request_count(), 1);
  EXPECT_EQ(ReadWholeFile(target), "the list we had");
  // The single entry is list.crl itself, written before the download.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_work), {}), 1)
      << "no temporary file left";
  EXPECT_TRUE(Reported("768: Status code failed for '127.0.0.1' res 404"));
}

TEST_F(SocketDownload, NoServerIsAConnectFailure) {
  int port = 0;
  {
    // The server lives just long enough to obtain a port number. Its end at the closing brace
    // leaves a port where nobody listens, so the connect itself fails.
    HttpFileServer gone(m_served);
    port = gone.port();
  }
  CqemString memory;
  EXPECT_EQ(m_download.DoDownload(kDownloadToMemory,
                                  ("http://127.0.0.1:" + std::to_string(port) + "/x").c_str(),
                                  CqemString(), memory),
            QEM_E_INVALID_PARAMETER);
  EXPECT_TRUE(Reported("768: Connect failed for '127.0.0.1/x'"));
}

// Stands in for the user's password prompt. It fills both buffers and returns 0, which lets the
// download go on with the wrong password.
int WrongProxyPassword(char* user, char* password, DWORD, int) {
  std::strcpy(user, "anna");
  std::strcpy(password, "falsch");
  return 0;
}

TEST_F(SocketDownload, AProxyThatRefusesEveryAnswerStopsTheObject) {
  HttpFileServer server(m_served);
  // The proxy accepts anna with "richtig", while the callback answers "falsch", so no attempt can
  // succeed.
  qem::testing::HttpProxyServer proxy(qem::testing::HttpProxyOptions{
      qem::testing::HttpProxyOptions::Mode::Forward, "anna", "richtig"});
  SetSystemProxy(1, proxy.address(), "");
  m_download.m_pfnCredentials = WrongProxyPassword;
  const std::string url = server.url() + "/data.bin";
  CqemString memory;
  EXPECT_EQ(m_download.DoDownload(kDownloadToMemory, url.c_str(), CqemString(), memory),
            QEM_E_INVALID_PARAMETER);
  EXPECT_TRUE(
      Reported("512: Connect failed for '127.0.0.1/data.bin' (Proxy Auth Failed). Stopping."));
  // At least one challenge comes before the password is sent and another after it is refused. The
  // exact number is left open.
  EXPECT_GE(proxy.challenge_count(), 2);
  EXPECT_EQ(server.request_count(), 0);
  // The same password is not tried again.
  const int challenges = proxy.challenge_count();
  // The object remembers the refusal: the second call ends as cancelled, and the unchanged
  // challenge count shows that it never got as far as a new challenge.
  EXPECT_EQ(m_download.DoDownload(kDownloadToMemory, url.c_str(), CqemString(), memory),
            QEM_E_CANCELLED);
  EXPECT_EQ(proxy.challenge_count(), challenges);
}

}  // namespace
