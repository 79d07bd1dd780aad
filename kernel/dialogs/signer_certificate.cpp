#include "kernel/dialogs/signer_certificate.h"

#include <string>

#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/token_list.h"
#include "kernel/dialogs/cert_collection.h"
#include "kernel/dialogs/cert_select_dialog.h"
#include "kernel/frame/kernel_window.h"
#include "kernel/jobs/signer.h"
#include "platform/contract/soft_token_ids.h"

namespace {

constexpr UINT kTextNoUsableCertificate = 4867;
constexpr UINT kTextSoftTokenPinCancelled = 5961;
constexpr UINT kTextSoftTokenPinRefused = 5962;
constexpr UINT kStyleExclamation = 0x30;

// No certificate to choose from: said once, with the reason where a soft token stayed closed
// for want of its PIN (the user may have cancelled its prompt at start and forgotten it).
void ShowNoUsableCertificate(CqemWrapIqemJob* job) {
  std::string text = CqemKernelText(kTextNoUsableCertificate).GetText();
  for (const auto& [reader, cause] : CqemKernelTokenList().ClosedSoftTokens()) {
    std::string reason =
        CqemKernelText(cause == kQemSoftTokenPinCancelled ? kTextSoftTokenPinCancelled
                                                          : kTextSoftTokenPinRefused)
            .GetText();
    const std::string name(reader.GetText(), reader.GetLength());
    if (const auto at = reason.find("%1"); at != std::string::npos) reason.replace(at, 2, name);
    text += "\r\n" + reason;
  }
  const CqemString caption = job ? job->GetCaption() : CqemString();
  static_cast<void>(CqemKernelMessageBox(text.c_str(), kStyleExclamation,
                                         caption.IsEmpty() ? nullptr : caption.GetText()));
}

}  // namespace

DWORD CqemDialogSignerCertificateChoice(CqemWrapIqemJob* job, CqemString& container) {
  container.Free();
  CqemCertList usable;
  static_cast<void>(CollectUsableCertificates(usable, 3));
  if (usable.GetCount() == 0) {
    ShowNoUsableCertificate(job);
    return 0xE100FFFCu;
  }
  const HWND parent = job ? reinterpret_cast<HWND>(static_cast<UINT_PTR>(job->GetParentWindow()))
                          : CqemKernelMainWindow().GetHandle();
  CqemCertSelectDialog dialog(nullptr, parent);
  if (job) dialog.m_strTitle = job->GetCaption();
  dialog.m_pInput = &usable;
  constexpr int kIdOk = 1;
  if (dialog.DoModal() != kIdOk) return 0xE100FFF5u;
  if (dialog.m_output.GetCount() != 1) return 0xE100FFFFu;
  container.Assign(dialog.m_output.GetAt(0)->m_containerName);
  return container.IsEmpty() ? 0xE100FFF5u : 0x21000001u;
}
