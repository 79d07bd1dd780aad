// The price entry of the navigation tree: unit prices, surcharge rates and open quantities
// typed into the cells, moving from row to row, stored and carried up to the bill's total.
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/gaeb/model/element.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/completion.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/item_amounts.h"
#include "tender/bidding/calc/number_entry.h"
#include "tender/bidding/calc/rounding.h"
#include "tender/bidding/tree/tree.h"

namespace tendrix {
namespace {

constexpr int kQuantityColumn = 3;
constexpr int kPriceColumn = 5;
constexpr int kTotalCell = 6;

double valueOfText(const QString& text) { return TX_Numbers::valueOf(text); }

// Leaves the element without value; nothing when it is missing.
void clearValue(GaebElement& owner, std::string_view name) {
  // The element itself stays in the tree with empty text, so it is emptied rather than removed.
  if (GaebElement* child = childOf(&owner, name)) child->SetText("");
}

QString raw(const GaebElement* owner, std::string_view name) { return QString::fromStdString(rawTextOf(owner, name)); }

}  // namespace

bool TX_Tree::startEntry(TX_ItemRow* row, int column) {
  if (!row || column < 1 || column > 10 || row->isReadOnly(column)) return false;
  // An entry still open is dropped with its text; the moves between rows therefore commit before
  // they come here.
  if (QLineEdit* old = closeEntry()) old->deleteLater();
  setCurrentItem(row, column);
  auto* editor = new QLineEdit;
  editor->setObjectName(QStringLiteral("entry"));
  editor->setFrame(false);
  editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Trimming takes off the blank that the row adds for display.
  editor->setText(row->text(column).trimmed());
  m_entry = editor;
  m_entryRow = row;
  m_entryColumn = column;
  // This outlives the editor, unlike m_entryColumn, so the next row can open in the same column.
  m_editColumn = column;
  setItemWidget(row, column, editor);
  editor->installEventFilter(this);
  editor->selectAll();
  editor->setFocus();
  return true;
}

// Takes the editor out of its cell; the caller deletes it (later: it may be handling an event).
QLineEdit* TX_Tree::closeEntry() {
  QLineEdit* editor = m_entry;
  if (!editor) return nullptr;
  editor->removeEventFilter(this);
  TX_ItemRow* row = m_entryRow;
  const int column = m_entryColumn;
  // The members are cleared before the widget is removed and the focus moves, so whatever those
  // calls set off finds no open entry. Row and column were copied for that reason.
  m_entry = nullptr;
  m_entryRow = nullptr;
  m_entryColumn = -1;
  // The view deletes its index widget later (as the caller does: once).
  if (row) removeItemWidget(row, column);
  editor->hide();
  setFocus();
  return editor;
}

void TX_Tree::cancelEntry() {
  if (QLineEdit* editor = closeEntry()) editor->deleteLater();
}

bool TX_Tree::commitEntry() {
  if (!m_entry) return false;
  TX_ItemRow* row = m_entryRow;
  const int column = m_entryColumn;
  // The text is read first, because closeEntry takes the editor out of the cell.
  const QString typed = m_entry->text();
  closeEntry()->deleteLater();
  // The base class stores the typed text as it is, without padding. slotItemRenamed then reads the
  // cell, stores the number in the element and writes the formatted value back.
  row->QTreeWidgetItem::setText(column, typed);
  slotItemRenamed(row, column);
  return true;
}

bool TX_Tree::entryKey(QKeyEvent* key) {
  TX_ItemRow* row = m_entryRow;
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      commitEntry();
      return true;
    case Qt::Key_Escape:
      cancelEntry();
      return true;
    case Qt::Key_Down:
      moveEditDown(row);
      return true;
    case Qt::Key_Up:
      moveEditUp(row);
      return true;
    default:
      // False tells the caller that the key was not used here.
      return false;
  }
}

bool TX_Tree::openEntryOrSelect(TX_ItemRow* row) {
  // Rows whose cell in this column is locked are only selected, so moving on still works across
  // them.
  if (m_editColumn >= 1 && m_editColumn <= 10 && !row->isReadOnly(m_editColumn)) return startEntry(row, m_editColumn);
  setCurrentItem(row);
  return true;
}

bool TX_Tree::moveEditDown(QTreeWidgetItem* item) {
  TX_ItemRow* row = TX_ItemRow::of(item);
  if (!row) return false;
  // The commit ends in totalsChanged. If the build counter differs afterwards, the row may no
  // longer exist, so it is not touched again.
  const unsigned builds = m_builds;
  const bool result = commitEntry();
  if (builds != m_builds) return result;
  TX_ItemRow* below = TX_ItemRow::of(itemBelow(row));
  if (!below) return result;
  scrollToItem(below);
  // Scrolling one row further keeps the row after the new one in view too.
  if (QTreeWidgetItem* after = itemBelow(below)) scrollToItem(after);
  openEntryOrSelect(below);
  return true;
}

