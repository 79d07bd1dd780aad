/*
 * Shows the bill of a tender document as a tree of rows and keeps those rows in step with its
 * elements. buildNodes drops the old rows, makes the fixed nodes and walks the document; each
 * element row is linked to its element, and rowFor finds it again through a list sorted by
 * address. After a change the refresh methods recalculate a row and pass the call up to section
 * and bill, down to the children, or both. Presses, keys and selection changes go to the
 * controller, which decides what is shown beside the tree. The rows hold plain pointers into the
 * document, so dropNodes has to run before those elements go away.
 */
#include "tender/bidding/tree/tree.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStringBuilder>
#include <QStyledItemDelegate>

#include <algorithm>
#include <functional>
#include <iterator>
#include <type_traits>

#include "platform/gaeb/model/element.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/completion.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/item_amounts.h"
#include "tender/bidding/calc/labels.h"
#include "tender/bidding/calc/number_entry.h"
#include "tender/bidding/calc/rounding.h"
#include "tender/bidding/calc/totals.h"
#include "tender/bidding/files/boxes.h"

namespace tendrix {
namespace {

constexpr int kColumns = 7;
// The last column, kColumns - 1; the row delegate closes the right border here, so a column added
// behind it needs both constants changed.
constexpr int kTotalColumn = 6;

// Looks all texts up in the one context "TX_Tree", also from the helpers that are not members.
QString txt(const char* text) { return QCoreApplication::translate("TX_Tree", text); }

// Line feeds become blanks, carriage returns go.
QString oneLine(QString text) {
  // A line end of both characters thus leaves one blank: "a\r\nb" becomes "a b".
  text.remove(QLatin1Char('\r'));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

// Takes the child's whole plain text; a missing child gives a null string, which joins to other
// texts like an empty one.
QString plainOf(const GaebElement* owner, std::string_view name) {
  const GaebElement* child = childOf(owner, name);
  return child ? QString::fromStdString(child->PlainText()) : QString();
}

bool isKind(const GaebElement& element, std::string_view name) { return element.Is(name); }

// Paints the cells after their row's flags, as the rows cannot hold the look themselves
// cheaply: grey read-only cells, bold summary rows, right-aligned figures, a centred marker,
// and light grey borders above column 0 (the last row of the tree closes them below).
class TX_RowDelegate final : public QStyledItemDelegate {
 public:
  // The tree is also the delegate's parent object and deletes it, so the plain pointer stays valid
  // as long as the delegate lives.
  explicit TX_RowDelegate(TX_Tree* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

  // Runs for each cell that is painted or measured, so a row's changed flags show at the next
  // paint. The base call comes first because it fills the option from the model and would
  // overwrite what is set here.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const int column = index.column();
    if (column == 1) option->displayAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
    else if (column == 3 || column == 5 || column == 6) option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    const TX_ItemRow* row = m_tree->rowAt(index);
    // Column 0 keeps the view's own background and font, so only the cells to its right look like
    // a table.
    if (!row || column == 0) return;
    option->backgroundBrush = QBrush(row->cellColour(column));
    if (row->boldCell(column)) option->font.setBold(true);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The cell is painted before its lines; its background would cover them otherwise.
    QStyledItemDelegate::paint(painter, option, index);
    if (index.column() == 0) return;
    const QRect r = option.rect;
    painter->save();
    painter->setPen(QColor(192, 192, 192));
    painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.topLeft(), r.bottomLeft());
    if (index.column() == kTotalColumn) painter->drawLine(r.topRight(), r.bottomRight());
    // Asked at column 0 for every cell, so the whole last visible row gets its closing line and no
    // other row does. It moves by itself when rows open or close.
    if (!m_tree->indexBelow(index.siblingAtColumn(0)).isValid()) painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
  }

 private:
  TX_Tree* m_tree;
};

}  // namespace

// The order counts at the end: the columns, the delegate and the signals stand before buildNodes
// makes the first rows.
TX_Tree::TX_Tree(TenDrix& controller, QWidget* parent) : QTreeWidget(parent), m_controller(controller) {
  m_navigationWidth = controller.fileOperations().settings().tableSize;
  setColumnCount(kColumns);
  setHeaderLabels({txt("Navigation"), txt("Erw. Pos"), txt("Positionsart"), txt("Menge"), txt("Mengeneinheit"),
                   txt("Einheitspreis"), txt("Gesamtbetrag")});
  setItemDelegate(new TX_RowDelegate(this));
  setAllColumnsShowFocus(true);
  // Rows stand where addRow puts them, in document order; sorting by a column would break that.
  setSortingEnabled(false);
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(16, 16));
  // Lets the view measure one row for all, which matters for bills with many rows; every row must
  // therefore keep the same height.
  setUniformRowHeights(true);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The header has to know its columns already. Columns 0 and 1 are left out, as they get widths
  // of their own below.
  for (int column = 2; column < kColumns; ++column) header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  setColumnWidth(0, m_navigationWidth);
  setColumnWidth(1, kMarkerColumnWidth);
  connect(this, &QTreeWidget::itemExpanded, this, &TX_Tree::slotExpanded);
  connect(this, &QTreeWidget::itemCollapsed, this, &TX_Tree::slotCollapsed);
  connect(this, &QTreeWidget::itemSelectionChanged, this, &TX_Tree::slotFolderChanged);
  // Two filters, because keys and the posted tree events arrive at the tree itself while mouse
  // events arrive at its viewport.
  installEventFilter(this);
  viewport()->installEventFilter(this);
  buildNodes();
}

TX_Tree::~TX_Tree() = default;

