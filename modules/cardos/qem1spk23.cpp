// qem1spk23: the card-OS module of STARCOS 2.3 signature cards (SPK 2.3).
#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/cardos/starcos.h"

namespace {

// Describes the SPK 2.3 cards as constant data: one exact ATR, the accepted jobs and the functions
// in spk23.cpp that do the work, exported as one descriptor.
constexpr BYTE kSpk23[] = {0x3B, 0xB7, 0x94, 0x00, 0x81, 0x31, 0xFE, 0x65,
                           0x53, 0x50, 0x4B, 0x32, 0x33, 0x90, 0x00, 0xD1};
constexpr CqemAtrEntry kAtrs[] = {{kSpk23, nullptr, sizeof kSpk23}};
// Matches the cases of RunSpk23. Deciphering is absent because that command set has no branch for
// it.
constexpr DWORD kJobTypes[] = {QEMJOB_JOB_CHECKPIN, QEMJOB_JOB_VERIFYPIN, QEMJOB_JOB_CHANGEPIN,
                               QEMJOB_JOB_UNBLOCKPIN, QEMJOB_JOB_SIGN};

const CqemCardOsModule kModule = {
    "qem1spk23.dll",
    "SPK 2.3",
    0x8000,
    kAtrs,
    std::size(kAtrs),
    kJobTypes,
    std::size(kJobTypes),
    qem::cardos::RunSpk23,
    qem::cardos::ReadSpk23Serial,
    /*serialMissingFails=*/true,
    /*largeRecord=*/true,
    /*nullStatusResult=*/QEM_E_NULL_POINTER,
    nullptr,
};

}  // namespace

QEM_CARD_OS_EXPORTS(kModule)
