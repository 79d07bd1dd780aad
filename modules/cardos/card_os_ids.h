// Job types, data ids and status codes of the card-OS modules (their names throughout the suite).
#pragma once

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "platform/contract/item_ids.h"
#include "platform/os/types.h"

// Job types a card-application module opens on a card-OS module.
inline constexpr DWORD QEMJOB_JOB_CHECKPIN = 0x01000201u;
inline constexpr DWORD QEMJOB_JOB_VERIFYPIN = 0x01000202u;
inline constexpr DWORD QEMJOB_JOB_CHANGEPIN = 0x01000203u;
inline constexpr DWORD QEMJOB_JOB_UNBLOCKPIN = 0x01000204u;
inline constexpr DWORD QEMJOB_JOB_SETPIN = 0x01000207u;
inline constexpr DWORD QEMJOB_JOB_SIGN = 0x01000208u;
inline constexpr DWORD QEMJOB_JOB_DECIPHER = 0x01000209u;

// Module data (job 0) and the host's queries.
inline constexpr DWORD kQemCardOsAtr = 0x80001220u;         // QEMJOB_NP_SC_ATR
// The card's number (its serial number): QEMJOB_NP_SC_NAME, platform/contract/item_ids.h.
inline constexpr LONG kQemCardOsHostFlag = 0x40000000;

// Job data.
inline constexpr DWORD QEMJOB_NP_TOKEN_HANDLE_ITEM = 0xF0020002u;
inline constexpr DWORD QEMJOB_NP_PIN_FORMAT = 0x80001400u;
inline constexpr DWORD kQemCardOsNumberItem = 0x80001520u;  // stored, not read
inline constexpr DWORD QEMJOB_NP_PIN_REFERENCE = 0x800014B0u;
inline constexpr DWORD kQemCardOsTextItem = 0x80001510u;  // stored, not read
inline constexpr DWORD QEMJOB_NP_PIN = 0x800014F0u;
inline constexpr DWORD QEMJOB_NP_NEWPIN = 0x80001500u;
// QEMJOB_NP_TOKEN_CONTAINER, QEMJOB_NP_TOKEN_CERTIFICATE, QEMJOB_NP_INPUTDATA and
// QEMJOB_NP_OUTPUTDATA: core/config/module_job_ids.h
inline constexpr DWORD QEMJOB_NP_SIGN_MODE = 0x80001360u;
inline constexpr DWORD QEMJOB_NP_SIGN_COMMAND = 0x800013A0u;
inline constexpr DWORD QEMJOB_NP_SIGN_PRECOMMANDS = 0x80001390u;
inline constexpr DWORD QEMJOB_NP_DECIPHER_MODE = 0x80001370u;
inline constexpr DWORD QEMJOB_NP_DECIPHER_COMMAND = 0x800013C0u;
inline constexpr DWORD QEMJOB_NP_DECIPHER_PRECOMMANDS = 0x800013B0u;
inline constexpr DWORD QEMJOB_NP_PRECOMMANDS = 0x800013D0u;

// Items of the larger job record.
inline constexpr DWORD QEMJOB_NP_PIN_LENGTH = 0x80001490u;
inline constexpr DWORD QEMJOB_NP_PIN_PADDING = 0x800014C0u;
inline constexpr DWORD QEMJOB_NP_KEY_ALGDIGEST = 0x80005020u;
inline constexpr DWORD QEMJOB_NP_KEY_ALGPADDING = 0x80005040u;
inline constexpr DWORD QEMJOB_NP_ALGPADDING = 0x80000310u;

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

// Read-only queries of the host's token interface about the token handle in vDataId (flag
// 0x40000000, the id in hJob), asked by the eID module; an answer counts with lResult > 0.
inline constexpr DWORD kQemTokenReaderName = 0xF0040001u;        // VT_BSTR
inline constexpr DWORD kQemTokenModuleDescriptor = 0xF0040002u;  // VT_BSTR, its 0xC0000003 text
inline constexpr DWORD kQemTokenCardHandle = 0xF0040003u;  // VT_UI4, PC/SC handle of its connection
inline constexpr DWORD kQemTokenCardCan = 0xF0040004u;     // VT_BSTR, the card entry's "CAN;" item
