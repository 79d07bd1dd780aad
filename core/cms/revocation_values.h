// CqemRevocationValues: the unsigned attribute id-aa-ets-revocationValues (RFC 5126 6.3.4):
// revocation lists, OCSP responses and other values carried with a signature.
#pragma once

#include "core/base/byte_string.h"
#include "core/base/string_table.h"
#include "core/ocsp/ocsp_response_list.h"
#include "platform/os/types.h"

class CqemA1Cursor;
class CqemA1Input;

class CqemRevocationValues final {
 public:
  CqemRevocationValues();
  CqemRevocationValues(const CqemRevocationValues&) = delete;
  CqemRevocationValues& operator=(const CqemRevocationValues&) = delete;
  ~CqemRevocationValues();

  // Deletes every row and record and sets the empty flag again.
  void Reset() noexcept;
  void Clear() noexcept { Reset(); }
  bool IsEmpty() const noexcept { return m_bEmpty != 0; }

  // Reads the RevocationValues SEQUENCE the cursor reads next: [0] a SEQUENCE of revocation
  // lists, [1] a SEQUENCE of BasicOCSPResponses, [2] other values, each optional and in this
  // order. A list or other value becomes a row (column 0 the element, column 1 its start
  // offset in the input and its whole length as two 32-bit numbers); an OCSP response that
  // cannot be read or parsed is dropped. 0x21000001 (the empty flag cleared); 0 for another
  // element, a field without its SEQUENCE, or anything behind the fields (after Reset, the
  // values read before the fault stay).
  DWORD ReadStream(CqemA1Input& input, CqemA1Cursor& cursor);
  // ReadStream over the DER bytes (the value of the attribute).
  DWORD ReadDer(const CqemString& der);

  // Appends the whole attribute: SEQUENCE { OID, SET { SEQUENCE { [0] SEQUENCE lists,
  // [1] SEQUENCE responses, [2] others } } }, each part only when it has entries. 1, or
  // 0xE100FFFA; 0xE100FFFF for a slot without its row or record.
  DWORD EncodeAttribute(CqemString& out) const;

  CqemStringTable m_crlValues;  // two columns: element, offset and length
  CqemOcspResponseList m_ocspValues;
  CqemStringTable m_otherValues;  // two columns: element, offset and length
  BYTE m_bEmpty = 1;
};
