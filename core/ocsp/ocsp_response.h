// CqemOcspResponse: one OCSP response (RFC 6960) and its parts; its judgement for one certificate
// is core/validation/ocsp_response_check.h (it validates the responder's chain).
#pragma once

#include <memory>

#include "core/base/byte_string.h"
#include "core/der/time_value.h"
#include "core/cert/cert_list.h"
#include "core/cert/extension_list.h"
#include "platform/os/types.h"

class CqemCertificate;
class CqemCollection;
class CqemDerCursor;
class CqemStringTable;

// Bits of the status word (also the checked certificate's m_dwOcspFlags).
inline constexpr DWORD kQemOcspEvaluated = 0x1;
inline constexpr DWORD kQemOcspNotBasic = 0x2;
inline constexpr DWORD kQemOcspBadVersion = 0x4;
inline constexpr DWORD kQemOcspUnknownCritical = 0x8;
inline constexpr DWORD kQemOcspInternalError = 0x10;
inline constexpr DWORD kQemOcspCertHashFaulty = 0x20;
inline constexpr DWORD kQemOcspCertHashMissing = 0x40;
inline constexpr DWORD kQemOcspThisUpdateUnreadable = 0x80;
inline constexpr DWORD kQemOcspThisUpdateInFuture = 0x100;
inline constexpr DWORD kQemOcspNextUpdateUnreadable = 0x200;
inline constexpr DWORD kQemOcspNextUpdatePassed = 0x400;
inline constexpr DWORD kQemOcspOtherCertificate = 0x800;
inline constexpr DWORD kQemOcspResponderNotFound = 0x1000;
inline constexpr DWORD kQemOcspResponderInvalid = 0x2000;
inline constexpr DWORD kQemOcspResponderNotAuthorised = 0x4000;
inline constexpr DWORD kQemOcspCertificateExpired = 0x8000;
inline constexpr DWORD kQemOcspArchiveCutoff = 0x10000;
inline constexpr DWORD kQemOcspNoExpiredStatement = 0x20000;
inline constexpr DWORD kQemOcspNotTrustworthy = 0x40000;
inline constexpr DWORD kQemOcspCertIdHashUnsuitable = 0x80000;
inline constexpr DWORD kQemOcspCertHashUnsuitable = 0x100000;
inline constexpr DWORD kQemOcspSignatureUnsuitable = 0x200000;
// Bits 24 to 27: the certificate status, 0 good, 1 revoked, 2 unknown.
inline constexpr int kQemOcspStatusShift = 24;
inline constexpr DWORD kQemOcspStatusMask = 0x0F000000;

// How far a response's times may run ahead of the local clock before they count as future.
inline constexpr LONG kQemOcspClockSkewSeconds = 300;

// The parts are borrowed views into m_image, valid while it is unchanged; SetImage renews them.
class CqemOcspResponse final {
 public:
  CqemOcspResponse();
  CqemOcspResponse(const CqemOcspResponse&) = delete;
  CqemOcspResponse& operator=(const CqemOcspResponse&) = delete;
  ~CqemOcspResponse();

  // Takes a copy of the DER image and forgets every parsed part and check result:
  // 0x21000001, or 0xE100FFFA without memory.
  DWORD SetImage(const CqemString& der) noexcept;

  // Parses the image once and keeps the result; later calls return the kept result.
  // An OCSPResponse (ENUMERATED status, [0] responseBytes { type OID, OCTET STRING }), a
  // BasicOCSPResponse inside an OCTET STRING, or a bare BasicOCSPResponse; only the first
  // SingleResponse is read. An error status (tryLater, ...) without response bytes parses
  // (0x21000001 with that status); status successful without them, and any missing or wrongly
  // tagged element, give 0xE100FFFF (the parts read until then stay). 0 for an empty image.
  DWORD Parse() noexcept;

  // producedAt read as a time (an empty time when it cannot be read).
  CqemTime GetProducedAt() const;

  // 1 when the responder id names the certificate: byName its subject equals the Name; byKey
  // its subjectKeyIdentifier or the SHA-1 of its public key equals the key hash. Else 0.
  DWORD IsFromResponder(const CqemCertificate& certificate) const noexcept;
  // Tries every carried certificate the responder id names: 0x21000001 at the first whose key
  // verifies the signature over tbsResponseData; 0xE100FFFF when some were named and none
  // verified; 0 when none is named.
  DWORD VerifySignature() const noexcept;
  // 0x21000001 when the response parses (parsing it first), its status is successful (or it is
  // a bare BasicOCSPResponse), its type is BASIC and VerifySignature does not fail; else
  // 0xE100FFFF. It does not look at the certificate status.
  DWORD IsGood() noexcept;
  // 0x21000001 when the CertID of the current SingleResponse is the one of (certificate,
  // issuer) with its own hash algorithm (byte for byte, or its hashes and serial); else
  // 0xE100FFFF (also when it cannot be read or built).
  DWORD MatchesCertId(const CqemCertificate& certificate,
                      const CqemCertificate& issuer) const noexcept;

