// The signing engine's certificate choice on the kernel's selection dialog: what CqemSigner
// asks when the job names no key container.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemWrapIqemJob;

// The certificates usable for signatures (usage 3) in the selection dialog, on the job's parent
// window with its caption (the kernel window without a job): 0x21000001 with the chosen
// certificate's key container; 0xE100FFFC when no certificate is usable (a message box says so
// instead of the dialog, with the reason where a soft token stayed closed for want of its PIN);
// 0xE100FFF5 when the dialog does not end with OK and exactly one certificate.
DWORD CqemDialogSignerCertificateChoice(CqemWrapIqemJob* job, CqemString& container);