// The same pixels on selected rows: the families and markers must read alike there. One icon
// per pixmap, shared by every row that shows it.
QIcon TX_Tree::rowIcon(const QPixmap& pixmap) const {
  // Copies of a pixmap share their cache key, so the same picture finds its icon however it was
  // handed over.
  auto found = m_iconCache.find(pixmap.cacheKey());
  if (found == m_iconCache.end()) {
    QIcon made;
    made.addPixmap(pixmap, QIcon::Normal);
    made.addPixmap(pixmap, QIcon::Selected);
    found = m_iconCache.insert(pixmap.cacheKey(), made);
  }
  return *found;
}

// Forgets everything that points to rows, then deletes the rows. The pointers go first, so that a
// slot running during clear() finds no link to a row being deleted.
void TX_Tree::dropNodes() {
  if (QLineEdit* entry = closeEntry()) entry->deleteLater();
  // Lets mousePressEvent notice that the rows it looked up before the press are gone.
  ++m_builds;
  m_links.clear();
  m_linksSorted = true;
  m_marked = nullptr;
  m_information = nullptr;
  m_root = nullptr;
  m_editColumn = -1;
  clear();
}

// Ties both directions: the row knows its element, and the list leads from the element to the row.
// Entries are only appended; the flag falls as soon as an address is not above the one before it,
// so links made in rising order need no sort at all.
void TX_Tree::link(GaebElement& element, TX_ItemRow& row) {
  row.setGaebObject(&element);
  if (!m_links.empty() && !std::less<const GaebElement*>()(m_links.back().first, &element)) m_linksSorted = false;
  m_links.emplace_back(&element, &row);
}

void TX_Tree::sortLinks() const {
  // Sorted on demand, so a whole build appends its links and pays for one sort instead of one per
  // row.
  if (m_linksSorted) return;
  // Stable: of two links of one element the later one holds, as it did when it was made.
  std::stable_sort(m_links.begin(), m_links.end(),
                   [](const Link& a, const Link& b) { return std::less<const GaebElement*>()(a.first, b.first); });
  m_linksSorted = true;
}

// Null for a null element and for one without a row.
TX_ItemRow* TX_Tree::rowFor(const GaebElement* element) const {
  if (!element) return nullptr;
  sortLinks();
  // upper_bound stops behind the last link of the element, and the one before it is the newest:
  // with links A-r1, A-r2, B-r3, a search for A stops at B and gives r2.
  const auto after = std::upper_bound(m_links.begin(), m_links.end(), element, [](const GaebElement* e, const Link& l) {
    return std::less<const GaebElement*>()(e, l.first);
  });
  if (after == m_links.begin() || std::prev(after)->first != element) return nullptr;
  TX_ItemRow* row = std::prev(after)->second;
  // A row linked to another element since then is no longer this element's row, so the older link
  // counts as none.
  return row->element() == element ? row : nullptr;
}

// Puts the row right behind the given one; without such a row, or when it lies under another
// parent, the new row becomes the first child. Without a parent it becomes a top-level row.
TX_ItemRow* TX_Tree::addRow(TX_ItemRow* parent, TX_ItemRow* after, const QPixmap& icon, const QString& text) {
  auto* row = new TX_ItemRow;
  if (!text.isEmpty()) row->setText(0, text);
  row->setIcon(0, rowIcon(icon));
  if (!parent) {
    addTopLevelItem(row);
    // Only possible now: a row outside a view ignores being expanded.
    row->setExpanded(true);
  } else if (after && after->parent() == parent) {
    // Rows come in document order, so the after-row is nearly always the last child.
    const int count = parent->childCount();
    // Appending spares indexOfChild, which would search all earlier siblings for each new row of a
    // long list.
    if (count > 0 && parent->child(count - 1) == after) parent->addChild(row);
    else parent->insertChild(parent->indexOfChild(after) + 1, row);
  } else {
    parent->insertChild(0, row);
  }
  return row;
}

// Changes the picture only. The row's own on/off state is set apart from it through setMarkerOn,
// and both have to agree.
void TX_Tree::setMarker(TX_ItemRow& row, bool bright) { row.setIcon(1, rowIcon(m_icons.marker(bright))); }

// The test for green: complete under the current settings and without a discount. A priced item
// with 10 percent off therefore stays red.
bool TX_Tree::done(const GaebElement& element) const {
  const TX_CalcSettings& calc = m_controller.fileState().calc;
  return TX_Completion(calc).isComplete(element, calc.acceptClientDefaults) && !TX_Totals::hasDiscount(element);
}

const QPixmap& TX_Tree::sectionFolder(const GaebElement& section, bool open, bool done) const {
  // Alternative is asked first and wins when a section is both alternative and base.
  const TX_Variant variant = TX_Amounts::isAlternativeSection(section) ? TX_Variant::Alternative
                             : TX_Amounts::isBaseSection(section)      ? TX_Variant::Base
                                                                       : TX_Variant::Ordinary;
  return m_icons.folder(open, done ? TX_Family::Green : TX_Family::Red, variant);
}

