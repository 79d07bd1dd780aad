// What the registration asks of a card certificate: its key usage, extended key usage, key
// algorithm and whether it issued itself.
#pragma once

#include <string>
#include <vector>

#include "platform/os/types.h"

struct CqemCardCertificateFacts {
  bool parsed = false;
  bool hasKeyUsage = false;
  DWORD keyUsage = 0;  // X509v3 bits as OpenSSL reads them (KU_DIGITAL_SIGNATURE 0x80, ...)
  std::vector<std::string> extendedKeyUsage;  // dotted OIDs
  bool ecKey = false;
  bool selfIssued = false;  // issuer name equals subject name
  std::vector<std::string> policies;  // certificate policies, dotted OIDs
  bool qcCompliance = false;          // a QC statement 0.4.0.1862.1.1 (QcCompliance)
  std::string issuerText;             // the issuer's common names (blank-separated), else its OUs
  std::string subjectFirstUnit;       // the subject's first organizational-unit value

  // Reads a certificate's DER; parsed stays false for anything else.
  static CqemCardCertificateFacts Of(const std::string& der);
  bool CertSign() const noexcept;
  bool HasUsage(const std::string& oid) const;
  bool HasPolicy(const std::string& oid) const;
  bool NonRepudiation() const noexcept;
  // The key kind of the key link (exchange 1, signature 2): 3 without KeyUsage; 1 for encipherOnly; else 2 for the signing
  // bits and 1 for the enciphering bits, or'd.
  DWORD UsageClass() const noexcept;
};
