// Signing a file and enveloping the result (0x2302): the digest, the signature and the envelope
// jobs of the kernel chained on job objects of their own, so the caller gets one ".p7m".
#include "kernel/jobs/workflow_job.h"

#include <cstdio>

#include "core/base/file.h"
#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/data_job_ids.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/base/kernel_message_box.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/item_quotes.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"

namespace dj = qem::data_jobs;

namespace {

constexpr UINT kTextSignedEnveloped = 823, kTextNotSignedEnveloped = 824, kTextSaveSignedEnvelope = 4861;
constexpr DWORD kKindDigestFile = 2, kKindEnvelopeFile = 4, kKindSignFile = 6;
// Text items that CopyCaller passes from the caller's job to the job of each step.
constexpr DWORD kCallerTexts[] = {0xF0030005u, 0xF0030004u, 0xF0030003u, 0xF0030006u};

// The caller's texts and parent window onto a step's job.
void CopyCaller(CqemWrapIqemJob& from, CqemWrapIqemJob& to) {
  // An item the caller did not set stays unset on the step's job, so the step finds it missing
  // rather than empty.
  for (const DWORD id : kCallerTexts) {
    CqemString text;
    if (CqemSucceeded(from.GetString(id, text))) static_cast<void>(to.SetString(id, text, 0));
  }
  LONG parent = 0;
  if (CqemSucceeded(from.GetNumber(QEMJOB_NP_WNDPARENT, parent)))
    static_cast<void>(to.SetNumber(QEMJOB_NP_WNDPARENT, parent));
}

// The test is whether the name can be opened; an empty name gives false.
bool FileExists(const CqemString& name) {
  CqemFile file;
  return !name.IsEmpty() && CqemSucceeded(file.Open(name.GetText(), 0));
}

}  // namespace

