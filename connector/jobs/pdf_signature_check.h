// The connector's verdict on one signature of a signed PDF, shared by job 0x2101 and by the
// split of job 0x2202: its ranges, its value (a signature through the kernel's file
// verification, a document time stamp through the kernel's time-stamp check) and what was
// changed after it, with a German text where the verdict is not the kernel's alone.
#pragma once

#include <string>

#include "pdf/signatures/signature_list.h"
#include "platform/os/types.h"

struct CqemPdfSignatureVerdict {
  DWORD status = 0;
  std::string text;
};

// Judges signature of the PDF whose bytes are data. The signed bytes and the value go to work
// files of the temporary folder, removed before the answer. Runs kernel jobs: the job server
// must have no job of the caller open.
CqemPdfSignatureVerdict CqemJudgePdfSignature(const std::string& data, const qem::pdf::CPDFSignatureEntry& signature);

// A verification word that does not say the signature holds: no verdict (0) or a failure.
bool CqemIsFailedVerification(DWORD word) noexcept;

// Job 0x2202's answer to a split's result (connector/pdf/pdf_splitter.h): 0x21000001 for 0; a
// verification verdict for a refused document (0xE1002000 for ranges that do not fit, a value
// that is no hexadecimal text, changes a signature does not permit or a broken earlier value,
// 0xE1002001 without a signature);
// 0xE100FFF2 when nothing could be written.
DWORD CqemSplitAnswer(int split) noexcept;

// The German sentence for the change that made a signature not valid (empty without one).
std::string CqemLaterChangeText(const qem::pdf::CPDFLaterChanges& changes);