// Chooses the picture from the element's current state. A null row stands for one that is not
// built yet and gives the closed folder.
const QPixmap& TX_Tree::iconFor(const GaebElement& element, const TX_ItemRow* row) const {
  const bool open = row && row->isExpanded();
  if (isKind(element, "BoQ"))
    return m_icons.folder(open, done(element) ? TX_Family::Green : TX_Family::Red, TX_Variant::Ordinary);
  if (isKind(element, "BoQCtgy"))
    return sectionFolder(element, open, TX_Amounts::isSectionOmitted(element) || done(element));
  if (isKind(element, "Item") || isKind(element, "MarkupItem")) {
    // Comes before price and kind: an omitted item shows the same page whether it is priced or
    // not.
    if (TX_Amounts::isItemOmitted(element)) return m_icons.omittedPage();
    const TX_Variant variant = TX_Amounts::isAlternativeItem(element) ? TX_Variant::Alternative
                               : TX_Amounts::isBaseItem(element)      ? TX_Variant::Base
                                                                      : TX_Variant::Ordinary;
    const TX_Family family = done(element) ? TX_Family::Green : TX_Family::Red;
    if (isKind(element, "MarkupItem")) return m_icons.surchargePage(family, variant);
    const bool contingency = isWord(&element, "Provis", "WithoutTotal") || isWord(&element, "Provis", "WithTotal");
    return m_icons.page(family, variant, contingency);
  }
  // Judged by completeness alone; unlike for items, a discount is not asked for.
  if (isKind(element, "SubDescr")) {
    const TX_CalcSettings& calc = m_controller.fileState().calc;
    const bool complete = TX_Completion(calc).isComplete(element, calc.acceptClientDefaults);
    return m_icons.smallPage(complete ? TX_Family::Green : TX_Family::Red);
  }
  // Shows whether a bidder text is still empty: here over the performance description as a whole,
  // below for one of its descriptions alone.
  if (isKind(element, "PerfDescr")) return m_icons.descriptionPage(TX_Completion::collectBidderTextCounts(element).empty > 0);
  if (isKind(element, "Description") && element.Parent() && element.Parent()->Is("PerfDescr"))
    return m_icons.descriptionPage(TX_Completion::countBidderTexts(&element).empty > 0);
  // Reached by elements without a picture of their own, such as a Description outside a PerfDescr.
  return m_icons.empty();
}

// Replaces the whole tree by one made from the current document. It also resets the texts kept per
// build, as number format and translation may differ from the last time.
void TX_Tree::buildNodes() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  dropNodes();
  m_remarkWarning = false;
  m_kindTexts.fill(QString());
  m_unitPriceOnly = TX_ItemRow::shownText(kTotalColumn, txt("Nur Einh.-Preis"));
  // Formatted once, because an unpriced bill repeats it on each item row.
  m_zeroTotal = TX_ItemRow::shownText(kTotalColumn, TX_Numbers(m_controller.fileState().calc, {}).formatAmount(0.0));
  m_unitTexts.clear();
  const bool exchange = m_controller.exchangeMode();
  // Rows are built below a root that joins the view only when they are complete: a row in a
  // view reports every text, icon and colour it is given to the view.
  m_root = new TX_ItemRow;
  m_root->setText(0, exchange ? QStringLiteral("Ten-Mark") : QStringLiteral("Tendrix"));
  m_root->setIcon(0, rowIcon(m_icons.root()));
  m_root->setNodeType(kNodeRoot);
  TX_FileState& state = m_controller.fileState();
  GaebElement* award = childOf(&state.document.Root(), "Award");
  GaebElement* boq = childOf(award, "BoQ");
  // Without a bill there is the root alone, and m_information stays null.
  if (!boq) {
    addTopLevelItem(m_root);
    m_root->setExpanded(true);
    m_controller.setDocumentActionsEnabled(false);
  } else {
    // Makes a node that stands for no element: it gets a type and an enabled marker, but no link,
    // so rowFor never finds it.
    const auto fixed = [this](TX_ItemRow* parent, TX_ItemRow* after, const QString& text, int type) {
      TX_ItemRow* row = addRow(parent, after, m_icons.root(), text);
      row->setNodeType(type);
      row->setMarked();
      setMarker(*row, false);
      return row;
    };
    m_information = fixed(m_root, nullptr, txt("Informationen"), kNodeInformation);
    m_information->setText(2, QStringLiteral(".............."));
    TX_ItemRow* last = nullptr;
    // In exchange mode only Auftraggeber and Bieter remain. Passing the last row along keeps the
    // order whichever nodes are left out.
    if (!exchange) {
      last = fixed(m_information, nullptr, txt("Projekt"), kNodeProject);
      last = fixed(m_information, last, txt("Vergabe"), kNodeAward);
    }
    last = fixed(m_information, last, txt("Auftraggeber"), kNodeClient);
    last = fixed(m_information, last, txt("Bieter"), kNodeBidder);
    if (!exchange) fixed(m_information, last, txt("GAEB-Datei"), kNodeGaebFile);

    // Building may write to the document: a bill without a BoQInfo gets an empty one here.
    GaebElement* info = boq->GetOrCreate("BoQInfo");
    TX_ItemRow* boqRow =
        addRow(m_root, m_information, iconFor(*boq, nullptr), plainOf(info, "Name") + QLatin1Char(' ') + plainOf(info, "LblBoQ"));
    link(*boq, *boqRow);
    boqRow->setNodeType(kNodeBoQ);
    boqRow->setText(2, txt("Leistungsverzeichnis"));
    boqRow->setMarked();
    setMarker(*boqRow, false);
    boqRow->setSummaryRow(true);
    // Not downwards, as the bill has no child rows yet; they are filled one by one as they are
    // made.
    refreshBoqRow(*boq, *boqRow, false);

    TX_Amounts amounts(state.calc);
    // Points to a local object and is set only while rows are added. addElementRow uses it to
    // repair lump-sum items, and it must be null again before this block ends.
    m_building = &amounts;
    addRemarkRows(state.document.Root(), boqRow);
    addBoqRows(*boq, boqRow);
    // Each of the three calls begins at the first child position, so later rows stand above
    // earlier ones: these remarks first, then the bill's own rows, then the remarks of the
    // document's root.
    addRemarkRows(*award, boqRow);
    m_building = nullptr;
    addTopLevelItem(m_root);
    m_root->setExpanded(true);
    // Done before anything looks rows up, such as the refresh that may follow.
    sortLinks();
    // Lump-sum items repaired while the rows were built change the totals above them.
    if (amounts.changeMark()) m_controller.refreshAfterRecalc(boq);
    m_controller.setDocumentActionsEnabled(true);
  }
  // Before the box below, which would otherwise wait for an answer under the wait cursor.
  QApplication::restoreOverrideCursor();
  // Asked after the rows stand, because the box handles events while it is open and the tree can
  // then be painted and used. One flag stands for any number of remarks.
  if (m_remarkWarning)
    showBox("remarkTexts", this, QMessageBox::Warning, QStringLiteral("Tendrix"),
            txt("Es sind Bietertextergänzungen in Hinweisen vorhanden!\nDiese Bietertextergänzung sind nach GAEB "
                "nicht zulässig."),
            {{QMessageBox::Ok, QStringLiteral("OK")}}, QMessageBox::Ok);
}

