// Joining a detached signature and its data into one attached signature file (0x2201), and
// splitting an attached one into the data file and a detached signature (0x2202). The signing
// engine only loads and writes the documents here; nothing is signed.
#include "kernel/jobs/workflow_job.h"

#include "core/base/file.h"
#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/data_job_ids.h"
#include "kernel/base/kernel_message_box.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/item_quotes.h"
#include "kernel/jobs/signer.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"

namespace dj = qem::data_jobs;

namespace {

constexpr DWORD kWriteAttached = 0x80000000u;  // CqemCmsFile::Save: the attached signature
constexpr DWORD kWriteBoth = 0xC0000000u;      // the content, then the signature without it

bool FileExists(const CqemString& name) {
  CqemFile file;
  return !name.IsEmpty() && CqemSucceeded(file.Open(name.GetText(), 0));
}

// The name without its last count bytes.
CqemString WithoutLast(const CqemString& name, DWORD count) {
  CqemString out;
  static_cast<void>(name.Left(out, name.GetLength() > count ? name.GetLength() - count : 0));
  return out;
}

CqemString WithSuffix(const CqemString& name, const char* suffix) {
  CqemString out(name);
  out.Append(suffix);
  return out;
}

// Whether the file name itself (after the last folder separator) has a '.'.
bool NameHasDot(const CqemString& path) {
  LONG start = 0;
  for (LONG at = 0; at < static_cast<LONG>(path.GetLength()); ++at)
    if (path.GetText()[at] == '/' || path.GetText()[at] == '\\') start = at + 1;
  return path.Find(".", start) >= 0;
}

// The save dialog on the job's parent window: true with the chosen name, false on cancel
// (also when no dialog can be shown).
bool AskSaveName(CqemWrapIqemJob& job, const CqemString& proposed, UINT title, CqemString& chosen) {
  const auto ask = CqemGetUiHooks().chooseSaveFile;
  chosen.Free();
  if (!ask) return false;
  const HWND parent = reinterpret_cast<HWND>(static_cast<UINT_PTR>(job.GetParentWindow()));
  CqemString filter = CqemKernelText(dj::kTextAllFiles);
  filter.Append(" (*.*)|*.*||");
  return ask(parent, CqemKernelText(title).GetText(), proposed.GetText(), filter.GetText(), chosen) ==
             1 &&
         !chosen.IsEmpty();
}

// The closing message of bit 29, never after a cancel.
void Closing(DWORD doJobFlags, CqemWrapIqemJob& job, DWORD result, UINT success, UINT failure) {
  if (!(doJobFlags & static_cast<DWORD>(kQemDoJobClosingMessage)) || result == QEM_E_CANCELLED) return;
  const bool ok = CqemSucceeded(result);
  if (result == kQemStatusOtherContent) {
    CqemString text = CqemKernelText(kQemTextOtherContent);
    text.Append("\r\n");
    text.AppendString(CqemKernelText(failure));
    static_cast<void>(CqemKernelMessageBox(text.GetText(), dj::kStyleWarning, job.GetCaption().GetText()));
    return;
  }
  CqemKernelMessageBox(ok ? success : failure, job.GetCaption(), ok ? dj::kStyleInformation : dj::kStyleWarning);
}

// The engine's answer to a load: its own failure codes stand, a bare 0 becomes a refusal.
DWORD LoadResult(DWORD loaded) { return loaded == 0 ? QEM_E_INVALID_PARAMETER : loaded; }

}  // namespace

