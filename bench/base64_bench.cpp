// Base64 decoding of 10 MB through CqemString; reports the throughput in MB/s.
#include "core/base/byte_string.h"

#include <benchmark/benchmark.h>

namespace {

void BM_Base64Decode10MB(benchmark::State& state) {
  constexpr DWORD kBytes = 10u * 1024 * 1024;
  CqemString bytes;
  if (!CqemSucceeded(bytes.Allocate(kBytes))) {
    state.SkipWithError("out of memory");
    return;
  }
  for (DWORD i = 0; i < kBytes; ++i) bytes.GetData()[i] = static_cast<BYTE>(i * 2654435761u >> 24);
  CqemString text;
  text.Base64Encode(bytes, nullptr, 64);  // with line ends, as files carry it
  CqemString decoded;
  for (auto _ : state) {
    CqemString source(text);  // decoding strips the line ends from its source
    decoded.Base64Decode(source);
    benchmark::DoNotOptimize(decoded.GetData());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
  state.counters["MB"] = benchmark::Counter(static_cast<double>(kBytes) / 1e6,
                                            benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Base64Decode10MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
