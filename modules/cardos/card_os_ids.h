// Job types, data ids and status codes of the card-OS modules (their names throughout the suite).
#pragma once

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/token_ids.h"
#include "platform/os/types.h"

// The job types a card-application module opens on a card-OS module, the token handle and
// the host's queries about it: platform/contract/token_ids.h.

// Module data (job 0) and the host's queries.
inline constexpr DWORD kQemCardOsAtr = 0x80001220u;         // QEMJOB_NP_SC_ATR
// The card's number (its serial number): QEMJOB_NP_SC_NAME, platform/contract/item_ids.h.
inline constexpr LONG kQemCardOsHostFlag = 0x40000000;

// Job data.
inline constexpr DWORD QEMJOB_NP_TOKEN_HANDLE_ITEM = QEMJOB_NP_TOKEN_HANDLE;
// QEMJOB_NP_PIN_FORMAT, QEMJOB_NP_PIN_REFERENCE, QEMJOB_NP_PIN_LENGTH and QEMJOB_NP_PIN_PADDING:
// platform/contract/token_ids.h.
inline constexpr DWORD kQemCardOsNumberItem = 0x80001520u;  // stored, not read
inline constexpr DWORD kQemCardOsTextItem = 0x80001510u;  // stored, not read
inline constexpr DWORD QEMJOB_NP_PIN = 0x800014F0u;
inline constexpr DWORD QEMJOB_NP_NEWPIN = 0x80001500u;
// QEMJOB_NP_TOKEN_CONTAINER, QEMJOB_NP_TOKEN_CERTIFICATE, QEMJOB_NP_INPUTDATA and
// QEMJOB_NP_OUTPUTDATA: core/config/module_job_ids.h
// The sign and decipher modes, commands and the commands before them:
// platform/contract/token_ids.h.

// Items of the larger job record.
inline constexpr DWORD QEMJOB_NP_KEY_ALGDIGEST = 0x80005020u;
// QEMJOB_NP_KEY_ALGPADDING: platform/contract/token_ids.h.
inline constexpr DWORD QEMJOB_NP_ALGPADDING = QEMJOB_NP_ALGSIGNATURE;

// PIN formats.
inline constexpr LONG kQemPinFormatPlain = 1;
inline constexpr LONG kQemPinFormatBlock2 = 5;  // ISO 9564-1 format-2 block

// Token-interface commands (the job-handle position).
inline constexpr DWORD kQemCardOsTransmitApdu = 0x4201u;   // QEMJOB_JOB_SC_TRANSMIT_APDU
inline constexpr DWORD kQemCardOsReaderCommand = 0x4203u;  // QEMJOB_JOB_SCT_TRANSMIT_CMD
inline constexpr DWORD kQemCardOsGetResponse = 0x4204u;    // QEMJOB_JOB_SC_GETRESPONSE

// Job status codes of the card answers.
inline constexpr DWORD QEM_S_PIN_NOT_USED = 0x21000003u;
inline constexpr DWORD QEM_W_PIN_RETRIES = 0xA1000000u;  // OR the retries left
inline constexpr DWORD QEM_E_TIMEOUT_PINPAD = 0xE100FFF6u;  // QEM_E_TIMEOUT
inline constexpr DWORD QEM_E_CANCELLED_PINPAD = 0xE100FFF5u;  // QEM_E_CANCELLED
inline constexpr DWORD QEM_E_SC_BLOCKED = 0xE1401002u;
inline constexpr DWORD QEM_E_SC_CONDITIONS = 0xE1401000u;
