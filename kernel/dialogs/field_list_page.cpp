// The field list page.
#include "kernel/dialogs/field_list_page.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/base/string_table.h"
#include "kernel/dialogs/dialog_texts.h"
#include "platform/suite/ctl/controls.h"

void CqemSetUpFieldColumns(QTreeWidget* list) {
  list->setObjectName(QStringLiteral("242"));
  list->setColumnCount(2);
  list->setHeaderLabels({CqemDialogText(301, "Feld"), CqemDialogText(302, "Wert")});
  list->setColumnWidth(0, 160);
  list->setColumnWidth(1, 160);
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setUniformRowHeights(true);
}

CqemFieldListPage::CqemFieldListPage(const QString& id, QWidget* parent, const char* buttonText)
    : QWidget(parent),
      m_layout(new QVBoxLayout(this)),
      m_list(new QTreeWidget(this)),
      m_description(new CqemTextEdit("243", this)) {
  setObjectName(id);
  CqemSetUpFieldColumns(m_list);
  m_layout->addWidget(m_list, 3);
  m_layout->addWidget(m_description, 1);
  if (buttonText) {
    m_button = new CqemButton("143", QString::fromUtf8(buttonText), this);
    m_layout->addWidget(m_button, 0, Qt::AlignRight);
  }
  connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  connect(m_list, &QTreeWidget::itemClicked, this, [this] { OnSelectionChanged(); });
}

void CqemFieldListPage::AddRecords(const CqemStringTable& table) {
  const DWORD columns = table.GetColumnCount();
  for (DWORD row = 0; row < table.GetCount(); ++row) {
    const auto cell = [&](DWORD column) {
      const CqemString* text = table.GetCell(row, column);
      return text ? CqemToQString(*text) : QString();
    };
    CqemFieldRecord record{cell(0), cell(1), columns >= 3 ? cell(2) : cell(1)};
    auto* item = new QTreeWidgetItem(m_list, {record.name, record.value});
    item->setData(0, Qt::UserRole, static_cast<qulonglong>(m_records.size()));
    m_records.push_back(std::move(record));
  }
  if (m_list->topLevelItemCount() > 0 && m_list->selectedItems().isEmpty())
    m_list->topLevelItem(0)->setSelected(true);
  OnSelectionChanged();
}

void CqemFieldListPage::OnSelectionChanged() {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  QString text;
  if (!selected.isEmpty()) {
    const auto index = selected.front()->data(0, Qt::UserRole).toULongLong();
    if (index < m_records.size()) text = m_records[index].description;
  }
  CqemSetTextEnabled(m_description, text);
}
