// The signer tests' card: testing/pki keys that sign through `openssl pkeyutl`, the options and
// job items of a case, and the trust anchors of the test PKI.
#pragma once

#include <map>
#include <string>

#include "core/base/byte_string.h"
#include "core/cert/cert_list.h"
#include "kernel/jobs/signer.h"
#include "platform/os/types.h"

class CqemWrapIqemJob;

namespace signer_test {

struct Key {
  std::string certificate;  // DER file of the PKI
  std::string privateKey;
  DWORD defaultDigest = 0;
  std::string scheme = "PKCS#1v1.5";
  bool ec = false;
  bool plainEcdsa = false;  // r||s in place of the X9.62 DER form
  bool tamper = false;      // signs other bytes than it is given

  static Key Erika();  // RSA, under ca1 and root_rsa
  static Key Max();    // RSA, revoked
  static Key Eva();    // ECDSA P-256 under root_ec
};

class TestCard final : public CqemSignerCard {
 public:
  explicit TestCard(Key key) : m_key(std::move(key)) {}
  DWORD FindKey(const CqemString& container, CqemSignerKey& out) override;
  DWORD Sign(CqemWrapIqemJob* job, CqemSignerKey& key, const CqemString& digestInfo,
             CqemString& signature) override;
  int m_signed = 0;

 private:
  Key m_key;
};

struct Options {
  std::map<DWORD, DWORD> values;
  CqemOptionReader Reader();
};

// root_rsa, ca1 and root_ec, read once.
CqemCertList& Anchors();

// The test front modules' answers under folder (which must exist): qem4TSP0 stamps the data of
// its job 0x2011 with `openssl ts -reply` as the test TSA (answers in folder/tsa); the command
// is returned so that a case can change it. qem4OCSP0 asks the responder at url with `openssl
// ocsp` (answers in folder/ocsp). Both log their calls to folder/calls.log.
std::string AnswerTimeStamps(const std::string& folder);
void AnswerOcsp(const std::string& folder, const std::string& url);

std::string FromHex(const std::string& hex);  // blanks are skipped
std::string Sha256OfFile(const std::string& path);
void SetBase64(CqemWrapIqemJob& job, DWORD id, const std::string& bytes);
void SetText(CqemWrapIqemJob& job, DWORD id, const std::string& text);
void SetNumber(CqemWrapIqemJob& job, DWORD id, LONG value);

}  // namespace signer_test
