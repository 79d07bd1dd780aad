// The field list page.
#include "kernel/dialogs/field_list_page.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/base/string_table.h"
#include "kernel/dialogs/dialog_texts.h"
#include "platform/suite/ctl/controls.h"

namespace {

constexpr int kMinimumColumnWidth = 160;
// Room beside a text for the view's own spacing (icons none, the grid's line).
constexpr int kTextSlack = 8;

}  // namespace

void CqemSetUpFieldColumns(QTreeWidget* list) {
  list->setObjectName(QStringLiteral("242"));
  list->setColumnCount(2);
  list->setHeaderLabels({CqemDialogText(301, "Feld"), CqemDialogText(302, "Wert")});
  list->setColumnWidth(0, kMinimumColumnWidth);
  list->setColumnWidth(1, kMinimumColumnWidth);
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setUniformRowHeights(true);
}

CqemFieldListPage::CqemFieldListPage(const QString& id, QWidget* parent, const QString& buttonText)
    : QWidget(parent),
      m_layout(new QVBoxLayout(this)),
      m_list(new QTreeWidget(this)),
      m_description(new CqemTextEdit("243", this)) {
  setObjectName(id);
  CqemSetUpFieldColumns(m_list);
  m_layout->addWidget(m_list, 3);
  m_layout->addWidget(m_description, 1);
  if (!buttonText.isNull()) {
    m_button = new CqemButton("143", buttonText, this);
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
  FitColumns();
  OnSelectionChanged();
}

void CqemFieldListPage::FitColumns() {
  // An issuer's name, an algorithm or a date cut in the middle says nothing: each column takes
  // its widest text, and the list asks for room for both, up to most of the screen. A value
  // wider than what is left (a signature's bytes) stays cut; the description shows it whole.
  const QFontMetrics metrics(m_list->font());
  const int margin =
      2 * (m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1) +
      kTextSlack;
  const int chrome = 2 * m_list->frameWidth() +
                     m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list) +
                     kTextSlack;
  const QScreen* screen = m_list->screen();
  const int limit = screen ? screen->availableGeometry().width() * 9 / 10 : 4 * kMinimumColumnWidth;
  int room = limit - chrome;
  int total = chrome;
  for (int column = 0; column < 2; ++column) {
    // The names may take half of the room, the values what the names leave.
    const int most = column == 0 ? room / 2 : room;
    int width = kMinimumColumnWidth;
    const auto take = [&](const QString& text) {
      const int needed = metrics.horizontalAdvance(text.trimmed()) + margin;
      if (needed <= most) width = std::max(width, needed);
    };
    take(m_list->headerItem()->text(column));
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
      for (const QString& line : m_list->topLevelItem(row)->text(column).split('\n')) take(line);
    m_list->setColumnWidth(column, width);
    room -= width;
    total += width;
  }
  m_list->setMinimumWidth(std::min(total, limit));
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
