// CqemTimeStampToken: one RFC 3161 time stamp (a TimeStampResp or a bare token) and its checks.
#pragma once

#include "core/base/byte_string.h"
#include "core/cms/signed_data.h"
#include "core/cert/certificate.h"
#include "core/timestamp/time_stamp_info.h"
#include "platform/os/types.h"

class CqemA1Cursor;
class CqemA1Input;
class CqemCertList;
class CqemStringTable;
class CqemTime;

class CqemTimeStampToken {
 public:
  // m_bKind.
  static constexpr BYTE kTstInfo = 0;     // TSTInfo inside SignedData
  static constexpr BYTE kSignedData = 1;  // a signed id-data document in the same role
  static constexpr BYTE kUnusable = 255;

  // m_dwStatusBits.
  static constexpr DWORD kVerified = 0x1;
  static constexpr DWORD kNotUsable = 0x2;
  static constexpr DWORD kImprintMismatch = 0x4;
  static constexpr DWORD kSignatureInvalid = 0x8;
  static constexpr DWORD kNoSignerCertificate = 0x10;
  static constexpr DWORD kCertificateReference = 0x20;
  static constexpr DWORD kNoTimeStampingUsage = 0x40;
  static constexpr DWORD kCallerMark = 0x80;
  static constexpr DWORD kImprintNotComputed = 0x100;
  static constexpr DWORD kHashUnsuitable = 0x200;
  static constexpr DWORD kSignatureUnsuitable = 0x400;
  // The signer certificate did not pass its validation (invalid, or no trust anchor reached).
  static constexpr DWORD kSignerCertificateInvalid = 0x800;

  CqemTimeStampToken() = default;
  CqemTimeStampToken(const CqemTimeStampToken&) = delete;
  CqemTimeStampToken& operator=(const CqemTimeStampToken&) = delete;
  virtual ~CqemTimeStampToken() = default;

  // Runs DecodeFrom over m_image with a fresh cursor. Every call reads the stored bytes anew.
  DWORD Decode() noexcept;
  // ReadResponse, its result kept in m_dwDecodeResult.
  DWORD DecodeFrom(CqemA1Input& input, CqemA1Cursor& cursor) noexcept;

  // Decodes the element at the cursor: an OCTET STRING is entered first; a signed id-data
  // document gives kind 1 (0x21000001); a SEQUENCE not starting with an OID is a TimeStampResp
  // (status, status texts, failInfo, then the token); else the element is the bare token. The
  // token is read as a CqemTimeStampInfo and gives kind 0 on success; the result is that read's.
  // Without a token: 0x21000001 for a response whose status is 2 or above, else 0.
  DWORD ReadResponse(CqemA1Input& input, CqemA1Cursor& cursor) noexcept;

  // ---- checks (time_stamp_token_checks.cpp)

  // Finds the token's signer certificate among the candidates, to which the token's own
  // certificates are added (copies, merge rule), and keeps a decoded copy of it. 0x21000001
  // when one is kept (at once when it already was; *out gets it), else 0 (*out null): another
  // kind, not exactly one signer, no matching candidate. candidates may be null.
  DWORD FindSignerCertificate(CqemCertList* candidates, CqemCertificate** out = nullptr) noexcept;

  // The full check against the data (dataKind 1: the bytes, 2: the file named): the imprint,
  // the signer's signature and certificate reference, the signer certificate, its extended key
  // usage timeStamping and its validation with the candidates and anchors, then the
  // algorithms. Findings are bits in m_dwStatusBits. 0x21000001 when only kVerified is set,
  // 0xE100FFFC when other bits are, 0 for a token that is not usable or verified before (a
  // second call changes nothing).
  DWORD Verify(const CqemString& data, int dataKind, CqemCertList* candidates,
               CqemCertList* anchors) noexcept;
  // The token was verified and every check passed: only then does its time prove anything.
  bool IsProven() const noexcept { return m_dwStatusBits == kVerified; }

