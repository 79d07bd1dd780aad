// qem1tcos3x2: the TCOS 3 card-OS module.
#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/cardos/card_os_sets.h"

namespace {

// Describes TCOS 3 cards as constant data: one masked ATR, the job list and RunTcos3, exported as
// one descriptor.
constexpr BYTE kAtr[] = {0x3B, 0x9F, 0x96, 0x81, 0x31, 0xFE, 0x9D, 0x00, 0x64, 0x00, 0x00, 0x03,
                         0x04, 0x31, 0xC0, 0x73, 0xF7, 0x01, 0xD0, 0x00, 0x90, 0x00, 0x00};
// Must stay as long as kAtr, since the entry carries one length for both. Bytes 9, 10 and 22 are
// left out of the comparison; the last is the ATR's check byte, which changes whenever the two
// free bytes do.
constexpr BYTE kMask[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr CqemAtrEntry kAtrs[] = {{kAtr, kMask, sizeof kAtr}};
constexpr DWORD kJobTypes[] = {QEMJOB_JOB_CHECKPIN, QEMJOB_JOB_VERIFYPIN, QEMJOB_JOB_CHANGEPIN,
                               QEMJOB_JOB_UNBLOCKPIN, QEMJOB_JOB_SETPIN, QEMJOB_JOB_SIGN,
                               QEMJOB_JOB_DECIPHER};

// No serial reader is given, so serialMissingFails is false to match.
const CqemCardOsModule kModule = {
    "qem1tcos3x2.dll",
    "TCOS 3.x V2",
    0x8000,
    kAtrs,
    std::size(kAtrs),
    kJobTypes,
    std::size(kJobTypes),
    qem::cardos::RunTcos3,
    nullptr,
    /*serialMissingFails=*/false,
    /*largeRecord=*/false,
    /*nullStatusResult=*/QEM_E_NULL_POINTER,
};

}  // namespace

QEM_CARD_OS_EXPORTS(kModule)