  // For the judgement (core/validation/ocsp_response_check.h): makes the SingleResponse
  // matching (certificate, issuer) the judged one: true when the current one matches or a later
  // one of responses does (it is then read in its place).
  bool SelectSingleResponse(const CqemCertificate& certificate, const CqemCertificate& issuer);
  // Whether the key of the certificate verifies the response signature.
  bool SignedBy(const CqemCertificate& certificate) const noexcept;

  // The status sentence into out (appended): good, revoked (with the time when known),
  // unknown, other; with timeSwitch not negative, CR LF and the producedAt line follow.
  // 0x21000001.
  DWORD FormatStatus(CqemString& out, LONG timeSwitch) const noexcept;

  // The rows of the manager's OCSP page appended to table (title, value, and the value again as
  // detail where the table has the columns): status, type, version, responder, producedAt,
  // CertID match, certificate status, revocation time and reason, thisUpdate, nextUpdate, one
  // row per extension, signature algorithm and value; a part that is absent has no row
  // (CertID match, status and thisUpdate always have one). 0x21000001, or 0xE100FFFA when a
  // row cannot be made.
  DWORD ListFields(CqemStringTable& table) const noexcept;

  // ---- parsed parts
  CqemString m_image;  // owned
  DWORD m_dwParseResult = 0;
  CqemString m_responseStatus;       // the ENUMERATED element
  LONG m_lResponseStatusValue = -1;  // -1 for a bare BasicOCSPResponse
  CqemString m_responseBytes;        // the [0] element
  CqemString m_responseType;         // the OID element (id-pkix-ocsp-basic when absent)
  CqemString m_basicResponse;
  CqemString m_tbsResponseData;
  CqemString m_signatureAlgorithm;
  CqemString m_signature;     // the BIT STRING element
  CqemString m_certsContent;  // the content of [0]
  CqemCertList m_certs;
  CqemString m_version;      // the content of [0]
  CqemString m_responderId;  // the content of [1] (a Name) or [2] (an OCTET STRING)
  BYTE m_bResponderIdByName = 0;
  CqemString m_producedAt;                 // the GeneralizedTime element
  CqemString m_responses;                  // the SEQUENCE element
  CqemString m_responseExtensionsElement;  // the content of [1]
  CqemExtensionList m_responseExtensions;
  // The SingleResponse judged: the first one, or the one whose CertID matched in Check.
  CqemString m_singleResponse;
  CqemString m_certId;
  CqemString m_certStatus;
  LONG m_lCertStatusTag = -1;
  CqemString m_thisUpdate;
  CqemString m_nextUpdate;  // the content of [0]
  CqemString m_singleExtensionsElement;
  CqemExtensionList m_singleExtensions;
  CqemString m_revocationTimeElement;
  CqemTime m_revocationTime;
  LONG m_lRevocationReason = -1;

  // ---- written by the check
  DWORD m_dwStatusWord = 0;
  CqemCertificate* m_pResponderCert = nullptr;  // borrowed
  std::unique_ptr<CqemCertificate> m_embeddedResponderCert;
  BYTE m_bCertIdMatched = 0;
  BYTE m_bArchiveCutoffPresent = 0;
  LONG m_lCertIdHashAlg = 0;
  LONG m_lCertHashAlg = 0;
  LONG m_lSignatureAlg = 0;
  CqemString m_catalogueDescription;
  CqemString m_catalogueVersion;
  CqemString m_unsafeSince;
  BYTE m_bTrustBase = 0;
  DWORD m_dwResponderFlags = 0;
  const CqemCertificate* m_pLastCertificate = nullptr;
  const CqemCertificate* m_pLastIssuer = nullptr;
  CqemString m_lastCertificateDer;
  CqemString m_lastIssuerDer;
  CqemString m_lastText;

 private:
  DWORD ParseImage();
  DWORD ParseBasicResponse(const CqemString& basic);
  // Reads the SingleResponse element under cursor (in m_image) into the single-response parts.
  DWORD ReadSingleResponse(const CqemDerCursor& element);
  void ClearSingleResponse() noexcept;
  void ClearParts() noexcept;
};
