// A string list searched by OID, beside the OID codec it encodes with.
#pragma once

#include "core/base/string_list.h"
#include "platform/os/types.h"

// Index of the last entry whose first DER element's content begins with the content of the OID
// written as dotted text; -1 when none matches or the text is no OID.
LONG CqemFindOid(const CqemStringList& list, const char* dottedOid) noexcept;
