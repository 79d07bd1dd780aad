// The navigation tree offscreen: its fixed nodes in both modes, the rows of a bill with their
// texts, icons, flags and markers, the refresh upwards, opening and closing, and the rebuild
// that leaves no row of the old document behind.
#include <QKeyEvent>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/model/element.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/tree/tests/tree_fixture.h"
#include "testing/files.h"

#include <filesystem>

namespace tendrix::test {
namespace {

using platform::ui::DialogScript;

// Icons have no comparison of their own, so both sides are rendered to 16 x 16 images of one pixel
// format and compared pixel by pixel; an expected pixmap of another size would never match.
bool sameIcon(const QTreeWidgetItem& row, int column, const QPixmap& expected) {
  return row.icon(column).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32) ==
         expected.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Joins the first-column texts of the direct children in tree order, so one string checks their
// count, order and wording at once. A row without children gives the empty string.
std::string children(const QTreeWidgetItem& row) {
  std::string out;
  for (int i = 0; i < row.childCount(); ++i) out += (i ? "|" : "") + row.child(i)->text(0).trimmed().toStdString();
  return out;
}

// The items are one case each: I1 and I2 are priced, with products of 8.3325 and 12.345 for the
// rounding, I3 is a contingency without total, I4 an omitted alternative with a bidder complement,
// I5 carries a discount, I6 has a sub-description, and P1 holds two descriptions.
const std::string kRows = treeBill(
    "<BoQCtgy ID=\"C1\" RNoPart=\"01\"><LblTx><p><span>Erdarbeiten</span></p></LblTx><BoQBody><Itemlist>"
    "<Item ID=\"I1\" RNoPart=\"0010\"><Qty>2.5</Qty><QU>m2</QU><UP>3.333</UP>" + described("Pflaster") + "</Item>"
    "<Item ID=\"I2\" RNoPart=\"0020\"><Qty>10</Qty><QU>m</QU><UP>1.2345</UP>" + described("Bord") + "</Item>"
    "<Item ID=\"I3\" RNoPart=\"0030\"><Provis>WithoutTotal</Provis><Qty>4</Qty><UP>2</UP>" + described("Eventual") + "</Item>"
    "<Item ID=\"I4\" RNoPart=\"0040\"><ALNGroupNo>1</ALNGroupNo><ALNSerNo>1</ALNSerNo><NotAppl>Yes</NotAppl>"
    "<Qty>1</Qty>" + described("Wahl", bidderComplement()) + "</Item>"
    "<Item ID=\"I5\" RNoPart=\"0050\"><Qty>1</Qty><UP>5</UP><DiscountPcnt>10</DiscountPcnt>" + described("Rabatt") + "</Item>"
    "<Item ID=\"I6\" RNoPart=\"0060\"><Qty>1</Qty><UP>5</UP>" + described("Fertig") +
    "<SubDescr ID=\"S1\"><SubDNo>1</SubDNo><Qty>3</Qty><QU>St</QU><UP>7</UP>" + described("Teil") + "</SubDescr></Item>"
    "<PerfDescr ID=\"P1\"><PerfNo>A</PerfNo><PerfLbl>Beschreibung</PerfLbl>" + described("Erste") + described("Zweite") +
    "</PerfDescr></Itemlist></BoQBody></BoQCtgy>");

TEST_F(TreeFixture, FixedNodesInBothModes) {
  struct Case {
    bool exchange;
    const char* root;
    const char* information;
  } cases[] = {
      {false, "Tendrix", "Projekt|Vergabe|Auftraggeber|Bieter|GAEB-Datei"},
      {true, "Ten-Mark", "Auftraggeber|Bieter"},
  };
  // Both modes run in one test, so each case starts and loads anew before it looks at the rows.
  for (const Case& c : cases) {
    start(c.exchange);
    load(kRows);
    TX_Tree& view = tree();
    ASSERT_EQ(view.topLevelItemCount(), 1);
    EXPECT_EQ(view.rootRow()->text(0).trimmed().toStdString(), c.root);
    EXPECT_TRUE(view.rootRow()->isExpanded());
    EXPECT_EQ(children(*view.informationRow()), c.information);
    // The blank in front belongs to the shown text of column 2; the tree itself sets only the
    // dots.
    EXPECT_EQ(text(*view.informationRow(), 2), " ..............");
    EXPECT_EQ(view.rootRow()->child(1)->text(0).toStdString(), "LV-1 Schule ");
    EXPECT_EQ(TX_ItemRow::of(view.rootRow()->child(1))->nodeType(), kNodeBoQ);
    EXPECT_EQ(actions, 1);
    for (int i = 0; i < view.informationRow()->childCount(); ++i) {
      auto* fixed = TX_ItemRow::of(view.informationRow()->child(i));
      ASSERT_NE(fixed, nullptr);
      EXPECT_TRUE(fixed->markerEnabled());
      EXPECT_TRUE(sameIcon(*fixed, 1, view.icons().marker(false)));
    }
  }
}

// An Award without a BoQ takes the short way through the build: the root joins the view alone and
// the controller is told to disable the document actions.
TEST_F(TreeFixture, WithoutABillOnlyTheRootAndNoDocumentActions) {
  start(false);
  load("<GAEB><Award><AwardInfo/></Award></GAEB>");
  EXPECT_EQ(tree().topLevelItemCount(), 1);
  EXPECT_EQ(tree().rootRow()->childCount(), 0);
  EXPECT_EQ(actions, 0);
}

TEST_F(TreeFixture, RowsShowTheirElements) {
  start(false);
  load(kRows);
  EXPECT_EQ(text(row("C1"), 0), "01 Erdarbeiten ");
  EXPECT_EQ(text(row("C1"), 2), " Bereich");
  EXPECT_EQ(row("C1").nodeType(), kNodeSection);
  EXPECT_EQ(text(row("I1"), 0), "0010 Pflaster ");
  // Figures end with a blank and left-aligned texts such as the unit begin with one, which keeps
  // them off the cell borders.
  EXPECT_EQ(text(row("I1"), 3), "2,50 ");
  EXPECT_EQ(text(row("I1"), 4), " m2");
  EXPECT_EQ(text(row("I1"), 5), "3,333 ");
  EXPECT_EQ(text(row("I1"), 6), "8,33 ") << "8.3325 rounds down";
  EXPECT_EQ(text(row("I2"), 6), "12,35 ") << "the bias of the rounding lifts 12.345";
  // Provis WithoutTotal keeps the item out of the totals, so the words replace the 8,00 that 4
  // times 2 would give.
  EXPECT_EQ(text(row("I3"), 6), "Nur Einh.-Preis ");
  EXPECT_EQ(text(row("I4"), 2), " Position, Entfällt, Alternativposition, Bietertextergänzung");
  EXPECT_EQ(row("I1").nodeType(), kNodeItemLevel);
  // The item's own Description makes no row; the sub-description does, labelled with its number
  // and its short text.
  EXPECT_EQ(children(row("I6")), "1 Teil");
  EXPECT_EQ(children(row("P1")), "Erste|Zweite");
  EXPECT_EQ(text(row("P1"), 0), "A Beschreibung ");

  const TX_TreeIcons& icons = tree().icons();
  EXPECT_TRUE(sameIcon(row("I3"), 0, icons.page(TX_Family::Green, TX_Variant::Ordinary, true))) << "contingency, priced";
  EXPECT_TRUE(sameIcon(row("I4"), 0, icons.omittedPage()));
  // A discount alone keeps the red family: the price is there, but done() also asks that the
  // element has no discount.
  EXPECT_TRUE(sameIcon(row("I5"), 0, icons.page(TX_Family::Red, TX_Variant::Ordinary, false))) << "priced, discounted";
  EXPECT_TRUE(sameIcon(row("I6"), 0, icons.page(TX_Family::Green, TX_Variant::Ordinary, false))) << "priced";
  EXPECT_TRUE(sameIcon(row("S1"), 0, icons.smallPage(TX_Family::Green)));
  // The counterpart of the red check above: it shows that the comparison can tell the two families
  // apart.
  EXPECT_FALSE(sameIcon(row("I5"), 0, icons.page(TX_Family::Green, TX_Variant::Ordinary, false)));

  // Markers: bidder complements only; fixed nodes and the bill always.
  EXPECT_TRUE(row("I4").markerEnabled());
  EXPECT_FALSE(row("I1").markerEnabled());
  EXPECT_TRUE(sameIcon(row("I4"), 1, icons.marker(false)));

  // Unit prices and (for quantities to be determined) quantities are the bidder's cells.
  EXPECT_FALSE(row("I1").isReadOnly(5));
  // The item has no QtyTBD, so its quantity stays the client's and the cell is not opened.
  EXPECT_TRUE(row("I1").isReadOnly(3));
  EXPECT_TRUE(row("I4").isReadOnly(5)) << "omitted";
  EXPECT_EQ(row("I1").cellColour(5), QColor(Qt::white));
  EXPECT_EQ(row("I1").cellColour(6), QColor(kRowGrey, kRowGrey, kRowGrey));
  EXPECT_EQ(row("C1").cellColour(6), QColor(kSummaryGrey, kSummaryGrey, kSummaryGrey));
  EXPECT_TRUE(row("C1").boldCell(6));
  EXPECT_FALSE(row("I1").boldCell(6));
}

TEST_F(TreeFixture, UnderAFrameworkContractNoCellIsEditable) {
  start(false);
  // Set before the load, because the rows read the flag while they are filled and lock their cells
  // by it.
  controller->fileState().calc.framework = true;
  load(kRows);
  int rows = 0;
  // The iterator also reaches rows below closed parents, so no section has to be opened first.
  for (QTreeWidgetItemIterator it(&tree()); *it; ++it) {
    TX_ItemRow* shown = TX_ItemRow::of(*it);
    ASSERT_NE(shown, nullptr);
    ++rows;
    for (int column = 1; column <= 6; ++column) {
      EXPECT_TRUE(shown->isReadOnly(column)) << text(*shown, 0) << " column " << column;
      EXPECT_NE(shown->cellColour(column), QColor(Qt::white));
    }
  }
  // Keeps the loop from passing on an empty tree. The bill gives 19 rows: the root, Informationen
  // and its five nodes, the bill, the section, six items, the sub-description, and the performance
  // description with its two texts.
  EXPECT_GT(rows, 15);
}

TEST_F(TreeFixture, RefreshCarriesTotalsUpwards) {
  start(false);
  load(kRows);
  // Filling a sub-description's row writes its quantity and unit but no price; the price comes
  // with refreshSubDescrRow.
  EXPECT_EQ(text(row("S1"), 5), "") << "no unit price before the first refresh";
  GaebElement& item = *controller->fileState().document.FindById("I1");
  storeText(item, "UP", "10");
  tree().setCurrentItem(&row("I1"));
  // The one call has to reach the item's row and, through its parents, the section and the bill:
  // 2.5 times 10 gives the 25,00 below.
  controller->nodeChanged(&item);
  EXPECT_TRUE(controller->fileState().modified);
  EXPECT_EQ(text(row("I1"), 6), "25,00 ");
  // The section: 25 + 12.35 + 5 * 0.9 before discount? Its total as calculateSection gives it.
  const QString section = row("C1").text(6);
  EXPECT_FALSE(section.trimmed().isEmpty());
  EXPECT_EQ(row("B1").text(6), section) << "the bill's only section";
  // Refreshed downwards from the item, the sub-description gets its price cell without any step up
  // to the section.
  tree().refreshRow(*controller->fileState().document.FindById("I6"), false, true);
  EXPECT_EQ(text(row("S1"), 5), "7,00 ");
}

TEST_F(TreeFixture, RemarksWithBidderComplementsWarnOnce) {
  start(false);
  // Two remarks carry complements but the script holds one step, as the build collects them in one
  // flag and asks once at its end. The script must be active before the load, which opens the box.
  DialogScript::Activate(DialogScript({{"remarkTexts", {}, "IDOK"}}));
  load(treeBill("<Itemlist><Remark ID=\"R1\">" + described("Hinweis 1", bidderComplement()) + "</Remark>"
                "<Remark ID=\"R2\">" + described("Hinweis 2", bidderComplement()) + "</Remark>"
                "<Item ID=\"I1\"><Qty>1</Qty>" + described("Pos") + "</Item></Itemlist>"));
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  EXPECT_EQ(text(row("R1"), 2), " Hinweis, Bietertextergänzung");
  EXPECT_TRUE(row("R2").markerEnabled());
}

TEST_F(TreeFixture, RootStaysOpenAndControlLeftTogglesAWholeSection) {
  start(false);
  load(kRows);
  TX_Tree& view = tree();
  // The view does collapse the root for a moment; slotCollapsed opens it again before the call
  // returns.
  view.collapseItem(view.rootRow());
  EXPECT_TRUE(view.rootRow()->isExpanded());

  TX_ItemRow& section = row("C1");
  view.setCurrentItem(&section);
  // Sent straight to the view, the key passes the event filter that the tree has installed on
  // itself.
  const auto ctrlLeft = [&view] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier);
    QCoreApplication::sendEvent(&view, &press);
  };
  // The section is closed at first, so even the left arrow opens it with everything below: the key
  // toggles by the section's own state.
  ctrlLeft();
  EXPECT_TRUE(section.isExpanded());
  EXPECT_TRUE(row("I6").isExpanded());
  EXPECT_TRUE(row("P1").isExpanded());
  ctrlLeft();
  EXPECT_FALSE(section.isExpanded());
  EXPECT_FALSE(row("I6").isExpanded());
  EXPECT_FALSE(row("P1").isExpanded());
}

