// Signing with the kernel's engine: Prepare, Sign and Save of a detached signature over 100 MB
// beside `openssl cms -sign -binary -md sha256` with the same key and file (the peer, a process
// per signature, so both are compared by wall-clock time), and over 1 KB beside the key's own
// signing alone, which shows what the engine adds to the token.
//
// The key stands in for the token in process: an RSA 3072 key whose PKCS#1 v1.5 signature over
// the engine's DigestInfo libcrypto makes (the soft token signs the same way). Key, certificate
// and documents are made once in a temporary folder with the openssl command line and removed
// at exit.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bench/compare_report.h"
#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "kernel/base/kernel.h"
#include "kernel/jobs/signer.h"
#include "kernel/testing/sign_with_job_format.h"

namespace {

constexpr long long kLargeBytes = 100LL * 1000 * 1000;

struct Files {
  std::string dir, large, small, certificate;
  EVP_PKEY* key = nullptr;
  bool ok = false;

  Files() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "qemsignbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    dir = pattern;
    large = dir + "/large.bin";
    small = dir + "/small.bin";
    const std::string command =
        "cd '" + dir +
        "' && openssl req -x509 -newkey rsa:3072 -nodes -keyout key.pem -out cert.pem -outform PEM "
        "-subj '/C=DE/O=Bench/CN=Bench Signer' -days 30 && openssl x509 -in cert.pem -outform DER "
        "-out cert.der && head -c " + std::to_string(kLargeBytes) + " /dev/urandom > large.bin && "
        "head -c 1024 /dev/urandom > small.bin";
    ok = std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
    if (!ok) return;
    std::ifstream der(dir + "/cert.der", std::ios::binary);
    certificate.assign(std::istreambuf_iterator<char>(der), std::istreambuf_iterator<char>());
    if (FILE* pem = std::fopen((dir + "/key.pem").c_str(), "r")) {
      key = PEM_read_PrivateKey(pem, nullptr, nullptr, nullptr);
      std::fclose(pem);
    }
    ok = key && !certificate.empty();
  }
  ~Files() {
    EVP_PKEY_free(key);
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
};

const Files& GetFiles() {
  static const Files files;
  return files;
}

// The DigestInfo signed PKCS#1 v1.5 by the key, as a token does it.
bool TokenSign(EVP_PKEY* key, const CqemString& digestInfo, CqemString& signature) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new(key, nullptr),
                                                                     EVP_PKEY_CTX_free);
  std::size_t length = 0;
  if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_sign(context.get(), nullptr, &length, digestInfo.GetData(), digestInfo.GetLength()) != 1)
    return false;
  std::string out(length, '\0');
  if (EVP_PKEY_sign(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                    digestInfo.GetData(), digestInfo.GetLength()) != 1)
    return false;
  return CqemSucceeded(signature.SetBytes(out.data(), static_cast<DWORD>(length)));
}

class BenchCard final : public CqemSignerCard {
 public:
  DWORD FindKey(const CqemString&, CqemSignerKey& out) override {
    out = CqemSignerKey{};
    const std::string& der = GetFiles().certificate;
    static_cast<void>(out.certificateDer.SetBytes(der.data(), static_cast<DWORD>(der.size())));
    out.defaultDigest = 1216;
    out.scheme.SetText("PKCS#1v1.5");
    return QEM_S_OK;
  }
  DWORD Sign(CqemWrapIqemJob*, CqemSignerKey&, const CqemString& digestInfo, CqemString& signature) override {
    return TokenSign(GetFiles().key, digestInfo, signature) ? QEM_S_OK : QEM_E_EXCEPTION;
  }
};