// Runs DigestFile, SignFile and EnvelopeFile in turn, each with its own CqemFileJob and job
// object, so answers such as the format word SignFile writes back stay off the caller's job. The
// data goes from the input file through a temporary signed file to the output file.
DWORD CqemFileJob::SignAndEnvelope(CqemWrapIqemJob& job) {
  Reset();
  static_cast<void>(CqemKernelLog().WriteLine("SignAndEnvelope >"));
  if (ReadFileType(job) != QEM_S_OK) return QEM_E_INVALID_PARAMETER;
  // The steps run without the closing message because this method shows one for the whole chain.
  // The other bits pass through, among them the one that makes SignFile skip its confirmation.
  const DWORD stepFlags = m_dwDoJobFlags & ~static_cast<DWORD>(kQemDoJobClosingMessage);
  LONG flags = 0;
  static_cast<void>(ReadFlags(job, flags));
  if (!CqemSucceeded(job.GetString(dj::QEMJOB_NP_SIGNATUREFILENAME, m_strSignatureFile))) m_strSignatureFile.Free();
  CqemUnquoteItem(m_strSignatureFile);

  DWORD result = QEM_S_OK;
  // A name from the caller is taken without a question. Otherwise "a.txt" gives "a.txt.p7m", while
  // "a.p7m" keeps its name and, being the input itself, leads to the question below.
  if (!CqemSucceeded(ReadOutputFile(job)) || m_strOutputFile.IsEmpty()) {
    m_strOutputFile = m_strInputFile;
    if (!m_strInputFile.EndsWithNoCase(".p7m")) m_strOutputFile.Append(".p7m");
    if (FileExists(m_strOutputFile)) {
      CqemString chosen;
      const auto ask = CqemGetUiHooks().chooseSaveFile;
      CqemString filter = CqemKernelText(dj::kTextAllFiles);
      filter.Append(" (*.*)|*.*||");
      const HWND parent = reinterpret_cast<HWND>(static_cast<UINT_PTR>(job.GetParentWindow()));
      // A missing hook, an answer other than 1 and an empty name all count as a cancel.
      if (ask && ask(parent, CqemKernelText(kTextSaveSignedEnvelope).GetText(), m_strOutputFile.GetText(),
                     filter.GetText(), chosen) == 1 && !chosen.IsEmpty())
        m_strOutputFile = chosen;
      else
        result = QEM_E_CANCELLED;
    }
  }

  CqemString temporary;
  if (CqemSucceeded(result)) result = temporary.SetTempFileName("qem");
  if (CqemSucceeded(result)) {
    CqemString digest;
    // A digest the caller brings is handed on, so that SignFile holds the file to the document the
    // caller showed; one is made here only when it is missing or empty.
    if (!CqemSucceeded(job.GetString(QEMJOB_NP_DATADIGEST, digest)) || digest.IsEmpty()) {
      CqemWrapIqemJob digestJob;
      CopyCaller(job, digestJob);
      static_cast<void>(digestJob.SetString(QEMJOB_NP_INPUTFILENAME, m_strInputFile, 0));
      CqemFileJob digestStep(kKindDigestFile, m_kernel);
      digestStep.m_dwDoJobFlags = stepFlags;
      const DWORD digested = digestStep.DigestFile(digestJob);
      if (!CqemSucceeded(digested) || !CqemSucceeded(digestJob.GetString(QEMJOB_NP_DATADIGEST, digest))) {
        // The return below bypasses the common clean-up at the end, so the temporary file has to
        // go here.
        std::remove(temporary.GetText());
        // A digest of the caller's own file that cannot be made is a fault of the kernel's state.
        return AbortKernel();
      }
    }

    CqemWrapIqemJob signJob;
    CopyCaller(job, signJob);
    static_cast<void>(signJob.SetString(QEMJOB_NP_INPUTFILENAME, m_strInputFile, 0));
    static_cast<void>(signJob.SetNumber(QEMJOB_NP_FILETYPE, static_cast<LONG>(m_dwFileKind | m_dwFileFlags)));
    if (!m_strSignatureFile.IsEmpty())
      static_cast<void>(signJob.SetString(dj::QEMJOB_NP_SIGNATUREFILENAME, m_strSignatureFile, 0));
    // With an output name set, SignFile neither derives one from the input nor asks; an input that
    // is already signed gains its signer in the temporary file.
    static_cast<void>(signJob.SetString(QEMJOB_NP_OUTPUTFILENAME, temporary, 0));
    // SignFile keeps flags other than 0, so a format option of form 1, which alone would mean
    // detached, still gives an attached signature. The envelope needs the content inside the
    // temporary file.
    static_cast<void>(signJob.SetNumber(QEMJOB_NP_FLAGS, static_cast<LONG>(0x80000000u)));
    signJob.m_lFlags = static_cast<LONG>(0x80000000u);
    static_cast<void>(signJob.SetString(QEMJOB_NP_DATADIGEST, digest, 0));
    CqemFileJob signStep(kKindSignFile, m_kernel);
    signStep.m_dwDoJobFlags = stepFlags;
    result = signStep.SignFile(signJob);

    if (CqemSucceeded(result)) {
      CqemWrapIqemJob envelopeJob;
      CopyCaller(job, envelopeJob);
      static_cast<void>(envelopeJob.SetString(QEMJOB_NP_INPUTFILENAME, temporary, 0));
      // The envelope step's input is the signature just written, so its kind is signed whatever
      // the kind of the caller's file.
      static_cast<void>(envelopeJob.SetNumber(QEMJOB_NP_FILETYPE, static_cast<LONG>(kQemFileKindSigned)));
      static_cast<void>(envelopeJob.SetString(QEMJOB_NP_OUTPUTFILENAME, m_strOutputFile, 0));
      static_cast<void>(envelopeJob.SetNumber(QEMJOB_NP_FLAGS, 0));
      CqemFileJob envelopeStep(kKindEnvelopeFile, m_kernel);
      envelopeStep.m_dwDoJobFlags = stepFlags;
      result = envelopeStep.EnvelopeFile(envelopeJob);
    }
  }
  // Reached after success, failure and cancel alike; the file holds the signed content without an
  // envelope and must not stay behind. After a cancelled file question the name is still empty.
  if (!temporary.IsEmpty()) std::remove(temporary.GetText());

  if ((m_dwDoJobFlags & static_cast<DWORD>(kQemDoJobClosingMessage)) && result != QEM_E_CANCELLED) {
    if (CqemSucceeded(result)) {
      CqemKernelMessageBox(kTextSignedEnveloped, job.GetCaption(), dj::kStyleInformation);
    } else {
      CqemString text;
      // These two results put their reason on a line before the general failure text; any other
      // failure shows that text alone.
      if (result == kQemStatusDocumentChanged || result == kQemStatusSelfCheckFailed) {
        text = CqemKernelText(result == kQemStatusDocumentChanged ? dj::kTextDocumentChanged
                                                                  : dj::kTextSelfCheckFailed);
        text.Append("\r\n");
      }
      text.AppendString(CqemKernelText(kTextNotSignedEnveloped));
      CqemKernelMessageBox(text.GetText(), dj::kStyleWarning, job.GetCaption().GetText());
    }
  }
  return result;
}