TEST_F(TreeFixture, SelectObjectOpensTheWayAndSelectsTheNode) {
  start(false);
  load(kRows);
  GaebElement* sub = controller->fileState().document.FindById("S1");
  // Nothing is open below the bill yet, so both the section and the item above the sub-description
  // have to be opened on the way.
  tree().selectObject(sub);
  EXPECT_EQ(tree().currentRow(), &row("S1"));
  EXPECT_TRUE(row("I6").isExpanded());
  EXPECT_TRUE(row("C1").isExpanded());
  // The controller learns of the node through the selection signal, not from selectObject itself.
  EXPECT_EQ(controller->currentNode(), sub);
}

TEST_F(TreeFixture, ARebuildForgetsEveryRowOfTheOldDocument) {
  start(false);
  load(kRows);
  tree().setCurrentItem(&row("I1"));
  // The rows hold pointers into the document, so the views let go of them before the document is
  // cleared further down.
  controller->releaseViews();
  // The element still exists here; the null shows that the link was dropped, not that the element
  // is gone.
  EXPECT_EQ(tree().rowFor(controller->fileState().document.FindById("I1")), nullptr);
  EXPECT_EQ(tree().topLevelItemCount(), 0);
  controller->fileState().document.Clear();
  load(treeBill("<Itemlist><Item ID=\"J1\"><Qty>1</Qty>" + described("Neu") + "</Item></Itemlist>"));
  EXPECT_EQ(tree().markedRow(), nullptr);
  // Without an RNoPart the number is empty, and the blank that follows it stays in front of the
  // text.
  EXPECT_EQ(text(row("J1"), 0), " Neu ");
  EXPECT_EQ(tree().currentRow(), nullptr);
}

}  // namespace
}  // namespace tendrix::test

