#include "tender/bidding/tree/item_row.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include "tender/bidding/calc/item_amounts.h"

namespace tendrix {
namespace {

constexpr int kShownColumns = 7;

}  // namespace

void TX_ItemRow::setText(int column, const QString& text) {
  if (column == 2 || column == 4) QTreeWidgetItem::setText(column, QLatin1Char(' ') + text);
  else if (column == 0 || column == 3 || column == 5 || column == 6)
    QTreeWidgetItem::setText(column, text + QLatin1Char(' '));
  else QTreeWidgetItem::setText(column, text);
}

void TX_ItemRow::reset() {
  m_element = nullptr;
  m_nodeType = 0;
  m_markerEnabled = false;
  m_markerOn = false;
  m_countsInTotal = false;
  m_summaryRow = false;
  m_readOnly.fill(true);
}

void TX_ItemRow::setGaebObject(GaebElement* element) {
  m_element = element;
  m_countsInTotal = element && TX_Amounts::countsInTotal(*element);
}

void TX_ItemRow::setColumnLocked(int column, bool locked) {
  if (column < 0 || column >= kRowColumns) return;
  m_readOnly[column] = column >= 1 && column <= 10 ? locked : false;
}

bool TX_ItemRow::isReadOnly(int column) const {
  return column < 0 || column >= kRowColumns || m_readOnly[column];
}

void TX_ItemRow::setSummaryRow(bool on) { m_summaryRow = on; }

void TX_ItemRow::applyLook() {
  const int grey = m_summaryRow ? kSummaryGrey : kRowGrey;
  for (int column = 1; column < kShownColumns; ++column) {
    setBackground(column, QBrush(m_readOnly[column] ? QColor(grey, grey, grey) : QColor(Qt::white)));
    if (m_summaryRow) {
      QFont bold = font(column);
      bold.setBold(true);
      setFont(column, bold);
    }
  }
}

}  // namespace tendrix
