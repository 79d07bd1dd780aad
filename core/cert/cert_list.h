// CqemCertList: the owning list of certificates; two are the same when their DER images are equal.
#pragma once

#include <memory>

#include "core/base/mem_buffer.h"
#include "platform/os/types.h"

class CqemCertificate;

// The list deletes its certificates from the last one down. Lists are walked from the last
// certificate to the first unless an operation says otherwise.
class CqemCertList {
 public:
  CqemCertList();
  CqemCertList(const CqemCertList&) = delete;
  CqemCertList& operator=(const CqemCertList&) = delete;
  virtual ~CqemCertList();

  void DeleteAll() noexcept;
  DWORD GetCount() const noexcept { return m_certificates.GetCount(); }
  // The certificate at index (still the list's), null past the end.
  CqemCertificate* GetAt(DWORD index) const noexcept {
    return index < m_certificates.GetCount() ? m_certificates[index].get() : nullptr;
  }

  // Appends without the duplicate test: 0x21000001. Throws std::bad_alloc (the certificate is
  // then deleted).
  DWORD Add(std::unique_ptr<CqemCertificate> certificate);

  // The merge rule: the last listed certificate with the same DER image, when there is one,
  // keeps its kind and trust level when it has a kind (or the offered one has none) and its
  // level is at least the offered one; otherwise it takes the offered kind and level and a copy
  // of the offered trust attributes (taken from the last down, so they stand reversed). Either
  // way the offered certificate is deleted and 0 returned. Without a same certificate it is
  // appended: 0x21000001, or 0xE100FFFA when memory runs out (the certificate is deleted).
  DWORD AddUnique(std::unique_ptr<CqemCertificate> certificate) noexcept;
  // The merge rule with a copy of the certificate appended (the caller keeps its own):
  // 0 when listed, 0x21000001 when added, 0xE100FFFF when the copy cannot be made.
  DWORD AddCopyUnique(const CqemCertificate& certificate) noexcept;

  // Index of the last certificate with the same DER image; -1 when none.
  LONG FindLastMatch(const CqemCertificate& certificate) const noexcept;
  // 1 when a certificate with the same DER image is listed, else 0.
  DWORD Contains(const CqemCertificate& certificate) const noexcept {
    return FindLastMatch(certificate) >= 0 ? 1 : 0;
  }

  // Removes the certificate at index, moving the later ones down: 1 with it handed to out
  // (deleted without out), -1 for an index outside the list.
  LONG RemoveAt(LONG index, std::unique_ptr<CqemCertificate>* out = nullptr) noexcept;

  // Recomputes every trust level, from the last certificate to the first: a certificate takes
  // the highest level its issuers reach (their lists merged first, recursively), then the level
  // of any equal anchor (same DER image) that stands strictly higher, together with a copy of
  // that anchor's trust attributes. anchors may be null (every level then becomes 0). Returns
  // the highest level in the list after the merge, 0 for an empty list.
  BYTE MergeTrustLevels(const CqemCertList* anchors) noexcept;

 private:
  CqemMemBuffer<std::unique_ptr<CqemCertificate>> m_certificates;
};
