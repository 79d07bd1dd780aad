// CqemCertificate: the CA flag of basicConstraints and the extended key usage, read as structures.
#include <new>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/base/der_cursor.h"
#include "core/ident/oid_to_id.h"
#include "core/ident/suite_ids.h"
#include "core/der/der_tags.h"

// Steps through OCTET STRING, SEQUENCE and first member. 04 05 30 03 01 01 FF gives QEM_S_OK; 04
// 02 30 00 gives 0, since an absent cA means FALSE.
DWORD CqemCertificate::HasCaBasicConstraints() const noexcept {
  CqemExtension* extension = nullptr;
  if (!m_extensions.FindExtension(kQemIdBasicConstraints, &extension) || !extension) return 0;
  // RFC 5280 4.2.1.9: BasicConstraints ::= SEQUENCE { cA BOOLEAN DEFAULT FALSE, pathLen INTEGER OPTIONAL }
  const CqemString& value = extension->m_value;
  CqemDerCursor octets;
  if (octets.ReadNext(value) != kTagOctetString) return 0;
  CqemDerCursor sequence;
  sequence.SetToElement(octets);
  // Both must end at the same position, so bytes after the sequence inside the octet string make
  // the answer 0.
  if (sequence.ReadNext(value) != kTagSequence || sequence.m_dwPosition != octets.m_dwPosition)
    return 0;
  CqemDerCursor ca;
  ca.SetToElement(sequence);
  // A sequence that starts with pathLen has an INTEGER here and is answered as no CA.
  if (ca.ReadNext(value) != kTagBoolean || ca.m_dwContentLength != 1) return 0;
  return value.GetData()[ca.m_dwContentOffset] != 0 ? QEM_S_OK : 0;
}

DWORD CqemCertificate::HasExtendedKeyUsage(LONG id) const noexcept {
#ifndef QEM_CONNECTOR_BUILD
  if (m_bKind == kAttributeCertificate) return 0;
#endif
  CqemExtension* extension = nullptr;
  if (!m_extensions.FindExtension(kQemIdExtKeyUsage, &extension) || !extension) return 0;
  const CqemString& value = extension->m_value;
  CqemDerCursor octets;
  if (octets.ReadNext(value) != kTagOctetString) return 0;
  CqemDerCursor sequence;
  sequence.SetToElement(octets);
  if (sequence.ReadNext(value) != kTagSequence) return 0;
  CqemDerCursor purpose;
  purpose.SetToElement(sequence);
  try {
    // The cursor moves from one purpose to the next; a negative tag, at the end or on unreadable
    // data, stops the search.
    for (LONG tag = purpose.ReadNext(value); tag >= 0; tag = purpose.ReadNext(value)) {
      if (tag != kTagOid) continue;
      CqemString oid;
      // A purpose that cannot be copied out ends the search with 0, even if a later one would
      // match.
      if (value.GetTlv(oid, purpose) != 1) return 0;
      if (CqemOidToId(oid) == id) return QEM_S_OK;
    }
  } catch (const std::bad_alloc&) {}
  return 0;
}