void TX_Tree::addRemarkRows(GaebElement& owner, TX_ItemRow* boqRow) {
  TX_ItemRow* previous = nullptr;
  for (GaebElement* text : owner.ChildElements("AddText")) {
    // Trimmed, as line feeds at either end of the text have just become blanks.
    const QString shown = oneLine(plainOf(text, "DetailAddText")).trimmed();
    TX_ItemRow* row = addRow(boqRow, previous, m_icons.remarkPage(), shown);
    link(*text, *row);
    row->setNodeType(kNodeItemLevel);
    row->setText(2, txt("Bemerkung"));
      previous = row;
  }
}

// Walks all elements below the given one. Containers without a row pass their content on: under
// section C1 the BoQBody and the Itemlist give no rows, so item I1 lands directly below C1.
// Returns the last row made at this level, or null.
TX_ItemRow* TX_Tree::addBoqRows(GaebElement& element, TX_ItemRow* parent) {
  TX_ItemRow* previous = nullptr;
  for (GaebElement* child = element.FirstElement(); child; child = child->NextElement()) {
    if (TX_ItemRow* row = addElementRow(*child, parent, previous)) previous = row;
    // A description holds texts only: no row lies below it.
    if (!child->Is("Description")) addBoqRows(*child, previous ? previous : parent);
  }
  return previous;
}

// Returns null for all but the six kinds listed, which tells addBoqRows that the element has no
// row.
TX_ItemRow* TX_Tree::addElementRow(GaebElement& child, TX_ItemRow* parent, TX_ItemRow* previous) {
  static constexpr std::string_view kinds[] = {"BoQCtgy", "Remark", "PerfDescr", "Item", "MarkupItem", "SubDescr"};
  bool rowKind = false;
  for (std::string_view kind : kinds) rowKind = rowKind || child.Is(kind);
  if (!rowKind) return nullptr;
  // Before the icon and the texts, which both read the prices that the repair may change.
  if (child.Is("Item") && m_building) m_building->fixLumpSumItem(child);
  TX_ItemRow* row = addRow(parent, previous, iconFor(child, nullptr), QString());
  link(child, *row);
  row->setNodeType(child.Is("BoQCtgy") ? kNodeSection : kNodeItemLevel);
  fillRow(child, *row);
  // The descriptions get their rows here, since addBoqRows neither makes rows for a Description
  // nor looks below one.
  if (child.Is("PerfDescr")) {
    TX_ItemRow* after = nullptr;
    for (GaebElement* description = childOf(&child, "Description"); description;
         description = description->NextSibling()) {
      TX_ItemRow* own = addRow(row, after, iconFor(*description, nullptr),
                               oneLine(TX_Labels::shortText(description)));
      link(*description, *own);
      own->setNodeType(kNodeItemLevel);
      const bool complements = TX_Completion::hasBidderTexts(*description);
      own->setText(2, txt("Ausführungsbeschreibung") + (complements ? QStringLiteral(", ") + txt("Bietertextergänzung")
                                                                     : QString()));
      if (complements) {
        own->setMarked();
        setMarker(*own, false);
      }
      after = own;
    }
  }
  return row;
}

// What the kind column says is one of few combinations of the element's kind and flags:
// each is composed once per build and shared by every row that shows it.
const QString& TX_Tree::kindText(int kind, unsigned flags) {
  // One slot for each pair of kind and flags, so flags must stay below kKindFlagSets or the index
  // runs into the next kind. An empty slot means not composed yet; buildNodes empties them all.
  QString& shown = m_kindTexts[static_cast<std::size_t>(kind) * kKindFlagSets + flags];
  if (!shown.isEmpty()) return shown;
  const QString separator = QStringLiteral(", ");
  const bool section = kind == kKindSection;
  QString text;
  switch (kind) {
    case kKindSection: text = txt("Bereich"); break;
    case kKindRemark: text = txt("Hinweis"); break;
    case kKindPerfDescr: text = txt("Ausführungsbeschreibung"); break;
    case kKindItem: text = txt("Position"); break;
    case kKindMarkupItem: text = txt("Zuschlagsposition"); break;
    default: text = txt("Unterbeschreibung"); break;
  }
  // The order of these lines is the order on screen: an omitted alternative item with complements
  // reads "Position, Entfällt, Alternativposition, Bietertextergänzung".
  if (flags & kKindOmitted) text += separator + txt("Entfällt");
  if (flags & kKindBase) text += separator + (section ? txt("Grundbereich") : txt("Grundposition"));
  if (flags & kKindAlternative) text += separator + (section ? txt("Alternativbereich") : txt("Alternativposition"));
  if (flags & kKindComplements) text += separator + txt("Bietertextergänzung");
  if (flags & kKindBreakdown) text += separator + txt("Preisanteile");
  // Kept with the column's blank already added, so callers hand it to setShownText and not to
  // setText, which adds it.
  shown = TX_ItemRow::shownText(2, text);
  return shown;
}

