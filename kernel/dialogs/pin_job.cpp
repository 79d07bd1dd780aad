// The PIN job worker: the card and PIN look-up, the three PIN routines, one certificate chosen,
// several certificates chosen, a certificate and a revocation list shown.
#include "kernel/dialogs/pin_job.h"

#include <memory>
#include <string>

#include <QApplication>
#include <QThread>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/module_job_ids.h"
#include "core/revocation/crl.h"
#include "core/trust/trust_anchors.h"
#include "core/validation/chain_validation.h"
#include "core/validation/crl_verify.h"
#include "kernel/base/busy_guard.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/token_entry.h"
#include "kernel/cards/token_list.h"
#include "kernel/dialogs/cert_collection.h"
#include "kernel/dialogs/cert_select_dialog.h"
#include "kernel/dialogs/cert_viewer.h"
#include "kernel/dialogs/crl_sheet.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/recipient_dialog.h"
#include "kernel/pin/card_pin.h"
#include "platform/contract/card_ids.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"

namespace {

constexpr DWORD kCrlFlags = 0x80002004u;
// Paired by index with the texts array in RunShowCrl, so both must keep the same order.
constexpr DWORD kAlgorithmTexts[3] = {0x80002300u, 0x80002310u, 0x80002340u};
constexpr DWORD kIssuerCertificates = 0x80002070u;
constexpr DWORD kBase64 = 1;  // the wrapper's string flag

constexpr LONG kPinGivenDirectly = 1006;

// Widens the job's number to pointer size before the cast to a handle; 0 becomes a null window,
// meaning no parent.
HWND WindowOf(CqemWrapIqemJob& job) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(job.GetParentWindow()));
}

// The file name of 0x80001030 with one pair of surrounding quotes removed: false when absent.
bool InputFileName(CqemWrapIqemJob& job, std::string& name) {
  CqemString text;
  // Only an absent item gives false. An empty name still gives true, and the caller then fails
  // when it loads the file.
  if (!CqemSucceeded(job.GetString(QEMJOB_NP_INPUTFILENAME, text))) return false;
  name = text.GetText();
  if (!name.empty() && name.front() == '"') {
    name.erase(0, 1);
    // A name made of a single quote is empty by now, and pop_back on an empty string is undefined.
    if (!name.empty()) name.pop_back();
  }
  return true;
}

// Only tells the user; the calling routine returns its own error code afterwards.
void ShowUndecodable(CqemWrapIqemJob& job) {
  const CqemString text = CqemKernelTextOr(5253, "Die Datei konnte nicht dekodiert werden !");
  const CqemString caption = job.GetCaption();
  static_cast<void>(CqemKernelMessageBox(text.GetText(), 0, caption.GetText()));
}

// The usage mask of a chosen certificate: its card key's certificate mark; a store
// certificate has none and answers the usage code it was chosen by.
LONG UsageMaskOf(const CqemCertificate& chosen, DWORD usage) {
  for (const std::shared_ptr<CqemCardEntry>& card : CqemKernelCardLayer().Cards()) {
    if (!card) continue;
    for (DWORD i = 0; i < card->m_keys.GetCount(); ++i) {
      const CqemCardKeyEntry* key = card->m_keys.GetAt(i);
      if (key && key->m_certificate.m_der.IsEqual(chosen.m_der))
        return key->m_lCertificateMark;
    }
  }
  return static_cast<LONG>(usage);
}

// Dialogs need this process's QApplication on the calling thread.
bool CanShowDialogs() {
  return QApplication::instance() &&
         QApplication::instance()->thread() == QThread::currentThread();
}

}  // namespace

// Entry point for all kinds. The null test here is the one the show and register routines depend
// on, as they use job unchecked. The guard spans the whole routine, including the time a dialog
// stays open, and is left only after the result is known.
DWORD CqemPinJob::Run(CqemWrapIqemJob* job) {
  if (m_sem.IsStopping()) return QEM_E_FAILURE;
  if (!job) return QEM_E_NULL_POINTER;
  CqemBusyGuard busy(m_sem);
  static_cast<void>(busy.Enter());
  // Stays in place for a kind without a case, such as 6.
  DWORD result = QEM_E_NOT_SUPPORTED;
  switch (m_nKind) {
    case 0:
      result = RunChangePin(job);
      break;
    case 1:
      result = RunVerifyPin(job);
      break;
    case 2:
      result = RunCheckPin(job);
      break;
    case 4:
      result = RunRegisterCerts(job);
      break;
    case 5:
      result = RunShowCert(job);
      break;
    case 7:
      result = RunShowCrl(job);
      break;
    case 3:
      result = RunRegisterCerts2(job);
      break;
    default:
      break;
  }
  static_cast<void>(busy.Leave());
  return result;
}

