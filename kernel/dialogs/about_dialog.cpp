// The about box.
#include "kernel/dialogs/about_dialog.h"

#include <QVBoxLayout>

#include "kernel/dialogs/branding.h"
#include "kernel/dialogs/dialog_texts.h"
#include "platform/os/library.h"
#include "platform/os/version_record.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"

// Shows a notice, the version and a close button. The constructor lays the controls out with their
// template texts, and OnInitDialog then puts in the language texts and the version. That version
// is read from the file that contains this code, with kFileVersion standing in when it cannot be
// had.
CqemAboutDialog::CqemAboutDialog(QWidget* parent, HWND parentWindow)
    : CqemCaptionDialog(kTemplate, parent, parentWindow),
      m_notice(new CqemStatic("474", "", this)),
      m_close(new CqemButton("1", "OK", this)),
      m_version(new CqemStatic("483", "Version", this)) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_notice);
  layout->addWidget(m_version);
  layout->addWidget(m_close, 0, Qt::AlignRight);
  m_close->setObjectName("IDOK");  // control 1 is IDOK
  m_close->setDefault(true);
  connect(m_close, &QPushButton::clicked, this, [this] { EndDialog(kDialogOk); });
}

// An unreadable record, a missing FileVersion and an empty one all end in kFileVersion, so the
// label does not close with a blank.
QString CqemAboutDialog::FileVersionOf(const std::string& file) {
  if (const auto record = platform::ReadVersionRecord(file))
    if (const auto it = record->values.find("FileVersion"); it != record->values.end() && !it->second.empty())
      return QString::fromStdString(it->second);
  return QString::fromLatin1(kFileVersion);
}

// The function's own address finds the module, so the answer follows the library and not the
// program that loaded it.
QString CqemAboutDialog::FileVersion() {
  // The version record of the library that holds this dialog (the kernel's), as every other
  // file of the installation says it.
  const std::string file = platform::ModulePathOfAddress(reinterpret_cast<const void*>(&CqemAboutDialog::FileVersion));
  return file.empty() ? QString::fromLatin1(kFileVersion) : FileVersionOf(file);
}

bool CqemAboutDialog::OnInitDialog() {
  if (!CqemCaptionDialog::OnInitDialog()) return false;
  CqemCtlTextEnabler enabled;
  QString text;
  // A missing language text leaves the template's text.
  if (CqemFindDialogText(831, text))
    m_version->SetText(text + QStringLiteral(" ") + FileVersion());
  if (CqemFindDialogText(108, text)) m_close->SetText(text);
  // Created empty, the notice takes the fallback given here when the language has no text 9710.
  m_notice->SetText(CqemDialogText(
      9710, "Signaturanwendungskomponente für qualifizierte elektronische Signaturen."));
  SetWindowText(CqemToQString(Branding()->ProductNameOrDefault()));
  return true;
}
