// CqemTspRequest: a time stamp through the time-stamp front module.
//
// One job per call, as CqemOcspRequest runs it (core/config/ocsp_request.h): SetJob, the data
// items that are set (each only while every call so far succeeded), DoJob, for Request the
// answer and the completion callback, and CloseJob on every path once a job handle exists.
// Items (core/config/module_job_ids.h), in this order: 0x80001020 parent window (VT_UI4),
// 0xC0000006 result object (VT_DISPATCH), 0xF0010001 host interface (VT_UI4), 0x800010C0 input
// data (base64), 0x80001030 input file name (text), 0x800010E0 answer format (VT_I4), 0x80000400
// time-out (VT_I4; Request only), 0x80001310 token container (text), 0x800000C0 signature data
// (base64), 0x80000010 certificate (base64), 0x80000080 authority address (text). Texts go as
// BSTRs, bytes as BSTRs of base64 without line breaks.
#pragma once

#include "core/base/byte_string.h"
#include "core/config/module_job.h"
#include "core/config/module_job_ids.h"

class IDispatch;

class CqemTspRequest : public CqemModuleJob {
 public:
  CqemTspRequest(CqemModule* module, DWORD hostInterface) noexcept
      : CqemModuleJob(module, hostInterface) {}

  // Job m_lJobType; DoJob's flags are 0x80000000 when bit 0 of flags is set. When every step
  // succeeded, the answer of item 0x80000130 becomes result (VT_ARRAY | VT_UI1 as its bytes, a
  // BSTR as ANSI text base64-decoded; another type, or a failed read, leaves it unchanged) and
  // the completion callback is called before the job is closed. Returns the DoJob result, or
  // 0xE100FFFC (module not loaded), 0xE100FFFF (no job handle), 0xE100FFF0 (module unloaded
  // during the request) or the module's failure code of an earlier step.
  DWORD Request(CqemString& result, DWORD flags) noexcept;
  // Job 0x2013 with the items except the time-out, DoJob with flags 0; no answer is read and no
  // callback called. The codes as for Request.
  DWORD Send() noexcept;

  // Null or empty strings, -1 and a null object are not sent.
  LONG m_lJobType = static_cast<LONG>(QEMJOB_JOB_TIMESTAMPFILE);
  const CqemString* m_pUrl = nullptr;             // item 0x80000080
  const CqemString* m_pSignatureData = nullptr;   // item 0x800000C0
  const CqemString* m_pTokenContainer = nullptr;  // item 0x80001310
  const CqemString* m_pCertificate = nullptr;     // item 0x80000010
  LONG m_lTspFormat = -1;                         // item 0x800010E0
  const CqemString* m_pInputData = nullptr;       // item 0x800010C0
  const CqemString* m_pInputFileName = nullptr;   // item 0x80001030
  LONG m_lTimeout = -1;                           // item 0x80000400
  IDispatch* m_pResultObject = nullptr;           // not owned; AddRef'd for the call
  // The time-stamp front modules' rule: a DoJob answer of 0 (an answer without a token) is
  // followed by the read of the token all the same, and a failed read of the token becomes the
  // result (the module's 0xE100FFFC when it holds none).
  BYTE m_bReadAfterEmptyAnswer = 0;
};
