// The signature objects of a receipt: a detached PKCS#7 SignedData with the digest of its
// content, and a time-stamp token over a file. Each reads its signer on demand and announces
// the outcome of a verification by signals.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

#include "tender/libs/util/pelmo_c.h"
#include "tender/signer/lib/certdlg/sign_state.h"

namespace tenmark::pkcs {

class SignedData : public QObject {
  Q_OBJECT

 public:
  // signature: Base64 of the DER SignedData; digest: Base64 of the DigestInfo of the content.
  SignedData(QString signature, QString digest);
  explicit SignedData(QString signature) : SignedData(std::move(signature), QString()) {}
  ~SignedData() override;

  // The signer's certificate (a new reference the caller releases), signing time and digest
  // algorithm name ("SHA256" ...); read again when force is set or nothing was read yet.
  CertHandle certificate(bool force);
  DateTime signingTime(bool force);
  QString digestAlgorithm(bool force);
  QString signerSubject(bool force);

  // Verifies through the environment; emits verified and verifiedHash; the state.
  virtual int verify(std::int32_t window, bool quiet);
  // The DigestInfo's hash equals the signer's message digest.
  bool hashMatches();

  // The state of a verification result code.
  static int stateOfCode(std::int32_t code);
  // The environment's verification (as PKAVR_verifySignature) from now on; null restores it.
  using VerifyFunction = std::int32_t (*)(std::int32_t window, const char* digest, const char* signature,
                                          std::int32_t unused, std::int32_t silent, const char* text1,
                                          const char* text2, const char* text3);
  static void useVerifyFunction(VerifyFunction function);

  const QString& signature() const { return m_signature; }
  const QString& digest() const { return m_digest; }

 signals:
  void verified(const certdlg::SignState& state);
  void verifiedHash(const bool& matches);

 protected:
  virtual void readSigner();

  QString m_signature;
  QString m_digest;
  CertHandle m_certificate{nullptr, nullptr};
  DateTime m_signingTime{};
  std::vector<unsigned char> m_messageDigest;
  QString m_digestAlgorithm;
  QString m_subject;
  bool m_read = false;
};

// A time-stamp token over the file at filePath; checked against the file as it is now.
class TimestampToken : public SignedData {
  Q_OBJECT

 public:
  TimestampToken(QString token, QString filePath);
  int verify(std::int32_t window, bool quiet) override;
  const QString& filePath() const { return m_filePath; }

 protected:
  void readSigner() override;

 private:
  QString m_filePath;
};

}  // namespace tenmark::pkcs
