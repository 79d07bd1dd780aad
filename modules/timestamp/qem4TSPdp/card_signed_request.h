// qem4TSPdp's signer: the TimeStampReq signed on the user's card by the kernel's data-signing
// job (0x2006, a PKCS#7 SignedData embedding the request), the container found on the cards
// when the caller gave none.
#pragma once

#include <string>

#include "platform/os/types.h"

class CqemModule;
class CqemTspJob;

namespace qem::tspdp {

// FindPostalSignatureContainer: the first key, in the kernel's reader order and at most 15 per
// card, whose certificate's issuer and serial hold "Deutsche Post" and whose container names the
// signature application's file; empty when none does. false when the kernel cannot list the
// readers.
bool FindPostalSignatureContainer(CqemModule& host, std::string& container);

// BuildSignedRequest's signature (SignRequestOnCard): 0x21000001 with the signature object in
// body; 0xE100FFFC without a host interface; 0 when the readers cannot be listed; the kernel's
// result (0xE100FFF5 when the user cancels).
DWORD SignRequestOnCard(CqemTspJob& job, const std::string& request, std::string& body);

}  // namespace qem::tspdp
