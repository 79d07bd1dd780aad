// CqemSignerInfo: one SignerInfo of a SignedData, with the digest and signature checks. The
// checks that need chains, time-stamp tokens or OCSP judgements are free functions of
// core/signer (signer_checks.h, signer_property_table.h) over this record.
#pragma once

#include <memory>

#include "core/base/byte_string.h"
#include "core/cert/certificate.h"
#include "core/cms/signature_verdict.h"
#include "core/der/der_integer.h"
#include "platform/os/types.h"

class CqemA1Cursor;
class CqemA1Input;
class CqemCertList;
class CqemCmsContent;
class CqemStringTable;
class CqemRevocationValues;
class CqemTimeStampTokenList;

class CqemSignerInfo {
 public:
  CqemSignerInfo();
  CqemSignerInfo(const CqemSignerInfo&) = delete;
  CqemSignerInfo& operator=(const CqemSignerInfo&) = delete;
  virtual ~CqemSignerInfo();

  // Reads the SignerInfo SEQUENCE the cursor read last (only the issuerAndSerialNumber form of
  // sid). 0x21000001 once the signature OCTET STRING is read, else 0; the fields read so far
  // stay. The cursor is left behind the SEQUENCE.
  DWORD Read(CqemA1Input& input, CqemA1Cursor& cursor);

  // The content of the value SET of the attribute whose OID element equals oidDer, skip
  // matches passed over first, among the signed (signed set) or unsigned attributes.
  // 0x21000001; 0 when there is no such attribute or its values are not a SET.
  DWORD GetAttribute(BOOL signedAttributes, const CqemString& oidDer, CqemString& out,
                     DWORD skip = 0) const;

  // The content of the messageDigest attribute's OCTET STRING (out cleared first). 0x21000001,
  // 0 when absent or not an OCTET STRING.
  DWORD GetMessageDigest(CqemString& out) const;

  // The message digest against the content: without signed attributes nothing to compare
  // (m_lDigestResult 0, 0x21000001). 0 for an unknown digest algorithm or a mismatch (the
  // digest's failure status when it cannot be computed), 0xE100FFFC without a messageDigest
  // attribute; a match sets m_lDigestResult 1 and gives 0x21000001.
  DWORD CheckMessageDigest(CqemCmsContent& content);

  // The signature with the certificate's key: over the signed attributes as a SET, or over the
  // content itself when there are none (kind 1 bytes, kind 2 the file range). 0xE100FFF9
  // without a certificate; 0 for one without DER image; 0xE1002003 for an empty signature or
  // algorithm and for a signature that does not verify; 0xE100FFFC for an unusable algorithm
  // or content kind; 0xE100FFF0 for a content known only by its digest. Success sets
  // m_lSignatureResult 1 and gives 0x21000001.
  DWORD VerifySignature(CqemCmsContent& content, const CqemCertificate* certificate);

  // Stores a decoded copy of the certificate as the signer's: 1, 0 when it does not decode.
  DWORD SetSignerCertificate(const CqemCertificate& certificate);

  // ---- writing (signer_info_write.cpp)
  // Appends the SignerInfo SEQUENCE: version, sid, digestAlgorithm, [0] signed attributes
  // when present, signatureAlgorithm, the signature OCTET STRING, [1] unsigned attributes when
  // present. 1, or 0xE100FFFA.
  DWORD EncodeDer(CqemString& out) const;
  // The same to an open file: 1, or the status of the first write that failed.
  DWORD WriteDer(HANDLE file) const;
  // The size of that SEQUENCE.
  ULONGLONG GetEncodedLength() const;

  // ---- attributes and checks of the signer

