// The toolbar selection dialog: a check list and OK / Cancel.
#include "viewer/ui/toolbars_dialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CDlgToolbars::CDlgToolbars(QWidget* parent) : CqemDialog(135, parent) {
  auto* layout = new QVBoxLayout(this);
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("1005"));
  layout->addWidget(m_list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("IDOK"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("IDCANCEL"));
  layout->addWidget(buttons);
  // The marks are taken before accept, so IsChecked answers with the user's choice once the dialog
  // has closed; Cancel goes straight to reject and leaves m_entries as they were.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    TakeChecks();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CDlgToolbars::AddItem(const QString& name, bool visible) {
  // The name starts at index 1, behind the mark, so "+Zoom" and "-Zoom" count as the same entry.
  for (const QString& entry : m_entries) {
    if (entry.mid(1) == name) return;
  }
  m_entries.push_back(QString(visible ? '+' : '-') + name);
}

bool CDlgToolbars::IsChecked(const QString& name) const {
  for (const QString& entry : m_entries) {
    if (entry.mid(1) == name) return entry.front() == '+';
  }
  return false;
}

void CDlgToolbars::TakeChecks() {
  // Row i stands for entry i, because OnInitDialog adds the rows in that order. With a list not
  // yet filled the loop does nothing and the marks stay.
  for (int i = 0; i < m_list->count() && i < static_cast<int>(m_entries.size()); ++i) {
    const bool checked = m_list->item(i)->checkState() == Qt::Checked;
    m_entries[static_cast<std::size_t>(i)][0] = checked ? '+' : '-';
  }
}

bool CDlgToolbars::OnInitDialog() {
  // Emptied first, so that running this again cannot double the rows and break their match with
  // m_entries.
  m_list->clear();
  for (const QString& entry : m_entries) {
    auto* item = new QListWidgetItem(entry.mid(1), m_list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(entry.front() == '+' ? Qt::Checked : Qt::Unchecked);
  }
  return true;
}
