// Fuzz target: a certificate decoded from DER, PEM or base64, its listings and its issuer search.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/base/byte_string.h"
#include "core/base/string_table.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "testing/fuzz/fuzz_env.h"

namespace {

// The test PKI's intermediate: the issuer the seeds name, so the search reaches the signature check.
CqemCertList& Candidates() {
  static CqemCertList* list = [] {
    auto* candidates = new CqemCertList;
    const auto image = qem::fuzz::ReadFixture("ca1.der");
    auto ca = std::make_unique<CqemCertificate>();
    if (ca->m_der.SetBytes(image.data(), static_cast<DWORD>(image.size())) != 1 ||
        ca->Decode() != 1)
      std::abort();
    candidates->Add(std::move(ca));
    return candidates;
  }();
  return *list;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qem::fuzz::PrepareEnvironment();
  Candidates();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CqemCertificate certificate;
  if (certificate.m_der.SetBytes(data, static_cast<DWORD>(size)) != 1) return 0;
  certificate.Decode();
  WORD bits = 0;
  certificate.GetKeyUsage(bits);
  certificate.GetUsageClass();
  certificate.HasCaBasicConstraints();
  certificate.GetCrlDistributionPoint();
  CqemString text;
  certificate.GetIssuerAndSerial(text);
  certificate.GetHolderIssuerAndSerial(text);
  CqemStringTable rows(4);
  certificate.DescribeFields(rows);
  certificate.ListOtherExtensions(rows);
  certificate.ListAttributes(rows);
  certificate.SearchIssuers(&Candidates(), nullptr);

  // The same bytes as a certificate file, through the list's loader.
  CqemCertList list;
  const std::string path = qem::fuzz::WriteScratchFile("input.cer", data, size);
  list.LoadFile(path.c_str(), CqemCertificate::kOrdinary, 0);
  return 0;
}
