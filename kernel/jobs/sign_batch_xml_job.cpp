// Batch signing from a list file (0x2008): the list's digest check, its entries, the batch
// confirmation and the batch runner.
#include "kernel/jobs/workflow_job.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "core/crypto/digest.h"
#include "core/ident/suite_ids.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_message_box.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/batch_list.h"
#include "kernel/jobs/batch_signing.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"

namespace {

constexpr DWORD kSignFileKind = 6;
constexpr UINT kTextShownDiffers = 5095, kTextSignatureInvalid = 5096;
constexpr UINT kStyleExclamation = 0x30, kStyleInformation = 0x40;

bool AllowedFormat(LONG format) noexcept {
  switch (static_cast<DWORD>(format) & 0xFFFFu) {
    case 0: case 1: case 0x100: case 0x101: return true;
    default: return false;
  }
}

// The base64 text (no line breaks) of the SHA-256 DigestInfo of bytes; empty when it cannot be made.
CqemString ListDigest(const std::string& bytes) {
  CqemString view, info, text;
  if (!CqemSucceeded(view.SetView(bytes.data(), static_cast<DWORD>(bytes.size()))) ||
      CqemDigest(static_cast<DWORD>(kQemIdSha256), view, info, true) != 1 || text.Base64Encode(info) != 1)
    text.Free();
  return text;
}

// Each entry is signed by the file signing job, with the batch's DoJob flags.
class FileJobSigner final : public CqemBatchSigner {
 public:
  FileJobSigner(CqemSEM& kernel, DWORD flags) noexcept : m_kernel(kernel), m_dwFlags(flags) {}
  DWORD SignFile(CqemWrapIqemJob& file) override {
    CqemFileJob step(kSignFileKind, m_kernel);
    step.m_dwDoJobFlags = m_dwFlags;
    return step.SignFile(file);
  }

 private:
  CqemSEM& m_kernel;
  DWORD m_dwFlags;
};

// The number of documents the batch has published, reset on every way out.
class PublishedCount {
 public:
  PublishedCount(CqemSEM& kernel, size_t count) noexcept : m_kernel(kernel) {
    m_kernel.m_lDocumentsToSign = static_cast<LONG>(count);
  }
  ~PublishedCount() { m_kernel.m_lDocumentsToSign = 0; }
  PublishedCount(const PublishedCount&) = delete;
  PublishedCount& operator=(const PublishedCount&) = delete;

 private:
  CqemSEM& m_kernel;
};

void EndLine(DWORD result) {
  char line[56];
  std::snprintf(line, sizeof line, "< SignBatchXML, rv == 0x%08X", static_cast<unsigned>(result));
  CqemKernelLog().WriteLine(line);
}

void ClosingMessage(DWORD result, const CqemString& caption) {
  if (result == QEM_S_OK) {
    CqemKernelMessageBox(kQemTextFileSigned, caption, kStyleInformation);
    return;
  }
  CqemString text;
  if (result == kQemStatusDocumentChanged || result == kQemStatusSelfCheckFailed) {
    text = CqemKernelText(result == kQemStatusDocumentChanged ? kTextShownDiffers : kTextSignatureInvalid);
    text.Append("\r\n");
  }
  text.AppendString(CqemKernelText(kQemTextFileFailed));
  static_cast<void>(CqemKernelMessageBox(text.GetText(), kStyleExclamation,
                                         caption.IsEmpty() ? nullptr : caption.GetText()));
}

}  // namespace

DWORD CqemFileJob::SignBatchXML(CqemWrapIqemJob& job) {
  Reset();
  CqemKernelLog().WriteLine("SignBatchXML >");
  CqemString shownDigest;
  LONG format = 0;
  if (!CqemSucceeded(ReadInputFile(job)) || !CqemSucceeded(job.GetString(QEMJOB_NP_DATADIGEST, shownDigest)) ||
      !CqemSucceeded(job.GetNumber(QEMJOB_NP_SIGNATUREFORMAT, format)) || !AllowedFormat(format))
    return QEM_E_INVALID_PARAMETER;

  // The bytes checked are the bytes read: the list cannot change between the check and the read.
  std::ifstream in(m_strInputFile.GetText(), std::ios::binary);
  if (!in) return QEM_E_INVALID_PARAMETER;
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const bool readWhole = !in.bad();

  // The list must be the one the caller meant: a list that differs stops the kernel.
  const CqemString own = ListDigest(bytes);
  if (!readWhole || own.IsEmpty() || !CqemSucceeded(own.IsEqual(shownDigest))) {
    CqemKernelLog().WriteLine("SignBatchXML: the list file is not the one the caller showed");
    static_cast<void>(AbortKernel());
    return kQemStatusDocumentChanged;
  }
  if (bytes.empty()) return QEM_E_EXCEPTION;
  const std::vector<CqemBatchFile> entries =
      CqemParseBatchList(bytes, std::string_view(shownDigest.GetText(), shownDigest.GetLength()));

  // The batch dialog is the confirmation: the steps show neither their own nor a message.
  const bool closingMessage = (m_dwDoJobFlags & static_cast<DWORD>(kQemDoJobClosingMessage)) != 0;
  m_dwDoJobFlags = (m_dwDoJobFlags & ~static_cast<DWORD>(kQemDoJobClosingMessage)) |
                   static_cast<DWORD>(kQemDoJobNoDialogs);

  const CqemUiHooks& dialogs = CqemGetUiHooks();
  FileJobSigner signer(m_kernel, m_dwDoJobFlags);
  std::unique_ptr<CqemBatchView> view = dialogs.batchView ? dialogs.batchView() : nullptr;
  CqemBatchProgressDlg progress(&signer, view.get());
  progress.SetFiles(entries);
  DWORD result;
  {
    PublishedCount published(m_kernel, entries.size());
    result = progress.Prepare(&job);
    if (!CqemSucceeded(result)) return result;
    // Nobody confirms without the dialog: nothing is signed.
    result = dialogs.batchRequest ? dialogs.batchRequest(job, entries) : QEM_E_NOT_SUPPORTED;
    if (CqemSucceeded(result)) {
      static_cast<void>(progress.DoModal());
      result = static_cast<DWORD>(progress.m_lResult);
    }
  }
  if (closingMessage && result != QEM_E_CANCELLED) ClosingMessage(result, job.GetCaption());
  EndLine(result);
  return result;
}
