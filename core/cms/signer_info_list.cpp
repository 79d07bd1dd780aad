// CqemSignerInfoList: reading the signerInfos SET and the checks over all signers.
#include "core/cms/signer_info_list.h"

#include <memory>
#include <new>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/cms_content.h"
#include "core/cms/internal/stream_walk.h"
#include "core/cms/signer_info.h"
#include "core/der/a1_cursor.h"
#include "core/der/a1_input.h"

CqemSignerInfoList::~CqemSignerInfoList() { DeleteAll(); }

void CqemSignerInfoList::DeleteAll() noexcept {
  for (DWORD i = GetCount(); i-- > 0;) {
    void* element = nullptr;
    if (RemoveAt(static_cast<LONG>(i), &element) == 1) delete static_cast<CqemSignerInfo*>(element);
  }
}

CqemSignerInfo* CqemSignerInfoList::GetSigner(DWORD index) const noexcept {
  void* element = nullptr;
  return GetAt(index, &element) == QEM_S_OK ? static_cast<CqemSignerInfo*>(element) : nullptr;
}

DWORD CqemSignerInfoList::ReadFromStream(CqemA1Input& input, CqemA1Cursor& cursor) {
  CqemA1Cursor child = qem::cms::Inside(cursor);
  for (;;) {
    const LONG tag = child.ReadNext(input);
    if (tag == -1 && !cursor.m_bIndefinite) break;  // the SET is used up
    if (tag == 0 && cursor.m_bIndefinite) {
      cursor.m_dwPosition = child.m_dwPosition;
      break;
    }
    if (tag != 0x30) return 0;
    auto signer = std::make_unique<CqemSignerInfo>();
    if (signer->Read(input, child) != QEM_S_OK) return 0;
    Add(signer.get());
    (void)signer.release();
  }
  return QEM_S_OK;
}

bool CqemSignerInfoList::CheckMessageDigests(CqemCmsContent& content) {
  bool all = GetCount() > 0;
  for (DWORD i = 0; i < GetCount(); ++i)
    if (static_cast<LONG>(GetSigner(i)->CheckMessageDigest(content)) <= 0) all = false;
  return all;
}

bool CqemSignerInfoList::VerifySignatures(CqemCmsContent& content, const CqemCertList& certificates) {
  bool all = GetCount() > 0;
  for (DWORD i = 0; i < GetCount(); ++i) {
    CqemSignerInfo* signer = GetSigner(i);
    const CqemCertificate* certificate = nullptr;
    if (!signer->m_signerCertificate.m_der.IsEmpty()) {
      certificate = &signer->m_signerCertificate;
    } else {
      CqemCertificate* found = nullptr;
      if (certificates.FindByIssuerAndSerial(signer->m_sidDer, &found) == QEM_S_OK) certificate = found;
    }
    if (static_cast<LONG>(signer->VerifySignature(content, certificate)) <= 0) all = false;
  }
  return all;
}

bool CqemSignerInfoList::CollectSignerCertificates(const CqemCertList& certificates) {
  bool all = true;
  for (DWORD i = 0; i < GetCount(); ++i) {
    CqemSignerInfo* signer = GetSigner(i);
    if (!signer->m_signerCertificate.m_der.IsEmpty()) continue;
    CqemCertificate* found = nullptr;
    if (certificates.FindByIssuerAndSerial(signer->m_sidDer, &found) != QEM_S_OK ||
        signer->SetSignerCertificate(*found) != 1)
      all = false;
  }
  return all;
}

DWORD CqemSignerInfoList::GetSignatureScheme(DWORD index, CqemString& parameters, LONG* padKind) const {
  const CqemSignerInfo* signer = GetSigner(index);
  if (signer == nullptr) return QEM_E_EXCEPTION;
  parameters = signer->m_signatureAlgorithmDer;
  if (padKind) *padKind = signer->m_lPadKind;
  return QEM_S_OK;
}
