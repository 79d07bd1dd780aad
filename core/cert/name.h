// CqemName: a distinguished name as the list of its attributes.
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/id_record_list.h"
#include "core/cert/name_entry.h"
#include "platform/os/types.h"

class CqemDerCursor;

class CqemName final {
 public:
  CqemName() = default;
  CqemName(const CqemName&) = delete;
  CqemName& operator=(const CqemName&) = delete;

  // Reads a Name: the first element of source, or the first element inside the cursor's
  // element. Every AttributeTypeAndValue of every RDN becomes one entry, in DER order;
  // attributes that do not start with an OID are dropped; the walk ends at the first element
  // of the RDN level that is not a SET. 1 on success, also for a name without attributes,
  // and m_der then holds the Name element; 0 (entries deleted, m_der unchanged) when the
  // element is not a SEQUENCE.
  DWORD ReadDer(const CqemString& source, const CqemDerCursor* cursor = nullptr) noexcept;

  // One line per attribute (CqemNameEntry::GetText), each ended by CR LF; the flags are not
  // used. 1, or 0xE100FFFA without memory.
  DWORD GetText(CqemString& out, DWORD flags = 0) const noexcept;

  // Same number of entries and each entry equal to the other's at its position, this name's
  // entry deciding the comparison (CqemNameEntry::IsEqual). Two empty names are equal.
  bool IsEqual(const CqemName& other) const noexcept;

  // Empties out and counts the entries with the attribute id; the n-th of them (0-based) has
  // its value's text (CqemSetDerText) written to out and n + 1 is returned; otherwise
  // the number of entries with that id.
  DWORD GetNthValue(LONG id, CqemString& out, WORD n) const noexcept;

  // The name as DER, one RDN SET per entry: SEQUENCE { SET { SEQUENCE { type, value } } ... }.
  // A multi-valued RDN is written as separate RDNs. 1, or 0xE100FFFA.
  DWORD WriteDer(CqemString& out) const noexcept;

  DWORD GetCount() const noexcept { return m_entries.GetCount(); }
  CqemNameEntry* GetAt(DWORD index) const noexcept { return m_entries.GetAt(index); }

  CqemIdRecordList<CqemNameEntry> m_entries;
  CqemString m_der;  // the Name element after a successful read
};
