// The module's binding of the PDF kit's security library ("pdfsecureapi.dll" beside the
// module): bound only when the library and every entry the signing steps need are there.
// Without it the steps answer -10034 and the batch signer's road signs with the module's own
// PDF library.
#pragma once

#include "platform/os/types.h"

// The binding for a step (choice 0 "adbe.pkcs7.detached", 1 "ETSI.RFC3161"): 0x21000001 when
// the kit is there, else -10034. An existing binding is returned as it is.
DWORD GetKit(int choice);
// Ends the kit session: 0x21000001, or 0 when there was none.
DWORD ReleaseKit();

// The signature fields of a document: all of them, those without a value and the signed ones;
// all 0 without the kit.
struct CqemSignatureFieldCounts {
  int all = 0;
  int empty = 0;
  int signedFields = 0;
};
CqemSignatureFieldCounts CountSignatureFields(const char* fileName);
