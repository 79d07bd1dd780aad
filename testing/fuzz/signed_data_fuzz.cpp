// Fuzz target: a CMS SignedData loaded from memory, then its message-digest and signature checks.
#include <cstddef>
#include <cstdint>

#include "core/base/string_table.h"
#include "core/cms/signed_data.h"
#include "testing/fuzz/fuzz_env.h"

// Loads the input as a CMS SignedData and runs the digest, signature and signer queries on that
// one object. The load result is not examined, so the queries also run on a document that failed
// to load.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qem::fuzz::PrepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CqemSignedData document;
  document.LoadMemory(data, static_cast<DWORD>(size));
  document.CheckMessageDigests();
  document.VerifySignatures();
  document.CollectSignerCertificates();
  CqemStringTable identifiers(2);
  document.GetSignerIdentifiers(identifiers);
  CqemString digestOid;
  CqemString signatureOid;
  document.GetAlgorithmOids(0, digestOid, signatureOid);
  return 0;
}
