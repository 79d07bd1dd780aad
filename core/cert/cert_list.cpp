// CqemCertList: adding with the merge rule, finding by DER image and merging trust levels.
#include "core/cert/cert_list.h"

#include <new>
#include <utility>

#include "core/cert/certificate.h"
#include "core/base/guard.h"

namespace {

bool SameImage(const CqemCertificate& a, const CqemCertificate& b) noexcept {
  return a.m_der.IsEqual(b.m_der) != 0;
}

// listed takes over kind, level and the trust attributes (taken from the last down) of offered.
void TakeOver(CqemCertificate& listed, const CqemCertificate& offered) noexcept {
  listed.m_bKind = offered.m_bKind;
  listed.m_bTrustLevel = offered.m_bTrustLevel;
  listed.m_trustAttributes.DeleteAll();
  for (DWORD i = offered.m_trustAttributes.GetCount(); i-- > 0;) {
    CqemString* attribute = nullptr;
    if (offered.m_trustAttributes.GetAt(i, &attribute) != QEM_S_OK) continue;
    try {
      (void)listed.m_trustAttributes.AddUnique(*attribute);
    } catch (const std::bad_alloc&) {
      // An attribute that cannot be copied is left out; the level still counts.
    }
  }
}

// The merge test against the listed certificates: true when one with the same image was
// found (and merged with), so the offered one is not added.
bool MergeIntoListed(const CqemCertList& list, const CqemCertificate& offered) noexcept {
  const LONG index = list.FindLastMatch(offered);
  if (index < 0) return false;
  CqemCertificate& listed = *list.GetAt(static_cast<DWORD>(index));
  const bool keepKind = listed.m_bKind != 0 || offered.m_bKind == 0;
  if (!(keepKind && listed.m_bTrustLevel >= offered.m_bTrustLevel)) TakeOver(listed, offered);
  return true;
}

}  // namespace

CqemCertList::CqemCertList() = default;

CqemCertList::~CqemCertList() { DeleteAll(); }

void CqemCertList::DeleteAll() noexcept {
  while (m_certificates.GetCount()) {
    std::unique_ptr<CqemCertificate> last =
        std::move(m_certificates[m_certificates.GetCount() - 1]);
    m_certificates.EraseRange(m_certificates.end() - 1, m_certificates.end());
  }
}

DWORD CqemCertList::Add(std::unique_ptr<CqemCertificate> certificate) {
  m_certificates.Add(std::move(certificate));
  return QEM_S_OK;
}

DWORD CqemCertList::AddUnique(std::unique_ptr<CqemCertificate> certificate) noexcept {
  if (!certificate) return QEM_E_NULL_POINTER;
  if (MergeIntoListed(*this, *certificate)) return 0;
  try {
    return Add(std::move(certificate));
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}

DWORD CqemCertList::AddCopyUnique(const CqemCertificate& certificate) noexcept {
  if (MergeIntoListed(*this, certificate)) return 0;
  try {
    return Add(std::make_unique<CqemCertificate>(certificate));
  } catch (...) {
    return qem::Caught(__func__, QEM_E_EXCEPTION);
  }
}

LONG CqemCertList::FindLastMatch(const CqemCertificate& certificate) const noexcept {
  for (DWORD i = m_certificates.GetCount(); i-- > 0;)
    if (m_certificates[i] && SameImage(*m_certificates[i], certificate))
      return static_cast<LONG>(i);
  return -1;
}

LONG CqemCertList::RemoveAt(LONG index, std::unique_ptr<CqemCertificate>* out) noexcept {
  if (index < 0 || static_cast<DWORD>(index) >= m_certificates.GetCount()) return -1;
  std::unique_ptr<CqemCertificate> removed = std::move(m_certificates[static_cast<DWORD>(index)]);
  m_certificates.EraseRange(m_certificates.begin() + index, m_certificates.begin() + index + 1);
  if (out) *out = std::move(removed);
  return 1;
}

BYTE CqemCertList::MergeTrustLevels(const CqemCertList* anchors) noexcept {
  BYTE highest = 0;
  for (DWORD i = m_certificates.GetCount(); i-- > 0;) {
    CqemCertificate* certificate = m_certificates[i].get();
    if (!certificate) continue;
    certificate->m_bTrustLevel = certificate->m_issuers.MergeTrustLevels(anchors);
    for (DWORD a = anchors ? anchors->GetCount() : 0; a-- > 0;) {
      const CqemCertificate* anchor = anchors->GetAt(a);
      if (!anchor || !SameImage(*anchor, *certificate) ||
          anchor->m_bTrustLevel <= certificate->m_bTrustLevel)
        continue;
      const BYTE kind = certificate->m_bKind;
      TakeOver(*certificate, *anchor);
      certificate->m_bKind = kind;  // only the level and the attributes travel
    }
    if (certificate->m_bTrustLevel > highest) highest = certificate->m_bTrustLevel;
  }
  return highest;
}
