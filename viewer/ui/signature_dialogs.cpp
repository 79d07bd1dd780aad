// The signature-kind and list-choice dialogs.
#include "viewer/ui/signature_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "viewer/ui/viewer_ids.h"

CDlgSignatureKind::CDlgSignatureKind(const std::function<std::string(unsigned)>& text,
                                     std::function<void(int, bool)> remember, QWidget* parent)
    : CqemDialog(192, parent), m_rememberChoice(std::move(remember)) {
  using namespace qem::viewer;
  // Captures text by reference, which is fine because it is called only while the constructor
  // runs. An empty function gives empty captions.
  const auto shown = [&text](UINT id) { return QString::fromStdString(text ? text(id) : std::string()); };
  setWindowTitle(shown(kTextSignKindTitle));
  auto* layout = new QVBoxLayout(this);
  auto* question = new QLabel(shown(kTextSignKindQuestion), this);
  // The object names are the control numbers, or names such as IDCANCEL, by which a child widget
  // can be found.
  question->setObjectName(QStringLiteral("1067"));
  layout->addWidget(question);
  m_pdf = new QPushButton(shown(kTextSignKindPdf), this);
  m_pdf->setObjectName(QStringLiteral("1066"));
  m_detached = new QPushButton(shown(kTextSignKindDetached), this);
  m_detached->setObjectName(QStringLiteral("3"));
  m_remember = new QCheckBox(shown(kTextSignKindRemember), this);
  m_remember->setObjectName(QStringLiteral("1065"));
  auto* cancel = new QPushButton(shown(kTextCancel), this);
  cancel->setObjectName(QStringLiteral("IDCANCEL"));
  layout->addWidget(m_pdf);
  layout->addWidget(m_detached);
  layout->addWidget(m_remember);
  layout->addWidget(cancel);
  connect(m_pdf, &QPushButton::clicked, this, [this] { OnKind(kInsidePdf); });
  connect(m_detached, &QPushButton::clicked, this, [this] { OnKind(kDetached); });
  connect(cancel, &QPushButton::clicked, this, [this] {
    // Clears a kind left from an earlier run of the same dialog, so that cancelling reads as 0.
    m_nResult = 0;
    reject();
  });
}

// Reports the choice whether or not the box is ticked and passes the tick along, so remember() has
// to look at the flag. It runs before accept(), thus before the dialog closes; the cancel button
// does not call it.
void CDlgSignatureKind::OnKind(int kind) {
  m_nResult = kind;
  if (m_rememberChoice) m_rememberChoice(kind, m_remember->isChecked());
  accept();
}

CDlgListChoice::CDlgListChoice(QWidget* parent) : CqemDialog(161, parent) {
  auto* layout = new QVBoxLayout(this);
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("1034"));
  layout->addWidget(m_list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("IDOK"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("IDCANCEL"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgListChoice::OnOK);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Fills the list from the texts added so far, so AddString has to be called before this. Clearing
// first keeps a second run from showing the texts twice.
bool CDlgListChoice::OnInitDialog() {
  m_list->clear();
  // After adding A, B, C the rows read C, B, A. Row r is therefore text size - 1 - r in the order
  // of adding: row 2 of 3 is text 0, A.
  for (auto it = m_texts.rbegin(); it != m_texts.rend(); ++it) m_list->addItem(QString::fromStdString(*it));
  m_nChoice = -1;
  // Preselects the text added last, so OK without a click returns 0.
  if (!m_texts.empty()) m_list->setCurrentRow(0);
  return true;
}

void CDlgListChoice::OnOK() {
  // currentRow() is -1 for an empty list, so m_nChoice can be -1 even after OK.
  m_nChoice = m_list->currentRow();
  accept();
}
