// CqemValidationJob: the kernel jobs that fetch validation data through the front modules for
// an application: GETTSP (0x2012, kind 0) a time stamp for a digest from the time-stamp front,
// GETOCSP (0x2021, kind 1) an OCSP response for a certificate from the OCSP front.
//
// Built by CqemRunWorker for the service rows of the job table, given the DoJob flags, run on
// the calling thread under the kernel's busy state, then destroyed. Binary values travel as
// Base64 text in the job's items.
#pragma once

#include "platform/os/types.h"

class CqemSEM;
class CqemWrapIqemJob;

class CqemValidationJob {
 public:
  static constexpr DWORD kTimeStamp = 0;
  static constexpr DWORD kOcsp = 1;

  CqemValidationJob(DWORD kind, CqemSEM& kernel) noexcept : m_dwKind(kind), m_kernel(kernel) {}
  virtual ~CqemValidationJob() = default;
  CqemValidationJob(const CqemValidationJob&) = delete;
  CqemValidationJob& operator=(const CqemValidationJob&) = delete;

  // 0xE100F000 while the kernel stops; 0xE100FFFC without a job; 0xE100FFF0 for another kind;
  // 0xE100FFFF for an exception; else the worker's result. The tray's busy display runs around
  // the worker unless bit 31 of the job's flags is set.
  virtual DWORD Run(CqemWrapIqemJob* job);

  // Item 0x800010C0 (the digest, required), 0x80000010 (passed on), 0x80000400 (time-out; 30
  // for a missing one or one of at most 1). 0 without a time-stamp front; 0xE100FFFF when the
  // front answers no token, one that does not check or one over another digest; else
  // 0x21000001 with item 0x80000130 written.
  DWORD GetTsp(CqemWrapIqemJob& job);
  // Item 0x80000010 (the certificate, required), 0x80000040 (its issuer; else found among the
  // trust anchors), 0x80000400 (time-out; 2 interactive, else 30 for a missing one or one of at
  // most 1). Handed out is only an answer the suite's own check accepts for the certificate and
  // issuer (CqemJudgeOcspAnswerFor, as job 0x2121 judges): 0x21000001 with item 0x80000110.
  // Otherwise the check's code and no answer: 0xE1002004 revoked (revocation time 0x800020E0,
  // reason 0x800020F0, the answer as evidence in 0x80000111), 0xE1002000 responder not trusted
  // or authorised, 0xA1002005 stale, unknown or an error status; with the check's words in
  // 0x80002290 and 0x800022C0. 0xE100FFF3 without an OCSP front, 0xE100FFF2 issuer not found,
  // 0xE100FFF5 cancelled, 0xE100FFFF no answer at all. Bit 29 of the DoJob flags asks (Abort,
  // Retry, Ignore) after a failure other than a revocation, Retry doubling the time-out.
  // Whenever the front named the responder it asked: its address in 0x80000080 and, unless
  // the answer was handed out or said revoked, what it did in 0x80000112 (-1 no answer, 0 an
  // answer the check refused, 1 to 6 its error status).
  DWORD GetOcsp(CqemWrapIqemJob& job);

  DWORD m_dwClassTag = 6;
  DWORD m_dwState = 0;
  DWORD m_dwDoJobFlags = 0;  // the DoJob flags, stored by the dispatcher before Run
  DWORD m_dwKind;

 private:
  CqemSEM& m_kernel;
};