DWORD CqemFileJob::AttachData(CqemWrapIqemJob& job) {
  static_cast<void>(CqemKernelLog().WriteLine("AttachData >"));
  if (!CqemSucceeded(ReadFileType(job))) {
    // Text 830 also says that a file could not be read.
    Closing(m_dwDoJobFlags, job, QEM_E_INVALID_PARAMETER, dj::kTextJoined, dj::kTextNotSplit);
    return QEM_E_INVALID_PARAMETER;
  }
  if (!CqemSucceeded(job.GetString(dj::QEMJOB_NP_SIGNATUREFILENAME, m_strSignatureFile)))
    m_strSignatureFile.Free();
  CqemUnquoteItem(m_strSignatureFile);

  DWORD result = QEM_S_OK;
  CqemString dataFile;
  if ((m_dwFileFlags & kQemFileFlagSeparate) && m_dwFileKind == 0) {
    // The input is the detached signature; its data lies beside it without ".p7s".
    m_strSignatureFile = m_strInputFile;
    if (m_strInputFile.EndsWithNoCase(".p7s"))
      dataFile = WithoutLast(m_strInputFile, 4);
    else
      result = QEM_E_INVALID_PARAMETER;
  } else {
    dataFile = m_strInputFile;
    if (m_strSignatureFile.IsEmpty()) {
      if (m_dwFileFlags & kQemFileFlagSeparate)
        m_strSignatureFile = WithSuffix(m_strInputFile, ".p7s");
      else
        result = QEM_E_INVALID_PARAMETER;
    }
  }

  if (CqemSucceeded(result)) {
    if (!CqemSucceeded(ReadOutputFile(job)) || m_strOutputFile.IsEmpty())
      m_strOutputFile = WithSuffix(dataFile, ".p7m");
    if (FileExists(m_strOutputFile)) {
      CqemString chosen;
      if (AskSaveName(job, m_strOutputFile, dj::kTextSaveSignedFile, chosen)) {
        m_strOutputFile = chosen;
      } else {
        m_strOutputFile.Free();
        result = QEM_E_CANCELLED;
      }
    }
  }

  if (CqemSucceeded(result) && !m_strOutputFile.IsEmpty()) {
    CqemSigner signer(m_kernel);
    signer.m_pJob = &job;
    // The kind is given, not asked of the document component: the detached signature is named.
    const DWORD loaded = signer.Prepare(dataFile, static_cast<LONG>(kQemFileFlagSeparate), &m_strSignatureFile);
    if (!CqemSucceeded(loaded))
      result = LoadResult(loaded);
    else if (const DWORD earlier = signer.CheckEarlierSigners(); !CqemSucceeded(earlier))
      result = earlier;  // joined with other data, its signatures would no longer verify
    else
      result = CqemSucceeded(signer.Save(m_strOutputFile, nullptr, kWriteAttached)) ? QEM_S_OK : QEM_E_EXCEPTION;
  }
  Closing(m_dwDoJobFlags, job, result, dj::kTextJoined, dj::kTextNotJoined);
  return result;
}

DWORD CqemFileJob::DoDetachData(CqemWrapIqemJob& job) {
  static_cast<void>(CqemKernelLog().WriteLine("DoDetachData >"));
  if (!CqemSucceeded(ReadFileType(job))) {
    Closing(m_dwDoJobFlags, job, QEM_E_INVALID_PARAMETER, dj::kTextSplit, dj::kTextNotSplit);
    return QEM_E_INVALID_PARAMETER;
  }
  DWORD result = QEM_S_OK;
  if (m_dwFileKind != kQemFileKindSigned) result = kQemStatusNoAnswer;

  if (CqemSucceeded(result) && (!CqemSucceeded(ReadOutputFile(job)) || m_strOutputFile.IsEmpty())) {
    const bool p7m = m_strInputFile.EndsWithNoCase(".p7m") != 0;
    const CqemString proposal = p7m ? WithoutLast(m_strInputFile, 4) : WithSuffix(m_strInputFile, ".dat");
    if (!FileExists(proposal) && p7m && NameHasDot(proposal)) {
      m_strOutputFile = proposal;
    } else {
      CqemString chosen;
      if (AskSaveName(job, proposal, dj::kTextSaveDataFile, chosen))
        m_strOutputFile = chosen;
      else
        result = QEM_E_CANCELLED;
    }
  }

  if (CqemSucceeded(result)) {
    if (!CqemSucceeded(job.GetString(dj::QEMJOB_NP_SIGNATUREFILENAME, m_strSignatureFile)))
      m_strSignatureFile.Free();
    CqemUnquoteItem(m_strSignatureFile);
    if (m_strSignatureFile.IsEmpty()) m_strSignatureFile = WithSuffix(m_strOutputFile, ".p7s");
  }

  if (CqemSucceeded(result) && !m_strOutputFile.IsEmpty()) {
    CqemSigner signer(m_kernel);
    signer.m_pJob = &job;
    const DWORD loaded = signer.Prepare(m_strInputFile, static_cast<LONG>(kQemFileKindSigned), nullptr);
    if (!CqemSucceeded(loaded))
      result = LoadResult(loaded);
    else
      result = CqemSucceeded(signer.Save(m_strOutputFile, &m_strSignatureFile, kWriteBoth)) ? QEM_S_OK
                                                                                         : QEM_E_EXCEPTION;
  }
  Closing(m_dwDoJobFlags, job, result, dj::kTextSplit, dj::kTextNotSplit);
  return result;
}
