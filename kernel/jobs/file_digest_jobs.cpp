// A file's digest (0x1100) and its kind as the document component tells it (0x1200).
#include "kernel/jobs/workflow_job.h"

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/crypto/crypto_provider.h"
#include "core/crypto/digest_info.h"
#include "kernel/base/data_job_ids.h"
#include "kernel/base/digest_algorithm.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/wrap_iqem_job.h"
#include "platform/contract/signing_ids.h"

namespace dj = qem::data_jobs;

namespace {

void EndLine(const char* text, DWORD result) {
  static_cast<void>(CqemKernelLog().WriteNumberLine(text, static_cast<LONG>(result), 16, 8));
}

}  // namespace

DWORD CqemFileJob::DigestFile(CqemWrapIqemJob& job) {
  static_cast<void>(CqemKernelLog().WriteLine("> DigestFile"));
  if (!CqemSucceeded(ReadInputFile(job))) return QEM_E_INVALID_PARAMETER;
  CqemString name;
  if (!CqemSucceeded(job.GetString(dj::QEMJOB_NP_ALGDIGEST, name))) name.Free();
  DWORD digestId = 0;
  if (!CqemSucceeded(CqemGetDigestAlgorithm(name, digestId))) return QEM_E_INVALID_PARAMETER;
  const CqemDigestInfo* info = CqemFindDigestInfo(digestId);
  if (!info) return QEM_E_INVALID_PARAMETER;

  DWORD result = 0;
  try {
    CqemString digest;
    result = CqemCryptoProvider::Instance().DigestFile(digestId, m_strInputFile.GetText(), -1, -1, digest);
    if (CqemSucceeded(result)) {
      LONG form = 0;
      if (!CqemSucceeded(job.GetNumber(dj::QEMJOB_NP_DIGESTFORM, form))) form = dj::kFormDigestInfo;
      CqemString bytes, text;
      if (form == dj::kFormDigestInfo || form == dj::kFormBareDigest) {
        if (form == dj::kFormDigestInfo && bytes.SetBytes(info->header, info->headerLength) != 1)
          return QEM_E_EXCEPTION;
        if (bytes.AppendBytes(digest.GetData(), digest.GetLength()) != 1 || text.Base64Encode(bytes) != 1)
          return QEM_E_EXCEPTION;
      }
      // Any other form asks for nothing: the item is written empty.
      result = job.SetString(QEMJOB_NP_DATADIGEST, text, 0);
    }
  } catch (...) {
    qem::NoteCaught(__func__);
    // The result held so far stands.
    static_cast<void>(CqemKernelLog().WriteLine("DigestFile: exception"));
  }
  EndLine("< DigestFile, rv == 0x", result);
  return result;
}

DWORD CqemFileJob::IdentifyFile(CqemWrapIqemJob& job) {
  Reset();
  static_cast<void>(CqemKernelLog().WriteLine("> IdentifyFile"));
  if (!CqemSucceeded(ReadInputFile(job))) return QEM_E_INVALID_PARAMETER;
  // An exception is the job frame's to answer (0xE100FFFF, the busy state left).
  const DWORD type = CqemDocumentFileType(m_strInputFile);
  const DWORD written = job.SetNumber(dj::QEMJOB_NP_IDENTIFIEDTYPE, static_cast<LONG>(type));
  m_dwFileKind = type & 0xFFFFu;
  m_dwFileFlags = type & 0xFFFF0000u;
  // A kernel job object answers a stored number with 0 (its SetNumber's rule), which counts as
  // written here as well.
  const bool ok = CqemSucceeded(written) || (!job.m_pJob && written == 0);
  const DWORD result = ok ? QEM_S_OK : 0;
  EndLine("< IdentifyFile, rv == 0x", result);
  return result;
}
