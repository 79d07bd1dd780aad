// CqemDownload on the WinINet road against a loopback file server: targets, statuses, URLs,
// compare data, prefix reads, cancelling and aborting.
#include "modules/support/download/download.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

#include "modules/support/tests/download_test_env.h"
#include "testing/http_file_server.h"
#include "testing/http_proxy_server.h"

namespace {

using downloadtest::DownloadTest;
using downloadtest::Reported;
using downloadtest::Text;
using qem::testing::HttpFileServer;
using qem::testing::HttpProxyOptions;
using qem::testing::HttpProxyServer;
using qem::testing::ReadWholeFile;

// Adds nothing to the base fixture, so m_bUseWinInet keeps the value it has there except in the
// retry test, which sets it for both roads.
class Download : public DownloadTest {};

// Answers its first connection with a body cut short, every later one in full.
class FlakyServer {
 public:
  // Opens the listening socket first and starts the thread last, so the thread finds the body and
  // the descriptor ready, and url() is valid as soon as the constructor returns.
  explicit FlakyServer(std::string body) : m_body(std::move(body)) {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed structure leaves the port at 0, which lets the system pick a free one;
    // getsockname reads it back below.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(m_listener, 4);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] {
      // Four connections are served, numbered from 0. Numbers 0 and 2 get a cut body, 1 and 3 the
      // full one, which fits two downloads that each need one retry.
      for (int n = 0; n < 4; ++n) {
        const int client = accept(m_listener, nullptr, nullptr);
        // accept fails once the destructor shuts the listener down, and that ends the thread early
        // if fewer than four clients came.
        if (client < 0) return;
        // The request is read but not looked at, because the answer depends on the connection
        // number alone.
        char head[4096];
        (void)recv(client, head, sizeof head, 0);
        // Content-Length names the full size in both cases. With 30000 bytes the cut answer
        // carries 10000, and the close that follows is what tells the client that 20000 are
        // missing.
        const std::string answer =
            "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(m_body.size()) + "\r\n\r\n" +
            (n % 2 == 0 ? m_body.substr(0, m_body.size() / 3) : m_body);
        (void)send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        close(client);
      }
    });
  }
  // The order matters: shutdown wakes a thread that waits in accept, join waits for its end, and
  // only then is the descriptor closed. Closing it earlier would let the number be reused while
  // the thread still works with it.
  ~FlakyServer() {
    shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    close(m_listener);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/list.crl"; }

 private:
  std::string m_body;
  int m_listener = -1;
  int m_port = 0;
  std::thread m_thread;
};

TEST_F(Download, RetryAfterACutBodyStartsTheTargetAfresh) {
  const std::string body = downloadtest::Sample(30000, 11);
  for (const int winInet : {1, 0}) {
    SCOPED_TRACE(winInet ? "WinINet road" : "socket road");
    // A new server for each road starts the count at 0 again, so both roads meet the same sequence
    // of cut and full answers.
    FlakyServer server(body);
    m_download.m_bUseWinInet = winInet;
    CqemString memory;
    ASSERT_EQ(m_download.DoDownload(kDownloadToMemory, server.url().c_str(), CqemString(), memory),
              QEM_S_OK);
    // Were the bytes of the first attempt kept, the target would hold 10000 + 30000 bytes instead
    // of the 30000 of the body.
    EXPECT_EQ(Text(memory), body);
    CqemString temp;
    ASSERT_EQ(m_download.DoDownload(kDownloadToTempFile, server.url().c_str(), CqemString(), temp),
              QEM_S_OK);
    EXPECT_EQ(ReadWholeFile(Text(temp)), body);
    // The caller owns the temporary file after a success and has to delete it.
    std::filesystem::remove(Text(temp));
  }
}

TEST_F(Download, FetchesIntoATemporaryFileANamedFileAndMemory) {
  HttpFileServer server(m_served);
  const std::string url = server.url() + "/data.bin";
  const std::string expected = ReadWholeFile(m_served + "/data.bin");

  CqemString temp;
  ASSERT_EQ(m_download.DoDownload(kDownloadToTempFile, url.c_str(), CqemString(), temp), QEM_S_OK);
  // The name chosen for the temporary file must begin with "qem"; rfind at position 0 looks
  // nowhere else.
  EXPECT_EQ(std::filesystem::path(Text(temp)).filename().string().rfind("qem", 0), 0u)
      << Text(temp);
  EXPECT_EQ(ReadWholeFile(Text(temp)), expected);
  std::filesystem::remove(Text(temp));

  CqemString named((m_work + "/named.crl").c_str());
  ASSERT_EQ(m_download.DoDownload(kDownloadToNamedFile, url.c_str(), CqemString(), named),
            QEM_S_OK);
  EXPECT_EQ(ReadWholeFile(m_work + "/named.crl"), expected);
  // The one entry is named.crl, so whatever the download used on the way to it is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_work), {}), 1)
      << "no temporary file left";

  // Text already in the target must be replaced, not extended.
  CqemString memory("old contents");
  ASSERT_EQ(m_download.DoDownload(kDownloadToMemory, url.c_str(), CqemString(), memory), QEM_S_OK);
  EXPECT_EQ(Text(memory), expected);
  EXPECT_EQ(server.request_count(), 3);
}

