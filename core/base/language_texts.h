// The numbered texts of the language resource modules, as the library asks for them.
//
// The language module set (loaded by the kernel) plugs in here; until it does, the process-wide
// default serves the library's German texts.
#pragma once

#include <span>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemLanguageTexts {
 public:
  virtual ~CqemLanguageTexts() = default;

  // Text `number` of the first loaded language module that has it, into out. 0x21000001 with
  // the text; 0 when no module has it and 0xE100FFFF when no module is loaded (out untouched
  // in both). Never throws.
  [[nodiscard]] virtual DWORD FindText(DWORD number, CqemString& out) const noexcept = 0;

  // The user's language code as configured (option 2 of the options store, "ENG", "deu", ...)
  // into out. 0x21000001, or a failure status when it cannot be read.
  [[nodiscard]] virtual DWORD GetLanguageCode(CqemString& out) const noexcept = 0;
};

// The library's own German texts of the identifier names and the certificate extension texts:
// FindText answers them (0 for any other number); no language code is configured
// (GetLanguageCode fails), so German applies.
class CqemGermanTexts final : public CqemLanguageTexts {
 public:
  [[nodiscard]] DWORD FindText(DWORD number, CqemString& out) const noexcept override;
  [[nodiscard]] DWORD GetLanguageCode(CqemString& out) const noexcept override;
};

// The process-wide texts: the installed ones, else a CqemGermanTexts.
CqemLanguageTexts& CqemGetLanguageTexts() noexcept;

// Installs the texts for the process (not owned; they must outlive their use). Null restores
// the default. Set once at start: no lock.
void CqemSetLanguageTexts(CqemLanguageTexts* texts) noexcept;

// A numbered text with the wording a component uses when no language module has it.
struct CqemDefaultText {
  DWORD number;
  const char* text;
};

// Text `number` of the process-wide texts when they have a non-empty one, else its entry in
// defaults, else empty. Throws std::bad_alloc.
CqemString CqemTextOrDefault(DWORD number, std::span<const CqemDefaultText> defaults);