// Units repeat over the rows of a bill: each is made once per build (up to a bound, so a
// bill of ever new units costs no more than before).
const QString& TX_Tree::unitText(const GaebElement& element) {
  std::string unit = rawTextOf(&element, "QU");
  // Looked up by the raw text from the document; the kept value is the text as column 4 shows it.
  if (const auto found = m_unitTexts.find(unit); found != m_unitTexts.end()) return found->second;
  QString shown = TX_ItemRow::shownText(4, QString::fromStdString(unit));
  if (m_unitTexts.size() >= kUnitTextsKept) {
    // Beyond the bound one member holds the text, and the next such call overwrites it: the
    // returned reference has to be used at once.
    m_unitText = std::move(shown);
    return m_unitText;
  }
  return m_unitTexts.emplace(std::move(unit), std::move(shown)).first->second;
}

// Writes a new row's texts, opens the bidder's cells and sets the marker. It is meant for fresh
// rows; later changes go through the refresh methods, which write only what can change.
void TX_Tree::fillRow(GaebElement& element, TX_ItemRow& row) {
  TX_FileState& state = m_controller.fileState();
  // Cells are read-only until setColumnLocked opens them. Under a framework contract the calls
  // below pass true, so nothing opens.
  const bool locked = state.calc.framework;
  const TX_Numbers numbers(state.calc, {});
  const GaebElement* description = childOf(&element, "Description");
  const bool complements = description && TX_Completion::hasBidderTexts(*description);
  const bool section = element.Is("BoQCtgy");
  const bool item = element.Is("Item");
  const bool markup = element.Is("MarkupItem");
  const bool subDescription = element.Is("SubDescr");

  // Columns 0 and 2 first, the figures after them: a row's cells are made in their order.
  QString first;
  bool firstShown = false;  // first already holds its column's blank
  int kind = kKindSubDescr;
  unsigned flags = complements ? kKindComplements : 0;
  bool omitted = false;
  bool breakdown = false;
  if (section) {
    first = QString::fromStdString(element.AttributeText("RNoPart"));
    const QString label = oneLine(plainOf(&element, "LblTx"));
    if (!label.isEmpty()) first += QLatin1Char(' ') + label;
    first = oneLine(first);
    kind = kKindSection;
    // Drops the complements flag that was set above for all kinds; a section shows only its own
    // three.
    flags = 0;
    if (TX_Amounts::isSectionOmitted(element)) flags |= kKindOmitted;
    if (TX_Amounts::isBaseSection(element)) flags |= kKindBase;
    if (TX_Amounts::isAlternativeSection(element)) flags |= kKindAlternative;
  } else if (element.Is("Remark")) {
    first = oneLine(TX_Labels::shortText(description)).trimmed();
    kind = kKindRemark;
    // Remembered rather than shown: a box at this point would interrupt the build.
    if (complements) m_remarkWarning = true;
  } else if (element.Is("PerfDescr")) {
    first = oneLine(textOf(&element, "PerfNo") % QLatin1Char(' ') % textOf(&element, "PerfLbl"));
    kind = kKindPerfDescr;
  } else if (item || markup) {
    first = QString::fromStdString(element.AttributeText("RNoPart"));
    const std::string* index = element.FindAttribute("RNoIndex");
    // The index follows the number behind a point: number 0010 with index 1 reads 0010.1.
    if (index && !index->empty()) first += QLatin1Char('.') + QString::fromStdString(*index);
    first = oneLine(first % QLatin1Char(' ') % TX_Labels::shortText(description) % QLatin1Char(' '));
    // The text above already ends with the blank that column 0 shows, so it must not pass through
    // setText, which would add a second one.
    firstShown = true;
    kind = item ? kKindItem : kKindMarkupItem;
    omitted = TX_Amounts::isItemOmitted(element);
    if (omitted) flags |= kKindOmitted;
    if (TX_Amounts::isBaseItem(element)) flags |= kKindBase;
    if (TX_Amounts::isAlternativeItem(element)) flags |= kKindAlternative;
    breakdown = item && isYes(&element, "UPBkdn");
    if (breakdown) flags |= kKindBreakdown;
  } else if (subDescription) {
    first = textOf(&element, "SubDNo");
    const QString text = oneLine(TX_Labels::shortText(description)).trimmed();
    if (!text.isEmpty()) first += QLatin1Char(' ') + text;
  }
  if (firstShown) row.setShownText(0, first);
  else row.setText(0, first);
  row.setShownText(2, kindText(kind, flags));

  // Also used for quantities and surcharge rates, which share the format of unit prices.
  const auto unitPrice = [&](std::string_view name) {
    return numbers.formatUnitPrice(QString::fromStdString(rawTextOf(&element, name)), false);
  };
  // Takes a double or a ready text. A row that does not count in the total shows the unit-price
  // words whatever the amount is.
  const auto total = [&](const auto& amount) {
    if (!row.countsInTotal()) row.setShownText(kTotalColumn, m_unitPriceOnly);
    else if constexpr (std::is_same_v<std::decay_t<decltype(amount)>, double>) {
      // An unpriced bill shows 0,00 on every item: one text for all of them.
      if (amount == 0) row.setShownText(kTotalColumn, m_zeroTotal);
      else row.setText(kTotalColumn, numbers.formatAmount(amount));
    } else {
      row.setText(kTotalColumn, numbers.formatAmount(amount, false));
    }
  };
  if (section) {
    row.setSummaryRow(true);
    const TX_Totals totals(state.calc, [this](TX_NoticeKind, const QString& text) {
      showWarning("currency", this, QStringLiteral("Tendrix"), text);
    });
    total(totals.calculateSection(element, false).total.text);
  } else if (item) {
    row.setText(3, unitPrice("Qty"));
    row.setShownText(4, unitText(element));
    row.setText(5, unitPrice("UP"));
    // Rounded to hundredths: 2.5 times 3.333 is 8.3325 and shows as 8,33.
    total(roundTo(numberOf(&element, "Qty") * numberOf(&element, "UP"), 100));
    // The price stays closed for an omitted item and for one with price parts.
    if (!breakdown && !omitted) row.setColumnLocked(5, locked);
    if (isYes(&element, "QtyTBD")) row.setColumnLocked(3, locked);
  } else if (markup) {
    const TX_Totals totals(state.calc, [this](TX_NoticeKind, const QString& text) {
      showWarning("currency", this, QStringLiteral("Tendrix"), text);
    });
    const SurchargeAmounts amounts = totals.amounts().calculateSurchargeItem(element);
    // Surcharge items use the columns in their own way: the marked-up amount in 3, the currency in
    // 4 and the rate in 5.
    row.setText(3, numbers.formatAmount(QString::fromStdString(rawTextOf(&element, "ITMarkup")), false));
    row.setText(4, totals.currencyText(element, false));
    row.setText(5, unitPrice("Markup"));
    total(amounts.totalBeforeDiscount.text);
    if (!omitted) row.setColumnLocked(5, locked);
  } else if (subDescription) {
    row.setText(3, unitPrice("Qty"));
    row.setShownText(4, unitText(element));
    // The quantity opens when the bidder has to specify or determine it; the price cell is neither
    // filled nor opened here.
    if (isYes(&element, "QtySpec") || isYes(&element, "QtyTBD")) row.setColumnLocked(3, locked);
  }
  // Sections carry no marker; surcharge items always one; the rest for complements (and an
  // item for its price parts).
  const bool marked = !section && (markup || complements || breakdown);
  if (marked) {
    row.setMarked();
    setMarker(row, false);
  }
}

