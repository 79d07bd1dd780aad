// CqemUiHooks: the one seam between the kernel and its dialogs. The kernel's code asks this
// table for every dialog it shows; the dialogs library fills it once when the kernel library
// loads (kernel/dialogs/kernel_dialogs_install.cpp) and empties it before the library unloads.
// The kernel's classes alone (their unit tests) have none, so the design keeps its defaults,
// the about box shows nothing, the PIN jobs answer 0xE100FFF0, a PIN entry counts as cancelled
// and each job that needs a dialog answers as its hook's comment says.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "platform/os/types.h"
#include "platform/ui/ui_types.h"

class CqemSEM;
class CqemSigner;
struct CqemSignChoice;
class CqemWrapIqemJob;
class CqemBatchView;
class CqemCertificate;
class CqemPinEntry;
class CqemXmlVerifyResult;
struct CqemBatchFile;

// What the PIN prompt shows.
struct CqemPinPromptRequest {
  HWND parent = nullptr;
  CqemString caption;
  CqemString prompt;  // text 4845, 4846, 4847 or 4848 with the display name
  CqemString reader, card, holder;
  const CqemPinEntry* pin = nullptr;  // the dialog's length limits
  DWORD capabilities = 0;             // bit 1 (0x2): offer the PIN pad
};

// IDOK with the PIN, or "*" for entry on the reader's PIN pad, in `pin`; any other answer is a
// cancel. The prompt owns nothing of the request.
using CqemPinPromptFn = int (*)(const CqemPinPromptRequest& request, CqemString& pin);

// The secure-entry notice before a PIN-pad entry: text 5072 with an OK button; style bit 31
// (kQemNoticeOffersNotAgain, given when the user may set the option) adds the choice not to show
// it again. The answer is the button in the low word and 1 in the high word when that choice
// was ticked.
inline constexpr UINT kQemNoticeOffersNotAgain = 0x80000000u;
using CqemPinNoticeFn = int (*)(const CqemString& text, UINT style);

// Chooses a certificate when the container text is empty (the certificate dialog): 0x21000001
// with the container text; 0xE100FFFC when no usable certificate exists, 0xE100FFF5 when the
// user cancels.
using CqemSignerChooser = std::function<DWORD(CqemWrapIqemJob* job, CqemString& container)>;

// The certificate choice of a batch that names no key container: 0x21000001 with the
// container, 0xE100FFF5 cancelled, anything else no single certificate.
using CqemBatchCertificateChoice = DWORD (*)(CqemWrapIqemJob& batch, CqemString& container);

// Shows the result of a CMS verification modal to the job's parent window.
using CqemVerifyResultDialogHook =
    std::function<void(DWORD parentWindow, const CqemString& inputFile, CqemSigner& verified)>;
// The same for the result of an XML verification, with the job it belongs to.
using CqemVerifyXmlResultDialogHook = std::function<void(DWORD parentWindow, const CqemString& inputFile,
                                                         CqemXmlVerifyResult& verified, CqemWrapIqemJob& job)>;

// The banking dialog over the transaction data, the verified bank signature and the bank's
// certificate: 0x21000001 for "Signatur erzeugen", 0xE100FFF5 otherwise, 0xE100F000 when the
// banking font is not a known one (the job then stops the kernel).
using CqemBankingDialog = std::function<DWORD(CqemWrapIqemJob& job, const CqemString& data,
                                              CqemSigner& bankSignature,
                                              const CqemCertificate& bankCertificate)>;

// Asks the user for one of the authentication certificates (DER images) of several cards:
// 0x21000001 with the chosen images, 0xE100FFF5 cancelled, 0xE100FFFA out of memory.
using CqemSeccosChooser = std::function<DWORD(CqemWrapIqemJob& job,
                                              const std::vector<std::string>& certificates,
                                              std::vector<std::string>& chosen)>;

// Saves a card certificate's DER image: asks for the path (save dialog with default extension
// "cer", the file name, title and '|'-separated filter) and writes it; false when cancelled.
using CqemCertificateSaver = bool (*)(HWND window, const char* fileName, const char* title,
                                      const char* filter, const CqemString& der);

