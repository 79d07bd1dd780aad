// The OCSP response decoder (RFC 6960 BasicOCSPResponse) and the rule that accepts a responder
// for an issuer.
#pragma once

#include <string>

#include "tender/libs/util/pelmo_c.h"

namespace pelmo {

// What the request asked about: SHA-1 of the issuer's name and key, the serial's octets.
struct OcspCertId {
  std::string issuerNameHash, issuerKeyHash, serialNumber;
};

// Fills result from a DER OCSPResponse; false (only result.decoded changed, to 0) when the
// octets are not one. A SingleResponse counts when its CertID is the asked one (SHA-1), its
// thisUpdate is not later than now + 5 minutes and it is still current: not past its
// nextUpdate (with 5 minutes' skew), or, without nextUpdate, at most a day old. untrusted stays
// 1 unless a certificate of the response verifies its signature and is accepted for issuer;
// that certificate goes to responder (with a reference the caller gives back).
bool decodeOcspResponse(OcspResult& result, CertHandle& responder, const std::string& octets, const OcspCertId& expected,
                        CertHandle issuer, const DateTime& nowUtc);

// The issuer's own key, or a certificate the issuer's key signed that carries id-kp-OCSPSigning.
bool ocspResponderAccepted(CertHandle responder, CertHandle issuer);

}  // namespace pelmo