namespace tendrix::test {
namespace {

// The width of the tree's first column reaches the settings file at the close and the next
// tree takes it from there.
TEST_F(TreeFixture, NavigationWidthSurvivesTheSettingsFile) {
  qem::testing::TempFolder folder("tendrix_tree_settings");
  std::filesystem::create_directories(folder.path() / "ZYL/Ten-Mark");
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, because the pointer from getenv may no longer hold after setenv.
  const std::string kept = old ? old : "";
  setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
  start(false);
  load(treeBill(""));
  tree().setColumnWidth(0, 222);
  ASSERT_TRUE(controller->fileOperations().saveSettings());
  // Ends the first window and controller, so that the width can reach the second pair through the
  // file alone.
  TearDown();
  window = std::make_unique<QMainWindow>();
  controller = std::make_unique<TenDrix>();
  // Loaded before the window is set up: a tree reads the kept width once, in its constructor.
  ASSERT_TRUE(controller->fileOperations().loadSettings());
  EXPECT_EQ(controller->fileOperations().settings().tableSize, 222);
  controller->setTreeFactory([](TenDrix& owner, QWidget* parent) -> TX_TreeView* { return new TX_Tree(owner, parent); });
  controller->setMainWindow(window.get(), false);
  EXPECT_EQ(tree().columnWidth(0), 222);
  // The environment belongs to the whole process; later tests would otherwise look for their
  // settings in the temporary folder.
  if (old) setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace tendrix::test
