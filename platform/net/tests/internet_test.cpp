// The handle calls against loopback peers: bodies, statuses, headers, handle rules, time-outs, aborts.
#include "platform/net/internet.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/net/tests/net_test_util.h"
#include "platform/os/handles.h"
#include "testing/http_file_server.h"
#include "testing/http_proxy_server.h"

namespace {

using nettest::Handle;
using qem::testing::HttpFileServer;
using qem::testing::HttpProxyOptions;
using qem::testing::HttpProxyServer;

std::string Sample(std::size_t n) {
  std::string s(n, '\0');
  unsigned x = 12345;
  for (auto& c : s) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
  return s;
}

// A port nobody listens on: bound once, then released.
INTERNET_PORT ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

class Internet : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = qem::testing::TempPath("internet_files");
    std::filesystem::create_directories(s_folder);
    qem::testing::WriteWholeFile(s_folder + "/data.bin", Sample(100000));
  }
  void SetUp() override { m_handles = platform::HandleCount(); }
  void TearDown() override {
    EXPECT_EQ(platform::HandleCount(), m_handles) << "a handle was left open";
  }

  static std::string s_folder;
  std::size_t m_handles = 0;
};
std::string Internet::s_folder;

TEST_F(Internet, FetchesBodyStatusAndHeaders) {
  HttpFileServer server(s_folder);
  Handle session(InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  ASSERT_TRUE(session);
  Handle connection(InternetConnectA(session.get(), "127.0.0.1",
                                     static_cast<INTERNET_PORT>(server.port()), nullptr, nullptr,
                                     INTERNET_SERVICE_HTTP, 0, 0));
  Handle request(HttpOpenRequestA(connection.get(), nullptr, "/data.bin", nullptr, nullptr, nullptr,
                                  INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
  ASSERT_TRUE(HttpSendRequestA(request.get(), nullptr, 0, nullptr, 0)) << GetLastError();
  EXPECT_EQ(nettest::Status(request.get()), 200u);

  DWORD length = 0;
  DWORD size = sizeof length;
  ASSERT_TRUE(HttpQueryInfoA(request.get(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                             &length, &size, nullptr));
  EXPECT_EQ(length, 100000u);

  // Text answers: too small a buffer reports the size with the zero byte.
  char text[8];
  size = 3;
  EXPECT_FALSE(HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE, text, &size, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 4u);
  ASSERT_TRUE(HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE, text, &size, nullptr));
  EXPECT_STREQ(text, "200");
  EXPECT_EQ(size, 3u);

  size = 0;
  EXPECT_FALSE(HttpQueryInfoA(request.get(), HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &size, nullptr));
  std::string raw(size, '\0');
  ASSERT_TRUE(
      HttpQueryInfoA(request.get(), HTTP_QUERY_RAW_HEADERS_CRLF, raw.data(), &size, nullptr));
  raw.resize(size);
  EXPECT_EQ(raw.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << raw;
  EXPECT_NE(raw.find("Content-Length: 100000\r\n"), std::string::npos);
  EXPECT_EQ(raw.substr(raw.size() - 4), "\r\n\r\n");

  size = 0;
  HttpQueryInfoA(request.get(), HTTP_QUERY_RAW_HEADERS, nullptr, &size, nullptr);
  std::string zeroed(size, 'x');
  ASSERT_TRUE(HttpQueryInfoA(request.get(), HTTP_QUERY_RAW_HEADERS, zeroed.data(), &size, nullptr));
  EXPECT_EQ(zeroed.rfind(std::string("HTTP/1.0 200 OK\0", 16), 0), 0u);
  EXPECT_EQ(zeroed.substr(zeroed.size() - 2), std::string("\0\0", 2));

  // Small reads see every byte once; the end reads as TRUE with 0 bytes.
  DWORD error = 0;
  EXPECT_EQ(nettest::ReadAll(request.get(), &error, 777),
            qem::testing::ReadWholeFile(s_folder + "/data.bin"));
  EXPECT_EQ(error, 0u);
  DWORD got = 1;
  char byte;
  EXPECT_TRUE(InternetReadFile(request.get(), &byte, 1, &got));
  EXPECT_EQ(got, 0u);
}

TEST_F(Internet, NotFoundIsAStatusAndAbsentHeadersAreReported) {
  HttpFileServer server(s_folder);
  Handle session(InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  const auto r = nettest::Get(session.get(), "127.0.0.1", static_cast<INTERNET_PORT>(server.port()),
                              "/missing");
  EXPECT_TRUE(r.sent);
  EXPECT_EQ(r.status, 404u);

  Handle urlRequest(
      InternetOpenUrlA(session.get(), (server.url() + "/missing").c_str(), nullptr, 0, 0, 0));
  ASSERT_TRUE(urlRequest);
  EXPECT_EQ(nettest::Status(urlRequest.get()), 404u);
  char text[16];
  DWORD size = sizeof text;
  EXPECT_FALSE(HttpQueryInfoA(urlRequest.get(), 999, text, &size, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_INVALID_QUERY_REQUEST));
}

TEST_F(Internet, OpenUrlFetchesAndRefusesBadUrls) {
  HttpFileServer server(s_folder);
  Handle session(InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  Handle request(
      InternetOpenUrlA(session.get(), (server.url() + "/data.bin").c_str(), nullptr, 0, 0, 0));
  ASSERT_TRUE(request) << GetLastError();
  EXPECT_EQ(nettest::ReadAll(request.get()).size(), 100000u);

  struct Case {
    const char* url;
    DWORD error;
  };
  const Case cases[] = {
      {"ftp://127.0.0.1/x", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"127.0.0.1/x", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"http://user:secret@127.0.0.1/x", ERROR_INTERNET_INVALID_URL},
      {"http://127.0.0.1:99999/x", ERROR_INTERNET_INVALID_URL},
      {"http:///x", ERROR_INTERNET_INVALID_URL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(InternetOpenUrlA(session.get(), c.url, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(Internet, HandleRules) {
  EXPECT_EQ(InternetOpenA("t", INTERNET_OPEN_TYPE_PROXY, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(InternetOpenA("t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0x10000000), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  Handle session(InternetOpenA("t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  Handle connection(InternetConnectA(session.get(), "127.0.0.1", 1, nullptr, nullptr,
                                     INTERNET_SERVICE_HTTP, 0, 0));
  Handle request(HttpOpenRequestA(connection.get(), "GET", "/", nullptr, nullptr, nullptr, 0, 0));
  ASSERT_TRUE(request);

  EXPECT_EQ(InternetConnectA(request.get(), "h", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
  EXPECT_EQ(InternetConnectA(session.get(), "h", 80, nullptr, nullptr, 1, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  char buffer[4];
  DWORD got = 0;
  EXPECT_FALSE(InternetReadFile(request.get(), buffer, sizeof buffer, &got));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
  DWORD size = sizeof buffer;
  EXPECT_FALSE(HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE, buffer, &size, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_STATE));

  // Options: DWORDs need four bytes; time-outs set on the session reach the request.
  DWORD timeout = 1234;
  EXPECT_FALSE(InternetSetOptionA(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, 2));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_BAD_OPTION_LENGTH));
  ASSERT_TRUE(
      InternetSetOptionA(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout));
  DWORD read = 0;
  size = sizeof read;
  ASSERT_TRUE(InternetQueryOptionA(request.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &read, &size));
  EXPECT_EQ(read, 1234u);
  EXPECT_FALSE(InternetSetOptionA(request.get(), 9999, &timeout, sizeof timeout));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_OPTION));

  // A closed parent leaves its children unusable; a closed token is unknown.
  HINTERNET parent = InternetConnectA(session.get(), "127.0.0.1", 1, nullptr, nullptr,
                                      INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET orphan = HttpOpenRequestA(parent, "GET", "/", nullptr, nullptr, nullptr, 0, 0);
  ASSERT_NE(orphan, nullptr);
  ASSERT_TRUE(InternetCloseHandle(parent));
  EXPECT_FALSE(HttpSendRequestA(orphan, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(InternetCloseHandle(orphan));
  EXPECT_FALSE(InternetCloseHandle(orphan));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Internet, UnreachableAndSilentPeersEndInBoundedTime) {
  Handle session(InternetOpenA("t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  auto refused = nettest::Get(session.get(), "127.0.0.1", ClosedPort(), "/");
  EXPECT_FALSE(refused.sent);
  EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));

  // A peer that accepts and never answers: the receive time-out alone ends the wait, counted
  // from the connection, which stands at once; the connect time-out is never added to it.
  HttpProxyServer silent(HttpProxyOptions{HttpProxyOptions::Mode::Silent, {}, {}});
  const struct {
    const char* name;
    DWORD connect, receive, atMostMs;
  } kLimits[] = {
      {"equal limits, as the update check sets them", 600, 600, 1100},
      {"a long connect limit", 5000, 300, 2500},
  };
  int requests = 0;
  for (const auto& c : kLimits) {
    SCOPED_TRACE(c.name);
    DWORD receive = c.receive, connect = c.connect;
    ASSERT_TRUE(InternetSetOptionA(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &receive,
                                   sizeof receive));
    ASSERT_TRUE(InternetSetOptionA(session.get(), INTERNET_OPTION_CONNECT_TIMEOUT, &connect,
                                   sizeof connect));
    const auto start = std::chrono::steady_clock::now();
    auto quiet =
        nettest::Get(session.get(), "127.0.0.1", static_cast<INTERNET_PORT>(silent.port()), "/");
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    EXPECT_FALSE(quiet.sent);
    EXPECT_EQ(quiet.error, static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
    EXPECT_GE(took, static_cast<long long>(c.receive) - 50);
    EXPECT_LE(took, static_cast<long long>(c.atMostMs));
    EXPECT_EQ(silent.request_count(), ++requests);
  }
}

TEST_F(Internet, ClosingFromAnotherThreadAbortsAWaitingCall) {
  HttpProxyServer silent(HttpProxyOptions{HttpProxyOptions::Mode::Silent, {}, {}});
  for (const bool closeSession : {false, true}) {
    SCOPED_TRACE(closeSession ? "session closed" : "request closed");
    HINTERNET session = InternetOpenA("t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connection =
        InternetConnectA(session, "127.0.0.1", static_cast<INTERNET_PORT>(silent.port()), nullptr,
                         nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = HttpOpenRequestA(connection, "GET", "/", nullptr, nullptr, nullptr, 0, 0);
    const int before = silent.request_count();
    std::thread closer([&] {
      while (silent.request_count() == before)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      InternetCloseHandle(closeSession ? session : request);
    });
    EXPECT_FALSE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
    closer.join();
    if (closeSession) InternetCloseHandle(request);
    InternetCloseHandle(connection);
    if (!closeSession) InternetCloseHandle(session);
  }
}

TEST_F(Internet, ServerCredentialsNeverTravelOverPlainHttp) {
  HttpProxyServer peer;  // reached directly, it records the request and answers 400
  Handle session(InternetOpenA("t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  Handle connection(InternetConnectA(session.get(), "127.0.0.1",
                                     static_cast<INTERNET_PORT>(peer.port()), "user", "secret",
                                     INTERNET_SERVICE_HTTP, 0, 0));
  Handle request(HttpOpenRequestA(connection.get(), "GET", "/x", nullptr, nullptr, nullptr, 0, 0));
  ASSERT_TRUE(HttpSendRequestA(request.get(), "X-Test: 1\r\n", static_cast<DWORD>(-1), nullptr, 0));
  const std::string head = peer.last_request_head();
  EXPECT_NE(head.find("X-Test: 1\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("Authorization"), std::string::npos) << head;
}

}  // namespace

namespace {

// Set in the child of WithoutLibcurlARequestFailsWithTheReason, whose libcurl is a broken file.
constexpr const char* kNoCurlChild = "QEM_TEST_NO_CURL_CHILD";

TEST(LateCurl, ChildSideOfWithoutLibcurl) {
  if (!std::getenv(kNoCurlChild)) GTEST_SKIP() << "runs as the child of WithoutLibcurl";
  HINTERNET session = InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  const std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";
  EXPECT_EQ(InternetOpenUrlA(session, url.c_str(), nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  InternetCloseHandle(session);
}

// libcurl is bound on the first request: a program whose libcurl is broken starts, and its
// request fails as a missing module with the loader's reason on standard error.
TEST(LateCurl, WithoutLibcurlARequestFailsWithTheReason) {
  const std::string folder = qem::testing::TempPath("late_curl");
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/libcurl.so.4") << "not a library\n";
  const std::string errors = folder + "/stderr.txt";

  std::vector<std::string> env = {"LD_LIBRARY_PATH=" + folder, std::string(kNoCurlChild) + "=1"};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = "/proc/self/exe";
  std::string filter = "--gtest_filter=LateCurl.ChildSideOfWithoutLibcurl";
  char* argv[] = {program.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::stringstream text;
  text << std::ifstream(errors).rdbuf();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
  EXPECT_NE(text.str().find("quillbox: libcurl.so.4 could not be loaded: "), std::string::npos)
      << text.str();
  std::filesystem::remove_all(folder);
}

}  // namespace
