// CqemCmsReader: the connector's light SignedData reader into plain records.
#pragma once

#include <memory>
#include <vector>

#include "core/base/byte_string.h"
#include "core/der/time_value.h"
#include "platform/os/types.h"

class CqemA1Input;

// One extension of a light certificate record.
struct CqemCmsReaderExtension {
  LONG m_lId = -1;   // suite id of the OID, -1 without one
  CqemString m_oid;  // the OID element
  BYTE m_bCritical = 0;
  CqemString m_value;  // the OCTET STRING element
};

// A certificate as the light reader keeps it: its elements, a few values, its extensions.
class CqemCmsReaderCertificate {
 public:
  static constexpr BYTE kCertificate = 0;
  static constexpr BYTE kSelfIssued = 1;
  static constexpr BYTE kNotCertificate = 5;

  // Parses m_der: PEM ("-----BEGIN CERTIFICATE-----" up to "-----END CERTIFICATE-----") and
  // bare base64 beginning with "M" are decoded first, an outer ContentInfo (OID, [0]) is
  // unwrapped. 0x21000001 when the whole image was read and nothing follows; 0 otherwise (the
  // fields read so far stay). A certificate whose issuer equals its subject is self-issued.
  DWORD Parse();

  CqemString m_der;
  CqemString m_tbs;
  CqemString m_signatureAlgorithm;
  LONG m_lSignatureAlgorithmId = -1;
  CqemString m_signature;  // the BIT STRING's bits (without the unused-bits byte when it is 0)
  BYTE m_bKind = kNotCertificate;
  LONG m_lVersion = 1;  // the version field + 1 (1 without one)
  CqemString m_serialNumber;
  CqemString m_issuer;
  CqemString m_validity;
  CqemTime m_notBefore;
  CqemTime m_notAfter;
  CqemString m_subject;
  CqemString m_subjectPublicKeyInfo;
  CqemString m_extensions;  // the [3] element
  std::vector<CqemCmsReaderExtension> m_extensionRecords;
};

struct CqemCmsReaderContent;

// One SignerInfo with its raw elements.
class CqemCmsReaderSigner {
 public:
  // The index-th OCSP response element of the revocation values (-1: the last) into out:
  // 0x21000001, 0 for an index out of range.
  DWORD GetOcspResponse(LONG index, CqemString& out) const;

  // The checks of a signed package. Only the one digest the SignerInfo names counts, and only
  // SHA-256, SHA-384 or SHA-512: a weaker digest (MD2, MD5, SHA-1, RIPEMD) is refused, never
  // replaced by a second try. Both answer 0x21000001 or 0, never throw.
  //
  // The messageDigest attribute equals the digest of the content; also 0x21000001 when the
  // signer has no signed attributes (the signature then covers the content itself).
  DWORD CheckMessageDigest(const CqemCmsReaderContent& content) const noexcept;
  // The signature (RSA PKCS#1 v1.5: rsaEncryption, or the RSA signature algorithm of the same
  // digest) over the signed attributes re-tagged as SET, or over the content without them,
  // under the key of the first certificate of the list whose issuer and serial number are the
  // signer's identifier. On success *certificate (when not null) is that entry of the list;
  // otherwise it stays as it was.
  DWORD VerifySignature(
      const CqemCmsReaderCertificate** certificate, const CqemCmsReaderContent& content,
      const std::vector<std::unique_ptr<CqemCmsReaderCertificate>>& certificates) const noexcept;

  CqemString m_version;  // the INTEGER element
  CqemString m_digestAlgorithm;
  CqemString m_signatureAlgorithm;
  CqemString m_signedAttributes;    // content of [0]
  CqemString m_unsignedAttributes;  // content of [1]
  std::vector<CqemString> m_ocspResponses;
  std::vector<CqemString> m_timeStampTokens;  // value SETs of the attributes with id 7001
  CqemString m_signature;
  CqemString m_sid;
  LONG m_lDigestAlgorithmId = -1;
  LONG m_lSignatureAlgorithmId = -1;
};

// What the light reader keeps of the encapsulated content.
struct CqemCmsReaderContent {
  BYTE m_bKind = 0;      // 0 no content, 1 in memory
  BYTE m_bTypeOnly = 0;  // 1 when the encapContentInfo holds only its type
  DWORD m_dwOffset = 0;
  DWORD m_dwLength = 0;
  CqemString m_type;  // the eContentType element
  CqemString m_data;
};

class CqemCmsReader {
 public:
  CqemCmsReader() = default;
  CqemCmsReader(const CqemCmsReader&) = delete;
  CqemCmsReader& operator=(const CqemCmsReader&) = delete;
  virtual ~CqemCmsReader();

  // Reads a SignedData from the stream's start: 0 when the input is not usable; 0x21000001
  // with nothing read when it is no signedData; else the signers and certificates that read
  // (a broken signer is left out, the others kept) and 0x21000001, or 0 for a broken
  // structure before the signers.
  DWORD Read(CqemA1Input& input);

  DWORD GetSignerCount() const { return static_cast<DWORD>(m_signers.size()); }
  DWORD GetCertificateCount() const { return static_cast<DWORD>(m_certificates.size()); }
  // Throw std::out_of_range for a bad index.
  const CqemCmsReaderSigner& GetSigner(DWORD index) const { return *m_signers.at(index); }
  const CqemCmsReaderCertificate& GetCertificate(DWORD index) const {
    return *m_certificates.at(index);
  }

  // Appends a signer record behind those read (null: an empty slot, which the checks below
  // answer with 0).
  void AddSigner(std::unique_ptr<CqemCmsReaderSigner> signer) {
    m_signers.push_back(std::move(signer));
  }

  // The signer checks for the signer at index (0xFFFFFFFF: the last; compared unsigned, so
  // 0xFFFFFFFE is out of range, not the one before the last). 0 for no such signer or an empty
  // slot; otherwise the signer record's answer (see CqemCmsReaderSigner). VerifySigner hands
  // back the signer's certificate, an entry of this reader's list that lives as long as the
  // reader, and leaves *certificate alone on 0.
  DWORD CheckSignerDigest(DWORD index) const noexcept;
  DWORD VerifySigner(const CqemCmsReaderCertificate** certificate, DWORD index) const noexcept;

  CqemString m_contentInfoType;   // the outer OID element
  CqemString m_digestAlgorithms;  // content of the digestAlgorithms SET
  CqemString m_version;           // the SignedData version element
  CqemCmsReaderContent m_content;
  DWORD m_dwCounters[4] = {0, 0, 0, 0};
  BYTE m_bOwnsElements = 1;

 private:
  std::vector<std::unique_ptr<CqemCmsReaderSigner>> m_signers;
  std::vector<std::unique_ptr<CqemCmsReaderCertificate>> m_certificates;

  const CqemCmsReaderSigner* SelectSigner(DWORD index) const noexcept;
};
