// The reader and token road the kernel, the token-access modules and the card-OS modules share:
// the reader jobs and token commands, the token operations, the reader and card items and the
// host's read-only queries about a token handle (header-only, below every layer).
#pragma once

#include "platform/os/types.h"

// Module data (job 0).
inline constexpr DWORD QEMJOB_NP_TOKEN_HANDLE = 0xF0020002u;
inline constexpr DWORD QEMJOB_NP_WNDNOTIFY = 0x80001010u;  // job 0: the window for reader events

// Token commands (the job-handle position of the token interface; data ids of a reader job).
inline constexpr DWORD QEMJOB_JOB_SC_GETSTATE = 0x4200u;
inline constexpr DWORD QEMJOB_JOB_SC_TRANSMIT_APDU = 0x4201u;
inline constexpr DWORD QEMJOB_JOB_SC_POWER_OFF = 0x4202u;
inline constexpr DWORD QEMJOB_JOB_SCT_TRANSMIT_CMD = 0x4203u;
inline constexpr DWORD QEMJOB_JOB_SC_GETRESPONSE = 0x4204u;
inline constexpr DWORD QEMJOB_JOB_SC_SETOPTION = 0x4205u;

// The kernel's reader and card jobs (kernel/frame/job_table.cpp): a reader command, one APDU and
// a list of them to a card, a file and an object read from the card, and the reserved slot.
inline constexpr DWORD QEMJOB_JOB_SCT_TRANSMIT = 0x4105u;
inline constexpr DWORD QEMJOB_JOB_SC_TRANSMIT = 0x4206u;
inline constexpr DWORD QEMJOB_JOB_SC_TRANSMITLIST = 0x4207u;
inline constexpr DWORD QEMJOB_JOB_SC_READBINARY = 0x4208u;
inline constexpr DWORD QEMJOB_JOB_SC_READOBJECT = 0x4209u;
inline constexpr DWORD QEMJOB_JOB_SC_RESERVED = 0x4211u;

// Reader jobs of the token modules (SetJob type) and their reader watching (DoJob, as hJob).
inline constexpr DWORD QEMJOB_JOB_SCT_ENUMERATE = 0x4101u;  // the module's next reader of its own
inline constexpr DWORD QEMJOB_JOB_SCT_STARTWATCH = 0x4102u;
inline constexpr DWORD QEMJOB_JOB_SCT_STOPWATCH = 0x4103u;
inline constexpr DWORD QEMJOB_JOB_SCT_CONNECT = 0x4104u;  // the presence check of one reader

// Job types a card-application module opens on a card-OS module, which a soft token's module
// answers too (the id in the job-handle position); the kernel's PIN jobs 0x01000201 to 0x01000203
// too.
inline constexpr DWORD QEMJOB_JOB_CHECKPIN = 0x01000201u;
inline constexpr DWORD QEMJOB_JOB_VERIFYPIN = 0x01000202u;
inline constexpr DWORD QEMJOB_JOB_CHANGEPIN = 0x01000203u;
inline constexpr DWORD QEMJOB_JOB_UNBLOCKPIN = 0x01000204u;
inline constexpr DWORD QEMJOB_JOB_SETPIN = 0x01000207u;
inline constexpr DWORD QEMJOB_JOB_SIGN = 0x01000208u;
inline constexpr DWORD QEMJOB_JOB_DECIPHER = 0x01000209u;
// A token operation's inputs, set for the token handle: the data, the certificate's
// identifier and the PIN.
inline constexpr DWORD QEMJOB_NP_TOKEN_DATA = 0x800010C1u;
inline constexpr DWORD QEMJOB_NP_TOKEN_CERTID = 0x800010C2u;
inline constexpr DWORD QEMJOB_NP_TOKEN_PIN = 0x800010C3u;

