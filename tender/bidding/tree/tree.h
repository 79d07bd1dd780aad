// TX_Tree: the navigation tree in the left pane. A root, the fixed information nodes and,
// below the node of the bill of quantities, one row per section, remark, performance
// description (and each of its descriptions), item, surcharge item and sub-description of the
// open document. Selecting a row selects the controller's current node; the rows double as a
// price table whose figures a form or the price entry refreshes after a change.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QHash>
#include <QIcon>
#include <QTreeWidget>

#include "tender/bidding/app/tree_view.h"
#include "tender/bidding/tree/item_row.h"
#include "tender/bidding/tree/tree_icons.h"

class QKeyEvent;
class QLineEdit;
class QMouseEvent;

namespace tendrix {

class TenDrix;
class TX_Amounts;

// Posted by the item form when it has finished with a row: advance, then the section form's
// discount field.
inline constexpr int kTreeEventAdvance = 1001;
inline constexpr int kTreeEventSectionDiscount = 1002;

// Node types of the rows: which form the controller shows.
enum TX_NodeType : int {
  kNodeRoot = 0,
  kNodeInformation = 1,
  kNodeProject = 2,
  kNodeAward = 3,
  kNodeClient = 4,
  kNodeBidder = 5,
  kNodeGaebFile = 6,
  kNodeBoQ = 7,
  kNodeSection = 8,
  kNodeItemLevel = 9,
};

inline constexpr int kMarkerColumnWidth = 18;

class TX_Tree final : public QTreeWidget, public TX_TreeView {
  Q_OBJECT

 public:
  TX_Tree(TenDrix& controller, QWidget* parent);
  ~TX_Tree() override;

  // TX_TreeView
  QWidget* widget() override { return this; }
  void buildNodes() override;
  void dropNodes() override;
  void refreshObject(GaebElement& element) override;
  void refreshRow(GaebElement& element, bool up, bool down) override;
  int markerColumnsWidth() const override { return columnWidth(0) + columnWidth(1); }
  int navigationColumnWidth() const override { return columnWidth(0); }
  int currentNodeType() const override { return currentRow() ? currentRow()->nodeType() : 0; }

  // Opens every ancestor of the element's row and the row itself, makes it current and
  // scrolls it into view; nothing without a row.
  void selectObject(GaebElement* element);
  // The current item when it is a tree row.
  TX_ItemRow* currentRow() const { return TX_ItemRow::of(currentItem()); }
  TX_ItemRow* rowFor(const GaebElement* element) const;
  // The tree row of a model index (the painting of its cells).
  TX_ItemRow* rowAt(const QModelIndex& index) const { return TX_ItemRow::of(itemFromIndex(index)); }
  TX_ItemRow* rootRow() const { return m_root; }
  TX_ItemRow* informationRow() const { return m_information; }
  TX_ItemRow* markedRow() const { return m_marked; }
  // How often the rows were dropped: a pointer into the document taken before is stale after.
  unsigned builds() const { return m_builds; }
  // The column of the last mouse press (in-place entry opens there), or -1.
  int editColumn() const { return m_editColumn; }

  TX_ItemRow* addRow(TX_ItemRow* parent, TX_ItemRow* after, const QPixmap& icon, const QString& text);
  const QPixmap& iconFor(const GaebElement& element, const TX_ItemRow* row) const;
  TX_ItemRow* addBoqRows(GaebElement& element, TX_ItemRow* parent);
  const TX_TreeIcons& icons() const { return m_icons; }

  // The context menu at a global position; the frame installs it (the tree consumes the
  // right button's release either way).
  // Price entry in the cells: an editor on one cell that commits on Return, Up and Down and
  // cancels on Escape or when it is left otherwise.
  bool startEntry(TX_ItemRow* row, int column);
  bool entryOpen() const { return m_entry != nullptr; }
  QLineEdit* entryEditor() const { return m_entry; }
  void slotReturnPressed(QTreeWidgetItem* item);
  void slotItemRenamed(QTreeWidgetItem* item, int column);
  bool moveEditDown(QTreeWidgetItem* item);
  bool moveEditUp(QTreeWidgetItem* item);
  void advance();
  bool openTextComplements(QTreeWidgetItem* item);
  bool jumpToPriceParts(QTreeWidgetItem* item);
  bool jumpToBoqForm(QTreeWidgetItem* item);
  void commitItemEntry(GaebElement& item, TX_ItemRow& row);
  void commitMarkupEntry(GaebElement& item, TX_ItemRow& row);
  void commitSubDescrEntry(GaebElement& subDescription, TX_ItemRow& row);

