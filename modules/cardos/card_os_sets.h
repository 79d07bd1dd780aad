// The command sequences of DoJob for the CardOS, SECCOS, TCOS, ACOS, MICARDO and health-card
// modules, one set per file.
#pragma once

#include <string>

#include "modules/cardos/card_os_frame.h"

namespace qem::cardos {

// CardOS M4.4 and M4.3B (qem1cm44, qem1cm43): the command set and the chip-data serial.
DWORD RunCardOsM4(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status);
std::string ReadCardOsM4Serial(CqemCardChannel& channel);

// SECCOS (qem1seccos): the command set, and the padding per digest of qem1seccos.ini beside
// the module (read once in initialize).
DWORD RunSeccos(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status);
void LoadSeccosSettings();

// TCOS 3 (qem1tcos3x2): the command set, the first PIN from the transport value included.
DWORD RunTcos3(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status);

// ACOS EMV A03 (qem1acos): the command set and its serial (80 F6).
DWORD RunAcos(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status);
std::string ReadAcosSerial(CqemCardChannel& channel);

// MICARDO 2.1 (qem1mic21): the PIN jobs and the serial from the PKCS#15 TokenInfo.
DWORD RunMicardo21(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status);
std::string ReadMicardo21Serial(CqemCardChannel& channel);

// The health professional card (qem1dhba) and the health insurance card (qem1degk): their
// command sets, recognition by application, serial from EF.GDO, and the insurance card's
// version records (host query 0x800012A0).
DWORD RunHealthProfessional(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status);
DWORD RunHealthInsurance(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status);
DWORD RecogniseHealthProfessional(CqemCardChannel& channel);
DWORD RecogniseHealthInsurance(CqemCardChannel& channel);
std::string ReadHealthCardSerial(CqemCardChannel& channel);
bool HealthInsuranceQuery(DWORD request, CqemCardChannel& channel, std::string& text);

}  // namespace qem::cardos
