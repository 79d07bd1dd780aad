// The batch window's certificate choice.
#include "kernel/dialogs/batch_certificate.h"

#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/dialogs/cert_collection.h"
#include "kernel/dialogs/cert_select_dialog.h"

// Lets the user pick the one certificate whose key container the batch will sign with. The
// container is emptied first, so a cancelled or failed choice leaves it empty. The dialog only
// borrows the certificate list, and a chosen certificate without a container name counts as a
// failure.
DWORD CqemDialogBatchCertificateChoice(CqemWrapIqemJob& batch, CqemString& container) {
  container.Free();
  CqemCertList usable;
  static_cast<void>(CollectUsableCertificates(usable, 3));
  const HWND parent = reinterpret_cast<HWND>(static_cast<UINT_PTR>(batch.GetParentWindow()));
  CqemCertSelectDialog dialog(nullptr, parent);
  dialog.m_strTitle = batch.GetCaption();
  dialog.m_pInput = &usable;
  constexpr int kIdOk = 1;
  if (dialog.DoModal() != kIdOk) return 0xE100FFF5u;
  if (dialog.m_output.GetCount() != 1) return 0xE100FFFFu;
  container.Assign(dialog.m_output.GetAt(0)->m_containerName);
  return container.IsEmpty() ? 0xE100FFFFu : 0x21000001u;
}
