// The banking dialog's widgets.
#include "kernel/dialogs/banking_sign_dialog.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QVBoxLayout>

#include "core/base/result_codes.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/kernel_file_dialog.h"
#include "kernel/kernel_texts.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"

namespace {

constexpr DWORD kCancelled = 0xE100FFF5u;

QString Text(UINT number) { return QString::fromUtf8(CqemKernelText(number).GetText()); }

}  // namespace

CqemBankingSignDialog::CqemBankingSignDialog(QWidget* parent, HWND parentWindow)
    : CqemCaptionDialog(kTemplate, parent, parentWindow),
      m_text(new CqemTextEdit(QString::number(kData), this)),
      m_container(new CqemStatic(QStringLiteral("container"), QString(), this)),
      m_state(new CqemStatic(QString::number(kState), QString(), this)),
      m_sign(new CqemButton(QStringLiteral("IDOK"), QStringLiteral("Signatur erzeugen"), this)),
      m_cancel(new CqemButton(QStringLiteral("IDCANCEL"), QStringLiteral("Abbrechen"), this)),
      m_print(new CqemButton(QString::number(kPrint), QStringLiteral("Daten  drucken"), this)),
      m_save(new CqemButton(QString::number(kSave), QStringLiteral("Daten  speichern"), this)) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_text);
  layout->addWidget(m_container);
  layout->addWidget(m_state);
  auto* buttons = new QHBoxLayout;
  for (CqemButton* button : {m_sign, m_print, m_save, m_cancel}) buttons->addWidget(button);
  layout->addLayout(buttons);
  connect(m_sign, &QPushButton::clicked, this, [this] { EndDialog(kDialogOk); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { EndDialog(kDialogCancel); });
  connect(m_print, &QPushButton::clicked, this, [this] { OnPrint(); });
  connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
}

bool CqemBankingSignDialog::OnInitDialog() {
  if (!CqemCaptionDialog::OnInitDialog()) return false;
  CqemCtlTextEnabler enabled;
  SetWindowText(QStringLiteral("Signaturanforderung"));
  QFont courier(QStringLiteral("Courier New"));
  courier.setStyleHint(QFont::TypeWriter);
  courier.setPointSizeF(font().pointSizeF());
  m_text->setFont(courier);
  m_text->setPlainText(CqemBankingText(m_data));
  m_container->setText(m_strContainer);
  const CqemBankSignatureState state = CqemBankStateOf(m_dwBankStatus);
  m_state->setText(Text(state.text));
  m_state->setProperty("icon", state.icon);
  m_sign->setEnabled(state.signingAllowed);
  return true;
}

DWORD CqemBankingSignDialog::Request() {
  return DoModal() == kDialogOk ? QEM_S_OK : kCancelled;
}

bool CqemBankingSignDialog::PrintTo(QPagedPaintDevice& device) const {
  return CqemPrintBankingPage(device, m_text->toPlainText());
}

void CqemBankingSignDialog::OnPrint() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
  if (dialog.exec() != QDialog::Accepted) return;
  static_cast<void>(PrintTo(printer));
}

void CqemBankingSignDialog::OnSave() {
  CqemKernelFileDialog dialog(WindowHandle(), false, "txt", "Bankingdata.txt", "*.txt|*.txt||");
  if (dialog.DoModal() != kDialogOk) return;
  QSaveFile file(dialog.GetPathName());
  if (file.open(QIODevice::WriteOnly) && file.write(m_data) == m_data.size() && file.commit()) return;
  file.cancelWriting();
}
