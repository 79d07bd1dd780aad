// Verifying a detached CMS signature over 100 MB: CqemSignedData (message digest of the file
// range and signature of the signed attributes) beside libcrypto's CMS_verify in the same
// process (the peer: the signature read with d2i_CMS_bio, the document from its file through a
// file BIO, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY, so the signature alone, no chain). For
// reference it also runs `openssl cms -verify` as a process per verification, which adds the
// program's start. All report MB/s of signed document; the table at the end sets ours beside
// the in-process peer.
//
// The key, certificate, document and signature are made once in a temporary folder with the
// openssl command line and removed at exit.
#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/cms.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/compare_report.h"
#include "core/base/byte_string.h"
#include "core/cms/signed_data.h"

namespace {

constexpr long long kDocumentBytes = 100LL * 1000 * 1000;

struct Files {
  std::string dir;
  std::string document;
  std::string signature;
  bool ok = false;

  Files() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "qemsdbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    dir = pattern;
    document = dir + "/document.bin";
    signature = dir + "/document.bin.p7s";
    const std::string command =
        "cd '" + dir +
        "' && openssl req -x509 -newkey rsa:3072 -nodes -keyout key.pem -out cert.pem -subj "
        "'/C=DE/O=Bench/CN=Bench Signer' -days 30 && head -c " +
        std::to_string(kDocumentBytes) +
        " /dev/urandom > document.bin && openssl cms -sign -binary -outform DER -in document.bin "
        "-signer cert.pem -inkey key.pem -md sha256 -out document.bin.p7s";
    ok = std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
  }
  ~Files() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
};

const Files& GetFiles() {
  static const Files files;
  return files;
}

void BM_SignedDataVerifyDetached(benchmark::State& state) {
  const Files& files = GetFiles();
  if (!files.ok) {
    state.SkipWithError("the openssl command line could not make the files");
    return;
  }
  for (auto _ : state) {
    CqemSignedData sd;
    if (!CqemSucceeded(sd.LoadPath(files.signature.c_str())) ||
        sd.SetContentSource(CqemCmsContent::kFile, CqemString(files.document.c_str())) != 1 ||
        !sd.CheckMessageDigests() || !sd.VerifySignatures()) {
      state.SkipWithError("the signature did not verify");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * kDocumentBytes);
}
BENCHMARK(BM_SignedDataVerifyDetached)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_OpensslCmsVerifyDetached(benchmark::State& state) {
  const Files& files = GetFiles();
  if (!files.ok) {
    state.SkipWithError("the openssl command line could not make the files");
    return;
  }
  // -noverify: the signature alone, as above (no chain to a trust anchor).
  const std::string command = "openssl cms -verify -binary -noverify -inform DER -in '" +
                              files.signature + "' -content '" + files.document +
                              "' -out /dev/null >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("openssl cms -verify failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * kDocumentBytes);
}
BENCHMARK(BM_OpensslCmsVerifyDetached)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_LibcryptoCmsVerifyDetached(benchmark::State& state) {
  const Files& files = GetFiles();
  if (!files.ok) {
    state.SkipWithError("the openssl command line could not make the files");
    return;
  }
  for (auto _ : state) {
    BIO* in = BIO_new_file(files.signature.c_str(), "rb");
    BIO* content = BIO_new_file(files.document.c_str(), "rb");
    CMS_ContentInfo* cms = in ? d2i_CMS_bio(in, nullptr) : nullptr;
    const bool ok = cms && content &&
                    CMS_verify(cms, nullptr, nullptr, content, nullptr,
                               CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
    CMS_ContentInfo_free(cms);
    BIO_free(content);
    BIO_free(in);
    if (!ok) {
      state.SkipWithError("CMS_verify failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * kDocumentBytes);
}
BENCHMARK(BM_LibcryptoCmsVerifyDetached)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

QEM_BENCH_COMPARE("BM_SignedDataVerifyDetached", "BM_LibcryptoCmsVerifyDetached",
                  "detached CMS over a 100 MB file, CMS_verify in process");

}  // namespace

QEM_BENCH_MAIN()
