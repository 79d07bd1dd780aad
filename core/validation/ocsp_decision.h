// How a checked OCSP answer decides a certificate's revocation status in chain validation.
#pragma once

#include "platform/os/types.h"

class CqemOcspResponse;
class CqemTime;

// Bits of the OCSP status word that say the responder was not validated or is not trusted;
// an answer carrying one of them is never final.
inline constexpr DWORD kQemOcspResponderUntrusted = 0x2000u | 0x4000u | 0x40000u;

// Maps a checked answer to 0xE1002004 (revoked), 0x21002FFF (good: no revocation list needed)
// or a pending value (the revocation list decides). statusWord is the OCSP check's word (bits
// 24 to 27: 0 good, 1 revoked, 2 unknown), responderFlags the responder certificate's detail
// word, revocationTime the answer's revocation time (may be empty or null). A pending value of
// 0xC0000000 or above is returned as it is. "Good" needs a validated, trusted responder, an
// answer produced at or after the check time (in whole seconds, as answers state it: one
// produced in the check time's own second counts as fresh) and a responder without findings;
// any answer short of that leaves the revocation list to decide, so the result is then
// 0xA1002005 even when the module had reported that no check is needed (pending 0x21002FFF).
//
// A good answer kept from an earlier check also counts as fresh for a check time inside its
// window (windowFrom <= check time < windowUntil, both given and valid; CqemOcspGoodWindow).
DWORD CqemDecideOcspAnswerAt(const CqemTime* revocationTime, const CqemTime& producedAt,
                             const CqemTime& checkTime, DWORD statusWord, DWORD responderFlags,
                             DWORD pending, const CqemTime* windowFrom = nullptr,
                             const CqemTime* windowUntil = nullptr) noexcept;

// The window of check times a good answer serves (RFC 6960 4.2.2.1): thisUpdate <= time <
// nextUpdate; without nextUpdate, up to thisUpdate plus maxAgeMinutes (option 0x65, the
// lifetime of a kept answer), none when that is 0. false (times empty) when thisUpdate does
// not read or the window has no end.
bool CqemOcspGoodWindow(const CqemOcspResponse& response, DWORD maxAgeMinutes, CqemTime& from,
                        CqemTime& until) noexcept;
// The lifetime of a kept OCSP answer in minutes: option 0x65 of the options client (0 when unset).
DWORD CqemOcspMaxAgeMinutes() noexcept;

// The same for a checked response: its revocation time (kernel build), producedAt, its window
// (unless withWindow is false) and the check time given (either may be null: an empty time).
DWORD CqemDecideOcspAnswer(const CqemOcspResponse* response, const CqemTime* producedAt,
                           const CqemTime* checkTime, DWORD ocspFlags, DWORD responderFlags,
                           DWORD pending, bool withWindow = true) noexcept;
