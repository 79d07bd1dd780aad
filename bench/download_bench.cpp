// 100 MB from a loopback server: the WinINet road (handles, and the download class) beside
// libcurl in the same process writing the body into memory (the peer: an easy handle whose
// write callback appends to a string, as our download to memory keeps the body). For reference
// the curl program with -o /dev/null, which starts a process and discards the body.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/compare_report.h"
#include "modules/support/download/download.h"
#include "platform/net/internet.h"

namespace {

// Binary megabytes: 100 << 20 is 104,857,600 bytes. Each client checks its total against this
// number.
constexpr std::size_t kBodySize = 100u << 20;

// Serves the same 100 MB body from memory to every connection, one after the other.
class BodyServer {
 public:
  // Port 0 lets the kernel pick a free port, and getsockname reads it back. The socket is already
  // listening when the constructor returns, so a client that connects before the thread reaches
  // accept4 waits in the queue.
  BodyServer() : m_body(kBodySize, 'q') {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m_listener, 8) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      std::abort();
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Run(); });
  }
  // The order matters: m_stop is set first, then shutdown wakes a blocked accept4, whose error
  // sends Run back to its loop test. The descriptor is closed after the join, so the thread cannot
  // use a number that has since been given to something else.
  ~BodyServer() {
    m_stop = true;
    shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    close(m_listener);
  }
  int port() const { return m_port; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/body"; }

 private:
  void Run() {
    while (!m_stop) {
      const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string head;
      char buffer[4096];
      // The request may arrive in several pieces, so reading goes on until the blank line that
      // ends the header. Its contents are not looked at: every path gets the same body.
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
      }
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_body.size()) +
          "\r\nConnection: close\r\n\r\n";
      // MSG_NOSIGNAL turns a client that has gone away into an error return; without it SIGPIPE
      // would end the whole benchmark process.
      send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      std::size_t sent = 0;
      while (sent < m_body.size()) {
        // send may accept just part of the data, so the loop carries on from the count already
        // sent. An error gives up this client, not the server.
        const ssize_t n = send(client, m_body.data() + sent, m_body.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      // Clients are served one at a time, so a connection left open would hold up the next one.
      // Closing it also matches the Connection: close header.
      close(client);
    }
  }

  std::string m_body;
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// One server for all benchmarks, started by the first call and stopped at exit.
BodyServer& Server() {
  static BodyServer server;
  return server;
}

void BM_WinInetHandles(benchmark::State& state) {
  const int port = Server().port();
  std::vector<char> buffer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    HINTERNET session = InternetOpenA("bench", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connection = InternetConnectA(session, "127.0.0.1", static_cast<INTERNET_PORT>(port),
                                            nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request =
        HttpOpenRequestA(connection, "GET", "/body", nullptr, nullptr, nullptr, 0, 0);
    // SkipWithError does not leave the function, so the handles below are still closed after a
    // failure.
    if (!HttpSendRequestA(request, nullptr, 0, nullptr, 0)) state.SkipWithError("send failed");
    std::size_t total = 0;
    DWORD got = 0;
    // The end of the body is a successful read of 0 bytes, hence both conditions. The body takes
    // at least 51,200 reads at 2048 bytes and 1,600 at 64 KB.
    while (InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got) &&
           got > 0)
      total += got;
    if (total != kBodySize) state.SkipWithError("short body");
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    InternetCloseHandle(session);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kBodySize));
}
// Reads of 2048 bytes (the download class's block) and of 64 KB.
BENCHMARK(BM_WinInetHandles)->Arg(2048)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CqemDownloadToMemory(benchmark::State& state) {
  const std::string url = Server().url();
  CqemDownload download;
  download.m_strProxy = "direct";
  for (auto _ : state) {
    CqemString target;
    if (download.DoDownload(kDownloadToMemory, url.c_str(), CqemString(), target) != QEM_S_OK ||
        target.GetLength() != kBodySize)
      state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kBodySize));
}
BENCHMARK(BM_CqemDownloadToMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// libcurl calls this many times per transfer, each time with the next piece. Returning anything
// but the full byte count would make it abort with a write error.
std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

void BM_LibcurlToMemory(benchmark::State& state) {
  const std::string url = Server().url();
  for (auto _ : state) {
    std::string body;
    // A new handle on each pass means a new connection, as on the WinINet side, which opens a new
    // session each time.
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // An empty string turns proxies off, even when the environment names one.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // libcurl also reports success for an HTTP error answer, so the size is checked as well.
    if (rc != CURLE_OK || body.size() != kBodySize) state.SkipWithError("libcurl failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kBodySize));
}
BENCHMARK(BM_LibcurlToMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// The curl program on the same URL, for reference (its start-up included, the body discarded).
void BM_CurlCommandLine(benchmark::State& state) {
  const std::string command = "curl -s -o /dev/null " + Server().url();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kBodySize));
}
BENCHMARK(BM_CurlCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime();

QEM_BENCH_COMPARE("BM_CqemDownloadToMemory", "BM_LibcurlToMemory",
                  "100 MB into memory, libcurl easy handle appending to a string");
// The part after the slash is the Arg value, so this pair uses the 64 KB reads; the 2048-byte run
// has no pair here.
QEM_BENCH_COMPARE("BM_WinInetHandles/65536", "BM_LibcurlToMemory",
                  "100 MB read in 64 KB blocks, libcurl easy handle appending to a string");

}  // namespace

QEM_BENCH_MAIN()
