// CqemOptionStore: the options object's numbered settings, loaded from the registry once per
// server process, changed in memory and written back as the user's or the machine's values.
//
// Machine values live under HKLM\SOFTWARE\Quillbox\Options, one subkey "0x%08X" per option
// (Type, Admin, User, Value, DefaultValue); the user's under HKCU\SOFTWARE\Quillbox\Options,
// one value "0x%08X" per option. The first entry is the administrator entry (id -1, VT_BOOL:
// whether the machine key could be written at load time). Used on the server's apartment
// thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

struct CqemOptionEntry {
  CqemOptionEntry();
  ~CqemOptionEntry();
  CqemOptionEntry(const CqemOptionEntry&) = delete;
  CqemOptionEntry& operator=(const CqemOptionEntry&) = delete;

  LONG m_lId = 0;
  DWORD m_dwType = 0;  // the VARIANT type the option is kept as (registry value Type)
  VARIANT m_vValue;    // owned
  DWORD m_dwUserUsage = 0;
  DWORD m_dwAdminUsage = 0;
  bool m_bAdministrator = false;
  bool m_bChanged = false;
};

class CqemOptionStore final {
 public:
  // The process's store (empty until the first Load).
  static CqemOptionStore& Instance();

  bool IsEmpty() const noexcept { return m_entries.empty(); }
  // Drops every entry, last first, and loads again: 0x21000001; 0xE100FFF3 when the machine
  // key is missing (only the administrator entry then). An option that fails to load (0xE100FFFC
  // subkey unreadable or its name no number, 0xE100FFF3 no Type or no value for its type) is
  // skipped, and the load goes on; the first such failure is the result.
  DWORD Load();
  // The first entry with the id, or null.
  CqemOptionEntry* Find(LONG id) noexcept;
  // Writes every changed entry: user values (machine false) or machine values. 0x21000001 when
  // all were written (and their changed flags cleared); 0xE100FFF1 when the key cannot be
  // opened for writing (for machine values: the machine hive is not writable for this user);
  // else the first failure (0xE100FFF3 option subkey gone, 0xE100FFFC value not convertible,
  // 0xE100FFF0 a type written neither as number nor text, Windows error | 0xEFFF0000), the
  // remaining entries still written.
  DWORD Save(bool machine);

 private:
  DWORD LoadEntry(HKEY machineKey, HKEY userKey, const char* name);

  bool m_bAdministrator = false;
  DWORD m_dwDefaultAdminUsage = 0;
  DWORD m_dwDefaultUserUsage = 0;
  std::vector<std::unique_ptr<CqemOptionEntry>> m_entries;
};
