// Fuzz target: the XML-signature component's DER description read into signature records, with
// their checks that need no outside service.
#include <cstddef>
#include <cstdint>

#include "core/base/byte_string.h"
#include "core/base/string_table.h"
#include "core/der/time_value.h"
#include "core/xmlsig/xml_signature_list.h"
#include "testing/fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qem::fuzz::PrepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CqemString blob;
  if (blob.SetBytes(data, static_cast<DWORD>(size)) != 1) return 0;
  CqemXmlSignatureList list;
  list.Read(blob);
  for (DWORD i = 0; i < list.GetCount(); ++i) {
    CqemXmlSignature* signature = list.GetAt(i);
    signature->GetSignerCertificate();
    CqemTime time;
    signature->GetSigningTime(time);
    signature->CheckReferences();
    signature->GetStatus();
    signature->GetSummaryFlags();
    CqemStringTable table(5);
    signature->BuildPropertyTable(table);
  }
  return 0;
}
