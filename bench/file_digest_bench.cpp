// The one pass of a verification over its document, beside the peer's: CqemCryptoProvider's
// DigestFile of SHA-1 (the shown-document digest) under a job's memo that expects the signer's
// SHA-256 too, so both come from one read, beside OpenSSL's SHA-256 over the same file read in
// 64 KiB blocks (what `openssl cms -verify` does with its content). Both read a 100 MiB file
// that lies in the page cache; real time, since ours hashes on a helper thread.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/compare_report.h"
#include "core/base/byte_string.h"
#include "core/crypto/crypto_provider.h"
#include "core/crypto/file_digest_memo.h"
#include "core/ident/suite_ids.h"

namespace {

constexpr long long kBytes = 100ll << 20;

struct Document {
  std::string folder;
  std::string path;
  Document() {
    char pattern[] = "/tmp/qemdigestbench-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    path = folder + "/document.bin";
    std::vector<char> block(1 << 16);
    unsigned x = 0x2545F491u;
    for (char& c : block) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    std::ofstream out(path, std::ios::binary);
    for (long long left = kBytes; left > 0; left -= static_cast<long long>(block.size()))
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  ~Document() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

const Document& TheDocument() {
  static const Document document;
  return document;
}

void BM_MemoDigestFileSha1WithSha256(benchmark::State& state) {
  const Document& d = TheDocument();
  CqemCryptoProvider& provider = CqemCryptoProvider::Instance();
  for (auto _ : state) {
    CqemFileDigestMemo memo;
    memo.Expect(kQemIdSha256);
    CqemString sha1, sha256;
    if (provider.DigestFile(kQemIdSha1, d.path.c_str(), -1, -1, sha1) != QEM_S_OK)
      return state.SkipWithError("the service did not digest the file");
    // The signer's digest is answered from the same read.
    if (provider.DigestFile(kQemIdSha256, d.path.c_str(), -1, -1, sha256) != QEM_S_OK ||
        sha256.GetLength() != 32)
      return state.SkipWithError("no SHA-256 from the read");
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_MemoDigestFileSha1WithSha256)->Unit(benchmark::kMillisecond)->UseRealTime();

// The service's read of one digest alone (no memo, nothing riding along): SHA-256 is the floor
// of ours, SHA-1 what the reading thread does beside the helper.
void BM_DigestFile(benchmark::State& state) {
  const Document& d = TheDocument();
  CqemCryptoProvider& provider = CqemCryptoProvider::Instance();
  const DWORD digestId = static_cast<DWORD>(state.range(0));
  for (auto _ : state) {
    CqemString digest;
    if (provider.DigestFile(digestId, d.path.c_str(), -1, -1, digest) != QEM_S_OK)
      return state.SkipWithError("the service did not digest the file");
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_DigestFile)->Arg(kQemIdSha256)->Arg(kQemIdSha1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpensslReadSha256(benchmark::State& state) {
  const Document& d = TheDocument();
  std::vector<unsigned char> buffer(1 << 16);
  for (auto _ : state) {
    const int fd = open(d.path.c_str(), O_RDONLY);
    if (fd < 0) return state.SkipWithError("open failed");
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;)
      EVP_DigestUpdate(ctx, buffer.data(), static_cast<size_t>(n));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx, digest, &size);
    EVP_MD_CTX_free(ctx);
    close(fd);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_OpensslReadSha256)->Unit(benchmark::kMillisecond)->UseRealTime();

QEM_BENCH_COMPARE("BM_MemoDigestFileSha1WithSha256", "BM_OpensslReadSha256",
                  "a verification's one read (SHA-1 and the signer's SHA-256) against OpenSSL's "
                  "SHA-256 read of the same file (goal: within 1.0x)");
QEM_BENCH_COMPARE("BM_DigestFile/1216", "BM_OpensslReadSha256",
                  "the service's SHA-256 read alone against OpenSSL's");

}  // namespace

QEM_BENCH_MAIN()
