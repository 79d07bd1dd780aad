// Numbers of qemP11: the kernel jobs it opens, the job items it sends and reads, and the kernel
// results it tells apart.
#pragma once

#include "core/config/module_job_ids.h"
#include "platform/contract/card_interface_ids.h"
#include "platform/contract/job_ids.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/token_ids.h"
#include "platform/os/types.h"

namespace p11 {

// Kernel jobs: QEMJOB_JOB_SC_TRANSMIT and QEMJOB_JOB_SC_TRANSMITLIST (platform/contract/token_ids.h).

// Job items.

// The signature format every signing job asks for.
inline constexpr LONG kSignatureFormatRaw = 0x1FFFF;
// DoJob flags: a data job handing back raw bytes; a TLS client-authentication hash.
inline constexpr LONG kDoJobRawData = 0x20000000;
inline constexpr LONG kDoJobTlsHash = static_cast<LONG>(0xA0000000u);
// The reader status bit of a card in the reader.
inline constexpr DWORD kReaderHasCard = 0x2;
// The module's own attribute: the key container on the card.
inline constexpr unsigned long kAttrContainer = 0x80000001ul;

// Kernel results.

// The most readers the module shows.
inline constexpr DWORD kMaxReaders = 16;

}  // namespace p11
