// CqemExtractCrlFromPkcs7: ContentInfo -> [0] SignedData -> crls [1] -> first CertificateList.
#include "modules/support/download/crl_from_pkcs7.h"

#include "core/base/der_cursor.h"
#include "platform/os/file.h"

#include <cstring>

namespace {

// 1.2.840.113549.1.7.2, the content bytes of the OID.
constexpr BYTE kSignedDataOid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};

// Steps into the element last read by outer and reads the first element inside it.
LONG FirstInside(const CqemString& der, const CqemDerCursor& outer, CqemDerCursor& inner) {
  inner.Init();
  inner.SetToElement(outer);
  return inner.ReadNext(der);
}

}  // namespace

DWORD CqemExtractCrlFromPkcs7(const char* sourcePath, CqemString& target) {
  if (!sourcePath) return 0;
  CqemString der;
  if (!CqemSucceeded(der.LoadFile(sourcePath)) || der.IsEmpty()) return 0;

  CqemDerCursor contentInfo;
  if (contentInfo.ReadNext(der) != 0x30) return 0;
  CqemDerCursor field;
  if (FirstInside(der, contentInfo, field) != 0x06) return 0;
  if (field.m_dwContentLength != sizeof kSignedDataOid ||
      std::memcmp(der.GetData() + field.m_dwContentOffset, kSignedDataOid, sizeof kSignedDataOid) !=
          0)
    return 0;
  if (field.ReadNext(der) != 0xA0) return 0;
  CqemDerCursor signedData;
  if (FirstInside(der, field, signedData) != 0x30) return 0;

  // SignedData: version, digestAlgorithms, encapContentInfo, [0] certificates, [1] crls, signerInfos.
  CqemDerCursor member;
  LONG tag = FirstInside(der, signedData, member);
  while (tag >= 0 && tag != 0xA1) tag = member.ReadNext(der);
  if (tag != 0xA1) return 0;
  CqemDerCursor crl;
  if (FirstInside(der, member, crl) != 0x30) return 0;  // a CertificateList, not another format
  CqemString image;
  if (!CqemSucceeded(der.GetTlv(image, crl)) || image.IsEmpty()) return 0;

  const bool made = target.IsEmpty();
  if (made && target.SetTempFileName("qem") != QEM_S_OK) return 0;
  if (image.SaveFile(target.GetText(), CREATE_ALWAYS) != QEM_S_OK) {
    if (made) {
      DeleteFileA(target.GetText());
      target.Free();
    }
    return 0;
  }
  return QEM_S_OK;
}
