// How qem4CRL0 judges an OCSP answer before it takes, caches or saves it.
#pragma once

#include "core/base/byte_string.h"
#include "core/der/time_value.h"
#include "platform/os/types.h"

class CqemCertificate;
class CqemCertList;

struct CqemOcspAnswer {
  bool decoded = false;  // the bytes decode as an OCSP response
  LONG responseStatus = -1;  // its OCSPResponseStatus; -1 for a bare BasicOCSPResponse
  // A successful response (no error status such as tryLater) whose first SingleResponse's
  // certID is that of the certificate under its issuer, signed by a responder authorised for
  // that issuer: only such an answer is used.
  bool usable = false;
  // 0x21000001 for a usable answer whose responder's first issuer in the pool is self-signed
  // (a verified responder); else 0.
  LONG signerStatus = 0;
  CqemTime producedAt;
  bool revoked = false;
  CqemTime revocationTime;
  // The check times a good answer serves besides those it was produced at or after
  // (CqemOcspGoodWindow); empty when it has none.
  CqemTime windowFrom, windowUntil;
};

// Decodes der and judges it for the certificate; issuer may be null (then nothing is usable).
// The responder is found as the core's OCSP check finds it (a carried certificate, the issuer,
// a certificate of the pool) and must be authorised for the issuer as that check requires
// (qem::validation::IsAuthorisedOcspResponder): the issuer itself, a certificate the issuer issued
// directly with id-kp-OCSPSigning, or a locally trusted responder (a certificate of anchors,
// or one the CA list's "XOCSP" mark allows).
// maxAgeMinutes bounds the window of a good answer without nextUpdate (option 0x65).
void CqemJudgeOcspAnswer(const CqemString& der, const CqemCertificate& certificate,
                         const CqemCertificate* issuer, CqemCertList& pool,
                         const CqemCertList* anchors, CqemOcspAnswer& out, DWORD maxAgeMinutes = 0);
