// The display rows of a time-stamp token. Here, not in core/timestamp, because an embedded
// signed document's rows are its signers' property rows.
#pragma once

#include "platform/os/types.h"

class CqemStringTable;
class CqemTimeStampToken;

namespace qem::signer {

// The display rows (title, value, detail) of token: status and failure bits of a response, then
// the token's fields. 0x21000001; 0xE100FFFF for an unusable kind (the status rows stay).
DWORD ListTimeStampTokenFields(const CqemTimeStampToken& token, CqemStringTable& table) noexcept;

}  // namespace qem::signer