// Resolves the job's reader name to a token entry and the PIN name to an entry on that reader's
// card. card is set last, so it is non-null only on success. Both pointers are handed out without
// ownership. An empty or unknown reader or PIN name gives QEM_E_INVALID_PARAMETER; a known reader
// without a card gives kQemStatusNoAnswer, so callers can tell the two apart.
DWORD CqemPinJob::FindCardAndPin(CqemWrapIqemJob* job, CqemCardEntry*& card, CqemPinEntry*& pin) {
  card = nullptr;
  pin = nullptr;
  if (!job) return QEM_E_NULL_POINTER;
  CqemString reader;
  // The outcome of the read is dropped because the IsEmpty test below decides; the PIN name is
  // handled the same way.
  static_cast<void>(job->GetString(QEMJOB_NP_SCT_NAME, reader));
  if (reader.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  CqemTokenList& tokens = CqemKernelTokenList();
  std::shared_ptr<CqemTokenEntry> found;
  for (DWORD handle = 1; handle < tokens.GetCount() && !found; ++handle) {
    std::shared_ptr<CqemTokenEntry> entry;
    if (tokens.FindByHandle(handle, entry) == QEM_S_OK && entry &&
        entry->m_strReaderName.IsEqual(reader) == QEM_S_OK)
      found = entry;
  }
  if (!found) return QEM_E_INVALID_PARAMETER;
  if (!found->m_pCard) return kQemStatusNoAnswer;  // no card in the reader answers
  CqemString name;
  static_cast<void>(job->GetString(QEMJOB_NP_PIN_LIST, name));
  if (name.IsEmpty() ||
      found->m_pCard->m_pins.FindByName(name.GetText(), &pin) != QEM_S_OK || !pin)
    return QEM_E_INVALID_PARAMETER;
  card = found->m_pCard;
  return QEM_S_OK;
}

DWORD CqemPinJob::RunChangePin(CqemWrapIqemJob* job) {
  CqemCardEntry* card = nullptr;
  CqemPinEntry* pin = nullptr;
  const DWORD found = FindCardAndPin(job, card, pin);
  if (found != QEM_S_OK) return found;
  // The operation's result goes back to the caller unchanged, whether success, warning or error.
  CqemCardPin operation;
  return operation.ChangePin(job, card, pin);
}

DWORD CqemPinJob::RunVerifyPin(CqemWrapIqemJob* job) {
  CqemCardEntry* card = nullptr;
  CqemPinEntry* pin = nullptr;
  const DWORD found = FindCardAndPin(job, card, pin);
  if (found != QEM_S_OK) return found;
  LONG flags = 0;
  static_cast<void>(job->GetNumber(QEMJOB_NP_FLAGS, flags));
  CqemCardPin operation;
  // A separate pointer, because VerifyPin gets its address and may redirect it. The status test
  // below still reads the entry found by name.
  CqemPinEntry* used = pin;
  const DWORD result = operation.VerifyPin(job, card, kPinGivenDirectly, nullptr, &used,
                                           static_cast<DWORD>(flags));
  // A successful call is not enough: the PIN entry's own status must be QEM_S_OK too before the
  // token is marked as verified. In every other case the mark stays as it was.
  if (CqemSucceeded(result) && static_cast<DWORD>(pin->m_lStatus) == QEM_S_OK &&
      card->m_pTokenEntry)
    card->m_pTokenEntry->m_bPinVerified = 1;
  return result;
}

DWORD CqemPinJob::RunCheckPin(CqemWrapIqemJob* job) {
  CqemCardEntry* card = nullptr;
  CqemPinEntry* pin = nullptr;
  const DWORD found = FindCardAndPin(job, card, pin);
  if (found != QEM_S_OK) return found;
  CqemCardPin operation;
  const DWORD result = operation.CheckPin(job, card, kPinGivenDirectly, nullptr, pin, 0);
  // Warnings (0xA1...) and errors (0xE1...) pass through as they are, with nothing written.
  if (result & 0xC0000000u) return result;
  // Reached when the top two bits of the result are clear: 0x21000001 & 0xC0000000 is 0, while
  // 0xA1000000 leaves 0x80000000 and returned above. The return value therefore says only that the
  // check ran; what it found about the PIN is the status written here.
  static_cast<void>(job->SetNumber(QEMJOB_NP_OUTPUTDATA, pin->m_lStatus));
  return QEM_S_OK;
}

// Lets the user pick one certificate and writes its container name, DER and usage into the job.
// Return 0 means nothing was chosen without a cancel, QEM_E_CANCELLED that the dialog was left
// without OK; in both cases the job's items stay untouched.
DWORD CqemPinJob::RunRegisterCerts(CqemWrapIqemJob* job) {
  try {
    LONG ignored = 0;
    static_cast<void>(job->GetNumber(QEMJOB_NP_FLAGS, ignored));
    LONG usage = 0;
    static_cast<void>(job->GetNumber(kQemKeyUsageItem, usage));
    // No usage asked for means either kind. The same job item carries the answer later, so the
    // caller's value is overwritten on success.
    if (usage == 0) usage = static_cast<LONG>(kQemUsageEither);
    CqemCertList list;
    static_cast<void>(CollectUsableCertificates(list, static_cast<DWORD>(usage)));
    // Quiet suppresses only the empty dialog. With at least one certificate in the list the dialog
    // appears even for a quiet job.
    if (list.GetCount() == 0 && (m_dwFlags & kQuiet)) return 0;
    if (!CanShowDialogs()) return QEM_E_MEMORY;
    auto dialog = std::make_unique<CqemCertSelectDialog>(nullptr, WindowOf(*job));
    dialog->m_strTitle = job->GetCaption();
    // The dialog borrows the list. It is declared before the dialog and is therefore destroyed
    // after it.
    dialog->m_pInput = &list;
    if (dialog->DoModal() != kDialogOk) return QEM_E_CANCELLED;
    if (dialog->m_output.GetCount() != 1) return 0;
    // A reference into the dialog's output list, so the dialog must stay alive until the last item
    // is written.
    const CqemCertificate& chosen = *dialog->m_output.GetAt(0);
    static_cast<void>(job->SetString(QEMJOB_NP_TOKEN_CONTAINER, chosen.m_containerName, 0));
    // DER is binary, hence the base64 flag; the container name above is passed as it is with flag
    // 0.
    static_cast<void>(job->SetString(QEMJOB_NP_TOKEN_CERTIFICATE, chosen.m_der, kBase64));
    static_cast<void>(
        job->SetNumber(kQemKeyUsageItem, UsageMaskOf(chosen, static_cast<DWORD>(usage))));
    return QEM_S_OK;
  } catch (...) {
    qem::NoteCaught(__func__);
    return QEM_E_EXCEPTION;
  }
}

// Like RunRegisterCerts, but for several certificates, and the dialog works from
// m_recipientSources and the job itself. The list collected here is not handed to it; it serves
// only to see whether a quiet job has anything to offer.
DWORD CqemPinJob::RunRegisterCerts2(CqemWrapIqemJob* job) {
  try {
    LONG ignored = 0;
    static_cast<void>(job->GetNumber(QEMJOB_NP_FLAGS, ignored));
    CqemCertList list;
    static_cast<void>(CollectUsableCertificates(list, kQemUsageEither));
    if (list.GetCount() == 0 && (m_dwFlags & kQuiet)) return 0;
    if (!CanShowDialogs()) return QEM_E_MEMORY;
    auto dialog = std::make_unique<CqemRecipientDialog>(nullptr, WindowOf(*job));
    dialog->m_strTitle = job->GetCaption();
    dialog->m_sources = m_recipientSources;
    dialog->m_selection.m_pJob = job;
    if (dialog->DoModal() != kDialogOk) return QEM_E_CANCELLED;
    if (dialog->m_result.empty()) return 0;
    // Counts down with an unsigned index: the test compares before the decrement, so three results
    // give i = 2, 1, 0 and the loop ends without wrapping. Result i goes to item
    // QEMJOB_NP_CERTIFICATE + i, and the base item is written last.
    for (std::size_t i = dialog->m_result.size(); i-- > 0;)
      static_cast<void>(
          job->SetString(QEMJOB_NP_CERTIFICATE + static_cast<DWORD>(i), dialog->m_result[i], kBase64));
    return QEM_S_OK;
  } catch (...) {
    return qem::Caught(__func__, QEM_E_EXCEPTION);
  }
}

// Takes the certificate from the job's item or, failing that, from the named file. With neither
// given it returns without a message; data that does not load or decode is reported to the user
// first. Both end in QEM_E_INVALID_PARAMETER.
DWORD CqemPinJob::RunShowCert(CqemWrapIqemJob* job) {
  // Asked again although Run has asked already, since a stop may have begun in between.
  if (m_sem.IsStopping()) return QEM_E_FAILURE;
  CqemCertificate certificate;
  bool loaded = CqemSucceeded(job->GetString(QEMJOB_NP_CERTIFICATE, certificate.m_der));
  if (!loaded) {
    std::string name;
    if (!InputFileName(*job, name)) return QEM_E_INVALID_PARAMETER;
    loaded = certificate.m_der.LoadFile(name.c_str()) == 1 && !certificate.m_der.IsEmpty();
  }
  // Decode runs only on data that was loaded, thanks to the short circuit.
  if (!loaded || certificate.Decode() != 1) {
    ShowUndecodable(*job);
    return QEM_E_INVALID_PARAMETER;
  }
  CqemCertList anchors;
  // Neither loading step can end the job: if one fails, verification goes on with what the lists
  // hold.
  static_cast<void>(CqemInitTrustAnchors(anchors, 0));
  CqemCertList trusted;
  static_cast<void>(LoadTrustedCertificates(trusted));
  CqemTime now;
  // The result is dropped on purpose of the flow here: a certificate that fails verification is
  // still shown.
  static_cast<void>(
      qem::validation::VerifyCertificate(certificate, &now, &trusted, &anchors, 0, nullptr, 0));
  if (!CanShowDialogs()) return QEM_E_MEMORY;
  CqemCertViewDialog viewer(nullptr, WindowOf(*job));
  // The viewer borrows the certificate on this stack frame, which holds because DoModal returns
  // before the frame ends.
  viewer.m_pCertificate = &certificate;
  static_cast<void>(viewer.DoModal());
  return QEM_S_OK;
}

// Loads and verifies the list, shows it unless the job is quiet, then writes the findings into the
// job. VerifyCrl's result is not returned; callers read the status item instead, and QEM_S_OK says
// only that the list could be loaded and processed.
DWORD CqemPinJob::RunShowCrl(CqemWrapIqemJob* job) {
  std::string name;
  if (!InputFileName(*job, name)) return QEM_E_INVALID_PARAMETER;
  CqemCrl crl;
  if (!CqemSucceeded(crl.LoadFile(name.c_str()))) {
    ShowUndecodable(*job);
    return QEM_E_INVALID_PARAMETER;
  }
  CqemCertList anchors;
  static_cast<void>(CqemInitTrustAnchors(anchors, 0));
  CqemCertList trusted;
  static_cast<void>(LoadTrustedCertificates(trusted));
  // With its algorithm check.
  static_cast<void>(qem::validation::VerifyCrl(crl, 0, &trusted, &anchors, nullptr, 0, 0));
  // A quiet job needs no QApplication and still gets its output items. A job that wants the sheet
  // but cannot show it returns before any item is written.
  if (!(m_dwFlags & kQuiet)) {
    if (!CanShowDialogs()) return QEM_E_MEMORY;
    CqemCrlSheet sheet(crl, nullptr, WindowOf(*job));
    static_cast<void>(sheet.DoModal());
  }
  static_cast<void>(job->SetNumber(kCrlFlags, static_cast<LONG>(crl.m_dwStatusX)));
  const CqemString* texts[3] = {&crl.m_catalogueDescription, &crl.m_catalogueVersion,
                                &crl.m_unsafeSince};
  for (int i = 0; i < 3; ++i) static_cast<void>(job->SetString(kAlgorithmTexts[i], *texts[i], 0));
  // At most 16 issuers are written, filling items 0x80002070 to 0x8000207F; from 20 issuers the
  // last four are left out. No item tells the count.
  for (DWORD n = 0; n < crl.m_issuers.GetCount() && n < 16; ++n)
    static_cast<void>(
        job->SetString(kIssuerCertificates + n, crl.m_issuers.GetAt(n)->m_der, kBase64));
  return QEM_S_OK;
}

// Builds a fresh worker for each call, so no state carries over between jobs. m_recipientSources
// keeps what the constructor gave it; a caller that has to set it uses CqemPinJob directly.
DWORD CqemRunPinJob(CqemSEM& sem, int kind, CqemWrapIqemJob& job, LONG flags) {
  CqemPinJob worker(sem, kind, flags);
  return worker.Run(&job);
}
