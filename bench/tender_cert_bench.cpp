// The tendering certificate object beside libcrypto on the same certificates: parse plus one
// RSA-2048 SHA-256 signature check (the certificate's own, with its issuer's key) per iteration.
//
// Needs the test PKI (erika.der signed by ca1.der). Both report certificates per second; the
// tendering side should reach at least half of OpenSSL's rate.
#include <benchmark/benchmark.h>
#include <openssl/x509.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tender/libs/cs/main_cert.h"
#include "testing/pki/test_pki.h"

namespace {

std::string ReadAll(std::string_view name) {
  std::ifstream in(qem::testing::PkiFile(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string& Signer() {
  static const std::string der = ReadAll(qem::testing::kSignerCertDer);
  return der;
}
const std::string& Issuer() {
  static const std::string der = ReadAll(qem::testing::kIntermediateCertDer);
  return der;
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

void BM_PelmoParseAndVerify(benchmark::State& state) {
  pelmo::RefPtr<pelmo::MainCert> issuer = pelmo::createMainCert(Bytes(Issuer()), Bytes(Issuer()) + Issuer().size());
  if (!issuer) {
    state.SkipWithError("no test PKI");
    return;
  }
  const unsigned sha256Rsa[] = {1, 2, 840, 113549, 1, 1, 11};
  for (auto _ : state) {
    pelmo::RefPtr<pelmo::MainCert> cert = pelmo::createMainCert(Bytes(Signer()), Bytes(Signer()) + Signer().size());
    const PelmoBuffer_C tbs = cert->getBuffer(11), signature = cert->getBuffer(16);
    if (!issuer->verifyData({sha256Rsa, 7}, tbs.data, tbs.length, 1, signature.data, signature.length)) {
      state.SkipWithError("signature not valid");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_OpensslParseAndVerify(benchmark::State& state) {
  const unsigned char* p = Bytes(Issuer());
  X509* issuer = d2i_X509(nullptr, &p, static_cast<long>(Issuer().size()));
  if (!issuer) {
    state.SkipWithError("no test PKI");
    return;
  }
  EVP_PKEY* key = X509_get0_pubkey(issuer);
  for (auto _ : state) {
    const unsigned char* q = Bytes(Signer());
    X509* cert = d2i_X509(nullptr, &q, static_cast<long>(Signer().size()));
    if (X509_verify(cert, key) != 1) {
      state.SkipWithError("signature not valid");
      X509_free(cert);
      break;
    }
    X509_free(cert);
  }
  X509_free(issuer);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PelmoParseAndVerify);
BENCHMARK(BM_OpensslParseAndVerify);

}  // namespace

BENCHMARK_MAIN();
