// The STARCOS command sequences of DoJob, per job type.
#pragma once

#include <string>

#include "modules/cardos/card_os_frame.h"

namespace qem::cardos {

// The STARCOS 3.5 command set (qem1spk35, qem1spk34).
DWORD RunStarcos35(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status);

// STARCOS 3.4 (qem1spk34): the PIN status by 80 20, signing modes without MSE SET.
DWORD RunStarcos34(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status);

// STARCOS 3.2 (qem1spk32): its command set, its card serial number, and the padding settings
// of qem1spk32.ini beside the module (read once in initialize).
DWORD RunStarcos32(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status);
std::string ReadStarcos32Serial(CqemCardChannel& channel);
void LoadStarcos32Settings();

// SPK 2.3 (qem1spk23): its command set and its card serial number (80 F6).
DWORD RunSpk23(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status);
std::string ReadSpk23Serial(CqemCardChannel& channel);

// STARCOS 3 (qem1spk3): its command set, its card serial number, and the padding settings of
// qem1spk3.ini beside the module.
DWORD RunStarcos3(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status);
std::string ReadStarcos3Serial(CqemCardChannel& channel);
void LoadStarcos3Settings();

}  // namespace qem::cardos
