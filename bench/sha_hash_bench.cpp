// Throughput of the core's own SHA code, with Crypto++'s as the yardstick.
#include <benchmark/benchmark.h>
#include <crypto++/sha.h>

#include <vector>

#include "core/hash/sha1.h"
#include "core/hash/sha_hash.h"

namespace {

const std::vector<BYTE>& Block() {
  static const std::vector<BYTE> block(64 * 1024, 0x5A);
  return block;
}

void ShaHash(benchmark::State& state) {
  const auto kind = static_cast<DWORD>(state.range(0));
  CqemShaHash hash(kind);
  BYTE digest[64];
  for (auto _ : state) {
    hash.Update(Block().data(), static_cast<DWORD>(Block().size()));
    hash.FinalToBuffer(digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Block().size()));
}
BENCHMARK(ShaHash)->Arg(CqemShaHash::kSha1)->Arg(CqemShaHash::kSha256)->Arg(CqemShaHash::kSha512);

void Sha1(benchmark::State& state) {
  CqemSha1 sha;
  BYTE digest[20];
  for (auto _ : state) {
    sha.Init();
    sha.Update(Block().data(), static_cast<LONG>(Block().size()));
    sha.Final();
    benchmark::DoNotOptimize(sha.GetDigest(digest));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Block().size()));
}
BENCHMARK(Sha1);

template <class Hash>
void CryptoppHash(benchmark::State& state) {
  Hash hash;
  BYTE digest[Hash::DIGESTSIZE];
  for (auto _ : state) {
    hash.Update(Block().data(), Block().size());
    hash.Final(digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Block().size()));
}
BENCHMARK_TEMPLATE(CryptoppHash, CryptoPP::SHA256);
BENCHMARK_TEMPLATE(CryptoppHash, CryptoPP::SHA512);

}  // namespace

BENCHMARK_MAIN();
