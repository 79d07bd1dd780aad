// Display names of OIDs and suite identifiers: built-in language texts, then Data\qemOID.ini.
#pragma once

#include "platform/os/types.h"

class CqemString;

// Name kinds: 0 short, 1 normal, 2 long; 3, 4 and 5 count as 0, 1 and 2.
inline constexpr int kQemNameShort = 0;
inline constexpr int kQemNameNormal = 1;
inline constexpr int kQemNameLong = 2;

// The text "unbekannter Identifikator" that names an identifier without text.
inline constexpr char kQemUnknownIdentifierText[] = "unbekannter Identifikator";

// The language text (CqemGetLanguageTexts) of a suite identifier for a name kind into out.
// 0x21000001 with the text; 0 when no module has it and 0xE100FFFF when none is loaded (out
// untouched in both); 0 without a lookup when the kind is not one the identifier has (out
// untouched); for an identifier without texts, kQemUnknownIdentifierText in out and 0.
[[nodiscard]] DWORD CqemIdentifierText(LONG id, int kind, CqemString& out) noexcept;

// The display name of an OID (an OID element, an AlgorithmIdentifier or bare content octets)
// for a name kind into out:
//   1. a suite identifier's language text (CqemIdentifierText);
//   2. else the dotted text, replaced by a name from Data\qemOID.ini in the library folder
//      (section: the dotted text; keys: language code + SN/NN/LN, then English and German
//      fallbacks), read only when the data-file checker (CqemGetDataFiles) accepts the file.
// 0x21000001 when a name was found; otherwise out holds the dotted text (empty when the input
// does not decode) and the result is 0, or the failure status of CqemIdentifierText (language
// modules not loaded) when that was asked. The file is read anew on every call.
[[nodiscard]] DWORD CqemOidName(const CqemString& oid, int kind, CqemString& out) noexcept;
