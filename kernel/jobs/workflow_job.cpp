// The workflow objects' frame: stopping, busy state, tray window, exception guard; the shared
// reading steps of the file workers.
#include "kernel/jobs/workflow_job.h"

#include <iterator>

#include "core/base/file.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "core/crypto/file_digest_memo.h"
#include "kernel/base/busy_guard.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/internal/variant_values.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/tray_client.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/item_quotes.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/signing_ids.h"
#include "platform/os/time.h"

namespace {

constexpr DWORD kDataJobTag = 5;
constexpr DWORD kFileJobTag = 2;
constexpr DWORD kDataKinds = 5;  // 0 to 4
constexpr DWORD kSignFileKind = 6;

// The file kinds of the table and their tray texts (0: none); kind 10 has no row here.
constexpr LONG kFileKindTexts[] = {
    0, 0, 0, 0, kQemTrayEnvelope, kQemTrayOpening, kQemTraySigning, kQemTraySigning, 0,
    kQemTrayTimeStamp, -1, kQemTraySigning, kQemTraySigning, kQemTraySigning, kQemTraySigning,
    kQemTraySigning};

bool IsFileKind(DWORD kind) noexcept {
  return kind < std::size(kFileKindTexts) && kFileKindTexts[kind] >= 0;
}

DWORD NoWorker(const char* className, DWORD kind) {
  CqemKernelLog().WriteNumberLine(className, static_cast<LONG>(kind), 10, 0);
  return QEM_E_NOT_SUPPORTED;
}

}  // namespace

DWORD CqemWorkflowJob::RunFramed(CqemWrapIqemJob* job, bool knownKind, LONG trayText) {
  if (m_kernel.IsStopping()) return QEM_E_FAILURE;
  if (!job) return QEM_E_INVALID_PARAMETER;
  CqemBusyGuard busy(m_kernel);
  static_cast<void>(busy.Enter());
  m_dwState |= 1;
  m_pBusy = &busy;
  const auto leave = [&] {
    if (m_dwState & 1) static_cast<void>(busy.Leave());
    m_dwState &= ~1u;
    m_pBusy = nullptr;
  };
  if (!knownKind) {
    leave();
    return QEM_E_NOT_SUPPORTED;
  }
  CqemTrayClient* tray = trayText ? CqemKernelTray() : nullptr;
  if (tray) static_cast<void>(tray->ShowInformation(trayText));
  // The steps of one job that need the document's digest share one read of it, and its times
  // are shown in one zone, read once (not a look at the zone file per time).
  CqemFileDigestMemo digests;
  const platform::ZoneReadOnce oneZone;
  DWORD result;
  try {
    result = RunKind(*job);
  } catch (...) {
    qem::NoteCaught(__func__);
    CqemKernelLog().WriteLine("workflow job: exception in the worker");
    leave();
    return QEM_E_EXCEPTION;
  }
  if (tray) static_cast<void>(tray->HideInformation());
  leave();
  return result;
}

CqemDataJob::CqemDataJob(DWORD kind, CqemSEM& kernel) : CqemWorkflowJob(kDataJobTag, kind, kernel) {}

DWORD CqemDataJob::Run(CqemWrapIqemJob* job) { return RunFramed(job, m_dwKind < kDataKinds, 0); }

DWORD CqemDataJob::RunKind(CqemWrapIqemJob& job) {
  switch (m_dwKind) {
    case 0: return DigestData(job);
    case 1: return SignData(job);
    case 2: return SignDigest(job);
    case 3: return SigGSignature(job);
    case 4: return ShowData(job);
    default: return NoWorker("CqemDataJob: no worker for kind ", m_dwKind);
  }
}

CqemFileJob::CqemFileJob(DWORD kind, CqemSEM& kernel) : CqemWorkflowJob(kFileJobTag, kind, kernel) {}

LONG CqemFileJob::TrayTextOf(DWORD kind) const noexcept {
  if (!IsFileKind(kind)) return 0;
  if (kind == kSignFileKind && m_kernel.m_bXmlSigning) return 0;
  return kFileKindTexts[kind];
}

