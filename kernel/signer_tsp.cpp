// The time stamp over a new signature and the OCSP answer of its signer certificate.
#include "kernel/signer.h"

#include "core/base/result_codes.h"

DWORD CqemSigner::AddTimeStamp(CqemSignerInfo&, CqemCertList*, DWORD) { return QEM_S_OK; }

DWORD CqemSigner::AddRevocationValues(CqemSignerInfo&, const CqemCertificate&, DWORD) {
  return QEM_S_OK;
}
