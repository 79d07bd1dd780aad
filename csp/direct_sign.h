// The logon processes' signing road: the card of the logon preparation signs with the logon PIN
// that Windows handed over, under the reader mutex, through the commands of its card type.
#pragma once

#include <string>

#include "platform/os/types.h"

namespace csp {

class CqemCspContext;
class CqemReaderAccess;

// The card's signature over the DigestInfo (big-endian), or false with the CryptoAPI code in
// error: NTE_BAD_UID for a missing logon PIN or container, an unknown card type, a PIN whose
// retry counter is not full (TCOS) or that the card refuses, a failed connection, selection or
// signing command. A PIN the card did not take is forgotten, so it is never tried again.
bool SignOnCard(CqemCspContext& context, CqemReaderAccess& access, const std::string& digestInfo,
                std::string& signature, DWORD& error);
// The card's private-key operation on a wrapped key (big-endian) and the data of its type-2
// block; false (the key stays wrapped) for a missing PIN or container, a failed card step or a
// block that does not check. Same PIN rules as SignOnCard.
bool DecipherOnCard(CqemCspContext& context, CqemReaderAccess& access, const std::string& wrapped,
                    std::string& data, DWORD& error);

}  // namespace csp
