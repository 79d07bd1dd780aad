// CqemModuleList: one family of plug-in modules found by file name in the kernel's folder:
// token-access modules (qem0*.dll), card operating-system modules (qem1*.dll) and
// card-application modules (qem2*.dll); and the two selections that pick a card's modules.
//
// Loading is the binder's (CqemModule::Load). The lists are filled once on the start-up path
// and read afterwards; entries belong to their list.
#pragma once

#include <memory>
#include <vector>

#include "core/base/byte_string.h"
#include "core/config/module.h"
#include "core/config/module_token.h"
#include "platform/automation/ole_types.h"

class CqemTokenEntry;
class CqemCardEntry;

// One loaded module of a family.
struct CqemModuleEntry {
  CqemModuleEntry();
  virtual ~CqemModuleEntry();  // clears the descriptor; the binder's destructor finalises the module
  CqemModule m_module;
  DWORD m_dwOrder = 0;
  LONG m_lFlags = 0;         // -1: dropped
  VARIANT m_descriptor;      // the module's answer to 0xC0000003, VT_EMPTY when none
  CqemString m_strFileName;  // as the folder listing spells it
  // The binder as a number: a card's card-OS module as the card interface hands it out (0xF0020003).
  CqemModuleToken m_token{m_module};
};
struct CqemTokenModuleEntry final : CqemModuleEntry {};
struct CqemCardModuleEntry final : CqemModuleEntry {};

class CqemModuleList {
 public:
  enum class Family { Token, CardOs, CardApp };

  explicit CqemModuleList(Family family) noexcept : m_family(family) {}
  ~CqemModuleList() { DeleteAll(); }
  CqemModuleList(const CqemModuleList&) = delete;
  CqemModuleList& operator=(const CqemModuleList&) = delete;

  // folder + "qem0*.dll" (listed as qem0*.so): a module whose key (its delivery name,
  // "qem0pcsc.dll") in section "Modules" of folder + "qem0.ini" is exactly "ignore" is skipped;
  // a module that fails to load, or sets bit 31 of its flags (finalised at once), is dropped;
  // the rest sorted by order key, ascending and unsigned, equal keys in listing order.
  // Always 0x21000001.
  DWORD LoadTokenModules(const char* folder);
  DWORD LoadCardOsModules(const char* folder);
  DWORD LoadCardAppModules(const char* folder);
  // SetData job 0, 0xF0010001, VT_I4 hostInterface to every bound entry, last to first.
  void HandOver(DWORD hostInterface);
  // The first card-OS module that accepts the card: asked with the token (0xF0020002) when one
  // is given, and with the ATR bytes (0x80001220) only when that answered 0xE100FFF0. The last
  // answer (> 0 when one accepted, 0 for an empty list).
  DWORD FindCardOsModule(const CqemTokenEntry* token, const CqemString& atr,
                         CqemCardModuleEntry** out);
  // Clears, then sets the card's card-application module: order keys below 0x80000000 first,
  // the others only when none of them accepted (0xF0020004 with the card's token). The last
  // answer (0 when none was asked).
  DWORD FindCardAppModule(CqemCardEntry& card);
  // Destroys every entry, last to first.
  void DeleteAll() noexcept;

  DWORD GetCount() const noexcept { return static_cast<DWORD>(m_entries.size()); }
  CqemModuleEntry* GetAt(DWORD i) const noexcept {
    return i < m_entries.size() ? m_entries[i].get() : nullptr;
  }

 private:
  DWORD Load(const char* folder, const char* pattern, bool token);

  Family m_family;
  std::vector<std::unique_ptr<CqemModuleEntry>> m_entries;
};

// The kernel's three lists (kernel_statics).
CqemModuleList& CqemKernelTokenModules();
CqemModuleList& CqemKernelCardOsModules();
CqemModuleList& CqemKernelCardAppModules();
