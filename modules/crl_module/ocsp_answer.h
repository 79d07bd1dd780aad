// How qem4CRL0 judges an OCSP answer before it takes, caches or saves it.
#pragma once

#include "core/base/byte_string.h"
#include "core/der/time_value.h"
#include "platform/os/types.h"

class CqemCertificate;
class CqemCertList;

struct CqemOcspAnswer {
  bool decoded = false;  // the bytes decode as an OCSP response
  // A successful response (no error status such as tryLater) whose first SingleResponse's
  // certID is that of the certificate under its issuer: only such an answer is used.
  bool usable = false;
  CqemTime producedAt;
  bool revoked = false;
  CqemTime revocationTime;
};

// Decodes der and judges it for the certificate; issuer may be null (then nothing is usable).
void CqemJudgeOcspAnswer(const CqemString& der, const CqemCertificate& certificate, const CqemCertificate* issuer,
                         CqemOcspAnswer& out);

// The responder check of a decoded response: 0x21000001 when a certificate carried in it is
// the responder, its key verifies the response signature and its first issuer in the pool is
// self-signed; 0xE100FFFF when a responder certificate's signature check failed; else 0.
LONG CqemCheckOcspSigner(const CqemString& der, CqemCertList& pool);