// Refreshing rows after a change.

void TX_Tree::refreshRow(GaebElement& element, bool up, bool down) {
  TX_ItemRow* row = rowFor(&element);
  if (!row) {
    // These two have no row of their own, so the call goes through them to the elements inside.
    if (element.Is("BoQBody") || element.Is("Itemlist"))
      for (GaebElement* child : element.ChildElements()) refreshRow(*child, up, down);
    return;
  }
  // The bill takes no "up", being the top of the calculation. Kinds without a branch, such as
  // remarks, are left unchanged.
  if (element.Is("BoQ")) refreshBoqRow(element, *row, down);
  else if (element.Is("BoQCtgy")) refreshSectionRow(element, *row, up, down);
  else if (element.Is("Item")) refreshItemRow(element, *row, up, down);
  else if (element.Is("MarkupItem")) refreshMarkupRow(element, *row, up);
  else if (element.Is("SubDescr")) refreshSubDescrRow(element, *row, up);
  else if (element.Is("PerfDescr")) refreshPerfDescrRow(element, *row, up);
}

// Climbs by rows, which skips the containers between the elements: from an item to its section, on
// through outer sections, and last to the bill. A parent row without an element ends the climb.
void TX_Tree::refreshParent(TX_ItemRow& row) {
  TX_ItemRow* parent = TX_ItemRow::of(row.parent());
  if (!parent || !parent->element()) return;
  if (parent->element()->Is("BoQCtgy")) refreshSectionRow(*parent->element(), *parent, true, false);
  else if (parent->element()->Is("BoQ")) refreshBoqRow(*parent->element(), *parent, false);
}

void TX_Tree::refreshChildren(GaebElement& element) {
  // Never upwards: each child would refresh the parent that is just refreshing it, and the calls
  // would not end.
  for (GaebElement* child : element.ChildElements()) refreshRow(*child, false, true);
}

void TX_Tree::refreshBoqRow(GaebElement& boq, TX_ItemRow& row, bool down) {
  // Makes sure that the Totals element exists before the calculation runs.
  boq.GetOrCreate("BoQInfo")->GetOrCreate("Totals");
  const TX_FileState& state = m_controller.fileState();
  const TX_Totals totals(state.calc, [this](TX_NoticeKind, const QString& text) {
    showWarning("currency", this, QStringLiteral("Tendrix"), text);
  });
  const TotalsAmounts amounts = totals.calculateBoQ(boq, false);
  // A row that does not count keeps the text from its build; the other refresh methods hold to
  // this too.
  if (row.countsInTotal()) row.setText(kTotalColumn, TX_Numbers(state.calc, {}).formatAmount(amounts.total.text, false));
  row.setIcon(0, rowIcon(iconFor(boq, &row)));
  if (down) refreshChildren(boq);
}

void TX_Tree::refreshSectionRow(GaebElement& section, TX_ItemRow& row, bool up, bool down) {
  const TX_FileState& state = m_controller.fileState();
  const TotalsAmounts amounts = TX_Totals(state.calc).calculateSection(section, false);
  if (row.countsInTotal()) row.setText(kTotalColumn, TX_Numbers(state.calc, {}).formatAmount(amounts.total.text, false));
  row.setIcon(0, rowIcon(iconFor(section, &row)));
  // The parents calculate from the elements and not from the rows' texts, so the order of the two
  // calls below does not change any figure.
  if (up) refreshParent(row);
  if (down) refreshChildren(section);
}

void TX_Tree::refreshItemRow(GaebElement& item, TX_ItemRow& row, bool up, bool down) {
  const TX_FileState& state = m_controller.fileState();
  const TX_Numbers numbers(state.calc, {});
  const ItemAmounts amounts = TX_Amounts(state.calc).calculateItem(item);
  row.setText(3, numbers.formatUnitPrice(QString::fromStdString(rawTextOf(&item, "Qty")), false));
  // The unit price comes from the calculation here, not from the element's raw text as in fillRow.
  row.setText(5, numbers.formatUnitPrice(amounts.unitPrice.text, false));
  if (row.countsInTotal()) row.setText(kTotalColumn, numbers.formatAmount(amounts.totalBeforeDiscount.text, false));
  row.setIcon(0, rowIcon(iconFor(item, &row)));
  if (up) {
    GaebElement* list = item.Parent();
    // Surcharge items of the same list may build on this item's total, so they are refreshed
    // first. Each of them goes up to the section itself; refreshParent is called directly only
    // when there are none.
    if (list && list->Is("Itemlist") && list->FirstChild("MarkupItem")) {
      for (GaebElement* markup = list->FirstChild("MarkupItem"); markup; markup = markup->NextSibling())
        if (TX_ItemRow* own = rowFor(markup)) refreshMarkupRow(*markup, *own, true);
    } else {
      refreshParent(row);
    }
  }
  if (down) refreshChildren(item);
}

