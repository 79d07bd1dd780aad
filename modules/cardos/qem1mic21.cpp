// qem1mic21: the MICARDO 2.1 card-OS module, PIN jobs only.
#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/cardos/card_os_sets.h"

namespace {

constexpr BYTE kMicardo94[] = {0x3B, 0xFF, 0x94, 0x00, 0xFF, 0x80, 0xB1, 0xFE, 0x45,
                               0x1F, 0x03, 0x00, 0x68, 0xD2, 0x76, 0x00, 0x00, 0x28,
                               0xFF, 0x05, 0x1E, 0x31, 0x80, 0x00, 0x90, 0x00, 0x23};
constexpr BYTE kMicardo11[] = {0x3B, 0xFF, 0x11, 0x00, 0xFF, 0x80, 0xB1, 0xFE, 0x45,
                               0x1F, 0x03, 0x00, 0x68, 0xD2, 0x76, 0x00, 0x00, 0x28,
                               0xFF, 0x05, 0x1E, 0x31, 0x80, 0x00, 0x90, 0x00, 0xA6};
constexpr CqemAtrEntry kAtrs[] = {{kMicardo94, nullptr, sizeof kMicardo94},
                                  {kMicardo11, nullptr, sizeof kMicardo11}};
constexpr DWORD kJobTypes[] = {QEMJOB_JOB_CHECKPIN, QEMJOB_JOB_VERIFYPIN, QEMJOB_JOB_CHANGEPIN};

const CqemCardOsModule kModule = {
    "qem1mic21.dll",
    "MICARDO 2.1",
    0x8000,
    kAtrs,
    std::size(kAtrs),
    kJobTypes,
    std::size(kJobTypes),
    qem::cardos::RunMicardo21,
    qem::cardos::ReadMicardo21Serial,
    /*serialMissingFails=*/false,
    /*largeRecord=*/true,  // the PIN length field
    // A null status pointer is refused like the other modules of its kind do.
    /*nullStatusResult=*/QEM_E_NULL_POINTER,
};

}  // namespace

QEM_CARD_OS_EXPORTS(kModule)
