// qem1seccos: the SECCOS card-OS module. Its ATRs are masked: only the header bytes and the
// letters "Eec" are compared.
#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/cardos/card_os_sets.h"

namespace {

// Holds the constant data that describes the SECCOS card OS: the ATR patterns that select it, the
// job types it takes and the functions that run jobs and load settings. QEM_CARD_OS_EXPORTS
// publishes the descriptor built from them.
constexpr BYTE kAtr24[24] = {0x3B, 0xEF, 0x00, 0xFF, 0x81, 0x31, 0x00, 0x45, 0x65, 0x63};
// The array is longer than its initialiser, so the remaining mask bytes are zero and exclude those
// ATR positions from the comparison.
constexpr BYTE kMask24[24] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF};
constexpr BYTE kAtr25[25] = {0x3B, 0xFF, 0x00, 0x00, 0xFF, 0x81, 0x31, 0x00, 0x45, 0x65, 0x63};
constexpr BYTE kMask25[25] = {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF};
constexpr CqemAtrEntry kAtrs[] = {
    {kAtr24, kMask24, sizeof kAtr24},
    {kAtr25, kMask25, sizeof kAtr25},
};
// Keep this list in step with the switch in RunSeccos, which answers other types with
// QEM_E_NOT_SUPPORTED.
constexpr DWORD kJobTypes[] = {QEMJOB_JOB_CHECKPIN, QEMJOB_JOB_VERIFYPIN, QEMJOB_JOB_CHANGEPIN,
                               QEMJOB_JOB_SIGN, QEMJOB_JOB_DECIPHER};

const CqemCardOsModule kModule = {
    "qem1seccos.dll",
    "SECCOS",
    0x8000,
    kAtrs,
    std::size(kAtrs),
    kJobTypes,
    std::size(kJobTypes),
    qem::cardos::RunSeccos,
    nullptr,
    /*serialMissingFails=*/false,
    /*largeRecord=*/true,
    /*nullStatusResult=*/QEM_E_NULL_POINTER,
    qem::cardos::LoadSeccosSettings,
};

}  // namespace

QEM_CARD_OS_EXPORTS(kModule)
