// Job ids, data ids and numbers of the card road: module families, token entries, reader lock,
// card layer and the card interface (their names throughout the suite: the kernel, the card
// applications, the connector's card jobs, the registration and the PDF module).
#pragma once

#include "platform/contract/card_interface_ids.h"
#include "platform/contract/token_ids.h"
#include "platform/os/types.h"

// Call flag: a host-interface call that goes on to the token-access module.
inline constexpr LONG kQemPassToTokenModuleFlag = 0x08000000;

// Module data (job 0); the card-OS module and the card offer are the card interface's
// (platform/contract/card_interface_ids.h).
inline constexpr DWORD QEMJOB_NP_CARD_ADDRESSBOOK = 0xF0020005u;  // qemRegCert: a removed card
inline constexpr DWORD kQemOrderSecondPass = 0x80000000u;  // card-application keys asked last
inline constexpr DWORD kQemModuleDropFlag = 0x80000000u;   // dwFlags bit 31: finalise and drop

// The token handle, the reader jobs, token commands and reader items:
// platform/contract/token_ids.h. The card interface's jobs and its card, key and PIN items:
// platform/contract/card_interface_ids.h.

// The registration's items of a 0x4212 job and a card's own items.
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
// limits (kQemPinUseLimit1Item to 3). The key entry's two reference lists are kQemKeyPinsItem
// and kQemKeyDefaultPinItem.
inline constexpr DWORD kQemPinIndexItem = 0xF00F0460u;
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
// The card's reader is gone: "%1" the card, "%2" the reader.
inline constexpr UINT kQemTextReaderGone = 10501u;
// A card session's failure after the card service went away (stopped or restarted).
inline constexpr UINT kQemTextCardServiceLost = 10500u;
// The answer when the card's reader is gone and the user gives up (Win32's
// ERROR_DEVICE_NOT_CONNECTED on QEM_E_WIN32_BASE): not the code of a cancel.
inline constexpr DWORD kQemReaderGone = 0xEFFF048Fu;

// The card entry's store: the identity card's card access number (six characters), typed in
// the PIN dialog for its PIN entry of the same name and read by its card-OS module.
inline constexpr const char* kQemCardAccessNumberKey = "CAN;";
