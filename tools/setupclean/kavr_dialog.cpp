// The clean-up question: one text, OK and Cancel.
#include "tools/setupclean/kavr_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/qt/title_width.h"
#include "tools/setupclean/cleaner.h"

namespace setupclean {

// Must run before Prompt() is read, because m_prompt is empty until then. One non-empty folder is
// enough: if generation 2 is found, the Quorel lookup is skipped by the short circuit. Both empty
// gives kNotInstalledPrompt, which still offers the clean-up.
void CKAVRDlgLogic::OnInitDialog() {
  m_bInstalled = !GetKavr2InstallFolder().empty() || !GetQuorelInstallFolder().empty();
  m_prompt = m_bInstalled ? kInstalledPrompt : kNotInstalledPrompt;
}

// The dialog keeps a reference to logic, so the caller's object must outlive it. Labels, buttons
// and layouts belong to Qt's parent tree and need no delete here.
CKAVRDlg::CKAVRDlg(CKAVRDlgLogic& logic, QWidget* parent)
    : QDialog(parent),
      m_logic(logic),
      m_prompt(new QLabel(this)),
      m_ok(new QPushButton(QStringLiteral("OK"), this)),
      m_cancel(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  setWindowTitle(QString::fromUtf8(kDialogCaption));
  platform::ui::FitWindowTitle(*this, windowTitle());
  setObjectName(QStringLiteral("KAVRDlg"));
  m_prompt->setObjectName(QStringLiteral("prompt1007"));
  m_ok->setObjectName(QStringLiteral("ok1"));
  m_cancel->setObjectName(QStringLiteral("cancel2"));
  m_ok->setDefault(true);
  // Picks the prompt, so it has to come before the setText below.
  m_logic.OnInitDialog();
  m_prompt->setText(QString::fromStdString(m_logic.Prompt()));
  m_prompt->setWordWrap(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_prompt);
  layout->addLayout(buttons);
  // The clean-up runs before the dialog closes, so it stays open (and busy) meanwhile.
  connect(m_ok, &QPushButton::clicked, this, [this] {
    m_logic.OnClickedOk();
    accept();
  });
  // Closes as rejected without touching m_logic, so no clean-up runs.
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace setupclean
