// Numbers of qemCSPx: the kernel jobs it opens, the job items it sends and reads, and its own
// answers that cross CryptoAPI.
#pragma once

#include "core/config/module_job_ids.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/job_ids.h"
#include "platform/contract/result_codes.h"
#include "platform/os/types.h"

namespace csp {

// Kernel jobs.

// Job items beside module_job_ids.h and platform/contract/item_ids.h.
inline constexpr DWORD kItemCardCount = 0x80001200;

// The most readers and key containers a listing asks for.
inline constexpr DWORD kMaxListed = 16;

// DoJob flags.
inline constexpr LONG kDoJobSignDigest = 0x08000000;
inline constexpr LONG kDoJobSignDigestAuth = static_cast<LONG>(0xA0000000u);
inline constexpr LONG kDoJobNoDialogs = static_cast<LONG>(0x80000000u);
// The signature format every signing job asks for.
inline constexpr LONG kSignatureFormatRaw = 0x1FFFF;

// Module frame.
inline constexpr DWORD kModuleOrderLast = 0xF0000001;

// The provider's name and type as CryptoAPI sees them.
inline constexpr char kProviderName[] = "Quillbox CSP";
inline constexpr DWORD kProviderType = 1;

// How the kernel's container names of the TCOS 2.03 cards of one card-number range begin (ATR,
// card number); such a name is looked up in the card report of its reader.
inline constexpr char kTcos203Container[] = "3BBA96008131865D0064056002033180900066;894901723";

// The smart-card logon purpose of an extended key usage.
inline constexpr char kSmartCardLogonOid[] = "1.3.6.1.4.1.311.20.2.2";

}  // namespace csp