// Reader data and card data.
inline constexpr DWORD QEMJOB_NP_SCT_STATUS = 0x80001130u;
inline constexpr DWORD QEMJOB_NP_SCT_INDEX = 0x80001140u;
inline constexpr DWORD QEMJOB_NP_SCT_CAPS = 0x80001160u;
inline constexpr DWORD QEMJOB_NP_SC_LABEL = 0x80001280u;
inline constexpr DWORD QEMJOB_NP_PIN_DISPLAYNAME = 0x80001440u;
inline constexpr DWORD QEMJOB_NP_PIN_LIST = 0x80001410u;  // a PIN job's PIN names ("PW1.CH;" ...)

// The kernel's reader and card listings: the counts, and per card n or key j its item plus n
// or j (a PIN's items: kernel/base/card_ids.h).
inline constexpr DWORD QEMJOB_NP_SCT_COUNT = 0x80001100u;
inline constexpr DWORD QEMJOB_NP_SC_COUNT = 0x80001200u;
inline constexpr DWORD QEMJOB_NP_SC_SESSIONID = 0x80001270u;
inline constexpr DWORD QEMJOB_NP_TOKEN_USAGE = 0x800013E0u;
inline constexpr DWORD QEMJOB_NP_KEY_COUNT = 0x80005010u;

// A card-OS job's items as the kernel or a card application sets them for a key: its token
// provider, the sign and decipher modes and commands (hex texts), the commands before them and
// the key's signature padding.
inline constexpr DWORD QEMJOB_NP_TOKEN_PROVIDER = 0x80001300u;
inline constexpr DWORD QEMJOB_NP_SIGN_MODE = 0x80001360u;
inline constexpr DWORD QEMJOB_NP_SIGN_COMMAND = 0x800013A0u;
inline constexpr DWORD QEMJOB_NP_SIGN_PRECOMMANDS = 0x80001390u;
inline constexpr DWORD QEMJOB_NP_DECIPHER_MODE = 0x80001370u;
inline constexpr DWORD QEMJOB_NP_DECIPHER_COMMAND = 0x800013C0u;
inline constexpr DWORD QEMJOB_NP_DECIPHER_PRECOMMANDS = 0x800013B0u;
inline constexpr DWORD QEMJOB_NP_PRECOMMANDS = 0x800013D0u;
inline constexpr DWORD QEMJOB_NP_KEY_ALGPADDING = 0x80005040u;
// A PIN's format, reference, stored length and padding, as the kernel's PIN entry keeps them and
// a card-OS job takes them.
inline constexpr DWORD QEMJOB_NP_PIN_FORMAT = 0x80001400u;
inline constexpr DWORD QEMJOB_NP_PIN_REFERENCE = 0x800014B0u;
inline constexpr DWORD QEMJOB_NP_PIN_LENGTH = 0x80001490u;
inline constexpr DWORD QEMJOB_NP_PIN_PADDING = 0x800014C0u;
// A card-OS PIN job's values: the PIN, the new PIN, and for an unblocking the PUK's reference
// and format (the card-OS modules keep these two without reading them).
inline constexpr DWORD QEMJOB_NP_PIN = 0x800014F0u;
inline constexpr DWORD QEMJOB_NP_NEWPIN = 0x80001500u;
inline constexpr DWORD QEMJOB_NP_PUK_REFERENCE = 0x80001510u;
inline constexpr DWORD QEMJOB_NP_PUK_FORMAT = 0x80001520u;

// Read-only queries of the host's token interface about the token handle in vDataId (flag
// 0x40000000, the id in hJob), asked by the eID module; an answer counts with lResult > 0.
inline constexpr DWORD kQemTokenReaderName = 0xF0040001u;        // VT_BSTR
inline constexpr DWORD kQemTokenModuleDescriptor = 0xF0040002u;  // VT_BSTR, its 0xC0000003 text
inline constexpr DWORD kQemTokenCardHandle = 0xF0040003u;  // VT_UI4, PC/SC handle of its connection
inline constexpr DWORD kQemTokenCardCan = 0xF0040004u;     // VT_BSTR, the card entry's "CAN;" item
