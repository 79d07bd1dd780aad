// qem1spk32: the STARCOS 3.2 card-OS module. Its order key puts it before the other card-OS
// modules of its family.
#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/cardos/starcos.h"

namespace {

// Describes STARCOS 3.2 cards as constant data, tying one exact ATR and a job list to the run,
// serial and settings functions, and exports the result as one descriptor.
constexpr BYTE kStarcos32[] = {0x3B, 0x9F, 0x96, 0x81, 0xB1, 0xFE, 0x45, 0x1F, 0x07,
                               0x00, 0x64, 0x05, 0x1E, 0xB2, 0x00, 0x31, 0xB0, 0x73,
                               0x96, 0x21, 0xDB, 0x05, 0x90, 0x00, 0x5C};
constexpr CqemAtrEntry kAtrs[] = {{kStarcos32, nullptr, sizeof kStarcos32}};
// Besides the usual PIN, signing and deciphering jobs this list offers QEMJOB_JOB_SETPIN, which
// the 3.4 and 3.5 lists do not.
constexpr DWORD kJobTypes[] = {QEMJOB_JOB_CHECKPIN,  QEMJOB_JOB_VERIFYPIN, QEMJOB_JOB_CHANGEPIN,
                               QEMJOB_JOB_UNBLOCKPIN, QEMJOB_JOB_SETPIN,   QEMJOB_JOB_SIGN,
                               QEMJOB_JOB_DECIPHER};

// The 0x2000 is the order key; the sibling descriptors pass 0x8000 in this position.
const CqemCardOsModule kModule = {
    "qem1spk32.dll",
    "STARCOS 3.2",
    0x2000,
    kAtrs,
    std::size(kAtrs),
    kJobTypes,
    std::size(kJobTypes),
    qem::cardos::RunStarcos32,
    qem::cardos::ReadStarcos32Serial,
    /*serialMissingFails=*/true,
    /*largeRecord=*/true,
    /*nullStatusResult=*/QEM_E_NULL_POINTER,
    qem::cardos::LoadStarcos32Settings,
};

}  // namespace

QEM_CARD_OS_EXPORTS(kModule)
