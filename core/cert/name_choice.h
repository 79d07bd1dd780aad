// CqemNameChoice: a name given either as a distinguished name or as GeneralNames.
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/general_names.h"
#include "core/cert/name.h"
#include "platform/os/types.h"

class CqemDerCursor;

class CqemNameChoice final {
 public:
  // Kinds.
  static constexpr BYTE kDirectoryName = 0;
  static constexpr BYTE kGeneralNames = 1;
  static constexpr BYTE kNone = 255;

  CqemNameChoice() = default;
  CqemNameChoice(const CqemNameChoice&) = delete;
  CqemNameChoice& operator=(const CqemNameChoice&) = delete;

  // Reads the first element of source, or the first element inside the cursor's element,
  // which must be a SEQUENCE: a distinguished name when its first element is a SET, else
  // GeneralNames. The reader's result; 0xE100FFFC for an empty source or an element that is
  // not a SEQUENCE. A result that is not positive sets kind kNone.
  DWORD ReadDer(const CqemString& source, const CqemDerCursor* cursor = nullptr) noexcept;

  // The directory name's or the GeneralNames' text; 0 for kNone.
  DWORD GetText(CqemString& out, DWORD flags = 0) const noexcept;

  // For a directory name CqemName::GetNthValue; 0 (out emptied) otherwise.
  DWORD GetNthValue(LONG id, CqemString& out, WORD n) const noexcept;

  // The Name DER: of the directory name, or of the only GeneralName when the list holds
  // exactly one and it is a directory name (0xA4). 0x21000001, else 0 (out untouched);
  // 0xE100FFFA without memory.
  DWORD GetDirectoryNameDer(CqemString& out) const noexcept;

  BYTE m_bKind = kNone;
  CqemName m_directoryName;
  CqemGeneralNames m_generalNames;
};
