// CqemXmlReference: one reference of an XML signature as the XML-signature component describes it.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

// Views (der, digestValue, data) point into the signature element; the record must not
// outlive the description it was read from.
class CqemXmlReference final {
 public:
  CqemXmlReference() = default;
  CqemXmlReference(const CqemXmlReference&) = delete;
  CqemXmlReference& operator=(const CqemXmlReference&) = delete;

  // Reads der (a view of one reference SEQUENCE): [0] digest value, [1] digest method URI,
  // [2] referenced octets, then the tags [3], [4], [5] each around an INTEGER or ENUMERATED
  // (0 when the integer is missing), and an optional [6] with the reference's URI. Reading
  // stops at the first missing element and keeps what was read. 0x21000001 when all six were there, 0 when one was missing, 0xE100FFFA without
  // memory.
  DWORD Read() noexcept;

  CqemString der;            // the whole reference element (view)
  CqemString digestValue;    // the DigestValue octets (view)
  CqemString digestMethod;   // the DigestMethod URI (copy)
  CqemString data;           // the referenced octets after the transforms (view)
  CqemString uri;            // [6], the URI attribute as written (copy); empty without one
  DWORD referenceFlags = 0;  // [5]; bit 0: the octets are a whole document file, bit 1: the
                             // XAdES signed properties
  static constexpr DWORD kSignedProperties = 2;
  DWORD number3 = 0;
  DWORD number4 = 0;
  LONG digestResult = 0;  // -1 failed or not computable, 1 verified (CheckReferences)
  LONG hashSuitable = 0;  // 0 not judged, 1 suitable, -1 not (CheckAlgorithms)
};