TEST_F(Download, AnswerOtherThan200IsItsStatusAfterOneRetry) {
  HttpFileServer server(m_served);
  CqemString memory;
  // The HTTP code is carried in the low bits of the status: 404 is 0x194, which gives the
  // 0xE2000194 seen in the report below.
  EXPECT_EQ(m_download.DoDownload(kDownloadToMemory, (server.url() + "/missing").c_str(),
                                  CqemString(), memory),
            QEM_E_HTTP | 404u);
  // This road asks a second time before it gives up, whereas the socket road stops after one
  // request.
  EXPECT_EQ(server.request_count(), 2);
  EXPECT_TRUE(Reported("768: Status code failed for '127.0.0.1/missing' res 404"));
  EXPECT_TRUE(Reported("1024: Download of '127.0.0.1:" + std::to_string(server.port()) +
                       "//missing' failed. rv=0xE2000194"));
}

TEST_F(Download, UrlAndTargetRules) {
  HttpFileServer server(m_served);
  const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    std::string url;
    DWORD flags;
    DWORD result;
  };
  // The scheme is matched without regard to case and may be left out, in which case HTTP is
  // assumed. Refused are another scheme, an empty host, a call that names no target kind and a
  // port above 65535.
  const Case cases[] = {
      {"HTTP://" + hostPort + "/small.bin", kDownloadToMemory, QEM_S_OK},
      {hostPort + "/small.bin", kDownloadToMemory, QEM_S_OK},
      {"ftp://" + hostPort + "/small.bin", kDownloadToMemory, QEM_E_INVALID_PARAMETER},
      {"http:///small.bin", kDownloadToMemory, QEM_E_INVALID_PARAMETER},
      {"http://" + hostPort + "/small.bin", 0, QEM_E_INVALID_PARAMETER},
      {"http://127.0.0.1:99999/small.bin", kDownloadToMemory, QEM_E_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    CqemString target;
    EXPECT_EQ(m_download.DoDownload(c.flags, c.url.c_str(), CqemString(), target), c.result);
    if (c.result == QEM_S_OK) {
      EXPECT_EQ(Text(target), ReadWholeFile(m_served + "/small.bin"));
    }
  }
  EXPECT_TRUE(Reported("512: DoDownload Protcol error 'ftp' not supported.."));
}

TEST_F(Download, CompareDataAndPrefixReads) {
  HttpFileServer server(m_served);
  const std::string data = ReadWholeFile(m_served + "/data.bin");
  const std::string small = ReadWholeFile(m_served + "/small.bin");
  struct Case {
    const char* name;
    const char* file;
    std::string compare;
    DWORD flags;
    DWORD result;
    std::string written;
  };
  // Without the prefix flags the compare data decides whether to go on: 100 equal bytes stop the
  // download, while one differing byte lets the whole file through. An answer that ends before the
  // compare data does cannot be equal to it, so it is delivered in full. The last case sets
  // 0x10000 by itself, which does not switch on the prefix read, and the whole file arrives.
  const Case cases[] = {
      {"same first bytes", "/data.bin", data.substr(0, 100), 0, QEM_E_DATA_EQUAL,
       data.substr(0, 0)},
      {"different first bytes", "/data.bin", "x" + data.substr(1, 99), 0, QEM_S_OK, data},
      {"answer no longer than the compare data", "/small.bin", small + "more", 0, QEM_S_OK, small},
      {"prefix read", "/data.bin", std::string(100, 'z'), kDownloadPrefixRead, QEM_S_OK,
       data.substr(0, 100)},
      {"one prefix flag alone", "/data.bin", std::string(100, 'z'), 0x10000, QEM_S_OK, data},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CqemString compare;
    // Makes sure that the compare data was really stored; with an empty string the cases would
    // test a plain download.
    ASSERT_GT(compare.SetBytes(c.compare.data(), static_cast<DWORD>(c.compare.size())), 0u);
    CqemString target;
    EXPECT_EQ(m_download.DoDownload(kDownloadToMemory | c.flags, (server.url() + c.file).c_str(),
                                    compare, target),
              c.result);
    // Equal data: the bytes up to the decision were handed over, the deciding block was not.
    if (c.result != QEM_E_DATA_EQUAL) {
      EXPECT_EQ(Text(target), c.written);
    }
  }
}

