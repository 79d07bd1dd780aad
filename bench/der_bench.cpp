// DER parsing of a revocation list with 10,000 entries; reports the throughput in MB/s.
//
// The list is the test PKI's ca1_large.crl when the tests are built, else it is made once with the
// openssl command line (an index of revoked serials, then `openssl ca -gencrl`).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/revocation_list_maker.h"
#include "core/der/a1_input_string.h"
#include "core/base/byte_string.h"
#include "core/der/a1_cursor.h"
#include "core/base/der_cursor.h"
#include "core/der/der_file.h"
#ifdef QEM_HAVE_TEST_PKI
#include "testing/pki/test_pki.h"
#endif

namespace {

constexpr int kEntries = 10000;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The DER of the large CRL, or an empty string when it cannot be had.
const std::string& LargeCrl() {
  static const std::string der = [] {
#ifdef QEM_HAVE_TEST_PKI
    const std::string pki = qem::testing::PkiFile(qem::testing::kCrlLarge);
    if (std::filesystem::exists(pki)) return ReadAll(pki);
#endif
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "qemderbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return std::string();
    std::string bytes = qem::bench::MakeRevocationList(pattern, kEntries, 1, 6)
                            ? ReadAll(fs::path(pattern) / "crl.der")
                            : std::string();
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    return bytes;
  }();
  return der;
}

// Every element, stepping into constructed ones with a fresh cursor as the parsers do.
long Walk(const CqemString& der, CqemDerCursor& c, bool readTlv) {
  long count = 0;
  for (;;) {
    const LONG tag = readTlv ? der.ReadTlv(c) : c.ReadNext(der);
    if (tag == -1 || tag == -2) return count;
    ++count;
    if (tag & 0x20) {
      CqemDerCursor inner;
      inner.SetToElement(c);
      count += Walk(der, inner, readTlv);
    }
  }
}

void Report(benchmark::State& state, size_t bytes, long elements) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
  state.counters["MB"] = benchmark::Counter(static_cast<double>(bytes) / 1e6,
                                            benchmark::Counter::kIsIterationInvariantRate);
  state.counters["elements"] = static_cast<double>(elements);
}

void BM_DerCursorWalk(benchmark::State& state, bool readTlv) {
  const std::string& bytes = LargeCrl();
  if (bytes.empty()) return state.SkipWithError("no CRL (openssl failed)");
  CqemString der;
  der.SetView(bytes.data(), static_cast<DWORD>(bytes.size()));
  long elements = 0;
  for (auto _ : state) {
    CqemDerCursor c;
    elements = Walk(der, c, readTlv);
    benchmark::DoNotOptimize(elements);
  }
  Report(state, bytes.size(), elements);
}
BENCHMARK_CAPTURE(BM_DerCursorWalk, ReadNext, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DerCursorWalk, ReadTlv, true)->Unit(benchmark::kMicrosecond);

void BM_StreamCursorWalk(benchmark::State& state) {
  const std::string& bytes = LargeCrl();
  if (bytes.empty()) return state.SkipWithError("no CRL (openssl failed)");
  long elements = 0;
  for (auto _ : state) {
    CqemA1InputString input(bytes.data(), static_cast<DWORD>(bytes.size()));
    CqemA1Cursor c;
    elements = 0;
    while (c.ReadNext(input) >= 0 && c.m_lTag >= 0) {
      ++elements;
      if (c.m_lTag & 0x20) c.StepInside();
    }
    benchmark::DoNotOptimize(elements);
  }
  Report(state, bytes.size(), elements);
}
BENCHMARK(BM_StreamCursorWalk)->Unit(benchmark::kMicrosecond);

// The same walk straight from the file: a seek and a read per header.
void BM_DerFileWalk(benchmark::State& state) {
  const std::string& bytes = LargeCrl();
  if (bytes.empty()) return state.SkipWithError("no CRL (openssl failed)");
  const auto path = std::filesystem::temp_directory_path() / "qemderbench-large.crl.der";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  long elements = 0;
  for (auto _ : state) {
    CqemDerFile file;
    if (file.Open(path.c_str()) != QEM_S_OK) return state.SkipWithError("cannot open the CRL");
    elements = 0;
    for (LONG tag = file.ReadNext(); tag >= 0;
         tag = (tag & 0x20) ? file.ReadInside() : file.ReadNext())
      ++elements;
    benchmark::DoNotOptimize(elements);
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  Report(state, bytes.size(), elements);
}
BENCHMARK(BM_DerFileWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
