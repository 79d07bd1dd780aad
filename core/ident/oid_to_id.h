// CqemOidToId: the suite identifier of a DER OBJECT IDENTIFIER.
#pragma once

#include "platform/os/types.h"

class CqemString;

// The identifier of the OID element at the start of der (tag 06, one length byte, content);
// bytes after the element are ignored. -1 when the first byte is not 06 (a whole
// AlgorithmIdentifier gives -1: callers pass the bare OID), when the string does not hold the
// whole element, or when the OID has no row (an OID that merely begins with a known one
// included). No allocation, no lock.
[[nodiscard]] LONG CqemOidToId(const CqemString& der) noexcept;
