// The certificate judgements the signer checks rely on, in one place: the chain validation of
// a signer certificate and its re-evaluation at another moment.
#pragma once

#include "core/der/time_value.h"
#include "platform/os/types.h"

class CqemCertificate;
class CqemCertList;

namespace qem::cms {

// The certificate's result code from its per-check result word: 0xE1002004 for a negative
// word, 0xE1002000 without trust anchor, 0xA1002005, 0x61002FF0 with a reservation, else
// 0x21002FFF.
DWORD CertificateResultCode(const CqemCertificate& certificate) noexcept;

// Validates the certificate at the time (empty: now) and stores the word in its result and
// status words; trustLevel gets the level its issuers reach through the anchors unless the
// word has bit 0x08000000. Returns the word.
DWORD VerifySignerCertificate(CqemCertificate& certificate, CqemCertList* candidates,
                              CqemCertList* anchors, const CqemTime& time,
                              BYTE& trustLevel) noexcept;

// The status word of the verified certificate at moment: 0xC0000000 and above invalid then,
// 0x80000000 revocation information missing or too old for it, 0x40000000 revocation
// information issued before it, else 0.
DWORD SignerStatusAt(CqemCertificate& certificate, const CqemTime& moment, CqemCertList* candidates,
                     CqemCertList* anchors) noexcept;

}  // namespace qem::cms
