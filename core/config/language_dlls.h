// CqemLanguageDlls: the language modules beside a component, the current language, texts by number.
//
// A language module is a code-free file "xxxSEMk.so" (the Windows name "xxxSEMk.dll") of
// numbered texts, loaded as a data file: text 2 is its three-letter language code (a module is
// accepted only when it is exactly three characters long), text 3 its display name. Slot 0 is
// the current module (a copy of one of slots 1 to 9, never freed through slot 0); slots 1 to 9
// hold the loaded modules. The set is filled once at start-up; reads and the language switch
// (which only changes slot 0) take no lock.
#pragma once

#include "core/base/byte_string.h"
#include "core/base/wide_string.h"
#include "platform/os/types.h"

// Reads text `number` of a module into a wide buffer of `size` characters and returns the text's
// full length (0 when the module has no such text, with the last error set).
using CqemTextLoader = int (*)(HMODULE module, UINT number, WCHAR* buffer, int size);

// The default text loader: sets buffer[0] to 0, copies at most size - 1 characters of the text
// and a terminating 0, and returns the text's full length (a text of 300 characters read into 256
// gives 255 characters and 300); 0 and an empty buffer when the module has no such text.
int CqemLoadStringResource(HMODULE module, UINT number, WCHAR* buffer, int size) noexcept;

class CqemLanguageDlls final {
 public:
  CqemLanguageDlls() noexcept;
  // Frees the modules of slots 1 to 9.
  ~CqemLanguageDlls();
  CqemLanguageDlls(const CqemLanguageDlls&) = delete;
  CqemLanguageDlls& operator=(const CqemLanguageDlls&) = delete;

  static constexpr int SlotCount() noexcept { return kSlots; }

  // Loads the modules found in the folder of module's file under "???SEMk.dll" (names that begin
  // with "qem", in any case, are skipped: the kernel's own library) into the free slots from 1,
  // in the order the folder lists them, until nine are accepted; a refused file's slot goes to
  // the next file. The first accepted module becomes current. 0x21000001 when a current module
  // exists, else 0xE100FFF3; the result is also slot 0's status.
  DWORD LoadAll(HMODULE module) noexcept;
  // Loads the file as a data file into slot (1 to 9). Accepted when its text 2 has exactly three
  // characters: the slot's status becomes 0x21000001 and, while no module is current, it becomes
  // current. Otherwise the file is freed, the slot's handle cleared, and its status is the
  // failure (the last-error status of the load or the read, or 0xE100FFF3 for a wrong code).
  // 0x21000001; 0xE100FFFC for a slot outside 1 to 9 or a null path.
  DWORD LoadModule(const char* path, int slot) noexcept;
  // Makes the first accepted module (slots 1 to 9) whose code equals code, both lower-cased,
  // current: 0x21000001; 0xE100FFF3 when none matches; 0 for a null code.
  DWORD SelectLanguage(const char* code) noexcept;
  // The language code (displayName false) or display name (true) of a slot's module into out
  // (emptied first): 0x21000001; 0xE100FFF3 for a slot outside 0 to 9, a slot whose status is
  // not above 0, or a missing text.
  DWORD GetText(int slot, BOOL displayName, CqemString& out) noexcept;
  // Text `number` of a module through the text loader (a work buffer of 4048 characters; a
  // loader exception counts as no text): 0x21000001, or the last-error status for no text.
  DWORD LoadText(HMODULE module, UINT number, CqemWString& out) noexcept;
  // Text `number` from the current module, else from slots 1 to 9 in order, in ANSI:
  // 0x21000001; 0 (out empty) when no module has it; 0xE100FFFF when no loader is set.
  DWORD FindText(UINT number, CqemString& out) noexcept;
  // Frees the modules of slots 1 to 9 and clears every slot.
  void Unload() noexcept;

  // Replaces the text loader (null leaves none: FindText then answers 0xE100FFFF).
  void SetTextLoader(CqemTextLoader loader) noexcept { m_pfnLoadText = loader; }
  HMODULE GetSlotModule(int slot) const noexcept;
  LONG GetSlotStatus(int slot) const noexcept;

 private:
  static constexpr int kSlots = 10;
  static constexpr UINT kCodeText = 2;
  static constexpr UINT kNameText = 3;

  HMODULE m_hModules[kSlots] = {};
  LONG m_lStatus[kSlots] = {};
  CqemTextLoader m_pfnLoadText = &CqemLoadStringResource;
};
