// OIDs between DER and dotted text ("1.2.840.113549.1.1.11").
#pragma once

#include "platform/os/types.h"

class CqemString;

// The dotted text of an OID into out (emptied first). The input is an AlgorithmIdentifier
// (exactly one SEQUENCE with a short-form length whose first element is an OID), an OID element
// (exactly one element 06 with a short-form length), or else the bare content octets.
// 0x21000001 when out is not empty; 0 for an empty input, a SEQUENCE or OID element that does not
// read so, content without a whole subidentifier, and a subidentifier beyond 32 bits (which
// would otherwise wrap into another arc). Trailing bytes of an unfinished subidentifier are
// ignored ("2A 86" gives "1.2"). Nothing throws.
[[nodiscard]] DWORD CqemOidToText(const CqemString& oid, CqemString& out) noexcept;

// Forms of CqemOidFromText.
inline constexpr int kQemOidContentOnly = 0;
inline constexpr int kQemOidElement = 1;

// The DER of a dotted OID text: form 1 (kQemOidElement) the whole element (06, DER length,
// content), any other form the content octets alone. Pieces between dots are decimal numbers
// after leading blanks, read up to the first non-digit; an empty piece is 0. 0x21000001 when a
// content byte was produced; 0 with out untouched for a single number, and for a number (or the
// first subidentifier a * 40 + b) beyond 2^32 - 1, which would otherwise wrap.
[[nodiscard]] DWORD CqemOidFromText(const CqemString& text, CqemString& out, int form) noexcept;
