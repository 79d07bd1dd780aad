// CqemTrustListFile: one signed trust list ("qemTrust*.stl", a Microsoft Certificate Trust List).
#include "core/trust/trust_list_file.h"

#include <memory>
#include <new>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/crypto/digest.h"
#include "core/base/der_cursor.h"
#include "core/ident/algorithm_ids.h"
#include "core/ident/oid_to_id.h"
#include "core/trust/internal/signed_list.h"
#include "core/ident/suite_ids.h"
#include "core/der/der_tags.h"

namespace {


// Reads one signed trust list and finds which certificates of the accompanying set it names. Read
// loads the file, has ReadSignedList take it apart, keeps the signer in m_signer and passes
// content and certificates to ReadList. ReadList walks the fields once in their fixed order,
// matches the subjects' digests against the set and puts the matches, with the list's usages, into
// m_trusted. Both methods drop earlier results first, so one object can read many files. After a
// result other than QEM_S_OK the members may be partly filled and must not be used.
bool IsTime(LONG tag) noexcept { return tag == kTagUtcTime || tag == kTagGeneralizedTime; }

// The digest id named by the AlgorithmIdentifier under element: 0 when the element is no
// AlgorithmIdentifier (no OID first), SHA-512 when it names no digest the suite knows.
DWORD SubjectAlgorithm(const CqemString& content, const CqemDerCursor& element) {
  CqemDerCursor inner;
  inner.SetToElement(element);
  // Subjects are SEQUENCEs, so the element that holds them does not start with an OID. The 0 tells
  // ReadList to keep the element as the subjects instead of stepping past it.
  if (inner.ReadNext(content) != kTagOid) return 0;
  CqemString oid;
  if (content.GetTlv(oid, inner) != 1) return kQemIdSha512;
  const LONG id = CqemOidToId(oid);
  return CqemIsDigestAlgorithm(id) ? static_cast<DWORD>(id) : kQemIdSha512;
}

}  // namespace

CqemTrustListFile::CqemTrustListFile() = default;

CqemTrustListFile::~CqemTrustListFile() = default;

void CqemTrustListFile::Clear() noexcept {
  m_trusted.DeleteAll();
  m_usages.DeleteAll();
  m_signer.m_der.Free();
  (void)m_signer.Decode();  // an empty image: every parsed field emptied
  m_signer.m_bKind = CqemCertificate::kOrdinary;
}

DWORD CqemTrustListFile::Read(const char* fileName) noexcept {
  // Runs before the null check, so that a refused call leaves no results of the previous file.
  Clear();
  if (!fileName) return 0;
  try {
    CqemString image;
    if (image.LoadFile(fileName) != 1 || image.GetLength() == 0) return 0;
    qem::trust::SignedList list;
    if (qem::trust::ReadSignedList(image, list) != QEM_S_OK) return 0;
    if (m_signer.m_der.SetBytes(list.signerDer.GetData(), list.signerDer.GetLength()) != 1 ||
        m_signer.Decode() != 1)
      return 0;
    return ReadList(list.content, list.certificates);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

DWORD CqemTrustListFile::ReadList(const CqemString& content,
                                  const CqemCertList& certificates) noexcept {
  m_trusted.DeleteAll();
  m_usages.DeleteAll();
  try {
    CqemDerCursor field;
    LONG tag = field.ReadNext(content);

    if (tag == kTagSequence) {
      CqemDerCursor usage;
      usage.SetToElement(field);
      // The first element that is not an OID ends the usages without failing the list.
      for (LONG inner = usage.ReadNext(content); inner == kTagOid;
           inner = usage.ReadNext(content)) {
        CqemString oid;
        if (content.GetTlv(oid, usage) != 1) return 0;
        if (CqemIsErrorCode(m_usages.AddUnique(oid))) return 0;
      }
      tag = field.ReadNext(content);
    }
    if (tag == kTagOctetString) tag = field.ReadNext(content);  // listIdentifier
    if (IsTime(tag)) tag = field.ReadNext(content);             // thisUpdate
    if (IsTime(tag)) tag = field.ReadNext(content);             // nextUpdate
    DWORD algorithm = tag == kTagSequence ? SubjectAlgorithm(content, field) : 0;
    if (algorithm != 0)
      tag = field.ReadNext(content);
    else
      algorithm = kQemIdSha512;  // no subjectAlgorithm to take
    // A version or sequenceNumber stands where no field of this reader may: the list fails.
    if (tag != kTagSequence) return 0;

    // The digest of every certificate of the set, computed once.
    std::vector<CqemString> digests(certificates.GetCount());
    for (DWORD i = 0; i < certificates.GetCount(); ++i) {
      // A digest that fails is left empty, and the matching below skips empty ones, so that
      // certificate is never trusted. The index in digests is the index in the set.
      if (CqemDigest(algorithm, certificates.GetAt(i)->m_der, digests[i], false) != 1)
        digests[i].Free();
    }

    CqemDerCursor subject;
    subject.SetToElement(field);
    // Whatever ends this loop, the subjects matched so far stay and the list still succeeds.
    for (LONG inner = subject.ReadNext(content); inner == kTagSequence;
         inner = subject.ReadNext(content)) {
      CqemDerCursor identifier;
      identifier.SetToElement(subject);
      // A subject without a leading OCTET STRING is passed over; it does not fail the list.
      if (identifier.ReadNext(content) != kTagOctetString) continue;
      CqemString wanted;
      if (content.GetTlvContent(wanted, identifier) != 1 || wanted.GetLength() == 0) continue;
      for (DWORD i = 0; i < certificates.GetCount(); ++i) {
        if (digests[i].GetLength() == 0 || !digests[i].IsEqual(wanted)) continue;
        // A copy, because the set is the caller's and, when called from Read, dies with the local
        // list there.
        if (m_trusted.AddCopyUnique(*certificates.GetAt(i)) == QEM_E_EXCEPTION) return 0;
        break;
      }
    }

    // Runs after all matching, so each trusted certificate gets the full set of usages. Usages A,
    // B are added as B, A, since the inner loop counts down.
    for (DWORD i = m_trusted.GetCount(); i-- > 0;) {
      CqemCertificate* certificate = m_trusted.GetAt(i);
      for (DWORD u = m_usages.GetCount(); u-- > 0;) {
        CqemString* usage = nullptr;
        if (m_usages.GetAt(u, &usage) == QEM_S_OK && usage &&
            CqemIsErrorCode(certificate->m_trustAttributes.AddUnique(*usage)))
          return 0;
      }
    }
    return QEM_S_OK;
  } catch (const std::bad_alloc&) {
    // Memory can run out between matching and adding the usages, so certificates without their
    // usages are dropped here.
    m_trusted.DeleteAll();
    return 0;
  }
}
