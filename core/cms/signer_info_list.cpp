// CqemSignerInfoList: reading the signerInfos SET and the checks over all signers.
#include "core/cms/signer_info_list.h"

#include <memory>
#include <new>

#include "core/base/result_codes.h"
#include "core/base/string_table.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/cms_content.h"
#include "core/cms/internal/stream_walk.h"
#include "core/cms/signer_info.h"
#include "core/der/a1_cursor.h"
#include "core/der/a1_input.h"
#include "core/ident/algorithm_ids.h"
#include "core/protocol/protocol_section.h"
#include "platform/contract/verify_codes.h"

// Owns the signers of a message and runs the per-signer steps over them. ReadFromStream fills the
// list; CheckMessageDigests and VerifySignatures then store results in each signer and write them
// to the protocol, while CollectSignerCertificates gives the signers their own certificate copies.
// CheckAlgorithms depends on those results, and GetAlgorithmStatus and GetAlgorithmOids in turn
// read the suitability fields it sets.
CqemSignerInfoList::CqemSignerInfoList() = default;

CqemSignerInfoList::~CqemSignerInfoList() { DeleteAll(); }

// Works from the end and takes each signer out of its slot before erasing the slot, so the signer
// is destroyed only after the list has shrunk.
void CqemSignerInfoList::DeleteAll() noexcept {
  while (m_signers.GetCount()) {
    const std::unique_ptr<CqemSignerInfo> last = std::move(m_signers[m_signers.GetCount() - 1]);
    m_signers.EraseRange(m_signers.end() - 1, m_signers.end());
  }
}

CqemSignerInfo* CqemSignerInfoList::GetSigner(DWORD index) const noexcept {
  return index < m_signers.GetCount() ? m_signers[index].get() : nullptr;
}

DWORD CqemSignerInfoList::Add(std::unique_ptr<CqemSignerInfo> signer) {
  m_signers.Add(std::move(signer));
  return QEM_S_OK;
}

// Gives 1, or -1 for an index outside the list. Without out, the removed signer is destroyed on
// return; with it, ownership passes to the caller. Later signers move down by one index.
LONG CqemSignerInfoList::RemoveAt(LONG index, std::unique_ptr<CqemSignerInfo>* out) noexcept {
  if (index < 0 || static_cast<DWORD>(index) >= m_signers.GetCount()) return -1;
  std::unique_ptr<CqemSignerInfo> removed = std::move(m_signers[static_cast<DWORD>(index)]);
  m_signers.EraseRange(m_signers.begin() + index, m_signers.begin() + index + 1);
  if (out) *out = std::move(removed);
  return 1;
}

// Appends to whatever the list already holds. On a failure the signers read before it stay in the
// list, while the broken one is dropped.
DWORD CqemSignerInfoList::ReadFromStream(CqemA1Input& input, CqemA1Cursor& cursor) {
  CqemA1Cursor child = qem::cms::Inside(cursor);
  for (;;) {
    const LONG tag = child.ReadNext(input);
    // How the SET may end depends on its length form: a definite one by running out (-1), an
    // indefinite one by its marker (0). The opposite pairings fall through to the tag test and
    // give 0.
    if (tag == -1 && !cursor.m_bIndefinite) break;  // the SET is used up
    if (tag == 0 && cursor.m_bIndefinite) {
      cursor.m_dwPosition = child.m_dwPosition;
      break;
    }
    if (tag != 0x30) return 0;
    auto signer = std::make_unique<CqemSignerInfo>();
    if (signer->Read(input, child) != QEM_S_OK) return 0;
    (void)Add(std::move(signer));
  }
  return QEM_S_OK;
}

// True only if there is at least one signer and each one passes. The loop does not stop at a
// failure, so the remaining signers still get their result and protocol section.
bool CqemSignerInfoList::CheckMessageDigests(CqemCmsContent& content) {
  bool all = GetCount() > 0;
  for (DWORD i = 0; i < GetCount(); ++i) {
    CqemProtocolSection section;
    section.OpenMessageDigest(static_cast<LONG>(i));
    CqemSignerInfo* signer = GetSigner(i);
    if (!signer) {
      all = false;
      continue;
    }
    const DWORD status = signer->CheckMessageDigest(content);
    section.SetMessageDigestResult(status);
    if (!CqemSucceeded(status)) all = false;
  }
  return all;
}

bool CqemSignerInfoList::VerifySignatures(CqemCmsContent& content,
                                          const CqemCertList& certificates) {
  bool all = GetCount() > 0;
  for (DWORD i = 0; i < GetCount(); ++i) {
    CqemProtocolSection section;
    section.OpenSignature(static_cast<LONG>(i));
    CqemSignerInfo* signer = GetSigner(i);
    if (!signer) {
      all = false;
      continue;
    }
    const CqemCertificate* certificate = nullptr;
    if (!signer->m_signerCertificate.m_der.IsEmpty()) {
      certificate = &signer->m_signerCertificate;
    } else {
      // A certificate found by the sid serves this check only. It is not stored in the signer, so
      // GetStatus goes on treating the signer as having none until SetSignerCertificate is called.
      CqemCertificate* found = nullptr;
      if (certificates.FindByIssuerAndSerial(signer->m_sidDer, &found) == QEM_S_OK)
        certificate = found;
    }
    // Called even with a null certificate, because VerifySignature then resets an earlier
    // signature result to -1.
    const DWORD status = signer->VerifySignature(content, certificate);
    // A signer without certificate has no result of its own in the protocol.
    if (certificate) section.SetSignatureResult(status);
    if (!CqemSucceeded(status)) all = false;
  }
  return all;
}

