// CqemTrustListFile: one signed trust list ("qemTrust*.stl", a Microsoft Certificate Trust List).
#pragma once

#include "core/base/string_list.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "platform/os/types.h"

class CqemString;

// The list is a CMS SignedData whose encapsulated content is the CertificateTrustList
// SEQUENCE itself, in the PKCS#7 form: the SEQUENCE directly inside [0]. Its fields are read
// in this order: subjectUsage (SEQUENCE OF OID), listIdentifier (OCTET STRING, optional),
// thisUpdate and nextUpdate (times, optional), subjectAlgorithm (AlgorithmIdentifier; SHA-512
// when it is missing or names no known digest), trustedSubjects (SEQUENCE OF SEQUENCE
// { OCTET STRING subjectIdentifier, ... }). A version or sequenceNumber INTEGER is not read:
// such a list fails. The certificates named come from the SignedData's certificate set,
// matched by the digest of their DER image; a subject without a certificate there is ignored.
class CqemTrustListFile {
 public:
  CqemTrustListFile();
  CqemTrustListFile(const CqemTrustListFile&) = delete;
  CqemTrustListFile& operator=(const CqemTrustListFile&) = delete;
  virtual ~CqemTrustListFile();

  // Empties the object, then reads the file: every signer's message digest must match, every
  // signer's certificate (by issuer and serial number) must be in the certificate set and
  // verify its signature. The first signer's certificate becomes m_signer. 0x21000001 when the
  // list was read through to its trusted subjects (m_trusted then holds copies of the named
  // certificates, each with the usages appended to its trust attributes), else 0. Whether the
  // signer may issue trust lists is the caller's check. Never throws.
  DWORD Read(const char* fileName) noexcept;

  // The CertificateTrustList fields of content (the SEQUENCE's content octets) against the
  // certificate set: the same result and effect as Read's last steps.
  DWORD ReadList(const CqemString& content, const CqemCertList& certificates) noexcept;

  CqemStringList m_usages;   // the subject-usage OID elements (tag, length, value)
  CqemCertList m_trusted;    // the certificates named, with the usages as trust attributes
  CqemCertificate m_signer;  // the first signer's certificate

 private:
  void Clear() noexcept;
};
