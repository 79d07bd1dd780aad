// A time stamp for a digest (job 0x2012) through the staged front qem4TSP0 and qem4TSP to the
// loopback TSA (testing/tsa_server.h, `openssl ts -reply`), beside the curl program posting the
// same request to the same TSA: the peer is what any client pays for the TSA's answer, so the
// ratio shows what the front, the module binding, the worker and the check add.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/compare_report.h"
#include "core/base/bytes_variant.h"
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "platform/automation/variant.h"
#include "testing/files.h"
#include "testing/tsa_server.h"

namespace {

namespace fs = std::filesystem;

constexpr LONG kGetTsp = 0x2012;
constexpr LONG kUrl = static_cast<LONG>(0x80000080u);
constexpr LONG kInput = static_cast<LONG>(0x800010C0u);
constexpr LONG kTimestamp = static_cast<LONG>(0x80000130u);

// The TSA and a private installation with copies of the staged front and client.
struct World {
  World() {
    folder = fs::temp_directory_path() / ("tsp_request_bench_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    setenv("QEM_TEST_TMP", folder.c_str(), 0);
    tsa = std::make_unique<qem::testing::TsaServer>();
    for (const char* module : {"qem4TSP0.so", "qem4TSP.so"})
      fs::copy_file(fs::path(QEM_BENCH_STAGE_DIR) / module, folder / module);
    qem::testing::WriteWholeFile(folder / "req.tsq", Request());
  }
  ~World() {
    tsa.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  // A request as the module builds it (SHA-1 over 20 bytes, certReq), for curl.
  static std::string Request() {
    std::string req("\x30\x37\x02\x01\x01\x30\x21\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00\x04\x14", 20);
    req += std::string(20, '\x5A');
    req += std::string("\x02\x0C", 2) + "bench nonce!" + std::string("\x01\x01\xFF", 3);
    return req;
  }
  fs::path folder;
  std::unique_ptr<qem::testing::TsaServer> tsa;
};

World& TheWorld() {
  static World world;
  return world;
}

VARIANT I4(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

void BM_FrontGetTsp(benchmark::State& state) {
  World& world = TheWorld();
  CqemModule front;
  if (front.Load((world.folder / "qem4TSP0.so").c_str()) != QEM_S_OK) {
    state.SkipWithError("qem4TSP0 does not load");
    return;
  }
  const std::string url = world.tsa->url();
  for (auto _ : state) {
    LONG job = 0, r = 0;
    front.SetJob(I4(kGetTsp), 0, &job, &r);
    VARIANT v;
    CqemTextToVariant(url.c_str(), static_cast<DWORD>(url.size()), &v);
    front.SetData(job, I4(kUrl), v, 0, &r);
    VariantClear(&v);
    CqemString digest;
    static_cast<void>(digest.SetBytes(std::string(20, '\x5A').data(), 20));
    CqemBytesToVariant(&v, digest);
    front.SetData(job, I4(kInput), v, 0, &r);
    VariantClear(&v);
    VARIANT none;
    VariantInit(&none);
    LONG result = 0;
    front.DoJob(job, none, 0, &result);
    VARIANT token;
    VariantInit(&token);
    front.GetData(job, I4(kTimestamp), 0, &token, &r);
    if (!CqemSucceeded(static_cast<DWORD>(result)) || token.vt != (VT_ARRAY | VT_UI1))
      state.SkipWithError("no token");
    VariantClear(&token);
    front.CloseJob(job, 0, &r);
  }
  front.Unload();
}
BENCHMARK(BM_FrontGetTsp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlPostsTheRequest(benchmark::State& state) {
  World& world = TheWorld();
  const std::string command =
      "curl -s --noproxy '*' -H 'Content-Type: application/timestamp-query' --data-binary @" +
      (world.folder / "req.tsq").string() + " -o " + (world.folder / "reply.tsr").string() + " " +
      world.tsa->url();
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
}
BENCHMARK(BM_CurlPostsTheRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

QEM_BENCH_COMPARE("BM_FrontGetTsp", "BM_CurlPostsTheRequest",
                  "the same request to the same TSA by the curl program");

}  // namespace

QEM_BENCH_MAIN()
