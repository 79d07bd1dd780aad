// CqemCertList: operations on whole lists, SEQUENCE OF Certificate streams and DER images.
#include <new>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/base/string_list.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/der/a1_cursor.h"
#include "core/der/a1_input.h"
#include "platform/os/file.h"

namespace {

// Certificates are visited from last to first, and the count-down form also copes with an empty
// list: count 3 gives 2, 1, 0.
void CollectInto(const CqemCertList& list, BYTE level, CqemStringList& out) noexcept {
  for (DWORD i = list.GetCount(); i-- > 0;) {
    const CqemCertificate& certificate = *list.GetAt(i);
    if (certificate.m_bTrustLevel == level) {
      for (DWORD k = certificate.m_trustAttributes.GetCount(); k-- > 0;) {
        CqemString* attribute = nullptr;
        if (certificate.m_trustAttributes.GetAt(k, &attribute) != QEM_S_OK) continue;
        try {
          (void)out.AddUnique(*attribute);
        } catch (const std::bad_alloc&) {
          // An attribute that cannot be copied is left out.
        }
      }
    }
    // Issuers are searched even when this certificate has another level. The recursion ends at
    // certificates without issuers, so the issuer lists must not form a circle.
    CollectInto(certificate.m_issuers, level, out);
  }
}

}  // namespace

DWORD CqemCertList::AddAllUnique(const CqemCertList* other) noexcept {
  if (other == nullptr) return 0;
  if (other == this) return 1;  // every certificate is already listed, with its own data
  // Each through the merge rule against the whole list, so a certificate that other holds
  // twice is listed once.
  for (DWORD i = other->GetCount(); i-- > 0;) (void)AddCopyUnique(*other->GetAt(i));
  return 1;
}

DWORD CqemCertList::ReadFromStream(CqemA1Input& input, CqemA1Cursor& cursor) noexcept {
  try {
    // The end is fixed before any element is read. The seek below then leaves the input behind the
    // whole sequence, even if the loop stopped early at a foreign tag or a failed read.
    const DWORD outerEnd = cursor.m_dwContentOffset + cursor.m_dwContentLength;
    if (cursor.m_dwContentLength > 0) {
      // The elements are read with a copy, so the caller's cursor stays on the outer sequence.
      CqemA1Cursor element(cursor);
      LONG remaining = static_cast<LONG>(cursor.m_dwContentLength);
      LONG tag = element.ReadInside(input);
      while (tag == 0x30 && remaining > 0) {
        auto certificate = std::make_unique<CqemCertificate>();
        if (CqemSucceeded(element.GetTlv(input, certificate->m_der))) {
          // An element takes its header and its content from the remaining bytes: 1200 with
          // elements of 700 and 500 goes to 500, then 0. An element claiming more than is left
          // counts as the last one.
          const LONG used = static_cast<LONG>(element.m_dwHeaderLength + element.m_dwContentLength);
          remaining = used >= remaining ? 0 : remaining - used;
          (void)certificate->Decode();
          (void)AddUnique(std::move(certificate));
        } else {
          break;
        }
        // Without this stop ReadNext would go on to whatever follows the sequence.
        if (remaining == 0) break;
        tag = element.ReadNext(input);
      }
    }
    (void)input.Seek(static_cast<LONG>(outerEnd), FILE_BEGIN);
  } catch (const std::bad_alloc&) {
    // What was read before memory ran out stays listed.
  }
  return 1;
}

DWORD CqemCertList::WriteDerToHandle(HANDLE handle) const noexcept {
  for (DWORD i = 0; i < GetCount(); ++i) {
    // The images are written back to back in list order. After a failure, the earlier ones remain
    // written.
    const DWORD result = GetAt(i)->m_der.WriteToHandle(handle);
    if (result != 1) return result;
  }
  return 1;
}

DWORD CqemCertList::SharesCertificateWith(const CqemCertList* other) const noexcept {
  if (other == nullptr) return 0;
  for (DWORD i = GetCount(); i-- > 0;)
    if (other->Contains(*GetAt(i)) != 0) return 1;
  return 0;
}

DWORD CqemCertList::RemoveAll(const CqemCertList* other) noexcept {
  if (other == nullptr) return 0;
  // The loop below would shrink the very list it walks, so a list removed from itself is emptied
  // in one step.
  if (other == this) {
    DeleteAll();
    return 0;
  }
  for (DWORD i = other->GetCount(); i-- > 0;) {
    // Each entry of other removes at most one match, so a certificate listed twice here needs two
    // entries there to vanish completely.
    const LONG index = FindLastMatch(*other->GetAt(i));
    if (index >= 0) (void)RemoveAt(index);
  }
  return 0;
}

DWORD CqemCertList::GetDerImages(CqemString& out) const noexcept {
  (void)out.SetBytes(nullptr, 0);
  for (DWORD i = 0; i < GetCount(); ++i) {
    const CqemString& image = GetAt(i)->m_der;
    if (image.IsEmpty() != 0) continue;
    // The result is all or nothing: when an append fails, the images gathered so far are dropped
    // too.
    if (!CqemSucceeded(out.AppendBytes(image.GetText(), image.GetLength()))) {
      (void)out.SetBytes(nullptr, 0);
      return 0xE100FFFAu;
    }
  }
  return 1;
}

DWORD CqemCertList::CollectTrustAttributes(BYTE level, CqemStringList& out) const noexcept {
  CollectInto(*this, level, out);
  // The count includes whatever out held before the call.
  return out.GetCount();
}

DWORD CqemCertList::FindByIssuerAndSerial(const CqemString& image,
                                          CqemCertificate** out) const noexcept {
  if (out == nullptr) return 0;
  *out = nullptr;
  try {
    CqemString candidate;
    for (DWORD i = 0; i < GetCount(); ++i) {
      if (GetAt(i)->GetIssuerAndSerial(candidate) != 1) continue;
      // The caller's image must equal the encoding that GetIssuerAndSerial builds. The first match
      // in list order wins, and *out points to the list's own certificate, not a copy.
      if (candidate.IsEqual(image) != 0) {
        *out = GetAt(i);
        return QEM_S_OK;
      }
    }
  } catch (const std::bad_alloc&) {
    // Not found for want of memory.
  }
  return 0;
}
