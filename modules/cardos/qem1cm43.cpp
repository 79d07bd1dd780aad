// qem1cm43: the CardOS M4.3B card-OS module.
#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/cardos/card_os_sets.h"

namespace {

constexpr BYTE kAtr[] = {0x3B, 0xF2, 0x18, 0x00, 0x02, 0xC1, 0x0A,
                         0x31, 0xFE, 0x58, 0xC8, 0x08, 0x74};
constexpr CqemAtrEntry kAtrs[] = {{kAtr, nullptr, sizeof kAtr}};
constexpr DWORD kJobTypes[] = {QEMJOB_JOB_CHECKPIN,   QEMJOB_JOB_VERIFYPIN, QEMJOB_JOB_CHANGEPIN,
                               QEMJOB_JOB_UNBLOCKPIN, QEMJOB_JOB_SIGN,      QEMJOB_JOB_DECIPHER};

const CqemCardOsModule kModule = {"qem1cm43.dll",       "CardOS M4.3B",
                                  0x8000,               kAtrs,
                                  std::size(kAtrs),     kJobTypes,
                                  std::size(kJobTypes), qem::cardos::RunCardOsM4,
                                  qem::cardos::ReadCardOsM4Serial};

}  // namespace

QEM_CARD_OS_EXPORTS(kModule)