bool TX_Tree::moveEditUp(QTreeWidgetItem* item) {
  TX_ItemRow* row = TX_ItemRow::of(item);
  if (!row) return false;
  const unsigned builds = m_builds;
  const bool result = commitEntry();
  if (builds != m_builds) return result;
  TX_ItemRow* above = TX_ItemRow::of(itemAbove(row));
  if (!above) return result;
  scrollToItem(above);
  openEntryOrSelect(above);
  return true;
}

bool TX_Tree::openTextComplements(QTreeWidgetItem* item) {
  TX_ItemRow* row = TX_ItemRow::of(item);
  if (!row || !row->element() || row->element()->Is("BoQCtgy") || row->element()->Is("BoQ")) return false;
  if (!TX_Completion::hasBidderTexts(*row->element())) return false;
  return m_controller.editComplements() != 1;
}

bool TX_Tree::jumpToPriceParts(QTreeWidgetItem* item) {
  // The test is made on the row below, the one Return would move to, and not on the row where it
  // was pressed.
  TX_ItemRow* below = TX_ItemRow::of(item ? itemBelow(item) : nullptr);
  if (!below || !below->element() || !below->element()->Is("Item") || !isYes(below->element(), "UPBkdn")) return false;
  setCurrentItem(below);
  m_controller.fitTreeToColumns(below->nodeType(), false);
  if (TX_FormView* form = m_controller.form()) form->focusEntry(true);
  return true;
}

bool TX_Tree::jumpToBoqForm(QTreeWidgetItem* item) {
  TX_ItemRow* row = TX_ItemRow::of(item);
  // Only the last visible row leads to the form of the bill; itemBelow does not see children of a
  // collapsed row.
  if (!row || itemBelow(row)) return false;
  TX_ItemRow* boqRow = rowFor(m_controller.fileState().document.Find("Award/BoQ"));
  if (!boqRow) return false;
  setCurrentItem(boqRow);
  m_controller.fitTreeToColumns(boqRow->nodeType(), false);
  if (TX_FormView* form = m_controller.form()) form->focusEntry(false);
  return true;
}

// The first step that applies ends the chain: text complements, then price parts of the next item,
// then the form of the bill, and otherwise the entry moves down.
void TX_Tree::slotReturnPressed(QTreeWidgetItem* item) {
  if (!item) return;
  if (openTextComplements(item)) return;
  // The row is expanded before the jumps, because they ask for the row below and that should be
  // its first child.
  item->setExpanded(true);
  // After Return the entry goes on in the price column, whatever column was edited before.
  m_editColumn = kPriceColumn;
  if (jumpToPriceParts(item)) return;
  if (jumpToBoqForm(item)) return;
  moveEditDown(item);
}

void TX_Tree::advance() {
  TX_ItemRow* row = currentRow();
  if (!row || jumpToBoqForm(row)) return;
  row->setExpanded(true);
  // The column last edited is kept here, unlike after Return.
  moveEditDown(row);
}

void TX_Tree::slotItemRenamed(QTreeWidgetItem* item, int column) {
  TX_ItemRow* row = TX_ItemRow::of(item);
  if (!row || !row->element()) return;
  GaebElement& element = *row->element();
  if (element.Is("BoQCtgy") || element.Is("BoQ")) return;
  if (element.Is("Item")) {
    if (column == kQuantityColumn || column == kPriceColumn) {
      commitItemEntry(element, *row);
      // The icon is chosen after the commit, so it reflects the values just stored.
      row->setIcon(0, rowIcon(iconFor(element, row)));
    }
  } else if (element.Is("MarkupItem")) {
    if (column == kPriceColumn) {
      commitMarkupEntry(element, *row);
      row->setIcon(0, rowIcon(iconFor(element, row)));
    }
  } else if (element.Is("SubDescr")) {
    if (column == kQuantityColumn || column == kPriceColumn) {
      commitSubDescrEntry(element, *row);
      row->setIcon(0, rowIcon(iconFor(element, row)));
    }
  } else {
    // Other elements have no entry to store, so the totals are left alone.
    return;
  }
  m_controller.totalsChanged(&element);
}

QString TX_Tree::readCell(const TX_ItemRow& row, int column) {
  return m_controller.parseNumberInput(row.text(column), false).trimmed();
}

