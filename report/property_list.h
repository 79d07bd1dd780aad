// CqemPropertyList: the snapshot of a job object's properties (two parallel arrays), by id.
#pragma once

#include <memory>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/collection.h"
#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

class CqemReportJobObject;

// One entry: its id first (the collection's id look-ups read the leading word), then the value.
struct CqemPropertyEntry {
  DWORD id = 0;
  VARIANT value;
  CqemPropertyEntry();
  ~CqemPropertyEntry();
  CqemPropertyEntry(const CqemPropertyEntry&) = delete;
  CqemPropertyEntry& operator=(const CqemPropertyEntry&) = delete;
};

class CqemPropertyList final {
 public:
  CqemPropertyList() = default;
  ~CqemPropertyList();
  CqemPropertyList(const CqemPropertyList&) = delete;
  CqemPropertyList& operator=(const CqemPropertyList&) = delete;

  // Reads 0x88008401 (VT_ARRAY | VT_I4) and 0x88008402 (VT_ARRAY | VT_VARIANT); an element of
  // either that cannot be fetched is skipped, a value that cannot be copied is kept as
  // VT_ERROR with the failure code.
  void Load(const CqemReportJobObject& job);
  // The first entry with the id, or null.
  const CqemPropertyEntry* Find(DWORD id) const noexcept;
  // A text entry (VT_BSTR) as ANSI: true when present.
  bool Text(DWORD id, CqemString& out) const;
  DWORD GetCount() const noexcept { return m_entries.GetCount(); }
  // Appends an entry with a copy of the value (tests and Load).
  void Add(DWORD id, const VARIANT& value);

 private:
  CqemCollection m_entries;
};
