// The card interface's numbers the kernel and the card-application modules both use: the
// card-OS module and card offer of a module's first job, the card interface's jobs, and the
// items of card data, key entries and PIN entries (header-only, one name per number).
#pragma once

#include "platform/os/types.h"

// Module data (job 0) the card applications read: their card-OS module, and the card offer.
inline constexpr DWORD QEMJOB_NP_CARD_OSMODULE = 0xF0020003u;
inline constexpr DWORD QEMJOB_NP_CARD_REGISTERCERTS = 0xF0020004u;

// Card interface jobs.
inline constexpr DWORD kQemCardJobRegisterKey = 0x4210u;
inline constexpr DWORD kQemCardJobRegisterPin = 0x4220u;
inline constexpr DWORD kQemCardJobCardData = 0x4311u;
// The key entry of a certificate path, looked up (and read) on the card entry.
inline constexpr DWORD kQemCardJobCertificateToken = 0x4212u;

// Card data.
inline constexpr DWORD QEMJOB_NP_SC_ATR = 0x80001220u;
inline constexpr DWORD QEMJOB_NP_SC_FOLDERNAME = 0x80001250u;
// The card's folder name (its card application's identifier text); the registration names the
// attribute-certificate files by it.
inline constexpr DWORD kQemCardFolderNameItem = 0xF0001002u;
inline constexpr DWORD QEMJOB_NP_SC_FLAGS = 0x80001260u;
inline constexpr DWORD QEMJOB_NP_SC_SERIALDATA = 0x80001290u;
inline constexpr DWORD kQemCardApplicationText = 0xF00F1001u;
inline constexpr DWORD kQemCardP15Label = 0xF00F0010u;

// Key entries (jobs 0x4210 and 0x4212).
// A key entry's usage flags (0 offers the key for nothing) and its default digest (a suite
// digest id).
inline constexpr DWORD kQemKeyUsageItem = 0x800013F0u;
inline constexpr DWORD kQemKeyDigestItem = 0x80005020u;
// A key entry's two PIN reference lists.
inline constexpr DWORD kQemKeyPinsItem = 0x80001340u;
inline constexpr DWORD kQemKeyDefaultPinItem = 0x80001350u;
// A key entry's certificate (Base64): QEMJOB_NP_TOKEN_CERTIFICATE (0x80001320) of
// platform/contract/item_ids.h; its certificate path and its kind.
inline constexpr DWORD kQemKeyCertFileItem = 0x80001380u;
inline constexpr DWORD kQemKeyKindItem = 0x80001330u;

// PIN entries (job 0x4220) and a card listing's PINs.
// A card listing's PIN j (its item plus j): the PUK's name, the PIN's functions and its
// PIN-pad bits.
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