void TX_Tree::refreshMarkupRow(GaebElement& item, TX_ItemRow& row, bool up) {
  const TX_FileState& state = m_controller.fileState();
  const TX_Numbers numbers(state.calc, {});
  const SurchargeAmounts amounts = TX_Amounts(state.calc).calculateSurchargeItem(item);
  // The base is calculated anew, as it moves with the items it covers; fillRow shows the value
  // stored in ITMarkup.
  row.setText(3, numbers.formatAmount(amounts.base.text, false));
  row.setText(5, numbers.formatUnitPrice(amounts.rate.text, false));
  if (row.countsInTotal()) row.setText(kTotalColumn, numbers.formatAmount(amounts.totalBeforeDiscount.text, false));
  row.setIcon(0, rowIcon(iconFor(item, &row)));
  if (up) refreshParent(row);
}

void TX_Tree::refreshSubDescrRow(GaebElement& subDescription, TX_ItemRow& row, bool up) {
  const TX_Numbers numbers(m_controller.fileState().calc, {});
  row.setText(3, numbers.formatUnitPrice(QString::fromStdString(rawTextOf(&subDescription, "Qty")), false));
  // The place where a sub-description's price cell is first filled. Its total column stays empty.
  row.setText(5, numbers.formatUnitPrice(QString::fromStdString(rawTextOf(&subDescription, "UP")), false));
  GaebElement* item = subDescription.Parent();
  // Goes up through the item, which then refreshes its section and the bill.
  if (up && item && item->Is("Item"))
    if (TX_ItemRow* own = rowFor(item)) refreshItemRow(*item, *own, true, false);
}

void TX_Tree::refreshPerfDescrRow(GaebElement& description, TX_ItemRow& row, bool up) {
  row.setIcon(0, rowIcon(iconFor(description, &row)));
  if (up) refreshParent(row);
}

// Refreshes one element and what lies above it, but nothing below. The current row is tried first,
// which spares the search when the change was made there; without a current row nothing happens.
void TX_Tree::refreshObject(GaebElement& element) {
  TX_ItemRow* row = currentRow();
  if (!row) return;
  if (row->element() != &element) {
    row = rowFor(&element);
    if (!row) return;
  }
  // Set here for all kinds, because remarks and descriptions get it from no branch below.
  row->setIcon(0, rowIcon(iconFor(element, row)));
  if (element.Is("BoQ")) refreshBoqRow(element, *row, false);
  else if (element.Is("BoQCtgy")) refreshSectionRow(element, *row, true, false);
  else if (element.Is("Item")) refreshItemRow(element, *row, true, false);
  else if (element.Is("MarkupItem")) refreshMarkupRow(element, *row, true);
  else if (element.Is("SubDescr")) refreshSubDescrRow(element, *row, true);
  else if (element.Is("Description") && element.Parent() && element.Parent()->Is("PerfDescr"))
    if (TX_ItemRow* own = rowFor(element.Parent())) refreshPerfDescrRow(*element.Parent(), *own, true);
}

// Selecting, opening and closing.

void TX_Tree::deepSetOpen(QTreeWidgetItem* row, bool open) {
  if (!row) return;
  // The rows below change too and keep their state: after a deep close, opening the row by hand
  // shows its children closed.
  for (int i = 0; i < row->childCount(); ++i) deepSetOpen(row->child(i), open);
  row->setExpanded(open);
}

void TX_Tree::toggleDeep(QTreeWidgetItem* row) {
  // Only the row's own state decides. An open section with closed items is closed as a whole by
  // the first call and opened as a whole by the second.
  if (row) deepSetOpen(row, !row->isExpanded());
}

void TX_Tree::selectObject(GaebElement* element) {
  TX_ItemRow* row = rowFor(element);
  // Covers a null element and one without a row; the selection then stays as it is.
  if (!row) return;
  for (QTreeWidgetItem* up = row->parent(); up; up = up->parent()) up->setExpanded(true);
  row->setExpanded(true);
  // Raises the selection signal when the selection changes, and slotFolderChanged passes the node
  // on to the controller.
  setCurrentItem(row);
  scrollToItem(row);
}

void TX_Tree::slotFolderChanged() {
  TX_ItemRow* row = currentRow();
  // The signal also comes when a selection is cleared; the current row is then not selected and
  // the controller hears nothing.
  if (row && row->isSelected()) m_controller.selectNode(row->element(), row->nodeType());
}

void TX_Tree::slotExpanded(QTreeWidgetItem* item) {
  TX_ItemRow* row = TX_ItemRow::of(item);
  // Only section folders change on opening; fixed nodes have no element, and other kinds keep
  // their icon.
  if (!row || !row->element() || !row->element()->Is("BoQCtgy")) return;
  const TX_CalcSettings& calc = m_controller.fileState().calc;
  row->setIcon(0, rowIcon(sectionFolder(*row->element(), true,
                                      TX_Completion(calc).isComplete(*row->element(), calc.acceptClientDefaults))));
}

