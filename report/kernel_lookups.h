// The kernel's look-ups of the report call's tokens, bound by plain C name from the kernel
// library the module runs in (qemSEMk beside the module, or the program that links the kernel).
//
// A token maps back to the kernel's object only while the kernel's report call lasts; an
// unknown token gives null and the module refuses it (0xE100FFFE), never dereferencing it.
#pragma once

#include "platform/os/types.h"

class CqemXmlVerifyResult;
struct CqemReportJobSource;
struct CqemReportSignerSource;

// The job wrapper and the CMS object come as the records of report_source.h (1 when the token
// is known); of the XML result only its presence counts.
struct CqemKernelLookups {
  int (*job)(LONG token, CqemReportJobSource* source) = nullptr;
  int (*signer)(LONG token, CqemReportSignerSource* source) = nullptr;
  CqemXmlVerifyResult* (*xmlResult)(LONG token) = nullptr;
};

// The look-ups of the kernel library in the module's folder (else of the program, when the
// kernel is linked into it), bound on the first call; empty entries when neither has them.
const CqemKernelLookups& CqemGetKernelLookups();
// Tests: look-ups of their own in place of the kernel's (null restores the kernel's).
void CqemSetKernelLookups(const CqemKernelLookups* lookups);
