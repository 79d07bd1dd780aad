// qem1dnpa: the card-OS module of the German identity card's eSign application. The kernel asks
// it before the STARCOS modules (order key 0x2000); it takes a card by EF.CardAccess in a
// "REINER SCT cyberJack RFID komfort" reader and opens the PACE channel through the reader.
#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/cardos/eid.h"

namespace {

constexpr DWORD kJobTypes[] = {QEMJOB_JOB_CHECKPIN, QEMJOB_JOB_VERIFYPIN, QEMJOB_JOB_CHANGEPIN,
                               QEMJOB_JOB_SIGN};

const CqemCardOsModule kModule = {
    "qem1dnpa.dll",
    "Personalausweis",
    0x2000,
    nullptr,
    0,
    kJobTypes,
    std::size(kJobTypes),
    qem::cardos::eid::Run,
    qem::cardos::eid::DisplayName,
    /*serialMissingFails=*/true,
    /*largeRecord=*/true,  // the four PIN numbers; no container
    /*nullStatusResult=*/QEM_E_NULL_POINTER,
    /*onInitialize=*/nullptr,
    qem::cardos::eid::Recognise,
    qem::cardos::eid::HostQuery,
    /*anyAtr=*/true,
};

}  // namespace

QEM_CARD_OS_EXPORTS(kModule)