DWORD CqemFileJob::Run(CqemWrapIqemJob* job) {
  return RunFramed(job, IsFileKind(m_dwKind), TrayTextOf(m_dwKind));
}

DWORD CqemFileJob::RunKind(CqemWrapIqemJob& job) {
  switch (m_dwKind) {
    case 0: return AttachData(job);
    case 1: return DoDetachData(job);
    case 2: return DigestFile(job);
    case 3: return IdentifyFile(job);
    case 4: return EnvelopeFile(job);
    case 5: return DevelopeFile(job);
    case 6: return SignFile(job);
    case 7: return SignBatchXML(job);
    case 8: return SignAndEnvelope(job);
    case 9: return TimestampFile(job);
    case 11: return BankingSignature(job);
    case 12: return BankingAuthenticate(job);
    case 13: return SeccosOpen(job);
    case 14: return SeccosClose(job);
    case 15: return SeccosState(job);
    default: return NoWorker("CqemFileJob: no worker for kind ", m_dwKind);
  }
}

void CqemFileJob::Reset() noexcept {
  m_dwFileKind = 0;
  m_dwFileFlags = 0;
  m_strInputFile.Free();
  m_strSignatureFile.Free();
  m_strOutputFile.Free();
}

DWORD CqemFileJob::ReadInputFile(CqemWrapIqemJob& job) {
  if (!CqemSucceeded(job.GetString(QEMJOB_NP_INPUTFILENAME, m_strInputFile)))
    static_cast<void>(job.GetString(kQemFirstDataItem, m_strInputFile));
  CqemUnquoteItem(m_strInputFile);
  if (m_strInputFile.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  CqemFile file;
  return CqemSucceeded(file.Open(m_strInputFile.GetText(), 0)) ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
}

DWORD CqemFileJob::ReadFileType(CqemWrapIqemJob& job) {
  if (!CqemSucceeded(ReadInputFile(job))) return QEM_E_INVALID_PARAMETER;
  LONG type = 0;
  if (!CqemSucceeded(job.GetNumber(QEMJOB_NP_FILETYPE, type))) type = 0;
  DWORD fileType = static_cast<DWORD>(type);
  if (fileType == 0) fileType = CqemDocumentFileType(m_strInputFile);
  m_dwFileKind = fileType & 0xFFFFu;
  m_dwFileFlags = fileType & 0xFFFF0000u;
  return QEM_S_OK;
}

DWORD CqemFileJob::ReadFlags(CqemWrapIqemJob& job, LONG& flags) {
  const DWORD status = job.GetNumber(QEMJOB_NP_FLAGS, flags);
  if (!CqemSucceeded(status)) flags = 0;
  return status;
}

DWORD CqemFileJob::ReadOutputFile(CqemWrapIqemJob& job) {
  if (!CqemSucceeded(job.GetString(QEMJOB_NP_OUTPUTFILENAME, m_strOutputFile))) {
    m_strOutputFile.Free();
    return QEM_E_INVALID_PARAMETER;
  }
  CqemUnquoteItem(m_strOutputFile);
  return QEM_S_OK;
}

DWORD CqemFileJob::AbortKernel() noexcept {
  if ((m_dwState & 1) && m_pBusy) static_cast<void>(m_pBusy->Leave());
  m_dwState &= ~1u;
  m_kernel.SetStoppingWithAlert();
  return QEM_E_FAILURE;
}

DWORD CqemDocumentFileType(const CqemString& fileName) {
  CqemModule& document = CqemKernelFixedModules().Document();
  if (!document.m_bLoaded || !document.DoJob) return 0;
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  name.bstrVal = qem::kernel::NewBstr(fileName);
  if (!name.bstrVal) return 0;
  LONG result = 0;
  const DWORD status =
      document.DoJob(static_cast<LONG>(QEMJOB_JOB_IDENTIFYFILE), name, kQemHostCallFlag, &result);
  VariantClear(&name);
  return CqemSucceeded(status) && CqemSucceeded(result) ? static_cast<DWORD>(result) : 0;
}
