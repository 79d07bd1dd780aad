// CqemOcspRequest: an OCSP response or a certificate's status through the OCSP front module.
//
// One job per call: SetJob, the data items below (each only while every call so far succeeded
// and only when its value is set), DoJob, for Request the answer, and CloseJob on every path
// once a job handle exists. A result counts as a success only while it lies between 1 and
// 0x3FFFFFFF; after each successful call the result the module stored is the current one.
// Items (core/config/module_job_ids.h), in this order: 0x80001020 parent window (VT_UI4),
// 0xF0010001 host interface (VT_UI4), 0x80000400 time limit (VT_I4), 0x80000080 responder
// address (BSTR), 0x80000010 certificate and, for Request only, 0x80000040 issuer certificate
// (BSTR of base64 without line breaks).
#pragma once

#include "core/base/byte_string.h"
#include "core/config/module_job.h"

class CqemOcspRequest : public CqemModuleJob {
 public:
  CqemOcspRequest(CqemModule* module, DWORD hostInterface) noexcept
      : CqemModuleJob(module, hostInterface) {}

  // Job 0x2021. DoJob's flags are 0x80000000 when bit 0 of flags is set. The answer of item
  // 0x80000110 (read with m_lGetDataFlags) becomes response: VT_ARRAY | VT_UI1 as its bytes,
  // a BSTR as ANSI text base64-decoded; another type gives 0xE100FFFF. Returns the job's
  // result and stores it through resultOut when given:
  //   0xE100FFFC  the module is not loaded       0xE100FFFF  no job handle, unusable answer
  //   0xE100FFF0  the module was unloaded during the request
  //   any failure code the module answers
  // response is replaced only by an answer that was read.
  DWORD Request(DWORD* resultOut, const CqemString& certificate, const CqemString& issuer,
                CqemString& response, DWORD flags) noexcept;
  // Job 0x2022 with the items up to the certificate, DoJob with flags 0; the module's result
  // of DoJob is the answer (the codes as for Request).
  DWORD RequestStatus(const CqemString& certificate) noexcept;

  const CqemString* m_pUrl = nullptr;  // item 0x80000080; null or empty: not sent
  // When set, Request reads item 0x80000080 into it after DoJob, whatever the result: the
  // responder the module asked (empty when it names none).
  CqemString* m_pAskedUrl = nullptr;
  LONG m_lGetDataFlags = 1;
  LONG m_lTimeout = 4;  // -1: not sent
  DWORD m_dwReserved = 0;
};
