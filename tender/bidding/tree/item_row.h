// TX_ItemRow: a row of the navigation tree, the fixed nodes and the rows of the bill alike.
// It shows one GAEB element (or none), carries the node type that picks the form, the
// read-only flags of its cells, the column 1 marker and whether its element counts in totals.
#pragma once

#include <array>
#include <utility>

#include <QColor>
#include <QTreeWidgetItem>

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

using platform::gaeb::GaebElement;

// The item type that tells tree rows from other list items.
inline constexpr int kTreeRowType = 2000;
inline constexpr int kRowColumns = 11;  // read-only flags of columns 0 to 10

// Grey of read-only cells: summary rows (the bill and its sections), other rows.
inline constexpr int kSummaryGrey = 215;
inline constexpr int kRowGrey = 230;

class TX_ItemRow final : public QTreeWidgetItem {
 public:
  TX_ItemRow() : QTreeWidgetItem(kTreeRowType) { reset(); }

  // A tree row, or null for any other item (also for null).
  static TX_ItemRow* of(QTreeWidgetItem* item) {
    return item && item->type() == kTreeRowType ? static_cast<TX_ItemRow*>(item) : nullptr;
  }

  // Columns 2 and 4 get one leading blank, columns 0, 3, 5 and 6 one trailing blank.
  void setText(int column, const QString& text) { QTreeWidgetItem::setText(column, shownText(column, text)); }
  void setText(int column, QString&& text) { QTreeWidgetItem::setText(column, shownText(column, std::move(text))); }
  // The text as the column shows it, with its blank; texts that repeat over many rows are
  // made once this way and set with setShownText. A text of its own with room to spare takes
  // a trailing blank in place.
  static QString shownText(int column, const QString& text);
  static QString shownText(int column, QString&& text);
  void setShownText(int column, const QString& shown) { QTreeWidgetItem::setText(column, shown); }

  void reset();
  // Stores the element and whether it counts in totals.
  void setGaebObject(GaebElement* element);
  GaebElement* element() const { return m_element; }
  int nodeType() const { return m_nodeType; }
  void setNodeType(int type) { m_nodeType = type; }

  void setMarked() { m_markerEnabled = true; }
  bool markerEnabled() const { return m_markerEnabled; }
  bool markerOn() const { return m_markerOn; }
  void setMarkerOn(bool on) { m_markerOn = on; }

  // Columns 1 to 10 become read-only under a framework contract (locked), else editable.
  void setColumnLocked(int column, bool locked);
  bool isReadOnly(int column) const;
  bool countsInTotal() const { return m_countsInTotal; }
  bool summaryRow() const { return m_summaryRow; }
  void setSummaryRow(bool on);

  // The background a cell is painted with: above column 0 grey when read-only (darker on
  // summary rows), else white; column 0 has none (invalid). Summary rows draw columns above 0
  // in bold.
  QColor cellColour(int column) const;
  bool boldCell(int column) const { return m_summaryRow && column > 0; }

 private:
  GaebElement* m_element = nullptr;
  int m_nodeType = 0;
  std::array<bool, kRowColumns> m_readOnly{};
  bool m_markerEnabled = false;
  bool m_markerOn = false;
  bool m_countsInTotal = false;
  bool m_summaryRow = false;
};

}  // namespace tendrix