// Stores a copy in each signer that has no certificate yet and leaves the others alone. An empty
// list gives true here, unlike in the two checks above.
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

DWORD CqemSignerInfoList::GetAlgorithmStatus() {
  // A stored status other than valid is returned without looking at the signers again, while a
  // valid one is worked out anew on each call. The suitability fields start at -1, so asking
  // before CheckAlgorithms records the algorithms as unsuitable.
  if (m_dwAlgorithmStatus != QEM_S_VERIFY_VALID) return m_dwAlgorithmStatus;
  for (DWORD i = 0; i < GetCount(); ++i) {
    const CqemSignerInfo* signer = GetSigner(i);
    if (signer->m_lDigestAlgorithmSuitability != 1 ||
        signer->m_lSignatureAlgorithmSuitability != 1) {
      m_dwAlgorithmStatus = QEM_W_VERIFY_ALGORITHM_UNSUITABLE;
      break;
    }
  }
  return m_dwAlgorithmStatus;
}

// Selects by suitability, not by the check results as the signer's own GetAlgorithmOids does. An
// algorithm whose field is not 1 leaves its text empty and is not an error.
DWORD CqemSignerInfoList::GetAlgorithmOids(DWORD index, CqemString& digestOidText,
                                           CqemString& signatureOidText) const {
  digestOidText.Free();
  signatureOidText.Free();
  const CqemSignerInfo* signer = GetSigner(index);
  if (signer == nullptr) return QEM_E_EXCEPTION;
  if (signer->m_lDigestAlgorithmSuitability == 1 &&
      CqemAlgIdToOid(signer->m_lDigestAlgorithmId, digestOidText) != QEM_S_OK)
    return QEM_E_EXCEPTION;
  if (signer->m_lSignatureAlgorithmSuitability == 1) {
    LONG id = 0;
    // The digest algorithm is passed too, since a signature algorithm that names only the RSA key
    // does not tell the scheme by itself.
    if (CqemResolveSignatureAlgorithm(id, &signer->m_signatureAlgorithmDer,
                                      &signer->m_digestAlgorithmDer) != QEM_S_OK ||
        CqemAlgIdToOid(id, signatureOidText) != QEM_S_OK)
      return QEM_E_EXCEPTION;
  }
  return QEM_S_OK;
}

// The padding kind is worked out by VerifySignature and is 0 until that has run, even for a PSS
// signer. padKind may be null when it is not wanted.
DWORD CqemSignerInfoList::GetSignatureScheme(DWORD index, CqemString& parameters,
                                             LONG* padKind) const {
  const CqemSignerInfo* signer = GetSigner(index);
  if (signer == nullptr) return QEM_E_EXCEPTION;
  parameters = signer->m_signatureAlgorithmDer;
  if (padKind) *padKind = signer->m_lPadKind;
  return QEM_S_OK;
}

// Gives the worst outcome over the signers, or 0 for an empty list.
LONG CqemSignerInfoList::CheckAlgorithms(const CqemCertList& certificates) {
  DWORD largest = 0;
  for (DWORD i = 0; i < GetCount(); ++i) {
    CqemSignerInfo* signer = GetSigner(i);
    if (!signer) return -1;
    (void)signer->CheckAlgorithms(certificates);
    // Compared as DWORD, -1 becomes 4294967295 and beats the other values. Fields 1 and 0 give 1,
    // while 1 and -1 give 4294967295, which the cast at the end turns back into -1.
    for (LONG value :
         {signer->m_lDigestAlgorithmSuitability, signer->m_lSignatureAlgorithmSuitability})
      if (static_cast<DWORD>(value) > largest) largest = static_cast<DWORD>(value);
  }
  return static_cast<LONG>(largest);
}

DWORD CqemSignerInfoList::GetSigningTime(DWORD index, CqemTime& out) const {
  const CqemSignerInfo* signer = GetSigner(index);
  return signer ? signer->GetSigningTime(out) : 0;
}

// Writes one row per signer with the sid bytes in its single column. Rows added before a memory
// failure stay in the table.
DWORD CqemSignerInfoList::GetSignerIdentifiers(CqemStringTable& out) const noexcept {
  out.DeleteAll();
  out.SetColumnCount(1);
  for (DWORD i = 0; i < GetCount(); ++i) {
    const CqemSignerInfo* signer = GetSigner(i);
    if (!signer) continue;
    CqemStringArray* row = out.AddRow();
    if (!row ||
        row->GetAt(0)->SetBytes(signer->m_sidDer.GetData(), signer->m_sidDer.GetLength()) != 1)
      return QEM_E_MEMORY;
  }
  return QEM_S_OK;
}
