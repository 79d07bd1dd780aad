// The check of a detached PKCS#7 SignedData over content the caller holds: every signer must
// verify, and the last good signer's certificate and values stay readable.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

#include "tender/libs/util/pelmo_c.h"

namespace tenmark {

class SignerCheck {
 public:
  SignerCheck() = default;
  ~SignerCheck();
  SignerCheck(const SignerCheck&) = delete;
  SignerCheck& operator=(const SignerCheck&) = delete;

  // True when the signature is a SignedData whose every signer verifies over the content and at
  // least one signer was seen.
  bool check(const QByteArray& content, const QByteArray& signature);

  // Of the last signer that verified: its certificate (held until the next check or the end),
  // version, signing time and whether it named no signing certificate.
  const CertHandle& certificate() const { return m_certificate; }
  int version() const { return m_version; }
  const DateTime& signingTime() const { return m_signingTime; }
  bool noSigningCertificate() const { return m_noSigningCertificate; }
  const std::vector<unsigned char>& content() const { return m_content; }

  // Counted per check by the visitor.
  int verifiedSigners = 0;
  int failedSigners = 0;

  // Takes a new reference of the signer's certificate when it is another one than held.
  void keep(const CertHandle& certificate, int version, const DateTime& time, bool noSigningCertificate);

 private:
  void release();

  int m_version = 0;
  DateTime m_signingTime{};
  CertHandle m_certificate{nullptr, nullptr};
  bool m_noSigningCertificate = false;
  std::vector<unsigned char> m_content;
};

}  // namespace tenmark