void TX_Tree::slotCollapsed(QTreeWidgetItem* item) {
  TX_ItemRow* row = TX_ItemRow::of(item);
  if (row && row->element() && row->element()->Is("BoQCtgy")) {
    const TX_CalcSettings& calc = m_controller.fileState().calc;
    row->setIcon(0, rowIcon(sectionFolder(*row->element(), false,
                                        TX_Completion(calc).isComplete(*row->element(), calc.acceptClientDefaults))));
  }
  // The root cannot be collapsed.
  if (row && row == m_root) row->setExpanded(true);
}

// Column 0 takes no entry, so a press there counts like one beside the columns.
void TX_Tree::slotPressed(QTreeWidgetItem*, const QPoint&, int column) { m_editColumn = column > 0 ? column : -1; }

void TX_Tree::slotMouseButtonPressed(Qt::MouseButton, QTreeWidgetItem* item, const QPoint&, int column) {
  if (!item) return;
  m_editColumn = column;
  TX_ItemRow* row = TX_ItemRow::of(item);
  if (!row) return;
  // Told on each press, also on the row already selected, for which no selection signal comes.
  m_controller.selectNode(row->element(), row->nodeType());
  if (column == 1 && row->markerEnabled()) {
    // At most one marker is bright: the one lit before is put out before the new one is asked for.
    if (m_marked && m_marked != row) {
      m_marked->setMarkerOn(false);
      setMarker(*m_marked, false);
    }
    // The controller answers whether the form pane is now shown, and picture and state both follow
    // that answer. A second click on the same marker passes true and can turn it grey again.
    const bool shown = m_controller.fitTreeToColumns(row->nodeType(), row->markerOn());
    setMarker(*row, shown);
    row->setMarkerOn(shown);
    m_marked = row;
  }
  // Last, after the selection and the marker have settled. Read-only cells, including all cells of
  // an omitted item, open no entry.
  if (column >= 1 && column <= 10 && !row->isReadOnly(column)) startEntry(row, column);
}

void TX_Tree::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  QTreeWidgetItem* item = itemAt(point);
  // Row and column are taken before the base class handles the press, which may select, scroll or
  // rebuild.
  const int column = item ? columnAt(point.x()) : -1;
  const unsigned builds = m_builds;
  QTreeWidget::mousePressEvent(event);
  // The rows are gone when the press rebuilt the tree (a box, a re-import).
  if (builds != m_builds) return;
  // Beside the rows the column is -1 and the next call returns at once, so no edit column remains
  // from an earlier press.
  slotPressed(item, point, column);
  slotMouseButtonPressed(event->button(), item, point, column);
}

bool TX_Tree::eventFilter(QObject* watched, QEvent* event) {
  // The open entry comes first, so that its Return and arrow keys are not taken for the tree's
  // own.
  if (m_entry && watched == m_entry) {
    if (event->type() == QEvent::KeyPress) return entryKey(static_cast<QKeyEvent*>(event));
    // Left in another way than by its keys: the entry is dropped.
    if (event->type() == QEvent::FocusOut) cancelEntry();
    return false;
  }
  if (watched == this && event->type() == kTreeEventAdvance) {
    advance();
    return true;
  }
  if (watched == this && event->type() == kTreeEventSectionDiscount) {
    // The section form's first input, when a section is shown.
    if (m_controller.formKind() == kNodeSection)
      if (TX_FormView* form = m_controller.form()) form->focusEntry(false);
    // Taken even when no section form is shown; the event has no meaning for the view.
    return true;
  }
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (watched == this && !m_entry && key->modifiers() == Qt::NoModifier &&
          (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        slotReturnPressed(currentItem());
        return true;
      }
      // Masks out the keypad flag, so plus and minus on the number pad work like those on the main
      // keys.
      const auto modifiers = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
      if (modifiers == Qt::ControlModifier) {
        QTreeWidgetItem* current = currentRow();
        switch (key->key()) {
          case Qt::Key_Plus:
          case Qt::Key_Right:
            // All these keys toggle, so plus on an open row closes it, just as minus on a closed
            // one opens it.
            toggleDeep(current);
            return true;
          case Qt::Key_Return:
          case Qt::Key_Enter:
            toggleDeep(current);
            // Moves on to the first child, which also selects it; a row without children stays
            // current.
            if (current && current->childCount() > 0) setCurrentItem(current->child(0));
            return true;
          case Qt::Key_Minus:
          case Qt::Key_Left:
            toggleDeep(current);
            return true;
          default:
            break;
        }
      }
      break;
    }
    case QEvent::MouseButtonPress: {
      if (watched != viewport()) break;
      auto* mouse = static_cast<QMouseEvent*>(event);
      const auto modifiers = mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
      // Control alone and a single button held; any other press goes on to the view.
      if (modifiers != Qt::ControlModifier || mouse->buttons() != mouse->button()) break;
      QTreeWidgetItem* item = itemAt(mouse->position().toPoint());
      if (!item || item->childCount() == 0) break;
      int depth = 0;
      for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) ++depth;
      // Measured from the left edge of column 0, so a tree scrolled sideways is hit in the right
      // place.
      const int x = mouse->position().toPoint().x() - header()->sectionViewportPosition(0);
      const int step = indentation();
      // The strip of the branch sign. The root is undecorated, so a row at depth 2 with an
      // indentation of 20 has it from 20 to 39; for the root at depth 0 the strip lies left of the
      // column and is never hit.
      if (x >= (depth - 1) * step && x <= depth * step - 1) {
        toggleDeep(item);
        // Consumed, or the view would toggle the row once more by itself.
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      if (watched != viewport()) break;
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::RightButton) break;
      if (m_popup) m_popup(this, mouse->globalPosition().toPoint());
      // Consumed whether or not a popup is set.
      return true;
    }
    default:
      // Posted by the item form (advance, section discount): the steps they start belong to
      // the price entry and the section form; the list view sees them as before.
      break;
  }
  // Whatever was not consumed above keeps the base class's handling.
  return QTreeWidget::eventFilter(watched, event);
}

}  // namespace tendrix
