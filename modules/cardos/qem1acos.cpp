// qem1acos: the ACOS EMV A03 card-OS module. Only the first 11 bytes of its ATRs are compared.
#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/cardos/card_os_sets.h"

namespace {

constexpr BYTE kEpa[24] = {0x3B, 0xBF, 0x11, 0x00, 0x81, 0x31, 0xFE, 0x45, 0x45, 0x50, 0x41};
constexpr BYTE kMca[24] = {0x3B, 0xBF, 0x11, 0x00, 0x81, 0x31, 0xFE, 0x45, 0x4D, 0x43, 0x41};
constexpr BYTE kMask[24] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr CqemAtrEntry kAtrs[] = {{kEpa, kMask, sizeof kEpa}, {kMca, kMask, sizeof kMca}};
constexpr DWORD kJobTypes[] = {QEMJOB_JOB_CHECKPIN,   QEMJOB_JOB_VERIFYPIN, QEMJOB_JOB_CHANGEPIN,
                               QEMJOB_JOB_UNBLOCKPIN, QEMJOB_JOB_SETPIN,    QEMJOB_JOB_SIGN,
                               QEMJOB_JOB_DECIPHER};

const CqemCardOsModule kModule = {
    "qem1acos.dll",
    "ACOS EMV A03",
    0x8000,
    kAtrs,
    std::size(kAtrs),
    kJobTypes,
    std::size(kJobTypes),
    qem::cardos::RunAcos,
    qem::cardos::ReadAcosSerial,
    /*serialMissingFails=*/false,
    /*largeRecord=*/true,  // the PIN length field
    /*nullStatusResult=*/QEM_E_NULL_POINTER,
};

}  // namespace

QEM_CARD_OS_EXPORTS(kModule)
