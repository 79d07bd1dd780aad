// The file signing job's shared steps: the output question and the closing message.
#include "kernel/jobs/sign_file_steps.h"

#include <cstdint>

#include "core/base/file.h"
#include "core/base/result_codes.h"
#include "kernel/base/kernel_message_box.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"

namespace {

// Bit 29 of the DoJob flags (1 << 29). Without it CqemShowSignFileClosing shows no box and returns
// false.
constexpr LONG kClosingMessage = 0x20000000;
constexpr UINT kTextFileFilter = 4863;
constexpr UINT kTextSaveTitle = 4912;
constexpr UINT kTextShownDiffers = 5095;
constexpr UINT kTextSignatureInvalid = 5096;
constexpr UINT kStyleExclamation = 0x30;
constexpr UINT kStyleInformation = 0x40;
constexpr int kDialogOk = 1;

// The box of two texts joined by CR LF (the document and self-check failures).
void ShowTwoTexts(UINT first, UINT second, const CqemString& caption) {
  // The box appears in the style of a warning, with the first text on its own line above the
  // second.
  CqemString text = CqemKernelText(first);
  text.Append("\r\n");
  text.AppendString(CqemKernelText(second));
  static_cast<void>(CqemKernelMessageBox(text.GetText(), kStyleExclamation, caption.GetText()));
}

}  // namespace

DWORD CqemAskForOutputFile(CqemWrapIqemJob& job, CqemString& output) {
  CqemFile file;
  // Opening the file is the test for whether it exists. If the open fails, the proposed name
  // stands and no question is asked.
  if (!CqemSucceeded(file.Open(output.GetText(), 0))) return QEM_S_OK;
  file.Close();
  const auto choose = CqemGetUiHooks().chooseSaveFile;
  CqemString filter = CqemKernelText(kTextFileFilter);
  filter.Append(" (*.*)|*.*||");
  CqemString chosen;
  const HWND parent = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(job.GetParentWindow()));
  // A missing hook gives 0, the same answer as a dialog that could not be shown, so both end in
  // QEM_E_MEMORY below.
  const int answer = choose ? choose(parent, CqemKernelText(kTextSaveTitle).GetText(), output.GetText(),
                                     filter.GetText(), chosen)
                            : 0;
  if (answer == 0) return QEM_E_MEMORY;
  // An OK without a name counts as a cancel. Because output is assigned only after this check, the
  // caller's name is unchanged on every failure.
  if (answer != kDialogOk || chosen.IsEmpty()) return QEM_E_CANCELLED;
  output = chosen;
  return QEM_S_OK;
}

bool CqemShowSignFileClosing(CqemWrapIqemJob& job, DWORD doJobFlags, DWORD result) {
  // A cancel was the user's own decision, so it gets no box. False also tells SignFileXML to write
  // its end line.
  if (!(doJobFlags & kClosingMessage) || result == QEM_E_CANCELLED) return false;
  const CqemString caption = job.GetCaption();
  if (result == QEM_S_OK) {
    CqemKernelMessageBox(kQemTextFileSigned, caption, kStyleInformation);
  } else if (result == kQemStatusDocumentChanged) {
    ShowTwoTexts(kTextShownDiffers, kQemTextFileFailed, caption);
  } else if (result == kQemStatusSelfCheckFailed) {
    ShowTwoTexts(kTextSignatureInvalid, kQemTextFileFailed, caption);
  } else if (result == kQemStatusOtherContent) {
    CqemShowOtherContent(caption);
  } else {
    CqemKernelMessageBox(kQemTextFileFailed, caption, kStyleExclamation);
    // True only for the general failure: SignFileXML then returns at once, without calling
    // EndLine.
    return true;
  }
  return false;
}

void CqemShowOtherContent(const CqemString& caption) {
  ShowTwoTexts(kQemTextOtherContent, kQemTextFileFailed, caption);
}
