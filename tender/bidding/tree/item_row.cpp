/*
 * Pads cell texts and keeps the flags that decide how a tree row is painted and which cells can be
 * edited. Both setText forms pass through shownText before the base class stores the text. A new
 * row starts from reset with its cells read-only until setColumnLocked opens them, and cellColour
 * picks the background from the same flags.
 */
#include "tender/bidding/tree/item_row.h"

#include "tender/bidding/calc/item_amounts.h"

namespace tendrix {
QString TX_ItemRow::shownText(int column, const QString& text) {
  const bool before = column == 2 || column == 4;
  const bool after = column == 0 || column == 3 || column == 5 || column == 6;
  if (!before && !after) return text;
  // Empty cells are the most common: they share one blank.
  static const QString blank(QLatin1Char(' '));
  if (text.isEmpty()) return blank;
  QString shown;
  shown.reserve(text.size() + 1);
  if (before) shown.append(QLatin1Char(' '));
  shown.append(text);
  if (after) shown.append(QLatin1Char(' '));
  return shown;
}

QString TX_ItemRow::shownText(int column, QString&& text) {
  const bool after = column == 0 || column == 3 || column == 5 || column == 6;
  // Appending in place pays only when the buffer is unshared and has room; otherwise it would copy
  // anyway.
  if (!after || text.isEmpty() || !text.isDetached() || text.capacity() <= text.size())
    return shownText(column, static_cast<const QString&>(text));
  text.append(QLatin1Char(' '));
  return std::move(text);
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
  // Column 0 is opened whatever locked says.
  m_readOnly[column] = column >= 1 && column <= 10 ? locked : false;
}

bool TX_ItemRow::isReadOnly(int column) const {
  // The range is tested first, so a wrong index never reaches the array.
  return column < 0 || column >= kRowColumns || m_readOnly[column];
}

void TX_ItemRow::setSummaryRow(bool on) { m_summaryRow = on; }

QColor TX_ItemRow::cellColour(int column) const {
  if (column <= 0) return {};
  const int grey = m_summaryRow ? kSummaryGrey : kRowGrey;
  return isReadOnly(column) ? QColor(grey, grey, grey) : QColor(Qt::white);
}

}  // namespace tendrix
