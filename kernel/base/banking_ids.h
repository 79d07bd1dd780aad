// Items of the banking card's jobs (the signing and authentication jobs and the card context
// jobs). They are numbered in the banking jobs' own contract: some numbers mean other things
// here than in the module jobs' (0x80001040 is the authentication data, not an output file).
#pragma once

#include "platform/os/types.h"

inline constexpr DWORD QEMJOB_NP_HBCI_URL = 0x80000080u;
inline constexpr DWORD QEMJOB_NP_HBCI_DATA = 0x80001630u;
inline constexpr DWORD QEMJOB_NP_HBCI_BANKSIGNATURE = 0x80001600u;
inline constexpr DWORD QEMJOB_NP_HBCI_HASH = 0x80001510u;  // the data's DigestInfo, base64
inline constexpr DWORD QEMJOB_NP_HBCI_AUTHDATA = 0x80001040u;
inline constexpr DWORD QEMJOB_NP_HBCI_SIGNATURE = 0x800000A0u;
inline constexpr DWORD QEMJOB_NP_HBCI_SIGNATUREHASH = 0x80001620u;

// The card context; the card's number is QEMJOB_NP_SC_NAME (platform/contract/item_ids.h).
inline constexpr DWORD QEMJOB_NP_BANKING_CARDTYPE = 0x80001280u;
