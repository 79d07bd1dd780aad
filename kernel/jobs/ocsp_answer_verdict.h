// CqemOcspAnswerVerdict: whether an OCSP answer may be handed out or embedded, judged as the
// verification of an OCSP response (job 0x2121) judges one.
#pragma once

#include "core/base/byte_string.h"
#include "core/der/time_value.h"
#include "platform/os/types.h"

struct CqemOcspAnswerVerdict {
  // 0x21000001: good, from a validated responder the issuer authorised, fresh (an answer to
  //   hand out);
  // 0xE1002004: the certificate is revoked (revocationTime, reason);
  // 0xE1002000: the responder is not found, not valid or not authorised for the issuer, or the
  //   answer is about another certificate or does not check;
  // 0xA1002005: the answer says nothing final: its nextUpdate has passed (stale), it is
  //   "unknown", or the responder answered an error status (tryLater, unauthorized, ...);
  // 0xE100FFFF: the bytes are no OCSP response, or the certificates do not decode.
  DWORD code = 0xE100FFFFu;
  LONG responseStatus = -1;  // OCSPResponseStatus; -1 for a bare BasicOCSPResponse
  DWORD statusWord = 0;      // the check's status word (kQemOcsp... bits)
  DWORD responderFlags = 0;  // the responder certificate's detail word
  CqemTime revocationTime;
  LONG reason = -1;  // CRLReason of a revoked answer, -1 without one
};

// Judges answer (DER) for the certificate (DER) under its issuer (DER) with the installation's
// trust anchors, at the time the answer speaks of; nextUpdate is held against now. Never throws.
CqemOcspAnswerVerdict CqemJudgeOcspAnswerFor(const CqemString& answer,
                                             const CqemString& certificate,
                                             const CqemString& issuer) noexcept;
