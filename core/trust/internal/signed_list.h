// The signed lists and containers of the trust-list folder read as CMS SignedData.
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/cert_list.h"
#include "platform/os/types.h"

namespace qem::trust {

struct SignedList {
  CqemString content;         // the encapsulated content's octets
  CqemCertList certificates;  // copies of the certificate set, in file order
  CqemString signerDer;       // the first signer's certificate image
};

// Reads image as a SignedData with attached content whose every signer's message digest
// matches and whose every signer finds its certificate (issuer and serial number) in the set
// and verifies with it. 0x21000001 with out filled; 0 for anything else (out then unusable).
// Never throws.
DWORD ReadSignedList(const CqemString& image, SignedList& out) noexcept;

}  // namespace qem::trust
