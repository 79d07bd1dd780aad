/*
 * Lets the user pick a signature certificate and hands back the name of its key container. The
 * usable certificates are collected first and the selection dialog opens only when there is at
 * least one; container is emptied at the start and filled only from a single choice.
 */
#include "kernel/dialogs/signer_certificate.h"

#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/dialogs/cert_collection.h"
#include "kernel/dialogs/cert_select_dialog.h"
#include "kernel/dialogs/no_usable_certificate.h"
#include "kernel/frame/kernel_window.h"
#include "kernel/jobs/signer.h"

DWORD CqemDialogSignerCertificateChoice(CqemWrapIqemJob* job, CqemString& container) {
  container.Free();
  CqemCertList usable;
  static_cast<void>(CollectUsableCertificates(usable, 3));
  if (usable.GetCount() == 0) {
    const CqemString caption = job ? job->GetCaption() : CqemString();
    CqemShowNoUsableCertificate(caption.GetText());
    return 0xE100FFFCu;
  }
  const HWND parent = job ? reinterpret_cast<HWND>(static_cast<UINT_PTR>(job->GetParentWindow()))
                          : CqemKernelMainWindow().GetHandle();
  CqemCertSelectDialog dialog(nullptr, parent);
  if (job) dialog.m_strTitle = job->GetCaption();
  // The dialog gets a pointer, so usable has to outlive DoModal.
  dialog.m_pInput = &usable;
  constexpr int kIdOk = 1;
  if (dialog.DoModal() != kIdOk) return 0xE100FFF5u;
  if (dialog.m_output.GetCount() != 1) return 0xE100FFFFu;
  container.Assign(dialog.m_output.GetAt(0)->m_containerName);
  // A chosen certificate without a container name ends with the same code as a cancelled dialog.
  return container.IsEmpty() ? 0xE100FFF5u : 0x21000001u;
}
