// The judgement of an OCSP response for one certificate. Here, not in core/ocsp, because it
// validates the responder's chain, and chain validation in turn asks OCSP.
#pragma once

#include "platform/os/types.h"

class CqemCertificate;
class CqemCertList;
class CqemCollection;
class CqemOcspResponse;
class CqemString;

namespace qem::validation {

// Judges response for certificate (issued by issuer): each finding sets a status bit and
// appends a German line (CR LF) to report; the outcome is stored in the certificate
// (m_ocspResponse, m_ocspTime, m_dwOcspFlags, m_revocationTime, m_dwOcspResponderFlags,
// m_bOcspTrustBase). candidates and anchors are searched for the responder and its issuers;
// crlCache and rolePath go to the responder's validation. A response that did not parse, or
// an error response (tryLater, ...), only appends the internal-error line and leaves the
// certificate as it is. Never throws.
void CheckOcspResponse(CqemOcspResponse& response, CqemString& report,
                       CqemCertificate* certificate, CqemCertificate* issuer,
                       CqemCertList* candidates, CqemCertList* anchors, CqemCollection* crlCache,
                       ULONGLONG rolePath) noexcept;

// The certificate that signed response, as CheckOcspResponse looks for it: the first carried
// certificate the responder id names whose key verifies the signature; else, when the
// response carries none, issuer when its key does; else the first such certificate of
// candidates, as a decoded copy kept in the response's m_embeddedResponderCert. Null when none
// does. Carried certificates that did not decode to their end are skipped and counted in
// *unreadable (when given).
CqemCertificate* FindOcspResponder(CqemOcspResponse& response, CqemCertificate* issuer,
                                   const CqemCertList* candidates,
                                   DWORD* unreadable = nullptr) noexcept;

// Whether responder may answer for the certificates of issuer (RFC 6960 4.2.2.2), as
// CheckOcspResponse judges it: issuer itself (or the same name and key), a certificate issuer
// issued directly with id-kp-OCSPSigning, a certificate of anchors, or one with the key usage
// cRLSign under an issuer (responder.m_issuers, found before) that the CA list marks "XOCSP".
// issuer and anchors may be null.
bool IsAuthorisedOcspResponder(const CqemCertificate& responder, const CqemCertificate* issuer,
                               const CqemCertList* anchors) noexcept;

// The algorithm catalogue check of the CertID hash, certificate hash and signature algorithms
// of response for each trust attribute of its responder: 0x21000001, 0xE100FFFF (with the
// failure bits in the status word and unsafeSince lowered), 0 without a responder.
DWORD CheckOcspAlgorithms(CqemOcspResponse& response) noexcept;

}  // namespace qem::validation
