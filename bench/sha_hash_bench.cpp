// Throughput of the core's own SHA code on one 100 MB buffer, beside libcrypto's EVP digests on
// the same buffer (the peer) and Crypto++'s; the comparison lines at the end give our time, the
// peer's and the ratio.
#include <benchmark/benchmark.h>
#include <crypto++/sha.h>
#include <openssl/evp.h>

#include <vector>

#include "bench/compare_report.h"
#include "core/hash/sha1.h"
#include "core/hash/sha_hash.h"

namespace {

// 100,000,000 fits both a DWORD and a LONG (at most 2,147,483,647), which the casts in the Update
// calls below depend on.
constexpr size_t kBytes = 100u * 1000 * 1000;

const std::vector<BYTE>& Data() {
  static const std::vector<BYTE> data = [] {
    std::vector<BYTE> bytes(kBytes);
    // i * 131 repeats every 256 bytes, and i >> 13 shifts the pattern by one every 8,192 bytes:
    // byte 0 is 0, byte 8,192 is 1.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 131 + (i >> 13));
    return bytes;
  }();
  return data;
}

// The benchmark argument is the hash kind itself. One object serves all iterations, and unlike in
// Sha1 below no Init stands between two messages.
void ShaHash(benchmark::State& state) {
  const auto kind = static_cast<DWORD>(state.range(0));
  CqemShaHash hash(kind);
  // 64 bytes hold the longest digest used here, that of SHA-512.
  BYTE digest[64];
  for (auto _ : state) {
    hash.Update(Data().data(), static_cast<DWORD>(Data().size()));
    hash.FinalToBuffer(digest);
    benchmark::DoNotOptimize(digest);
  }
  // Iterations times buffer size lets the library report bytes per second, which makes the rows
  // comparable.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().size()));
}
// The kind's numeric value becomes part of the benchmark's name, and the comparisons at the end
// use it: ShaHash/1 is set beside Evp/256. Renumbering the kinds would break those pairs.
BENCHMARK(ShaHash)
    ->Arg(CqemShaHash::kSha1)
    ->Arg(CqemShaHash::kSha256)
    ->Arg(CqemShaHash::kSha384)
    ->Arg(CqemShaHash::kSha512)
    ->Unit(benchmark::kMillisecond);

void Sha1(benchmark::State& state) {
  CqemSha1 sha;
  BYTE digest[20];
  for (auto _ : state) {
    // Init inside the loop starts each message afresh on the one object.
    sha.Init();
    sha.Update(Data().data(), static_cast<LONG>(Data().size()));
    sha.Final();
    benchmark::DoNotOptimize(sha.GetDigest(digest));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().size()));
}
BENCHMARK(Sha1)->Unit(benchmark::kMillisecond);

// The peer: one EVP_Digest call over the same buffer (libcrypto picks its SHA-NI code).
void Evp(benchmark::State& state) {
  // These arguments are labels of this benchmark, not CqemShaHash kinds; whatever is not 1, 256 or
  // 384 selects SHA-512.
  const EVP_MD* md = state.range(0) == 1     ? EVP_sha1()
                     : state.range(0) == 256 ? EVP_sha256()
                     : state.range(0) == 384 ? EVP_sha384()
                                             : EVP_sha512();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  for (auto _ : state) {
    if (!EVP_Digest(Data().data(), Data().size(), digest, &size, md, nullptr)) {
      state.SkipWithError("EVP_Digest failed");
      return;
    }
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().size()));
}
BENCHMARK(Evp)->Arg(1)->Arg(256)->Arg(384)->Arg(512)->Unit(benchmark::kMillisecond);

// Final also restarts a Crypto++ hash, so the object can be used again without a reset. DIGESTSIZE
// is a compile-time constant and sizes the array exactly.
template <class Hash>
void CryptoppHash(benchmark::State& state) {
  Hash hash;
  BYTE digest[Hash::DIGESTSIZE];
  for (auto _ : state) {
    hash.Update(Data().data(), Data().size());
    hash.Final(digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().size()));
}
BENCHMARK_TEMPLATE(CryptoppHash, CryptoPP::SHA256)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(CryptoppHash, CryptoPP::SHA512)->Unit(benchmark::kMillisecond);

// Both names must match the registered benchmarks including their argument, ours first and the
// peer second.
QEM_BENCH_COMPARE("ShaHash/1", "Evp/256", "SHA-256 of 100 MB in memory, EVP_Digest");
QEM_BENCH_COMPARE("ShaHash/0", "Evp/1", "SHA-1 of 100 MB in memory, EVP_Digest");
QEM_BENCH_COMPARE("Sha1", "Evp/1", "SHA-1 of 100 MB in memory, EVP_Digest");
QEM_BENCH_COMPARE("ShaHash/3", "Evp/512", "SHA-512 of 100 MB in memory, EVP_Digest (goal: 1.1x)");
QEM_BENCH_COMPARE("ShaHash/2", "Evp/384", "SHA-384 of 100 MB in memory, EVP_Digest (goal: 1.1x)");

}  // namespace

QEM_BENCH_MAIN()
