#include "kernel/dialogs/kernel_dialogs_install.h"

#include <QApplication>
#include <QSaveFile>
#include <QThread>

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/display_font_check.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/tray_client.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/dialogs/about_dialog.h"
#include "kernel/dialogs/banking_sign_dialog.h"
#include "kernel/dialogs/batch_certificate.h"
#include "kernel/dialogs/batch_progress_view.h"
#include "kernel/dialogs/batch_request_dialog.h"
#include "kernel/dialogs/branding.h"
#include "kernel/dialogs/caption_dialog.h"
#include "kernel/dialogs/cert_viewer.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/kernel_file_dialog.h"
#include "kernel/dialogs/manager_sheet.h"
#include "kernel/dialogs/pin_job.h"
#include "kernel/dialogs/pin_prompt.h"
#include "kernel/dialogs/recipient_dialog.h"
#include "kernel/dialogs/sign_confirm_dialog.h"
#include "kernel/dialogs/signer_certificate.h"
#include "kernel/dialogs/verify_dialogs.h"
#include "kernel/frame/kernel_window.h"
#include "kernel/jobs/banking_jobs.h"
#include "kernel/jobs/signer.h"
#include "kernel/jobs/verify_job.h"
#include "platform/ui/qt/message_box.h"
#include "platform/ui/qt/message_pump.h"
#include "platform/ui/qt/qt_translations.h"

