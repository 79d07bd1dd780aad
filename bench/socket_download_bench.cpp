// 100 MB from a loopback HTTP server through the socket HTTP client, in the download's blocks of
// 2048 bytes and in larger ones; reports MB/s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "modules/support/http_socket.h"
#include "modules/support/socket_status.h"
#include "testing/http_file_server.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kSize = 100u * 1024 * 1024;

// The served folder and the server, made once; the folder goes when the program ends.
struct Served {
  fs::path folder = fs::temp_directory_path() / ("qem_socket_bench_" + std::to_string(getpid()));
  std::unique_ptr<qem::testing::HttpFileServer> server;
  Served() {
    fs::create_directories(folder);
    std::ofstream out(folder / "big.bin", std::ios::binary);
    std::string chunk(1 << 20, '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 + 7);
    for (std::size_t done = 0; done < kSize; done += chunk.size()) out << chunk;
    out.close();
    server = std::make_unique<qem::testing::HttpFileServer>(folder.string());
  }
  ~Served() {
    server.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Served& TheServer() {
  static Served served;
  return served;
}

void BM_SocketDownload(benchmark::State& state) {
  Served& served = TheServer();
  const int block = static_cast<int>(state.range(0));
  std::vector<BYTE> buffer(static_cast<std::size_t>(block));
  const TIMEVAL timeout{10, 0};
  for (auto _ : state) {
    CqemHTTPSocket socket;
    CqemHTTPResponse response;
    if (socket.SetServer("127.0.0.1", static_cast<WORD>(served.server->port())) != QEM_SOCK_OK ||
        socket.Request(CqemHTTPRequest::kGet, "/big.bin", &timeout) != QEM_SOCK_OK ||
        socket.getHTTPResponse(response, &timeout, false) != QEM_SOCK_OK ||
        response.GetStatusCode() != 200) {
      state.SkipWithError("request failed");
      break;
    }
    std::size_t received = 0;
    int got = 0;
    while (received < kSize &&
           response.ReadBody(socket, block, buffer.data(), &got, &timeout) == QEM_SOCK_OK &&
           got > 0)
      received += static_cast<std::size_t>(got);
    benchmark::DoNotOptimize(buffer.data());
    if (received != kSize) {
      state.SkipWithError("short download");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_SocketDownload)->Arg(2048)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A registry of its own, so no proxy of the user's reaches the measurement.
  const fs::path config =
      fs::temp_directory_path() / ("qem_socket_bench_config_" + std::to_string(getpid()));
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("QEM_ROOT", config.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(config, ignored);
  return 0;
}
