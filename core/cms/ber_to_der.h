// CqemBerToDer: indefinite BER lengths replaced by definite ones.
#pragma once

#include "platform/os/types.h"

class CqemDerCursor;
class CqemString;

// Converts the elements of source from the cursor's position: an element with the length byte
// 0x80 gets its contents converted the same way, up to its end-of-contents, and a definite
// length; every other element is copied unchanged. A single zero byte is passed over. Returns
// 1 when the source ended, 2 when an end-of-contents ended this level (the cursor's position
// is then behind it), 0 for a header cut off or an element running past the end, nesting
// deeper than 64 levels, or no memory. out holds the converted elements.
DWORD CqemBerToDer(const CqemString& source, CqemDerCursor& cursor, CqemString& out) noexcept;
