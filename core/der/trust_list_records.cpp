// The header and the information block at the start of a trust-list file.
#include "core/der/trust_list_records.h"

#include "core/der/der_file.h"
#include "core/der/der_tags.h"

namespace {

// 0xA2 is the context tag [2] and 0x60 is [APPLICATION 0], both with the constructed bit 0x20 set.
constexpr LONG kTagHeader = 0xA2;
constexpr LONG kTagInfo = 0x60;

// The read result when it failed, 0 for a tag other than the one wanted, else 1.
LONG Expect(LONG tag, LONG wanted) {
  // The sign is tested first, so callers can stop on anything but 1 and still hand a reading
  // failure on unchanged.
  if (tag < 0) return tag;
  return tag == wanted ? 1 : 0;
}

}  // namespace

LONG CqemTrustListHeader::ReadDer(CqemDerFile& file) {
  m_lTag = file.ReadNext();
  // The tag is stored before it is checked, so m_lTag also keeps a wrong tag or the negative
  // result.
  LONG rc = Expect(m_lTag, kTagHeader);
  if (rc != 1) return rc;
  if ((rc = Expect(file.ReadInside(), kTagInteger)) != 1) return rc;
  if (file.ReadInteger(&m_dwVersion) != 0) return 0;
  if ((rc = Expect(file.ReadNext(), kTagEnumerated)) != 1) return rc;
  if (file.ReadEnumerated(&m_dwEnumerated) != 0) return 0;
  if ((rc = Expect(file.ReadNext(), kTagSequence)) != 1) return rc;
  if ((rc = Expect(file.ReadInside(), kTagInteger)) != 1) return rc;
  if (file.ReadInteger(&m_dwFirstNumber) != 0) return 0;
  if ((rc = Expect(file.ReadNext(), kTagInteger)) != 1) return rc;
  if (file.ReadInteger(&m_dwSecondNumber) != 0) return 0;
  return Expect(file.ReadNext(), kTagOctetString);
}

void CqemTrustListInfo::Reset() {
  // Both defaults are whole elements (tag, length, content), the form GetTlv stores, so the length
  // byte 0x08 must match the eight characters.
  static const BYTE kIdentifier[] = {0x80, 0x08, 'S', 'M', 'E', '0', '0', '0', '0', '1'};
  static const BYTE kNumber[] = {0x02, 0x01, 0x01};
  if (m_identifier.SetBytes(kIdentifier, sizeof kIdentifier) != 1) m_identifier.Free();
  if (m_number.SetBytes(kNumber, sizeof kNumber) != 1) m_number.Free();
  m_text.Free();
  m_bListTag = 0;
  m_dwListLength = 0;
  m_dwListStart = 0;
}

// The tag variable holds the element the file stands on, and a step moves on only when its own tag
// matches. With 0x80, 0x82, 0xA3 the 0x81 step is passed over; elements out of order end in 0, as
// do failed reads.
LONG CqemTrustListInfo::ReadDer(CqemDerFile& file) {
  if (file.ReadInside() != kTagInfo) return 0;
  LONG tag = file.ReadInside();
  if (tag == 0x80) {
    if (file.GetTlv(m_identifier) != QEM_S_OK) return 0;
    tag = file.ReadNext();
  }
  if (tag == 0x81) tag = file.ReadNext();
  if (tag == 0x82) {
    if (file.GetTlv(m_number) != QEM_S_OK) return 0;
    tag = file.ReadNext();
  }
  if (tag != 0xA3) return 0;
  m_bListTag = static_cast<BYTE>(tag);
  m_dwListLength = file.GetContentLength();
  m_dwListStart = file.GetContentStart();
  return 1;
}
