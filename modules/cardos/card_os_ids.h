// Job types, data ids and status codes of the card-OS modules (their names throughout the suite).
#pragma once

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "platform/contract/card_interface_ids.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/token_ids.h"
#include "platform/os/types.h"

// The job types a card-application module opens on a card-OS module, the token handle and
// the host's queries about it: platform/contract/token_ids.h.

// Module data (job 0) and the host's queries: the card's ATR (QEMJOB_NP_SC_ATR,
// platform/contract/card_interface_ids.h) and number (QEMJOB_NP_SC_NAME,
// platform/contract/item_ids.h).
// The host-call flag of those queries: kQemHostCallFlag, platform/contract/host_calls.h.

// Job data: the token handle, the PIN's format, reference, length, padding and values, the sign
// and decipher modes, commands and the commands before them, and the key's padding
// (platform/contract/token_ids.h); the container, certificate, input and output
// (core/config/module_job_ids.h); the key's digest (kQemKeyDigestItem,
// platform/contract/card_interface_ids.h).

// PIN formats.
inline constexpr LONG kQemPinFormatPlain = 1;
inline constexpr LONG kQemPinFormatBlock2 = 5;  // ISO 9564-1 format-2 block

// Token-interface commands (the job-handle position): QEMJOB_JOB_SC_TRANSMIT_APDU,
// QEMJOB_JOB_SCT_TRANSMIT_CMD and QEMJOB_JOB_SC_GETRESPONSE, platform/contract/token_ids.h.

// Job status codes of the card answers (QEM_S_PIN_NOT_USED, QEM_W_PIN_RETRIES, QEM_E_TIMEOUT,
// QEM_E_CANCELLED, QEM_E_SC_CONDITIONS, QEM_E_SC_WRONG_PIN, QEM_E_SC_BLOCKED):
// platform/contract/result_codes.h.