  // The signingTime attribute's first value (out emptied first): 0 without the attribute, else
  // the time conversion's result.
  DWORD GetSigningTime(CqemTime& out) const;
  // The dotted OID texts of the digest algorithm and of the effective signature algorithm;
  // with onlyVerified, each only when its check (digest, signature) gave 1. 0x21000001;
  // 0xE100FFFF when a text cannot be formed.
  DWORD GetAlgorithmOids(CqemString& digestOid, CqemString& signatureOid, BOOL onlyVerified) const;
  // Judges the verified algorithms against the catalogue under every trust attribute of the
  // signer certificate (the one stored, else the one of the list named by the sid). 0x21000001;
  // 0 with both suitability fields 0 without a certificate; 0xE100FFFF with both -1 when the
  // certificate was not checked, the catalogue cannot be read or an OID text is missing.
  DWORD CheckAlgorithms(const CqemCertList& certificates);
  // 0xE1002002 digest not verified, 0xE1002003 signature not verified, 0 without signer
  // certificate, else the certificate's result code (0xA1002006 in place of a good one when an
  // algorithm is not suitable). The rules are core/cms/signature_verdict.h's.
  DWORD GetStatus() const noexcept;
  // The summary flag word (overall verdict, digest, signature, certificate, findings, trust
  // level); 0 without signer certificate (core/cms/signature_verdict.h).
  DWORD GetSummaryFlags() const noexcept;
  // The check results the two above judge.
  qem::cms::SignatureChecks Checks() const noexcept;
  // The value SET content of the revocationValues attribute the reader kept (out cleared
  // first): 0x21000001, 0 when the signer carries none or it cannot be copied.
  DWORD GetRevocationValues(CqemString& out) const;
  // That attribute parsed (out reset first): 0x21000001; 0 when there is none or it does not
  // read as RevocationValues.
  DWORD GetRevocationValues(CqemRevocationValues& out) const;
  // The signer's own revocation-values record, read from the attribute on the first call that
  // finds one readable; null when the signer carries none or it does not read.
  // Throws std::bad_alloc.
  CqemRevocationValues* GetRevocationRecord();
  // The detail text and scheme kind of the last signature check; 0x21000001.
  DWORD GetVerifyDetail(CqemString& detail, LONG& schemeKind) const;
  // The sid element (issuerAndSerialNumber) copied: 0x21000001, 0 when empty.
  DWORD GetSid(CqemString& out) const;
  // The attribute certificates of the signed attributes 2.5.4.58 (the first one missing ends
  // the walk), each decoded, listed once and linked to the signer certificate as its holder;
  // ones that do not decode are left out. Filled on the first call that finds one.
  // Throws std::bad_alloc.
  CqemCertList& GetAttributeCertificates();

  LONG m_lDigestAlgorithmId = -1;
  LONG m_lSignatureAlgorithmId = -1;
  LONG m_lDigestResult = -1;     // -1 failed or unchecked, 0 nothing to check, 1 matched
  LONG m_lSignatureResult = -1;  // -1 failed or unchecked, 1 verified
  LONG m_lDigestAlgorithmSuitability = -1;
  LONG m_lSignatureAlgorithmSuitability = -1;
  DWORD m_dwCertificateFlags = 0;
  LONG m_lPadKind = 0;  // 3 for RSASSA-PSS
  // What the crypto service said of the last general (not PSS) signature check.
  LONG m_lSchemeKind = 0;
  CqemString m_verifyDetail;
  BYTE m_bTrustLevel = 0;
  CqemCertificate m_signerCertificate;  // empty (no image) until found
  CqemString m_digestAlgorithmDer;
  CqemDerInteger m_version;
  CqemString m_signedAttributes;  // content of [0]
  CqemString m_signatureAlgorithmDer;
  CqemString m_signature;           // content of the OCTET STRING
  CqemString m_unsignedAttributes;  // content of [1]
  CqemString m_sidDer;              // the issuerAndSerialNumber element
  CqemString m_digestAlgorithmText;
  CqemString m_signatureAlgorithmText;
  CqemString m_suitableUntilText;
  // The value SET content of id-aa-ets-revocationValues, when the signer carries one.
  CqemString m_revocationValues;
  CqemString m_catalogueDescription;
  CqemString m_catalogueVersion;
  CqemString m_timeStampValidityText;
  CqemString m_nowValidityText;
  // Made by qem::signer::GetTimeStampTokens; shared so that the record's own code, below the
  // time-stamp tokens, can delete the list without knowing its type.
  std::shared_ptr<CqemTimeStampTokenList> m_timeStampTokens;
  std::unique_ptr<CqemCertList> m_attributeCertificates;      // made by GetAttributeCertificates
  std::unique_ptr<CqemRevocationValues> m_revocationRecord;   // made by GetRevocationRecord
};
