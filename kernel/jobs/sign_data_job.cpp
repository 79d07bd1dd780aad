// Signing data handed in the job (0x2006): a CMS signature over the bytes, attached or
// detached, written back as base64 text.
#include "kernel/jobs/workflow_job.h"

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/data_job_ids.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/base/kernel_message_box.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/data_job_card.h"
#include "kernel/jobs/signer.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"

namespace dj = qem::data_jobs;

namespace {

constexpr DWORD kAttached = 0x80000000u;  // QEMJOB_NP_FLAGS
constexpr DWORD kDetached = 0x40000000u;
constexpr DWORD kDecisionBits = 0xC0000000u;  // a result with either bit set stops the job
constexpr DWORD kLeaveContentOut = 0x80000000u;  // CqemSigner::EncodeSignedData mode

// The format as the job gives it, completed from option 0x00010001.
DWORD CompletedFormat(CqemWrapIqemJob& job, const CqemSigner& signer) {
  DWORD option = 0;
  const bool hasOption = signer.m_readOption && signer.m_readOption(kQemOptionSignatureFormat, option);
  LONG value = 0;
  if (!CqemSucceeded(job.GetNumber(QEMJOB_NP_SIGNATUREFORMAT, value))) return hasOption ? option : 0;
  const DWORD format = static_cast<DWORD>(value);
  if ((format & 0xFFFF0000u) == 0 && hasOption) return format | (option & 0xFFFF0000u);
  return format;
}

// The user's certificate: 0x21000001 (or the job's answer to the container write) with the
// container handed to the engine; 0xE100FFF5 cancelled; 0xE100FFFF when the dialog ended with
// OK but not exactly one certificate; 0xE100FFFC when none is usable.
DWORD ChooseCertificate(CqemWrapIqemJob& job, CqemSigner& signer) {
  CqemString container;
  const DWORD chosen = CqemChooseSignerContainer(&job, container);
  if (!CqemSucceeded(chosen)) return chosen;
  if (container.IsEmpty()) return QEM_E_EXCEPTION;
  const DWORD written = job.SetString(QEMJOB_NP_TOKEN_CONTAINER, container, 0);
  static_cast<void>(signer.SetContainer(container));
  return written;
}

void ClosingMessage(CqemWrapIqemJob& job, DWORD result) {
  const CqemString caption = job.GetCaption();
  if (CqemSucceeded(result)) {
    CqemKernelMessageBox(dj::kTextSigned, caption, dj::kStyleInformation);
    return;
  }
  if (result == kQemStatusDocumentChanged || result == kQemStatusSelfCheckFailed) {
    CqemString text = CqemKernelText(result == kQemStatusDocumentChanged ? dj::kTextDocumentChanged
                                                                        : dj::kTextSelfCheckFailed);
    text.Append("\r\n");
    text.AppendString(CqemKernelText(dj::kTextNotSigned));
    static_cast<void>(CqemKernelMessageBox(text.GetText(), dj::kStyleWarning, caption.GetText()));
    return;
  }
  CqemKernelMessageBox(dj::kTextNotSigned, caption, dj::kStyleWarning);
}

}  // namespace

DWORD CqemDataJob::SignData(CqemWrapIqemJob& job) {
  static_cast<void>(CqemKernelLog().WriteLine("SignData >"));
  CqemString text, data;
  if (!CqemSucceeded(job.GetString(QEMJOB_NP_INPUTDATA, text)) || data.SetBytes("", 0) != 1 ||
      data.Base64Decode(text) != 1) {
    CqemKernelMessageBox(dj::kTextNotSigned, job.GetCaption(), dj::kStyleWarning);
    return QEM_E_INVALID_PARAMETER;
  }

  CqemSigner signer(m_kernel);
  signer.m_pJob = &job;
  signer.m_pCard = &CqemDataJobCardInUse();

  LONG flagsValue = 0;
  if (!CqemSucceeded(job.GetNumber(QEMJOB_NP_FLAGS, flagsValue))) flagsValue = 0;
  DWORD flags = static_cast<DWORD>(flagsValue);
  const DWORD format = CompletedFormat(job, signer);
  static_cast<void>(job.SetNumber(QEMJOB_NP_SIGNATUREFORMAT, static_cast<LONG>(format)));
  // Only the low 8 bits tell detached here: there is no XML road for data.
  if ((format & 0xFFFFu) == kQemFormatCompatibility)
    flags = (flags & 0x3FFFFFFFu) | kAttached;
  else if (flags == 0)
    flags = (format & 0xFFu) == 1 ? kDetached : kAttached;

  DWORD result = 0;
  CqemString container;
  if (CqemSucceeded(job.GetString(QEMJOB_NP_TOKEN_CONTAINER, container)) && !container.IsEmpty())
    static_cast<void>(signer.SetContainer(container));
  else
    result = ChooseCertificate(job, signer);

  CqemString cms;
  if (!CqemIsWarningOrError(result)) {
    // Shown in every case; without the dialogs there is nobody to confirm.
    const auto confirm = CqemGetUiHooks().signConfirm;
    const HWND parent = reinterpret_cast<HWND>(static_cast<UINT_PTR>(job.GetParentWindow()));
    // The key is looked up once: the confirmation shows it and the signature is made with it.
    CqemSignChoice choice;
    choice.format = format;
    choice.container = signer.m_strContainer;
    CqemReadShownDocument(job, choice);
    choice.found = signer.m_pCard->FindKey(signer.m_strContainer, choice.key);
    result = confirm ? confirm(parent, CqemString(), nullptr, &job, &choice) : QEM_E_NOT_SUPPORTED;
    if (!CqemIsWarningOrError(result)) {
      static_cast<void>(signer.SetData(data));
      result = CqemSucceeded(choice.found) ? signer.Sign(choice) : choice.found;
      if (CqemSucceeded(result)) {
        const bool attached = (flags & kDecisionBits) == kAttached;
        if (signer.EncodeSignedData(cms, attached ? 0 : kLeaveContentOut) != 1) result = QEM_E_EXCEPTION;
      }
    }
  }
  if (CqemSucceeded(result)) {
    const DWORD written = job.SetString(dj::QEMJOB_NP_OUTPUTDATA, cms, 1);
    if (!CqemSucceeded(written)) result = written;
  }

  if ((m_dwDoJobFlags & static_cast<DWORD>(kQemDoJobClosingMessage)) && result != QEM_E_CANCELLED)
    ClosingMessage(job, result);
  static_cast<void>(CqemKernelLog().WriteNumberLine("< SignData, rv == 0x", static_cast<LONG>(result), 16, 8));
  return CqemSucceeded(result) ? QEM_S_OK : result;
}
