// CqemPinJob: the kernel's PIN, certificate-choice and display jobs. The dispatcher builds one
// per call with its kind and the call's flags, runs it on the calling thread and destroys it:
//   0 change PIN (0x01000203), 1 verify PIN (0x01000202), 2 check PIN (0x01000201),
//   3 choose several certificates (0x3003), 4 choose one certificate (0x3001),
//   5 show a certificate (0x2601), 7 show a revocation list (0x2604).
// The dialogs are modal on the calling thread, which must be the QApplication's.
#pragma once

#include "kernel/dialogs/recipient_selection.h"
#include "platform/os/types.h"

class CqemCardEntry;
class CqemPinEntry;
class CqemSEM;
class CqemWrapIqemJob;

class CqemPinJob final {
 public:
  // Flag bit 31: no dialog when there is nothing to choose (kinds 3, 4), no display (kind 7).
  static constexpr DWORD kQuiet = 0x80000000u;

  CqemPinJob(CqemSEM& sem, int kind, LONG flags) noexcept
      : m_sem(sem), m_nKind(kind), m_dwFlags(static_cast<DWORD>(flags)) {}

  // 0xE100F000 while the kernel stops, 0xE100FFF9 without a job; else the worker's result
  // under the kernel's busy state (an unknown kind: 0xE100FFF0).
  DWORD Run(CqemWrapIqemJob* job);

  DWORD RunChangePin(CqemWrapIqemJob* job);
  DWORD RunVerifyPin(CqemWrapIqemJob* job);
  DWORD RunCheckPin(CqemWrapIqemJob* job);
  DWORD RunRegisterCerts(CqemWrapIqemJob* job);
  // Several certificates through the recipient dialog (418) in job mode: the job's
  // certificates 0x80000010 + n preselected, the chosen ones written back under
  // 0x80000010 + n (Base64, the wrapper's string flag), last first. 0x21000001; 0 for an empty
  // choice, or without usable certificates and flag bit 31; 0xE100FFF5 cancelled; 0xE100FFFA
  // no dialog; 0xE100FFFF after an exception.
  DWORD RunRegisterCerts2(CqemWrapIqemJob* job);
  DWORD RunShowCert(CqemWrapIqemJob* job);
  DWORD RunShowCrl(CqemWrapIqemJob* job);

  // The card in the reader named by 0x80001110 and its PIN named by 0x80001410: 0x21000001;
  // 0xE100FFF9 without a job, 0xE100FFFC for an empty or unknown name (the list's first entry
  // is never searched), 0xE100FFF2 without a card in that reader.
  DWORD FindCardAndPin(CqemWrapIqemJob* job, CqemCardEntry*& card, CqemPinEntry*& pin);

  // Where the recipient dialog of kind 3 reads; empty members are the kernel's own.
  CqemRecipientSources m_recipientSources;

 private:
  CqemSEM& m_sem;
  int m_nKind;
  DWORD m_dwFlags;
};

// The dispatcher's entry: a CqemPinJob of the kind on the job.
DWORD CqemRunPinJob(CqemSEM& sem, int kind, CqemWrapIqemJob& job, LONG flags);
