// Local digests and the PKCS#7 assembly from a certificate and a signature value.
#include "connector/jobs/local_jobs.h"

#include <memory>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"
#include "core/crypto/digest.h"

namespace {

// Computes digests and builds a PKCS#7 from values already kept in the connector state, without
// the job server. Both jobs take the hash id from the state, with 0 meaning this default, and
// write their result back into the state. One table ties each hash id to its signature id and to
// the encoded identifiers of both, so the assembly and the exported lookup cannot disagree about a
// pair.
constexpr LONG kSha1 = 1212;

// The lengths are kept apart because the rows fill their 16-byte arrays to different extents; only
// the stated number of bytes may be copied out.
struct AlgorithmPair {
  LONG hashId;
  LONG signatureId;
  BYTE digest[16];  // AlgorithmIdentifier with NULL parameters
  DWORD digestLength;
  BYTE signature[16];
  DWORD signatureLength;
};

// Expands to 15 bytes, the length stated in the rows that use it; the rows differ only in the byte
// passed as last.
#define QEM_RSA_OID(last) 0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, last, 0x05, 0x00
#define QEM_SHA2_OID(last) 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, last, 0x05, 0x00

// Either id of a pair selects it.
constexpr AlgorithmPair kAlgorithms[] = {
    {1211, 1201, {0x30, 0x09, 0x06, 0x05, 0x2B, 0x24, 0x03, 0x02, 0x01, 0x05, 0x00}, 11,
     {0x30, 0x0A, 0x06, 0x06, 0x2B, 0x24, 0x03, 0x03, 0x01, 0x02, 0x05, 0x00}, 12},
    {1212, 1202, {0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00}, 11,
     {QEM_RSA_OID(0x05)}, 15},
    {1215, 1205, {0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05, 0x00}, 14,
     {QEM_RSA_OID(0x04)}, 15},
    {1216, 1209, {QEM_SHA2_OID(0x01)}, 15, {QEM_RSA_OID(0x0B)}, 15},
    {1217, 1210, {QEM_SHA2_OID(0x02)}, 15, {QEM_RSA_OID(0x0C)}, 15},
    {1218, 1229, {QEM_SHA2_OID(0x03)}, 15, {QEM_RSA_OID(0x0D)}, 15},
};

#undef QEM_RSA_OID
#undef QEM_SHA2_OID

// The pointer leads into the constant table, so it stays valid and is not freed; an id in neither
// column gives null.
const AlgorithmPair* FindAlgorithms(LONG id) {
  for (const auto& pair : kAlgorithms)
    if (pair.hashId == id || pair.signatureId == id) return &pair;
  return nullptr;
}

}  // namespace

bool CqemAlgorithmIdentifiers(LONG hashId, LONG& signatureId, CqemString& digestAlgorithm,
                              CqemString& signatureAlgorithm) noexcept {
  const AlgorithmPair* pair = FindAlgorithms(hashId);
  // The lookup also matches signature ids, so the hash column is checked again: 1202 finds the row
  // of 1212 and is refused here.
  if (!pair || pair->hashId != hashId) return false;
  signatureId = pair->signatureId;
  return digestAlgorithm.SetBytes(pair->digest, pair->digestLength) == 1 &&
         signatureAlgorithm.SetBytes(pair->signature, pair->signatureLength) == 1;
}

DWORD CqemLocalDigest(CqemConnectorState& state) {
  const LONG id = state.m_lHashId != 0 ? state.m_lHashId : kSha1;
  state.m_digestResult.SetText(nullptr);
  if (CqemDigest(static_cast<DWORD>(id), state.m_digestInput, state.m_digestResult,
                 state.m_bDigestInfo) != 1) {
    // Cleared a second time so that a digest that failed midway leaves no partial result behind.
    state.m_digestResult.SetText(nullptr);
    return 0;
  }
  return QEM_S_OK;
}

DWORD CqemAssemblePkcs7(CqemConnectorState& state) {
  const AlgorithmPair* algorithms = FindAlgorithms(state.m_lHashId != 0 ? state.m_lHashId : kSha1);
  if (!algorithms) return QEM_E_INVALID_PARAMETER;

  auto certificate = std::make_unique<CqemCertificate>();
  certificate->m_der.Assign(state.m_certificate);
  if (!CqemSucceeded(certificate->Decode())) return 0;
  auto signer = std::make_unique<CqemSignerInfo>();
  signer->m_version.m_dwValue = 1;
  CqemString issuerAndSerial;
  // Issuer name and serial number are joined in this order and wrapped as one SEQUENCE, which
  // names the signer's certificate. This has to happen before the certificate is moved into
  // signedData below.
  if (issuerAndSerial.AppendBytes(certificate->m_issuerName.GetData(),
                                  certificate->m_issuerName.GetLength()) != 1 ||
      issuerAndSerial.AppendBytes(certificate->m_serialNumber.GetData(),
                                  certificate->m_serialNumber.GetLength()) != 1 ||
      issuerAndSerial.WrapTlv(0x30, signer->m_sidDer) != 1)
    return QEM_E_MEMORY;
  if (signer->m_signature.SetBytes(state.m_signatureValue.GetData(),
                                   state.m_signatureValue.GetLength()) != 1 ||
      signer->m_digestAlgorithmDer.SetBytes(algorithms->digest, algorithms->digestLength) != 1 ||
      signer->m_signatureAlgorithmDer.SetBytes(algorithms->signature,
                                               algorithms->signatureLength) != 1)
    return QEM_E_MEMORY;

  CqemSignedData signedData;
  signedData.m_version.m_dwValue = 1;
  // The same table row feeds this set and the SignerInfo, so the digest algorithm announced here
  // matches the signer's.
  if (signedData.m_digestAlgorithms.SetBytes(algorithms->digest, algorithms->digestLength) != 1)
    return QEM_E_MEMORY;
  if (!CqemSucceeded(signedData.m_certificates.Add(std::move(certificate)))) return 0;
  if (!CqemSucceeded(signedData.m_signerInfos.Add(std::move(signer)))) return 0;
  // The previous PKCS#7 is dropped only here; the earlier failure exits leave it in the state.
  state.m_pkcs7.SetText(nullptr);
  if (signedData.EncodeDer(state.m_pkcs7, TRUE) != 1) return 0;
  return QEM_S_OK;
}
