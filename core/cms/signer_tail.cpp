// The certificates, revocation lists and signer infos at the end of the signed CMS types.
#include "core/cms/internal/signer_tail.h"

#include <memory>
#include <utility>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/internal/stream_walk.h"
#include "core/cms/signer_info_list.h"
#include "core/der/a1_cursor.h"
#include "core/der/a1_input.h"

namespace {

// The certificates of the [0] set the cursor read last.
bool ReadCertificates(CqemA1Input& input, CqemA1Cursor& cursor, CqemCertList& list) {
  // A definite set ends with -1 at the child's limit. An indefinite one ends with tag 0, and the
  // parent must then be moved there, since its header gave no length to step over.
  CqemA1Cursor child = qem::cms::Inside(cursor);
  for (;;) {
    const LONG tag = child.ReadNext(input);
    if (tag == -1 && !cursor.m_bIndefinite) return true;
    if (tag == 0 && cursor.m_bIndefinite) {
      cursor.m_dwPosition = child.m_dwPosition;
      return true;
    }
    if (tag <= 0 || child.m_bIndefinite) return false;
    // Other certificate forms carry context tags in CMS and are passed over.
    if (tag != 0x30) continue;
    auto certificate = std::make_unique<CqemCertificate>();
    // The results of Decode and AddUnique are dropped: a certificate that does not decode is still
    // offered to the list and does not end the reading.
    if (child.GetTlv(input, certificate->m_der) != QEM_S_OK) return false;
    (void)certificate->Decode();
    (void)list.AddUnique(std::move(certificate));
  }
}

}  // namespace

namespace qem::cms {

// Expects field directly before the optional certificates. tag holds the element read last, so an
// absent [0] or [1] falls through to the next test.
DWORD ReadCertificatesAndSigners(CqemA1Input& input, CqemA1Cursor& field,
                                 CqemCertList& certificates, CqemSignerInfoList& signers) {
  LONG tag = field.ReadNext(input);
  if (tag == 0xA0) {
    if (!ReadCertificates(input, field, certificates)) return 0;
    tag = field.ReadNext(input);
  }
  if (tag == 0xA1) {
    if (field.m_bIndefinite) return 0;
    tag = field.ReadNext(input);
  }
  if (tag != 0x31) return 0;
  return signers.ReadFromStream(input, field);
}

}  // namespace qem::cms
