// SplitUrl and SplitHttpUrl as tables, and the exchange worker's wait, stop and interrupt.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "modules/support/frame/exchange_worker.h"
#include "modules/support/frame/split_url.h"

namespace {

struct Case {
  const char* url;
  bool ok;
  const char* scheme;
  const char* host;
  WORD port;
  const char* path;
};

void Check(bool (*split)(std::string_view, CqemUrlParts&), const Case& c) {
  SCOPED_TRACE(c.url);
  CqemUrlParts parts;
  ASSERT_EQ(split(c.url, parts), c.ok);
  if (!c.ok) return;
  EXPECT_EQ(parts.scheme, c.scheme);
  EXPECT_EQ(parts.host, c.host);
  EXPECT_EQ(parts.port, c.port);
  EXPECT_EQ(parts.path, c.path);
}

TEST(SplitUrl, InternetLibraryRules) {
  const Case cases[] = {
      {"http://tsa.example/stamp", true, "http", "tsa.example", 80, "/stamp"},
      {"HTTPS://tsa.example", true, "https", "tsa.example", 443, ""},
      {"https://tsa.example:8443/a/b?c", true, "https", "tsa.example", 8443, "/a/b?c"},
      {"ldap://dir.example/o=x", true, "ldap", "dir.example", 389, "/o=x"},
      {"sldap://dir.example", true, "ldaps", "dir.example", 636, ""},
      {"ftp://files.example/x", true, "ftp", "files.example", 0, "/x"},
      {"tsa.example/stamp", true, "http", "tsa.example", 0, "/stamp"},
      {"http://tsa.example:0/x", true, "http", "tsa.example:0", 80, "/x"},
      {"http:///x", false, "", "", 0, ""},
      {"", false, "", "", 0, ""},
  };
  for (const Case& c : cases) Check(&SplitUrl, c);
}

TEST(SplitUrl, SocketClientRules) {
  const Case cases[] = {
      {"http://tsa.example:8080/stamp", true, "http", "tsa.example", 8080, "/stamp"},
      {"HTTP://tsa.example", true, "http", "tsa.example", 80, ""},
      {"tsa.example:abc/x", true, "http", "tsa.example", 80, "/x"},
      {"https://tsa.example/x", false, "", "", 0, ""},
      {"http://:80/x", false, "", "", 0, ""},
  };
  for (const Case& c : cases) Check(&SplitHttpUrl, c);
}

TEST(ExchangeWorker, WaitStopAndInterrupt) {
  using namespace std::chrono_literals;
  CqemExchangeWorker quick;
  ASSERT_TRUE(quick.Start([] {}));
  EXPECT_TRUE(quick.Wait(5));
  EXPECT_TRUE(quick.Stop({}));

  // A work that blocks until aborted: the wait times out, the stop's abort ends it.
  std::atomic<bool> aborted{false};
  CqemExchangeWorker blocked;
  ASSERT_TRUE(blocked.Start([&] {
    while (!aborted) std::this_thread::sleep_for(5ms);
  }));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(blocked.Wait(1));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
  EXPECT_TRUE(blocked.Stop([&] { aborted = true; }));

  // An interrupt from another thread ends the wait at once; the work goes on until stopped.
  std::atomic<bool> released{false};
  CqemExchangeWorker interrupted;
  ASSERT_TRUE(interrupted.Start([&] {
    while (!released) std::this_thread::sleep_for(5ms);
  }));
  std::thread other([&] {
    std::this_thread::sleep_for(100ms);
    interrupted.Interrupt();
  });
  const auto waited = std::chrono::steady_clock::now();
  EXPECT_FALSE(interrupted.Wait(30));
  EXPECT_LT(std::chrono::steady_clock::now() - waited, 2s);
  other.join();
  EXPECT_TRUE(interrupted.Stop([&] { released = true; }));
}

}  // namespace