// Prepare, Sign and Save of a detached signature beside the file; without save, the signature
// is only encoded into memory.
bool SignDetached(CqemSEM& kernel, const std::string& file, bool save = true) {
  static BenchCard card;
  static CqemCertList anchors;
  CqemSigner signer(kernel);
  signer.m_pCard = &card;
  signer.m_readOption = [](DWORD, DWORD&) { return false; };
  signer.m_pTrustAnchors = &anchors;
  signer.SetContainer("Bench;Token;0");
  const CqemString target((file + ".p7s").c_str());
  if (signer.Prepare(file.c_str(), 1, nullptr) != QEM_S_OK ||
      qem::testing::SignWithJobFormat(signer) != QEM_S_OK)
    return false;
  if (save) return signer.Save(file.c_str(), &target, 0) == QEM_S_OK;
  CqemString der;
  return signer.EncodeSignedData(der, 0x80000000u) == 1;
}

void BM_SignerDetached100MB(benchmark::State& state) {
  const Files& files = GetFiles();
  if (!files.ok) return state.SkipWithError("the openssl command line could not make the files");
  CqemSEM kernel;
  for (auto _ : state)
    if (!SignDetached(kernel, files.large)) return state.SkipWithError("Sign failed");
  state.SetBytesProcessed(state.iterations() * kLargeBytes);
}
BENCHMARK(BM_SignerDetached100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_OpensslCmsSignDetached100MB(benchmark::State& state) {
  const Files& files = GetFiles();
  if (!files.ok) return state.SkipWithError("the openssl command line could not make the files");
  const std::string command = "openssl cms -sign -binary -md sha256 -outform DER -in '" + files.large +
                              "' -signer '" + files.dir + "/cert.pem' -inkey '" + files.dir +
                              "/key.pem' -out '" + files.large + ".openssl.p7s' >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) return state.SkipWithError("openssl cms -sign failed");
  state.SetBytesProcessed(state.iterations() * kLargeBytes);
}
BENCHMARK(BM_OpensslCmsSignDetached100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_SignerDetached1KB(benchmark::State& state) {
  const Files& files = GetFiles();
  if (!files.ok) return state.SkipWithError("the openssl command line could not make the files");
  CqemSEM kernel;
  for (auto _ : state)
    if (!SignDetached(kernel, files.small)) return state.SkipWithError("Sign failed");
}
BENCHMARK(BM_SignerDetached1KB)->Unit(benchmark::kMillisecond);

// The same without the save, whose file and folder syncs are the disk's time, not the engine's.
void BM_SignerDetached1KBInMemory(benchmark::State& state) {
  const Files& files = GetFiles();
  if (!files.ok) return state.SkipWithError("the openssl command line could not make the files");
  CqemSEM kernel;
  for (auto _ : state)
    if (!SignDetached(kernel, files.small, false)) return state.SkipWithError("Sign failed");
}
BENCHMARK(BM_SignerDetached1KBInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// The token's own share: one signature over a DigestInfo of SHA-256.
void BM_TokenSignOnly(benchmark::State& state) {
  const Files& files = GetFiles();
  if (!files.ok) return state.SkipWithError("the openssl command line could not make the files");
  CqemString digestInfo, signature;
  static_cast<void>(digestInfo.SetBytes(
      "\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20"
      "0123456789abcdef0123456789abcdef", 51));
  for (auto _ : state)
    if (!TokenSign(files.key, digestInfo, signature)) return state.SkipWithError("signing failed");
}
BENCHMARK(BM_TokenSignOnly)->Unit(benchmark::kMillisecond);

QEM_BENCH_COMPARE("BM_SignerDetached100MB", "BM_OpensslCmsSignDetached100MB",
                  "detached signature of a 100 MB file, openssl cms -sign (goal: within 1.5x)");
QEM_BENCH_COMPARE("BM_SignerDetached1KBInMemory", "BM_TokenSignOnly",
                  "1 KB encoded in memory: the engine with the token against the token alone (goal: under 3 ms more)");
QEM_BENCH_COMPARE("BM_SignerDetached1KB", "BM_TokenSignOnly",
                  "1 KB saved (file and folder synced) against the token alone");

}  // namespace

QEM_BENCH_MAIN()