TEST_F(Download, NamedFileIsReplacedOnlyByACompleteDownload) {
  HttpFileServer server(m_served);
  const std::string data = ReadWholeFile(m_served + "/data.bin");
  const std::string target = m_work + "/list.crl";
  qem::testing::WriteWholeFile(target, "the list we had");
  CqemString name(target.c_str());
  // A failed status must not touch the existing file, so its old text is read back afterwards.
  EXPECT_EQ(m_download.DoDownload(kDownloadToNamedFile, (server.url() + "/missing").c_str(),
                                  CqemString(), name),
            QEM_E_HTTP | 404u);
  EXPECT_EQ(ReadWholeFile(target), "the list we had");
  CqemString compare;
  // The first 200 bytes of the served file itself, so the comparison is bound to find them equal.
  ASSERT_GT(compare.SetBytes(data.data(), 200), 0u);
  // Equal data ends the download early, and the named file must keep its text here just as after
  // an error.
  EXPECT_EQ(m_download.DoDownload(kDownloadToNamedFile, (server.url() + "/data.bin").c_str(),
                                  compare, name),
            QEM_E_DATA_EQUAL);
  EXPECT_EQ(ReadWholeFile(target), "the list we had");
  // The remaining entry is list.crl; both unsuccessful downloads have cleaned up after themselves.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_work), {}), 1)
      << "no temporary file left";

  EXPECT_EQ(m_download.DoDownload(kDownloadToNamedFile, (server.url() + "/data.bin").c_str(),
                                  CqemString(), name),
            QEM_S_OK);
  EXPECT_EQ(ReadWholeFile(target), data);

  CqemString nowhere((m_work + "/no/such/folder/x.crl").c_str());
  // The folder does not exist, so creating the file fails. The Windows error is wrapped into a
  // status: ERROR_PATH_NOT_FOUND is 3, hence 0xEFFF0003 in the report.
  EXPECT_EQ(m_download.DoDownload(kDownloadToNamedFile, (server.url() + "/data.bin").c_str(),
                                  CqemString(), nowhere),
            CqemWin32Status(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(
      Reported("768: CreateFile '" + m_work + "/no/such/folder/x.crl' failed. rv==0xEFFF0003"));
}

TEST_F(Download, CancelFlagRefusesNewDownloads) {
  HttpFileServer server(m_served);
  // The flag is set before the call, and the request count of 0 shows that it is looked at before
  // anything is sent.
  m_download.m_bCancel = 1;
  CqemString target;
  EXPECT_EQ(m_download.DoDownload(kDownloadToMemory, (server.url() + "/data.bin").c_str(),
                                  CqemString(), target),
            QEM_E_CANCELLED);
  EXPECT_EQ(server.request_count(), 0);
}

TEST_F(Download, ASilentServerEndsAtTheTimeOutsWithoutASecondRun) {
  // The proxy class serves as a plain web server here: the address below points straight at its
  // port.
  HttpProxyServer silent(
      HttpProxyOptions{HttpProxyOptions::Mode::Silent, {}, {}});  // accepts, never answers
  // Keeps a proxy setting from standing between the download and the silent server.
  m_download.m_strProxy = "direct";
  m_download.m_dwTimeout = 1500;  // milliseconds: a value up to 1000 would multiply the default
  const std::string kept = m_work + "/kept.bin";
  qem::testing::WriteWholeFile(kept, "the earlier list");
  CqemString target(kept.c_str());
  const std::string url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/x";
  // No answer came, so the status is QEM_E_HTTP without an HTTP code in its low bits.
  EXPECT_EQ(m_download.DoDownload(kDownloadToNamedFile, url.c_str(), CqemString(), target),
            QEM_E_HTTP);
  EXPECT_EQ(silent.request_count(), 1) << "no second run after a time-out";
  EXPECT_EQ(ReadWholeFile(kept), "the earlier list");
  // Only kept.bin may be there, which shows that the time-out path removes its unfinished file
  // too.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_work),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file left beside the target";
}

TEST_F(Download, ClosingTheHandlesFromAnotherThreadEndsABlockedDownload) {
  HttpProxyServer silent(
      HttpProxyOptions{HttpProxyOptions::Mode::Silent, {}, {}});  // accepts, never answers
  m_download.m_strProxy = "direct";
  // Waits until the server has counted the request, so that the handles are closed under a running
  // download and not before it starts.
  std::thread aborter([&] {
    while (silent.request_count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The flag has to be set before the handles are closed. The blocked call fails as soon as they
    // go, and it must then find the flag to report a cancel instead of trying again.
    m_download.m_bCancel = 1;
    m_download.CloseHandles(true);
  });
  CqemString target;
  const std::string url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/x";
  // Blocks in this thread until the other one closes the handles; the server itself would never
  // end it.
  EXPECT_EQ(m_download.DoDownload(kDownloadToMemory, url.c_str(), CqemString(), target),
            QEM_E_CANCELLED);
  // The thread uses the fixture and the server by reference, so it must have ended before they go
  // out of scope.
  aborter.join();
  EXPECT_EQ(silent.request_count(), 1) << "no retry after the abort";
}

}  // namespace