void TX_Tree::commitItemEntry(GaebElement& item, TX_ItemRow& row) {
  const TX_CalcSettings& calc = m_controller.fileState().calc;
  const TX_Numbers numbers(calc, {});
  const double scale = unitPriceScale(calc.unitPriceDigits);
  // This only decides whether dependent rows are refreshed; the cells of this row are rewritten in
  // either case, as they hold the raw typed text.
  bool changed = false;
  // The quantity cell is read only for an item with an open quantity; otherwise the stored Qty
  // stands.
  if (isYes(&item, "QtyTBD")) {
    const QString quantity = readCell(row, kQuantityColumn);
    if (!quantity.isEmpty()) {
      const double value = roundTo(valueOfText(quantity), scale);
      // The comparison must come before storeNumber, which overwrites the old value.
      changed = value != numberOf(&item, "Qty");
      storeNumber(item, "Qty", value);
      row.setText(kQuantityColumn, numbers.formatUnitPrice(raw(&item, "Qty"), false));
    } else {
      changed = hasValue(&item, "Qty");
      clearValue(item, "Qty");
      row.setText(kQuantityColumn, QString());
    }
  }
  const QString price = readCell(row, kPriceColumn);
  // An empty cell and a typed 0 differ: 0 is stored as a price, while an empty cell clears both
  // the price and the amount.
  if (!price.isEmpty()) {
    const double typed = valueOfText(price);
    const double value = roundTo(typed, scale);
    changed = changed || value != numberOf(&item, "UP");
    storeNumber(item, "UP", value);
    row.setText(kPriceColumn, numbers.formatUnitPrice(raw(&item, "UP"), false));
    if (row.countsInTotal()) {
      // Qty is read from the element, so the quantity above has to be stored first. With a
      // quantity of 3 and a price of 2.50 the amount is 7.50.
      storeNumber(item, "IT", roundTo(numberOf(&item, "Qty") * typed, kAmountScale));
      row.setText(kTotalCell, numbers.formatAmount(raw(&item, "IT"), false));
    } else {
      // An item outside the totals keeps its unit price but no amount.
      clearValue(item, "IT");
    }
  } else {
    changed = changed || hasValue(&item, "UP");
    clearValue(item, "UP");
    clearValue(item, "IT");
    row.setText(kPriceColumn, QString());
    if (row.countsInTotal()) row.setText(kTotalCell, QString());
  }
  // Confirming an unchanged value ends here and spares the refresh of other rows; slotItemRenamed
  // still reports to the controller.
  if (!changed) return;
  GaebElement* list = item.Parent();
  if (list && list->Is("Itemlist") && list->FirstChild("MarkupItem")) {
    for (GaebElement* markup = list->FirstChild("MarkupItem"); markup; markup = markup->NextSibling())
      if (TX_ItemRow* own = rowFor(markup)) refreshMarkupRow(*markup, *own, true);
  } else {
    refreshParent(row);
  }
  m_controller.recalculateListedSurcharges();
}

void TX_Tree::commitMarkupEntry(GaebElement& item, TX_ItemRow& row) {
  const TX_CalcSettings& calc = m_controller.fileState().calc;
  const TX_Numbers numbers(calc, {});
  const QString rate = readCell(row, kPriceColumn);
  // The rate is rounded with the amount scale, not with the digits set for unit prices.
  if (!rate.isEmpty()) storeNumber(item, "Markup", roundTo(valueOfText(rate), kAmountScale));
  else clearValue(item, "Markup");
  // The rate is stored before the calculation, which gets the element and not the typed text. Both
  // cells are then filled from its result.
  const SurchargeAmounts amounts = TX_Amounts(calc).calculateSurchargeItem(item);
  row.setText(kPriceColumn, numbers.formatUnitPrice(amounts.rate.text, false));
  if (row.countsInTotal()) row.setText(kTotalCell, numbers.formatAmount(amounts.totalBeforeDiscount.text, false));
  refreshParent(row);
}

void TX_Tree::commitSubDescrEntry(GaebElement& subDescription, TX_ItemRow& row) {
  // Only a quantity is stored for a sub-description, whichever of the two columns was edited.
  if (!isYes(&subDescription, "QtySpec") && !isYes(&subDescription, "QtyTBD")) return;
  const TX_CalcSettings& calc = m_controller.fileState().calc;
  const QString quantity = readCell(row, kQuantityColumn);
  if (!quantity.isEmpty()) {
    storeNumber(subDescription, "Qty", roundTo(valueOfText(quantity), unitPriceScale(calc.unitPriceDigits)));
    row.setText(kQuantityColumn, TX_Numbers(calc, {}).formatUnitPrice(raw(&subDescription, "Qty"), false));
  } else {
    // An empty cell means no quantity, not zero, so the element is emptied.
    clearValue(subDescription, "Qty");
    row.setText(kQuantityColumn, QString());
  }
}

}  // namespace tendrix