  void setPopupHandler(std::function<void(QWidget* parent, const QPoint& global)> handler) {
    m_popup = std::move(handler);
  }

 public slots:
  void deepSetOpen(QTreeWidgetItem* row, bool open);

 protected slots:
  void slotMouseButtonPressed(Qt::MouseButton button, QTreeWidgetItem* item, const QPoint& point, int column);
  void slotPressed(QTreeWidgetItem* item, const QPoint& point, int column);
  void slotExpanded(QTreeWidgetItem* item);
  void slotCollapsed(QTreeWidgetItem* item);
  void slotFolderChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QIcon rowIcon(const QPixmap& pixmap) const;
  void link(GaebElement& element, TX_ItemRow& row);
  void addRemarkRows(GaebElement& owner, TX_ItemRow* boqRow);
  TX_ItemRow* addElementRow(GaebElement& child, TX_ItemRow* parent, TX_ItemRow* previous);
  void fillRow(GaebElement& element, TX_ItemRow& row);
  // The kind column's shown text of a row kind (kKind...) with its flags, and the unit
  // column's of an element.
  const QString& kindText(int kind, unsigned flags);
  const QString& unitText(const GaebElement& element);
  void sortLinks() const;
  void setMarker(TX_ItemRow& row, bool bright);
  const QPixmap& sectionFolder(const GaebElement& section, bool open, bool done) const;
  bool done(const GaebElement& element) const;
  void toggleDeep(QTreeWidgetItem* row);
  void refreshBoqRow(GaebElement& boq, TX_ItemRow& row, bool down);
  void refreshSectionRow(GaebElement& section, TX_ItemRow& row, bool up, bool down);
  void refreshItemRow(GaebElement& item, TX_ItemRow& row, bool up, bool down);
  void refreshMarkupRow(GaebElement& item, TX_ItemRow& row, bool up);
  void refreshSubDescrRow(GaebElement& subDescription, TX_ItemRow& row, bool up);
  void refreshPerfDescrRow(GaebElement& description, TX_ItemRow& row, bool up);
  void refreshParent(TX_ItemRow& row);
  void refreshChildren(GaebElement& element);
  // The open entry committed (its text into the cell, then slotItemRenamed) or dropped.
  bool commitEntry();
  void cancelEntry();
  QLineEdit* closeEntry();
  bool entryKey(QKeyEvent* key);
  bool openEntryOrSelect(TX_ItemRow* row);
  QString readCell(const TX_ItemRow& row, int column);

  TenDrix& m_controller;
  TX_TreeIcons m_icons;
  TX_ItemRow* m_root = nullptr;
  TX_ItemRow* m_information = nullptr;
  TX_ItemRow* m_marked = nullptr;
  int m_editColumn = -1;
  QLineEdit* m_entry = nullptr;    // the open cell editor, an index widget of m_entryRow
  TX_ItemRow* m_entryRow = nullptr;
  int m_entryColumn = -1;
  unsigned m_builds = 0;  // rows dropped so often; a handler that outlives a rebuild stops
  bool m_remarkWarning = false;
  int m_navigationWidth = 0;
  // The row link of each element, in the order the rows were made and sorted by element for
  // lookups (the document's order mostly is the order of its addresses, so the sorting is
  // nearly free); a build refills it without allocating again.
  using Link = std::pair<const GaebElement*, TX_ItemRow*>;
  mutable std::vector<Link> m_links;
  mutable bool m_linksSorted = true;
  TX_Amounts* m_building = nullptr;  // the lump-sum repairs of a running build
  std::function<void(QWidget*, const QPoint&)> m_popup;
  mutable QHash<qint64, QIcon> m_iconCache;
  // Row kinds and the flags their kind texts name; the texts are made once per build.
  static constexpr int kKindSection = 0, kKindRemark = 1, kKindPerfDescr = 2, kKindItem = 3, kKindMarkupItem = 4,
                       kKindSubDescr = 5, kKinds = 6;
  static constexpr unsigned kKindOmitted = 1, kKindBase = 2, kKindAlternative = 4, kKindComplements = 8,
                            kKindBreakdown = 16, kKindFlagSets = 32;
  std::array<QString, kKinds * kKindFlagSets> m_kindTexts;
  QString m_unitPriceOnly;  // the total column of rows that do not count in totals
  QString m_zeroTotal;      // the total column of rows at 0
  static constexpr std::size_t kUnitTextsKept = 256;
  std::unordered_map<std::string, QString> m_unitTexts;
  QString m_unitText;  // the last unit beyond those kept
};

}  // namespace tendrix
