// The STARCOS command sequences of DoJob, per job type.
#pragma once

#include "modules/cardos/card_os_frame.h"

namespace qem::cardos {

// The STARCOS 3.5 command set (qem1spk35, qem1spk34).
DWORD RunStarcos35(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status);

// STARCOS 3.4 (qem1spk34): the PIN status by 80 20, signing modes without MSE SET.
DWORD RunStarcos34(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status);

}  // namespace qem::cardos