namespace {

// A dialog runs only on this process's QApplication thread (the kernel host's).
bool OnGuiThread() {
  return QApplication::instance() &&
         QApplication::instance()->thread() == QThread::currentThread();
}

void LoadDesign(CqemString& productCaption, DWORD& firstColour, DWORD& secondColour) {
  // The design object hands out icons, which need the host's QApplication; a host without one
  // shows no dialogs either and keeps the defaults.
  if (!OnGuiThread()) return;
  CqemBranding& branding = CqemGetBranding();
  static_cast<void>(branding.LoadDesign());
  // The design's product name; without one the caption keeps its default.
  if (!branding.ProductName().IsEmpty()) productCaption = branding.ProductName();
  firstColour = branding.Colour(CqemBranding::kCaptionStart);
  secondColour = branding.Colour(CqemBranding::kCaptionEnd);
}

void ReleaseDesign() { CqemGetBranding().ReleaseDesign(); }

void LanguageChosen(const char* code) {
  const std::string language = code ? code : "";
  static_cast<void>(platform::ui::RunOnGuiThread(
      [language] { static_cast<void>(platform::ui::LoadQtTranslations(language)); }));
}

void ShowAbout(HWND kernelWindow) {
  if (!OnGuiThread()) return;
  CqemGetBranding().m_hKernelWindow = kernelWindow;
  CqemAboutDialog about(nullptr, kernelWindow);
  static_cast<void>(about.DoModal());
}

int ShowSheet(HWND kernelWindow, UINT command) {
  if (!OnGuiThread()) return 0;
  CqemGetBranding().m_hKernelWindow = kernelWindow;
  return CqemShowManagerSheet(kernelWindow, command);
}

bool SaveCertificate(HWND window, const char* fileName, const char* title, const char* filter,
                     const CqemString& der) {
  if (!OnGuiThread()) return false;
  CqemKernelFileDialog dialog(window, false, "cer", fileName, filter);
  dialog.SetTitle(QString::fromUtf8(title ? title : ""));
  if (dialog.DoModal() != kDialogOk) return false;
  // Written whole or not at all.
  QSaveFile file(dialog.GetPathName());
  if (file.open(QIODevice::WriteOnly) &&
      file.write(reinterpret_cast<const char*>(der.GetData()), der.GetLength()) ==
          static_cast<qint64>(der.GetLength()) &&
      file.commit())
    return true;
  file.cancelWriting();
  const QByteArray message = (CqemDialogText(9701, "Die Datei konnte nicht geschrieben werden:") +
                              '\n' + dialog.GetPathName())
                                 .toUtf8();
  static_cast<void>(CqemKernelMessageBox(message.constData(), MB_ICONERROR, nullptr));
  return false;
}

// The certificate job's viewer (dialog 402) over the certificate it checked.
int ShowCertificate(DWORD parentWindow, CqemCertificate& certificate) {
  if (!OnGuiThread()) return 0;
  CqemCertViewDialog viewer(nullptr, reinterpret_cast<HWND>(static_cast<UINT_PTR>(parentWindow)));
  viewer.m_pCertificate = &certificate;
  return viewer.DoModal();
}

// A job's output name when the proposed file exists: no default extension, the name as given.
int ChooseSaveFile(HWND parent, const char* title, const char* proposed, const char* filter,
                   CqemString& path) {
  if (!OnGuiThread()) return 0;
  CqemKernelFileDialog dialog(parent, false, nullptr, proposed, filter);
  dialog.SetTitle(QString::fromUtf8(title ? title : ""));
  if (dialog.DoModal() != kDialogOk) return 2;
  path.SetText(dialog.GetPathName().toUtf8().constData());
  return 1;
}

// The tray brings a dialog's window to the front when its icon is clicked.
void TellTray(HWND window) {
  if (CqemTrayClient* tray = CqemKernelTray()) static_cast<void>(tray->SetActiveWindow(window));
}

DWORD SignConfirm(HWND parent, const CqemString& dataFile, CqemSigner* signer,
                  CqemWrapIqemJob* job, CqemSignChoice* choice) {
  if (!OnGuiThread()) return QEM_E_MEMORY;  // no dialog can be made here
  CqemSignConfirmDialog dialog(nullptr, parent);
  dialog.m_pJob = job;
  dialog.m_pSigner = signer;
  dialog.m_sources.choice = choice;
  dialog.m_strDataFile = dataFile;
  return dialog.Request();
}

// The banking dialog: the Courier New check first; a font that is not one of the known ones
// answers 0xE100F000, on which the job stops the kernel.
DWORD BankingDialog(CqemWrapIqemJob& job, const CqemString& data, CqemSigner& bank,
                    const CqemCertificate& bankCertificate) {
  if (!OnGuiThread()) return QEM_E_MEMORY;
  if (!CqemDisplayFontCheck()) return QEM_E_FAILURE;
  CqemString container;
  static_cast<void>(job.GetString(QEMJOB_NP_TOKEN_CONTAINER, container));
  CqemBankingSignDialog dialog(nullptr, reinterpret_cast<HWND>(static_cast<UINT_PTR>(job.GetParentWindow())));
  dialog.m_data = QByteArray(reinterpret_cast<const char*>(data.GetData()), static_cast<int>(data.GetLength()));
  dialog.m_strContainer = QString::fromUtf8(container.GetText());
  dialog.m_dwBankStatus = bank.m_dwCertificateSummary;
  if (dialog.m_bankCertificate.m_der.SetBytes(bankCertificate.m_der.GetData(), bankCertificate.m_der.GetLength()) == 1)
    static_cast<void>(dialog.m_bankCertificate.Decode());
  dialog.m_pJob = &job;
  return dialog.Request();
}

// The recipients of a new envelope: the job's caption as the title, its certificates
// preselected.
int ChooseRecipients(HWND parent, const char* caption, CqemWrapIqemJob* job,
                     std::vector<CqemString>& certificates, DWORD& choice, DWORD& mode) {
  if (!OnGuiThread()) return 0;
  CqemRecipientDialog dialog(nullptr, parent);
  if (caption && *caption) dialog.m_strTitle.SetText(caption);
  dialog.m_selection.m_pJob = job;
  if (dialog.DoModal() != kDialogOk || dialog.m_result.empty()) return 2;
  certificates = dialog.m_result;
  choice = dialog.m_selection.m_dwChosenCipher;
  mode = dialog.m_selection.m_dwChosenMode;
  return 1;
}

// The batch job's request dialog and progress window widgets.
std::unique_ptr<CqemBatchView> BatchView() {
  if (!OnGuiThread()) return nullptr;
  return std::make_unique<CqemBatchProgressView>();
}

// Every hook of the table, filled once.
CqemUiHooks AllDialogs() {
  CqemUiHooks hooks;
  hooks.loadDesign = LoadDesign;
  hooks.releaseDesign = ReleaseDesign;
  hooks.showAbout = ShowAbout;
  hooks.languageChosen = LanguageChosen;
  hooks.runPinJob = CqemRunPinJob;
  hooks.signConfirm = SignConfirm;
  hooks.chooseSaveFile = ChooseSaveFile;
  hooks.chooseRecipients = ChooseRecipients;
  hooks.batchRequest = CqemShowBatchRequest;
  hooks.batchView = BatchView;
  hooks.pinPrompt = CqemDialogPinPrompt;
  hooks.pinNotice = CqemDialogPinNotice;
  hooks.chooseSigner = CqemDialogSignerCertificateChoice;
  hooks.chooseBatchCertificate = CqemDialogBatchCertificateChoice;
  hooks.showVerifyResult = CqemShowVerifyResult;
  hooks.showXmlVerifyResult = CqemShowXmlVerifyResult;
  hooks.bankingDialog = BankingDialog;
  hooks.saveCertificate = SaveCertificate;
  hooks.showSheet = ShowSheet;
  hooks.showCertificate = ShowCertificate;
  return hooks;
}

}  // namespace

void CqemInstallKernelDialogs() noexcept {
  static const CqemUiHooks installed = AllDialogs();
  CqemSetUiHooks(&installed);
  CqemCaptionDialog::SetWindowNotice(TellTray);
}

void CqemRemoveKernelDialogs() noexcept {
  CqemCaptionDialog::SetWindowNotice(nullptr);
  CqemSetUiHooks(nullptr);
}
