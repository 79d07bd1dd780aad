// The password dialog.
#include "viewer/ui/password_dialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgPassword::CDlgPassword(QWidget* parent) : CqemDialog(163, parent) {
  auto* layout = new QVBoxLayout(this);
  m_edit = new QLineEdit(this);
  m_edit->setObjectName(QStringLiteral("1029"));
  m_edit->setEchoMode(QLineEdit::Password);
  layout->addWidget(m_edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("IDOK"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("IDCANCEL"));
  layout->addWidget(buttons);
  // OK goes through OnOK rather than straight to accept, so that the text is stored before the
  // dialog closes.
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgPassword::OnOK);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool CDlgPassword::OnInitDialog() {
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Each showing starts with an empty field that has the focus, so typing can begin at once.
  m_edit->clear();
  m_edit->setFocus();
  return true;
}

void CDlgPassword::OnOK() {
  m_strPassword = m_edit->text().toStdString();
  accept();
}

// Cancel and OK on an empty field both give an empty text, so the caller cannot tell them apart.
std::string CDlgPassword::Ask(QWidget* parent) {
  CDlgPassword dialog(parent);
  return dialog.DoModal() == 1 ? dialog.m_strPassword : std::string();
}
