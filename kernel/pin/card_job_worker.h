// CqemCardJobWorker: the kernel's card and reader jobs (reports of readers, cards, keys and
// PINs; APDUs, APDU lists and reader commands; reading a card file or one DER object; the
// records of one card application), selected by the job table's sub-kind.
//
// PIN commands never pass through these jobs: VERIFY, CHANGE REFERENCE DATA, PSO, INTERNAL
// AUTHENTICATE and RESET RETRY COUNTER are refused (0xE100FFF1), so a verified PIN is used only
// by the kernel's own PIN, signing and deciphering routines.
#pragma once

#include "platform/os/types.h"

class CqemWrapIqemJob;

class CqemCardJobWorker {
 public:
  CqemCardJobWorker(int kind, LONG flags) noexcept : m_iKind(kind), m_lFlags(flags) {}
  // The handler's result: 0xE100F000 stopping, 0xE100FFFC without a job (0xE100FFF9 for the
  // records job), 0xE100FFFF after an exception, 0xE100FFF0 for sub-kind 10 and unknown ones.
  DWORD Run(CqemWrapIqemJob* job) noexcept;

 private:
  int m_iKind;
  LONG m_lFlags;
};
