// Fuzz target: a revocation list loaded from a file, its field and entry listings and a lookup.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/base/string_table.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/revocation/crl.h"
#include "testing/fuzz/fuzz_env.h"

namespace {

std::unique_ptr<CqemCertificate> Fixture(const char* name) {
  const auto image = qem::fuzz::ReadFixture(name);
  auto certificate = std::make_unique<CqemCertificate>();
  if (certificate->m_der.SetBytes(image.data(), static_cast<DWORD>(image.size())) != 1 ||
      certificate->Decode() != 1)
    std::abort();
  return certificate;
}

// The seeds' issuer, a certificate it revokes (max) and one it does not (erika). Each run works
// on copies: the checks write their findings into the certificates and the candidate list.
struct Pki {
  std::unique_ptr<CqemCertificate> issuer = Fixture("ca1.der");
  std::unique_ptr<CqemCertificate> revoked = Fixture("max.der");
  std::unique_ptr<CqemCertificate> good = Fixture("erika.der");
};

Pki& Fixtures() {
  static Pki* pki = new Pki;
  return *pki;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qem::fuzz::PrepareEnvironment();
  Fixtures();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qem::fuzz::WriteScratchFile("input.crl", data, size);
  CqemCrl crl;
  if (crl.LoadFile(path.c_str()) != 1) return 0;
  CqemStringTable fields(3);
  crl.ListFields(fields);
  CqemStringTable entries(3);
  crl.ListEntries(entries);
  crl.IsIndirect();
  const Pki& pki = Fixtures();
  CqemCertificate revoked(*pki.revoked);
  CqemCertificate good(*pki.good);
  crl.Covers(good);
  crl.CheckCertificate(revoked, pki.issuer.get());
  crl.CheckCertificate(good, pki.issuer.get());
  CqemCertList candidates;
  candidates.Add(std::make_unique<CqemCertificate>(*pki.issuer));
  crl.FindIssuer(&candidates);
  CqemString tbs;
  crl.ReadTbsCertList(tbs);
  return 0;
}
