// Decoding 10,000 certificates into CqemCertificate beside libcrypto's d2i_X509 on the same bytes.
//
// d2i_X509 also decodes the subject's public key into an EVP_PKEY (OpenSSL 3 does so while
// parsing), which CqemCertificate::Decode leaves as SubjectPublicKeyInfo bytes; the second
// case on our side therefore also decodes each key, through the crypto service's key facts
// (CqemCryptoProvider::GetKeyInfo, RSA and elliptic-curve keys), the same work as the peer's.
// The images are the test PKI's certificates in turn (when the tests are built), else one made
// once with the openssl command line. All report certificates per second.
#include <benchmark/benchmark.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/compare_report.h"
#include "core/cert/certificate.h"
#include "core/crypto/crypto_provider.h"
#ifdef QEM_HAVE_TEST_PKI
#include "testing/pki/test_pki.h"
#endif

namespace {

constexpr int kCertificates = 10000;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One certificate made by openssl, for a build without the test PKI.
std::string MadeCertificate() {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "qemcertbench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return std::string();
  const std::string command =
      "cd '" + pattern +
      "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -subj "
      "'/C=DE/O=Bench/CN=Bench Certificate' -days 30 -addext keyUsage=critical,digitalSignature "
      "-outform DER -out c.der >/dev/null 2>&1";
  std::string der = std::system(command.c_str()) == 0 ? ReadAll(fs::path(pattern) / "c.der") : "";
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
  return der;
}

// The 10,000 images, the distinct ones in turn; empty when none could be had.
const std::vector<std::string>& Images() {
  static const std::vector<std::string> images = [] {
    std::vector<std::string> distinct;
#ifdef QEM_HAVE_TEST_PKI
    for (std::string_view name : {qem::testing::kSignerCertDer, qem::testing::kRevokedSignerCertDer,
                                  qem::testing::kIntermediateCertDer, qem::testing::kRootRsaCertDer,
                                  qem::testing::kRootEcCertDer, qem::testing::kEcSignerCertDer,
                                  qem::testing::kTsaCertDer, qem::testing::kOcspCertDer}) {
      std::string der = ReadAll(qem::testing::PkiFile(name));
      if (!der.empty()) distinct.push_back(std::move(der));
    }
#endif
    if (distinct.empty()) {
      std::string der = MadeCertificate();
      if (!der.empty()) distinct.push_back(std::move(der));
    }
    std::vector<std::string> all;
    for (int i = 0; !distinct.empty() && i < kCertificates; ++i)
      all.push_back(distinct[i % distinct.size()]);
    return all;
  }();
  return images;
}

void Report(benchmark::State& state) {
  state.counters["certificates_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kCertificates, benchmark::Counter::kIsRate);
}

void BM_CqemCertificateDecode(benchmark::State& state) {
  const std::vector<std::string>& images = Images();
  if (images.empty()) {
    state.SkipWithError("no certificates: run the tests' PKI generator or install openssl");
    return;
  }
  for (auto _ : state) {
    for (const std::string& image : images) {
      CqemCertificate certificate;
      if (certificate.m_der.SetBytes(image.data(), static_cast<DWORD>(image.size())) != 1 ||
          certificate.Decode() != 1) {
        state.SkipWithError("a certificate did not decode");
        return;
      }
      benchmark::DoNotOptimize(certificate.m_lVersion);
    }
  }
  Report(state);
}
BENCHMARK(BM_CqemCertificateDecode)->Unit(benchmark::kMillisecond);

void BM_CqemCertificateDecodeWithKey(benchmark::State& state) {
  const std::vector<std::string>& images = Images();
  if (images.empty()) {
    state.SkipWithError("no certificates: run the tests' PKI generator or install openssl");
    return;
  }
  CqemCryptoProvider& provider = CqemCryptoProvider::Instance();
  for (auto _ : state) {
    for (const std::string& image : images) {
      CqemCertificate certificate;
      DWORD value = 0, flag = 0;
      if (certificate.m_der.SetBytes(image.data(), static_cast<DWORD>(image.size())) != 1 ||
          certificate.Decode() != 1) {
        state.SkipWithError("a certificate did not decode");
        return;
      }
      // The service decodes every key; only elliptic-curve keys answer a size here.
      benchmark::DoNotOptimize(
          provider.GetKeyInfo(certificate.m_subjectPublicKeyInfo, &value, &flag, nullptr));
    }
  }
  Report(state);
}
BENCHMARK(BM_CqemCertificateDecodeWithKey)->Unit(benchmark::kMillisecond);

void BM_OpensslD2iX509(benchmark::State& state) {
  const std::vector<std::string>& images = Images();
  if (images.empty()) {
    state.SkipWithError("no certificates: run the tests' PKI generator or install openssl");
    return;
  }
  for (auto _ : state) {
    for (const std::string& image : images) {
      const auto* p = reinterpret_cast<const unsigned char*>(image.data());
      X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(image.size()));
      if (!certificate) {
        state.SkipWithError("d2i_X509 refused a certificate");
        return;
      }
      benchmark::DoNotOptimize(certificate);
      X509_free(certificate);
    }
  }
  Report(state);
}
BENCHMARK(BM_OpensslD2iX509)->Unit(benchmark::kMillisecond);

QEM_BENCH_COMPARE("BM_CqemCertificateDecode", "BM_OpensslD2iX509",
                  "d2i_X509, which also decodes the public key");
QEM_BENCH_COMPARE("BM_CqemCertificateDecodeWithKey", "BM_OpensslD2iX509",
                  "d2i_X509; both sides decode the public key");

}  // namespace

QEM_BENCH_MAIN()