  // The light check before a token is taken: decoded when needed, the signer's digest and
  // signature verify, the signer certificate is found (among fresh trust anchors when no or an
  // empty candidate list is given) and its certificate reference matches. 0x21000001, else
  // 0xE100FFFF.
  DWORD Check(CqemCertList* candidates) noexcept;

  // Kind 0: the data's digest by the imprint's algorithm against the imprint; kind 1: the data
  // given to the embedded document, then Check. 0x21000001, else 0xE100FFFF.
  DWORD CheckImprint(const CqemString& data, int dataKind, CqemCertList* candidates) noexcept;

  // A DigestInfo made elsewhere against the token: kind 0 the imprint (same algorithm, same
  // digest; NULL or absent parameters alike); kind 1 the embedded document's content digest,
  // then Check. 0x21000001, else 0xE100FFFF.
  DWORD MatchImprint(const CqemString& digestInfo, CqemCertList* candidates) noexcept;

  // Kind 0: genTime (0x21000001 when valid, else 0); kind 1: the signing time of the embedded
  // document's first signer; other kinds 0.
  DWORD GetTime(CqemTime& out) const noexcept;
  // Kind 0: the signer's signing time when it has one, else GetTime; kind 1: GetTime.
  DWORD GetSigningTime(CqemTime& out) const noexcept;

  // The imprint (kind 0), digest and signature algorithms against the catalogue for each trust
  // attribute of the signer certificate; 0x200 and 0x400 for failures. 0x21000001, 0xE100FFFF
  // on a failure or an unreadable catalogue, 0 without signer certificate.
  DWORD CheckAlgorithms() noexcept;

  // ---- texts (time_stamp_token_report.cpp)

  // Appends the report paragraph: the refusal of a response, one line per finding, then the
  // signer certificate's validity at the token's time and its trust base. 0x21000001.
  DWORD AppendReport(CqemString& text) const noexcept;
  // Appends the one-paragraph summary: "not usable", or the token's time and the time-stamping
  // authority's name. 0x21000001.
  DWORD GetSummaryText(CqemString& text) const noexcept;
  // The display rows are core/signer/time_stamp_token_fields.h (an embedded signed document's
  // rows are its signers' property rows).

  BYTE m_bKind = kUnusable;
  CqemString m_image;  // the response or token as stored; set before Decode
  DWORD m_dwDecodeResult = 0;
  LONG m_lPkiStatus = -1;   // -1 for a bare token
  CqemString m_statusText;  // the PKIFreeText strings, joined with CR LF
  CqemString m_failInfo;    // the failInfo BIT STRING's content (unused-bits count first)
  CqemTimeStampInfo m_tokenInfo;
  CqemString m_tokenElement;        // copy of the whole token element
  CqemSignedData m_embeddedReader;  // kind 1: the signed id-data document
  DWORD m_dwStatusBits = 0;
  CqemString m_signerCertDer;  // image of the signer certificate once found
  CqemCertificate m_signerCert;
  DWORD m_dwSignerStatus = 0;
  DWORD m_dwSignerDetail = 0;
  DWORD m_dwSignerCrlFlags = 0;
  DWORD m_dwSignerOcspFlags = 0;
  DWORD m_dwSignerOcspResponderFlags = 0;
  BYTE m_bSignerOcspTrustBase = 0;
  BYTE m_bTrustLevel = 0;
  CqemString m_catalogueDescription;
  CqemString m_catalogueVersion;
  CqemString m_unsafeSince;

 private:
  // The signed document of the token's kind (null for an unusable kind).
  CqemSignedData* Document() noexcept;
  const CqemSignedData* Document() const noexcept;
  bool SignatureVerifies();
  bool CertificateReferenceMatches() const;
  void ValidateSigner(CqemCertList* candidates, CqemCertList* anchors);
  void ClearDecoded() noexcept;
  DWORD ReadStatusAndToken(const CqemString& response);
  DWORD ReadToken(const CqemString& element);
};
