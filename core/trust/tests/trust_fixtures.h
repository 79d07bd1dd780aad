// Trust lists and signed containers for the tests, made by the openssl command line.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "testing/files.h"

namespace trust_test {

namespace fs = std::filesystem;

// A fresh folder QEM_TEST_TMP/name.
fs::path TestDir(const std::string& name);
using qem::testing::ReadWholeFile;
using qem::testing::WriteWholeFile;
// The bytes of a test-PKI file.
std::string Pki(std::string_view name);
CqemString ToCqem(const std::string& bytes);
std::string ToStd(const CqemString& text);
// The DER OID element of a dotted OID (openssl asn1parse -genstr).
std::string OidElement(const std::string& dotted);
// The digest of bytes by openssl dgst name ("sha512", "sha256", ...).
std::string Digest(const std::string& name, const std::string& bytes);
// The DER SubjectPublicKeyInfo of a test-PKI certificate.
std::string PublicKeyOf(std::string_view certificate);

// The trust attributes a list or container gave the certificate, as bytes.
inline std::vector<std::string> Attributes(const CqemCertificate& certificate) {
  std::vector<std::string> out;
  for (DWORD i = 0; i < certificate.m_trustAttributes.GetCount(); ++i) {
    CqemString* attribute = nullptr;
    if (certificate.m_trustAttributes.GetAt(i, &attribute) == QEM_S_OK)
      out.push_back(ToStd(*attribute));
  }
  return out;
}
// The certificate of the list whose DER is the test-PKI file, or null.
inline const CqemCertificate* Find(const CqemCertList& list, std::string_view file) {
  const std::string der = Pki(file);
  for (DWORD i = 0; i < list.GetCount(); ++i)
    if (ToStd(list.GetAt(i)->m_der) == der) return list.GetAt(i);
  return nullptr;
}

// A CertificateTrustList as openssl asn1parse -genconf writes it.
struct TrustList {
  std::vector<std::string> usages;    // dotted OIDs
  std::string algorithm;              // dotted OID or openssl name of subjectAlgorithm; empty: none
  std::vector<std::string> subjects;  // the subject identifiers (digest bytes)
  bool version = false;               // a version INTEGER in front
  bool thisUpdate = true;             // a UTCTime thisUpdate
};
// The whole SEQUENCE.
std::string MakeTrustList(const TrustList& list);
// The content octets of the DER element der.
std::string ContentOf(const std::string& der);

// Signs content with openssl cms (signed attributes, the given certificates in the set) as a
// SignedData of content type eContentType; with asSequence the eContent's OCTET STRING tag is
// turned into SEQUENCE, the PKCS#7 form of a Microsoft trust list (the same length, so the
// signature over the signed attributes still holds). Returns the DER file's bytes.
std::string SignContent(const std::string& content, const std::string& eContentType,
                        std::string_view signerCert, std::string_view signerKey,
                        const std::vector<std::string_view>& extraCerts, bool asSequence);

inline constexpr const char* kCtlContentType = "1.3.6.1.4.1.311.10.1";
inline constexpr const char* kQualifiedUsage = "1.3.6.1.4.1.32473.2.49.1";
inline constexpr const char* kOtherUsage = "1.3.6.1.5.5.7.3.4";

}  // namespace trust_test
