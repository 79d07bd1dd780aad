// The batch window's certificate choice on the kernel's selection dialog: what
// CqemBatchProgressDlg::Prepare asks when the batch names no key container.
#pragma once

#include "kernel/jobs/batch_signing.h"

// The usable certificates for usage 3 in the selection dialog, titled with the job's caption
// and parented to its window: 0x21000001 with the chosen certificate's key container,
// 0xE100FFF5 on Cancel, 0xE100FFFF when not exactly one certificate was chosen.
DWORD CqemDialogBatchCertificateChoice(CqemWrapIqemJob& batch, CqemString& container);
