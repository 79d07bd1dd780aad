// qem1spk35: the STARCOS 3.5 card-OS module.
#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/cardos/starcos.h"

namespace {

// Describes STARCOS 3.5 cards as constant data: three ATRs that lead to the same command set, the
// accepted jobs and RunStarcos35 as their handler, exported as one descriptor.
constexpr BYTE kSigntrust[] = {0x3B, 0xDD, 0x96, 0xFF, 0x81, 0x31, 0xFE, 0x45, 0x80, 0x59, 0x53,
                               0x69, 0x67, 0x6E, 0x74, 0x72, 0x75, 0x73, 0x74, 0x81, 0x05, 0xA5};
constexpr BYTE kStarcos35[] = {0x3B, 0xD9, 0x96, 0xFF, 0x81, 0x31, 0xFE, 0x45, 0x80,
                               0x31, 0xB8, 0x73, 0x86, 0x01, 0xE0, 0x81, 0x05, 0x22};
constexpr BYTE kBnotk[] = {0x3B, 0xDF, 0x96, 0xFF, 0x81, 0x31, 0xFE, 0x45, 0x80, 0x5B, 0x44, 0x45,
                           0x2E, 0x42, 0x4E, 0x4F, 0x54, 0x4B, 0x31, 0x30, 0x30, 0x81, 0x05, 0xA0};
// The three cards answer with ATRs of 22, 18 and 24 bytes. No entry has a mask, so a card with
// another ATR needs an entry of its own.
constexpr CqemAtrEntry kAtrs[] = {
    {kSigntrust, nullptr, sizeof kSigntrust},
    {kStarcos35, nullptr, sizeof kStarcos35},
    {kBnotk, nullptr, sizeof kBnotk},
};
// QEMJOB_JOB_UNBLOCKPIN is offered although RunStarcos35 has no case for it: its default branch
// returns 0 and leaves the status untouched.
constexpr DWORD kJobTypes[] = {QEMJOB_JOB_CHECKPIN,   QEMJOB_JOB_VERIFYPIN, QEMJOB_JOB_CHANGEPIN,
                               QEMJOB_JOB_UNBLOCKPIN, QEMJOB_JOB_SIGN,      QEMJOB_JOB_DECIPHER};

const CqemCardOsModule kModule = {"qem1spk35.dll", "STARCOS 3.5", 0x8000,
                                  kAtrs,           std::size(kAtrs),
                                  kJobTypes,       std::size(kJobTypes),
                                  qem::cardos::RunStarcos35};

}  // namespace

QEM_CARD_OS_EXPORTS(kModule)
