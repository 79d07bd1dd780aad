// CqemNameEntry: one attribute (type and value) of a distinguished name.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemDerCursor;

class CqemNameEntry final {
 public:
  CqemNameEntry() = default;

  // Reads an AttributeTypeAndValue: the SEQUENCE under the cursor, or the first element of
  // source without one. Its first element must be an OBJECT IDENTIFIER (kept with its header,
  // mapped to the suite id); the element after it becomes the value. 0x21000001, or 0 when the
  // first element is no OID (the entry is then unchanged).
  DWORD ReadDer(const CqemString& source, const CqemDerCursor* cursor = nullptr) noexcept;

  // "<short name of the type> = <value text>" (CqemOidName form 0, CqemSetDerText).
  // 0x21000001, or 0xE100FFFA without memory.
  DWORD GetText(CqemString& out) const noexcept;

  // The types must match byte for byte. When this entry's value is a PrintableString, both
  // whole values (tag and length included) are compared after runs of spaces are cut to one
  // space and ASCII letters lowered; otherwise they are compared as they are. So a value with
  // two spaces where the other has one differs (the length octets differ), and values of
  // different string types differ.
  bool IsEqual(const CqemNameEntry& other) const noexcept;

  LONG GetId() const noexcept { return m_lAttributeId; }

  LONG m_lAttributeId = 0;  // suite id of the type (1001 commonName, ...), -1 for an unknown OID
  CqemString m_text;        // text kept with the entry by its owner
  CqemString m_oid;         // the type's OID element
  CqemString m_value;       // the value element (tag, length, content)
  LONG m_lFlags = 0;
};
