// Job ids, data ids and numbers of the card road: module families, token entries, reader lock,
// card layer and the card interface (their names throughout the suite).
#pragma once

#include "core/config/module_job_ids.h"
#include "platform/contract/token_ids.h"
#include "platform/os/types.h"

// Call flag: a host-interface call that goes on to the token-access module.
inline constexpr LONG kQemPassToTokenModuleFlag = 0x08000000;

// Module data (job 0).
inline constexpr DWORD QEMJOB_NP_CARD_OSMODULE = 0xF0020003u;
inline constexpr DWORD QEMJOB_NP_CARD_REGISTERCERTS = 0xF0020004u;
inline constexpr DWORD QEMJOB_NP_CARD_ADDRESSBOOK = 0xF0020005u;  // qemRegCert: a removed card
inline constexpr DWORD kQemOrderSecondPass = 0x80000000u;  // card-application keys asked last
inline constexpr DWORD kQemModuleDropFlag = 0x80000000u;   // dwFlags bit 31: finalise and drop

// The token handle, the reader jobs, token commands and reader items:
// platform/contract/token_ids.h.

// Card interface jobs.
inline constexpr DWORD kQemCardJobRegisterKey = 0x4210u;
inline constexpr DWORD kQemCardJobRegisterPin = 0x4220u;
inline constexpr DWORD kQemCardJobCardData = 0x4311u;
// The key entry of a certificate path, looked up (and read) on the card entry.
inline constexpr DWORD kQemCardJobCertificateToken = 0x4212u;

// Reader data and card data.
// QEMJOB_NP_SCT_NAME (0x80001110): core/config/module_job_ids.h
inline constexpr DWORD QEMJOB_NP_SC_ATR = 0x80001220u;
// QEMJOB_NP_SC_NAME: platform/contract/item_ids.h.
inline constexpr DWORD QEMJOB_NP_SC_FOLDERNAME = 0x80001250u;
// The card's folder name (its card application's identifier text); the registration names the
// attribute-certificate files by it.
inline constexpr DWORD kQemCardFolderNameItem = 0xF0001002u;
inline constexpr DWORD QEMJOB_NP_SC_FLAGS = 0x80001260u;
inline constexpr DWORD QEMJOB_NP_SC_SERIALDATA = 0x80001290u;
inline constexpr DWORD kQemCardApplicationText = 0xF00F1001u;
inline constexpr DWORD kQemCardP15Label = 0xF00F0010u;
// QEMJOB_NP_TOKEN_CONTAINER (0x80001310): core/config/module_job_ids.h
// A key entry's usage flags (the card application's QEMJOB_NP_TOKEN_FLAGS; 0 offers the key
// for nothing) and its default digest (a suite digest id, QEMJOB_NP_TOKEN_DEFAULTALGDIGEST).
inline constexpr DWORD kQemKeyUsageItem = 0x800013F0u;
inline constexpr DWORD kQemKeyDigestItem = 0x80005020u;
// A key entry's two PIN reference lists (the card applications' QEMJOB_NP_TOKEN_PINS and
// QEMJOB_NP_TOKEN_DEFAULTPIN).
inline constexpr DWORD kQemKeyPinsItem = 0x80001340u;
inline constexpr DWORD kQemKeyDefaultPinItem = 0x80001350u;
// A key entry's certificate (Base64): QEMJOB_NP_TOKEN_CERTIFICATE (0x80001320) of
// core/config/module_job_ids.h; its certificate path (QEMJOB_NP_TOKEN_CERTFILE of the modules' ids).
inline constexpr DWORD kQemKeyCertFileItem = 0x80001380u;
inline constexpr DWORD kQemKeyKindItem = 0x80001330u;  // QEMJOB_NP_TOKEN_KIND
// Items of a 0x4212 job for the certificate registration: the key entry by its index in the
// card's list, the entry's registration flags, its security-environment text (an MSE command
// in hex) and its digest id (0x80005020, the key's default digest).
inline constexpr DWORD kQemKeyIndexItem = 0xF00F0400u;
inline constexpr DWORD kQemKeyRegistrationFlagsItem = 0xF00F0410u;
inline constexpr DWORD kQemKeySecurityEnvironmentItem = 0xF00F0420u;
// A card's data folder (ending with a separator), below which its settings files lie.
inline constexpr DWORD kQemCardDataFolderItem = 0xF00F0430u;
// A card's card-application module binder as a handle-table token (0 when it has none).
inline constexpr DWORD kQemCardAppModuleItem = 0xF00F0440u;
// A key entry's key-reference text, which the registration's repairs may set (0x4212 job).
inline constexpr DWORD kQemKeyReferenceItem = 0xF00F0450u;
// A 0x4212 job's PIN entry by its index in the card's list (0 past the end); of the selected
// entry the job reads and writes the display name (QEMJOB_NP_PIN_DISPLAYNAME) and the three use
// limits (0x80001530, 0x80001540, 0x80001550: the card applications' QEMJOB_NP_PIN_RESTRICTUSAGE1
// to 3). The key entry's two reference lists are 0x80001340 and 0x80001350 (their
// QEMJOB_NP_TOKEN_PINS and QEMJOB_NP_TOKEN_DEFAULTPIN).
inline constexpr DWORD kQemPinIndexItem = 0xF00F0460u;
// A card listing's PIN j (its item plus j): the PUK's name (the card applications'
// QEMJOB_NP_PIN_KEYPUK), the PIN's functions (QEMJOB_NP_PIN_FUNCTIONS) and its PIN-pad bits.
inline constexpr DWORD kQemPinPukItem = 0x800014D0u;
inline constexpr DWORD kQemPinFunctionsItem = 0x800014E0u;
inline constexpr DWORD kQemPinPadBitsItem = 0x80001560u;
// A PIN entry's other items: the commands before its verification, its reference id, its
// shortest and longest length, its VERIFY header and its second header (hex), and its three use
// limits.
inline constexpr DWORD kQemPinPreparationItem = 0x80001420u;
inline constexpr DWORD kQemPinReferenceIdItem = 0x80001430u;
inline constexpr DWORD kQemPinMinLengthItem = 0x80001480u;
inline constexpr DWORD kQemPinMaxLengthItem = 0x800014A0u;
inline constexpr DWORD kQemPinVerifyHeaderItem = 0x80001450u;
inline constexpr DWORD kQemPinSecondHeaderItem = 0x80001460u;
inline constexpr DWORD kQemPinUseLimit1Item = 0x80001530u;
inline constexpr DWORD kQemPinUseLimit2Item = 0x80001540u;
inline constexpr DWORD kQemPinUseLimit3Item = 0x80001550u;
// A key entry's key number on the card.
inline constexpr DWORD kQemKeyNumberItem = 0x80005030u;
// Bit 31 of a card's flags (QEMJOB_NP_SC_FLAGS): the certificate registration repaired the
// card's entries once; the only bit the card interface lets a module set.
inline constexpr DWORD kQemCardRepairedFlag = 0x80000000u;
// A 0x4212 job's SetData that takes the selected key entry out of the card's list and deletes
// it (the registration drops the certificates its security-object list ignores).
inline constexpr DWORD kQemKeyRemoveItem = 0xF00F0470u;
// A card's card-application module flags (host call on the card's token): GetData answers them,
// SetData takes only kQemCardAppExportFlag, which makes the tray offer the certificates' export.
inline constexpr DWORD kQemCardAppFlagsItem = 0xF00F0480u;
inline constexpr DWORD kQemCardAppExportFlag = 0x100000u;

