// The policy table: typed settings of "qemPolicy.ini" beside the library, read once at start.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

// One accepted line of the policy file.
struct CqemIniEntry {
  enum Kind : DWORD { kString = 1, kDword = 2, kLong = 3 };
  CqemString section;  // without trailing "/"
  CqemString key;
  DWORD kind = kString;
  CqemString value;
};

// Entries sorted by section, then key (both without regard to case), at most one per pair.
// Lines read "key=type:value" with type "string", "dword" or "long"; others are ignored.
class CqemIniTable {
 public:
  // Reads every section of the file (a missing file gives no entries). 0x21000001;
  // 0xE100FFFA when a buffer cannot grow.
  DWORD Load(const char* path) noexcept;
  // Empties the table, then loads "qemPolicy.ini" from the library folder when the data-file
  // checker accepts it; on any failure the table stays empty. The connector build never loads.
  void LoadPolicy() noexcept;
  // Takes the entry over; a later entry for the same section and key replaces the earlier one.
  DWORD Insert(std::unique_ptr<CqemIniEntry> entry) noexcept;
  // Position of the entry, or where it would be inserted.
  [[nodiscard]] LONG FindIndex(const CqemString& section, const CqemString& key) const noexcept;
  [[nodiscard]] const CqemIniEntry* Find(const CqemString& section,
                                         const CqemString& key) const noexcept;
  // 0x21000001; 0 when absent; 0xE100FFFC when the entry is not of kind string.
  DWORD GetString(const char* section, const char* key, CqemString& out) const noexcept;
  // The value as a signed number (decimal, "0x" hex, leading-0 octal). 0x21000001; 0 when
  // absent; 0xE100FFFC when the entry is not of kind long.
  DWORD GetNumber(const char* section, const char* key, LONG& out) const noexcept;
  void DeleteAll() noexcept;
  [[nodiscard]] DWORD GetCount() const noexcept { return static_cast<DWORD>(m_entries.size()); }

 private:
  [[nodiscard]] size_t LowerBound(std::string_view section, std::string_view key) const noexcept;
  [[nodiscard]] const CqemIniEntry* FindText(std::string_view section,
                                             std::string_view key) const noexcept;

  std::vector<std::unique_ptr<CqemIniEntry>> m_entries;
};

// The process-wide policy table (empty until LoadPolicy).
CqemIniTable& CqemGetPolicyTable() noexcept;
