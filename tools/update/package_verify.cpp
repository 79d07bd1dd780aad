// The update package check: reader checks of the first signer, the signer certificate under
// the built-in key, and the content written to a new file.
#include "tools/update/package_verify.h"

#include "tools/update/update_build_settings.h"
#include "core/der/a1_input_string.h"
#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/der/time_value.h"
#include "core/cms/cms_reader.h"
#include "core/crypto/crypto_provider.h"
#include "platform/os/file.h"

namespace {

constexpr DWORD kFirstSigner = 0;

// sha256WithRSAEncryption, sha384WithRSAEncryption, sha512WithRSAEncryption.
constexpr LONG kCertificateSignatureIds[] = {1209, 1210, 1229};

bool IsStrongCertificateSignature(LONG id) {
  for (LONG allowed : kCertificateSignatureIds)
    if (id == allowed) return true;
  return false;
}

}  // namespace

const CqemString& CqemUpdPackageSigningKey() {
  static const CqemString key = [] {
    CqemString bytes;
    if (bytes.SetBytes(update::kPackageSigningKey, sizeof update::kPackageSigningKey) != 1)
      throw std::bad_alloc();
    return bytes;
  }();
  return key;
}

bool CqemUpdCheckSignerCertificate(const CqemCmsReaderCertificate& certificate) noexcept {
  try {
    if (certificate.m_bKind == CqemCmsReaderCertificate::kNotCertificate) return false;
    if (!IsStrongCertificateSignature(certificate.m_lSignatureAlgorithmId)) return false;
    const CqemTime now = CqemTime::GetCurrentLocalTime();
    if (certificate.m_notBefore.GetKind() != 0 || certificate.m_notAfter.GetKind() != 0 ||
        now.IsEarlier(certificate.m_notBefore) || now.IsLater(certificate.m_notAfter))
      return false;
    return CqemCryptoProvider::Instance().VerifyWithAlgorithmId(
               static_cast<DWORD>(certificate.m_lSignatureAlgorithmId), certificate.m_tbs,
               certificate.m_signature, CqemUpdPackageSigningKey(), nullptr) == QEM_S_OK;
  } catch (const std::exception&) {
    // A check says no; the provider throws only for strings without storage.
    return false;
  }
}

DWORD CqemUpdVerifyPackage(const char* outputPath, const char* packagePath,
                           CqemString* content) noexcept {
  if (!outputPath || !packagePath) return 0;
  try {
    CqemString package;
    if (package.LoadFile(packagePath) != 1 || package.IsEmpty()) return 0;
    CqemA1InputString input(package.GetData(), package.GetLength());
    CqemCmsReader reader;
    if (reader.Read(input) != QEM_S_OK) return 0;
    if (reader.m_content.m_bKind != 1) return 0;
    if (reader.CheckSignerDigest(kFirstSigner) != QEM_S_OK) return 0;
    const CqemCmsReaderCertificate* signer = nullptr;
    if (reader.VerifySigner(&signer, kFirstSigner) != QEM_S_OK || !signer) return 0;
    if (reader.GetSignerCount() == 0) return 0;
    if (!CqemUpdCheckSignerCertificate(*signer)) return 0;
    if (reader.m_content.m_data.SaveFile(outputPath, CREATE_NEW) != QEM_S_OK) return 0;
    if (content) content->MoveFrom(reader.m_content.m_data);
    return QEM_S_OK;
  } catch (const std::exception&) {
    return 0;
  }
}