// Items of ATR and token entries.
inline constexpr DWORD kQemAtrItem = 1001u;  // CqemTokenEntry::GetAtr

// Reader lock and card session.
inline constexpr DWORD kQemReaderLockWait = 6000u;            // milliseconds
inline constexpr DWORD kQemReaderLockTimedOut = 0xEFFF0102u;  // WAIT_TIMEOUT (258) | 0xEFFF0000
inline constexpr DWORD kQemOsClassReaderLock = 400u;  // operating-system class with reader locks
inline constexpr DWORD kQemDispositionQuiet =
    0x80000000u;                                         // Release: the kernel window is not told
inline constexpr DWORD kQemCardStateChanged = 0x8089u;   // lParam of the reader message
inline constexpr DWORD kQemReaderMessageBase = 0x8000u;  // reader n: message 0x8000 + n

// Release with power off, the kernel window not told (the identification's close).
inline constexpr DWORD QEMJOB_DISPOSITION_QUIET_POWER_OFF = kQemDispositionQuiet | 2u;

// Card session states of a token entry.
inline constexpr LONG kQemSessionNone = 2000;
inline constexpr LONG kQemSessionExclusive = 2002;
inline constexpr LONG kQemSessionShared = 2003;
inline constexpr LONG kQemSessionDirect = 2004;
inline constexpr LONG kQemSessionReset = 2011;
inline constexpr LONG kQemSessionPoweredOff = 2012;
inline constexpr LONG kQemSessionEjected = 2013;

// Token kinds.
inline constexpr LONG kQemTokenKindPlaceholder = 0;
inline constexpr LONG kQemTokenKindReader = 8;

// Language texts of the card layer and the reader list.
inline constexpr UINT kQemTextNoReader = 5077u;  // the placeholder entry's name
inline constexpr UINT kQemTextCardWriteFailed = 5076u;
inline constexpr UINT kQemTextInsertCardSeveralReaders = 5078u;
inline constexpr UINT kQemTextInsertCard = 5079u;

// The card entry's store: the identity card's card access number (six characters), typed in
// the PIN dialog for its PIN entry of the same name and read by its card-OS module.
inline constexpr const char* kQemCardAccessNumberKey = "CAN;";