struct CqemUiHooks {
  // Start-up: reads the design object; the product caption and the tray's two design colours
  // (201 and 202) are written only where the design gives them.
  void (*loadDesign)(CqemString& productCaption, DWORD& firstColour, DWORD& secondColour) = nullptr;
  // Shutdown: the design object is released and its library freed.
  void (*releaseDesign)() = nullptr;
  // The about box, modal on the calling thread, over the kernel window.
  void (*showAbout)(HWND kernelWindow) = nullptr;
  // Start-up: the kernel's language (its three-letter code) is chosen; the dialogs give Qt's own
  // dialogs that language.
  void (*languageChosen)(const char* code) = nullptr;
  // A job of the PIN job worker (CqemPinJob) of the kind, with the call's flags.
  DWORD (*runPinJob)(CqemSEM& sem, int kind, CqemWrapIqemJob& job, LONG flags) = nullptr;
  // The signature confirmation of a signing job (its "Details" lead to the full request
  // dialog), modal on the parent window: 0x21000001 go on, 0x21000002 the dialog has signed
  // already (PIN pad, only with a signer), 0xE100FFF5 cancelled, or the dialog's failure. The
  // data file may be empty and the signer null. A given choice is the key the job found (the
  // dialogs show it and the PIN pad signs with it) and its format, which takes the boxes'
  // answer; without one the dialogs look the key up by the job's container.
  DWORD (*signConfirm)(HWND parent, const CqemString& dataFile, CqemSigner* signer,
                       CqemWrapIqemJob* job, CqemSignChoice* choice) = nullptr;
  // The save dialog of a job's output file (the kernel file dialog), modal on the parent
  // window: title, proposed name and the filter in the framework's form ("Text|*.*||"). 1 with
  // the chosen path in path, 2 cancelled, 0 when no dialog can be shown on this thread.
  int (*chooseSaveFile)(HWND parent, const char* title, const char* proposed, const char* filter,
                        CqemString& path) = nullptr;
  // The recipients of a new envelope (the recipients dialog), modal on the parent window with
  // the caption; the calling job (or null) preselects its certificates and may close the dialog
  // at once: 1 with the chosen certificates (DER), the algorithm choice (1304, 1330 to 1335)
  // and the mode id; 2 cancelled; 0 when no dialog can be shown.
  int (*chooseRecipients)(HWND parent, const char* caption, CqemWrapIqemJob* job,
                          std::vector<CqemString>& certificates, DWORD& choice,
                          DWORD& mode) = nullptr;
  // The batch signature request (template 537) over the entries of a batch job, modal on the
  // job's parent window: 0x21000001 "Signatur erzeugen", 0xE100FFF5 cancelled, 0xE100FFFA
  // when no dialog can be shown on this thread.
  DWORD (*batchRequest)(CqemWrapIqemJob& job, const std::vector<CqemBatchFile>& entries) = nullptr;
  // The batch progress window's widgets (null, or none installed: the window has none).
  std::unique_ptr<CqemBatchView> (*batchView)() = nullptr;
  // The PIN prompt; none answers IDCANCEL, so nothing waits for a dialog that is not there.
  CqemPinPromptFn pinPrompt = nullptr;
  // The secure-entry notice; none shows the kernel's message box, which offers no choice not
  // to show it again (the high word stays 0).
  CqemPinNoticeFn pinNotice = nullptr;
  // The signing key's certificate choice; none: SignFile answers 0xE100FFFA, the others
  // 0xE100FFFC.
  CqemSignerChooser chooseSigner{};
  // The batch window's certificate choice; none: the batch has no key container.
  CqemBatchCertificateChoice chooseBatchCertificate = nullptr;
  // The verification result dialogs; none: nothing is shown.
  CqemVerifyResultDialogHook showVerifyResult{};
  CqemVerifyXmlResultDialogHook showXmlVerifyResult{};
  // The banking dialog; none: the banking jobs answer 0xE100FFF0 before signing.
  CqemBankingDialog bankingDialog{};
  // The choice among several SECCOS cards; none: the choice counts as cancelled.
  CqemSeccosChooser chooseSeccosCertificate{};
  // The kernel window's certificate save dialog (the export); none: nothing is saved.
  CqemCertificateSaver saveCertificate = nullptr;
  // The certificate viewer over a checked certificate, modal on the job's parent window;
  // none: nothing is shown. Its answer does not change the check's.
  int (*showCertificate)(DWORD parentWindow, CqemCertificate& certificate) = nullptr;
  // The properties sheet (command 0x1700) and the product information and reader sheets
  // (0x1600 + index), modal over the kernel window; none: nothing is shown.
  int (*showSheet)(HWND kernelWindow, UINT command) = nullptr;
};

// Installs the table, which must outlive its installation (null: none). Not thread-safe: the
// kernel library calls it at load and unload only, tests between jobs.
void CqemSetUiHooks(const CqemUiHooks* hooks) noexcept;
// The installed table; every member may be empty.
const CqemUiHooks& CqemGetUiHooks() noexcept;
