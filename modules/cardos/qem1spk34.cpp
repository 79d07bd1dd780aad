// qem1spk34: the STARCOS 3.4 card-OS module (the frame of qem1spk35, its own signing modes).
#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/cardos/starcos.h"

namespace {

// Describes STARCOS 3.4 cards as constant data: one exact ATR, six job types and RunStarcos34,
// which handles the PIN status and signing itself and hands other jobs to RunStarcos35.
constexpr BYTE kStarcos34[] = {0x3B, 0xD8, 0x18, 0xFF, 0x81, 0xB1, 0xFE, 0x45, 0x1F, 0x03,
                               0x80, 0x64, 0x04, 0x1A, 0xB4, 0x03, 0x81, 0x05, 0x61};
constexpr CqemAtrEntry kAtrs[] = {{kStarcos34, nullptr, sizeof kStarcos34}};
constexpr DWORD kJobTypes[] = {QEMJOB_JOB_CHECKPIN,   QEMJOB_JOB_VERIFYPIN, QEMJOB_JOB_CHANGEPIN,
                               QEMJOB_JOB_UNBLOCKPIN, QEMJOB_JOB_SIGN,      QEMJOB_JOB_DECIPHER};

// The list ends with the run function, so the members that longer descriptors set after it keep
// their defaults.
const CqemCardOsModule kModule = {"qem1spk34.dll", "STARCOS 3.4", 0x8000,
                                  kAtrs,           std::size(kAtrs),
                                  kJobTypes,       std::size(kJobTypes),
                                  qem::cardos::RunStarcos34};

}  // namespace

QEM_CARD_OS_EXPORTS(kModule)
