// Fuzz target: an OCSP response parsed, checked for a certificate and listed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/base/result_codes.h"
#include "core/base/string_table.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/ocsp/ocsp_response.h"
#include "core/validation/ocsp_response_check.h"
#include "testing/fuzz/fuzz_env.h"

namespace {

// Feeds the input to an OCSP response object, which is parsed, queried and checked against a fixed
// subject and issuer. Fixture decodes a certificate from disk, Fixtures keeps the pair for the
// life of the process, and each run works on copies. LLVMFuzzerInitialize loads the pair up front,
// after the environment is set up, so an unreadable fixture aborts before any input is tried.
std::unique_ptr<CqemCertificate> Fixture(const char* name) {
  const auto image = qem::fuzz::ReadFixture(name);
  auto certificate = std::make_unique<CqemCertificate>();
  if (certificate->m_der.SetBytes(image.data(), static_cast<DWORD>(image.size())) != 1 ||
      certificate->Decode() != 1)
    std::abort();
  return certificate;
}

// The certificate the seeds answer for (erika) and its issuer; copied for every run, since the
// check writes its outcome into them.
struct Pki {
  std::unique_ptr<CqemCertificate> subject = Fixture("erika.der");
  std::unique_ptr<CqemCertificate> issuer = Fixture("ca1.der");
};

const Pki& Fixtures() {
  // Not deleted, so no destructor runs at exit; the static pointer keeps the object reachable for
  // a leak checker.
  static const Pki* pki = new Pki;
  return *pki;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qem::fuzz::PrepareEnvironment();
  Fixtures();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CqemString image;
  if (image.SetBytes(data, static_cast<DWORD>(size)) != 1) return 0;
  CqemOcspResponse response;
  if (response.SetImage(image) != QEM_S_OK) return 0;
  // Nothing below depends on how parsing went, so the queries also run on a response that did not
  // parse.
  response.Parse();
  response.GetProducedAt();
  response.VerifySignature();
  response.IsGood();
  const Pki& pki = Fixtures();
  CqemCertificate subject(*pki.subject);
  CqemCertificate issuer(*pki.issuer);
  response.IsFromResponder(issuer);
  response.MatchesCertId(subject, issuer);
  CqemString status;
  response.FormatStatus(status, 0);
  CqemStringTable rows(3);
  response.ListFields(rows);
  CqemString report;
  CqemCertList candidates;
  candidates.Add(std::make_unique<CqemCertificate>(*pki.issuer));
  // The anchor list stays empty; the issuer is offered just as a candidate, through a separate
  // copy.
  CqemCertList anchors;
  qem::validation::CheckOcspResponse(response, report, &subject, &issuer, &candidates, &anchors,
                                     nullptr, 0);
  return 0;
}
