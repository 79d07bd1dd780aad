// The kernel's dialog services as the kernel's own code reaches them: the design read at
// start-up, the about box, the PIN and certificate jobs. The kernel library installs the
// dialogs' implementations when it loads (kernel/dialogs); the kernel's classes alone (its unit
// tests) have none, so the design keeps its defaults, the about box shows nothing and the PIN
// jobs answer 0xE100FFF0.
#pragma once

#include <memory>
#include <vector>

#include "core/base/byte_string.h"
#include "platform/os/types.h"
#include "platform/ui/ui_types.h"

class CqemSEM;
class CqemSigner;
class CqemWrapIqemJob;
class CqemBatchView;
struct CqemBatchFile;

struct CqemKernelDialogs {
  // Start-up: reads the design object; the product caption and the tray's two design colours
  // (201 and 202) are written only where the design gives them.
  void (*loadDesign)(CqemString& productCaption, DWORD& firstColour, DWORD& secondColour) = nullptr;
  // Shutdown: the design object is released and its library freed.
  void (*releaseDesign)() = nullptr;
  // The about box, modal on the calling thread, over the kernel window.
  void (*showAbout)(HWND kernelWindow) = nullptr;
  // A job of the PIN job worker (CqemPinJob) of the kind, with the call's flags.
  DWORD (*runPinJob)(CqemSEM& sem, int kind, CqemWrapIqemJob& job, LONG flags) = nullptr;
  // The signature confirmation of a signing job (its "Details" lead to the full request
  // dialog), modal on the parent window: 0x21000001 go on, 0x21000002 the dialog has signed
  // already (PIN pad, only with a signer), 0xE100FFF5 cancelled, or the dialog's failure. The
  // data file may be empty and the signer null.
  DWORD (*signConfirm)(HWND parent, const CqemString& dataFile, CqemSigner* signer,
                       CqemWrapIqemJob* job) = nullptr;
  // The save dialog of a job's output file (the kernel file dialog), modal on the parent
  // window: title, proposed name and the filter in the framework's form ("Text|*.*||"). 1 with
  // the chosen path in path, 2 cancelled, 0 when no dialog can be shown on this thread.
  int (*chooseSaveFile)(HWND parent, const char* title, const char* proposed, const char* filter,
                        CqemString& path) = nullptr;
  // The recipients of a new envelope (the recipients dialog), modal on the parent window with
  // the caption: 1 with the chosen certificates (DER), the algorithm choice (1304, 1330 to
  // 1335) and the mode id; 2 cancelled; 0 when no dialog can be shown.
  int (*chooseRecipients)(HWND parent, const char* caption, std::vector<CqemString>& certificates,
                          DWORD& choice, DWORD& mode) = nullptr;
  // The batch signature request (template 537) over the entries of a batch job, modal on the
  // job's parent window: 0x21000001 "Signatur erzeugen", 0xE100FFF5 cancelled, 0xE100FFFA
  // when no dialog can be shown on this thread.
  DWORD (*batchRequest)(CqemWrapIqemJob& job, const std::vector<CqemBatchFile>& entries) = nullptr;
  // The batch progress window's widgets (null, or none installed: the window has none).
  std::unique_ptr<CqemBatchView> (*batchView)() = nullptr;
};

// Installs the services (null: none). Not thread-safe: the kernel library calls it at load and
// unload only.
void CqemSetKernelDialogs(const CqemKernelDialogs* dialogs) noexcept;
// The installed services; every member may be null.
const CqemKernelDialogs& CqemGetKernelDialogs() noexcept;
