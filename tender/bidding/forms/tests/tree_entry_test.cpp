// The price entry in the tree's cells with the controller and the forms: storing and rounding,
// the rows above, the change notice, moving on with Return, Down and Up, the complement
// editor before the entry, and listed surcharges.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "tender/bidding/forms/tests/form_fixture.h"

namespace tendrix::test {
namespace {

// E1 has a fixed quantity, a price and a matching total of 20.00. E2 has a free quantity (QtyTBD)
// and no price yet. E3 has no price either, but its description holds a text complement, which is
// what the Return test needs.
std::string entryItems() {
  return "<Item ID=\"E1\" RNoPart=\"0010\"><Qty>10.000</Qty><QU>m</QU><UP>2.000</UP><IT>20.00</IT>" +
         formDescription("Aushub") + "</Item>"
         "<Item ID=\"E2\" RNoPart=\"0020\"><QtyTBD>Yes</QtyTBD><Qty>4.000</Qty><QU>m</QU>" + formDescription("Frei") +
         "</Item>"
         "<Item ID=\"E3\" RNoPart=\"0030\"><Qty>2.000</Qty><QU>St</QU>" +
         formDescription("Fabrikat", formComplement("61")) + "</Item>";
}

// A second section whose surcharge lists E1 by sub-quantity.
std::string entryBill() {
  std::string bill = formBill(entryItems());
  const std::string second =
      "<BoQCtgy ID=\"S2\" RNoPart=\"02\"><LblTx><p><span>Zuschlag</span></p></LblTx><BoQBody><Itemlist>"
      "<Item ID=\"F1\" RNoPart=\"0010\"><Qty>1.000</Qty><QU>St</QU>" + formDescription("Basis") + "</Item>"
      "<MarkupItem ID=\"Z1\" RNoPart=\"0020\"><MarkupType>ListInSubQty</MarkupType><Markup>10.00</Markup>"
      "<MarkupSubQty><RefItem IDRef=\"E1\"/><SubQty>0</SubQty></MarkupSubQty>" + formDescription("Zuschlag") +
      "</MarkupItem></Itemlist></BoQBody></BoQCtgy>";
  // The text searched for closes the outermost body, so S2 lands beside S1 and not inside it. The
  // bill from formBill() must contain it: without a match, insert() would get npos and throw
  // std::out_of_range.
  bill.insert(bill.find("</BoQBody></BoQ>"), second);
  return bill;
}

class TreeEntryTest : public FormFixture {
 protected:
  void SetUp() override {
    start(entryBill());
    tree().expandAll();
    // Connected after loading and expanding, so notices sent during those steps are not counted.
    QObject::connect(controller.get(), &TenDrix::nodeShown, [this](GaebElement*) { ++notices; });
  }
  // The result of rowFor() is dereferenced unchecked: the ID must belong to an element that has a
  // row in the tree.
  TX_ItemRow& rowOf(const char* id) { return *tree().rowFor(&element(id)); }
  std::string cell(const char* id, int column) { return rowOf(id).text(column).trimmed().toStdString(); }
  void key(QWidget* target, int code) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    // sendEvent() delivers at once and does not take ownership, so the event can live on the stack
    // and its handling is over when key() returns.
    QApplication::sendEvent(target, &press);
  }
  // Types into the open entry and ends it with the key.
  void type(const char* text, int code) {
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(tree().entryOpen());
    tree().entryEditor()->setText(QString::fromUtf8(text));
    key(tree().entryEditor(), code);
  }
  int notices = 0;
};

TEST_F(TreeEntryTest, PriceIsRoundedAndCarriedUp) {
  ASSERT_TRUE(tree().startEntry(&rowOf("E1"), 5));
  type("1,2345", Qt::Key_Return);
  EXPECT_FALSE(tree().entryOpen());
  // The price is kept to three decimals, so 1.2345 becomes 1.235, and 10 × 1.235 gives the 12.35.
  // S1 shows the same sum because E2 and E3 have no price yet.
  EXPECT_EQ(value("E1", "UP"), "1.235");
  EXPECT_EQ(value("E1", "IT"), "12.35");
  EXPECT_EQ(cell("E1", 5), "1,235");
  EXPECT_EQ(cell("E1", 6), "12,35");
  EXPECT_EQ(cell("S1", 6), "12,35");
  EXPECT_TRUE(controller->fileState().modified);
  // The surcharge that lists E1 follows (10 % of its whole IT).
  EXPECT_EQ(value("Z1", "ITMarkup"), "12.35");
  // Both figures are E1's whole total, although the reference gives a sub-quantity of 0. The ten
  // percent itself, about 1.24, is not what they show.
  EXPECT_EQ(cell("Z1", 3), "12,35");
}

TEST_F(TreeEntryTest, EmptyPriceClearsAndTheSameOneChangesNothingAbove) {
  ASSERT_TRUE(tree().startEntry(&rowOf("E1"), 5));
  type("", Qt::Key_Return);
  // Clearing the price removes the item's total as well instead of making it zero; the section's
  // row still shows a sum, 0,00.
  EXPECT_EQ(value("E1", "UP"), "");
  EXPECT_EQ(value("E1", "IT"), "");
  EXPECT_EQ(cell("E1", 5), "");
  EXPECT_EQ(cell("E1", 6), "");
  EXPECT_EQ(cell("S1", 6), "0,00");

  ASSERT_TRUE(tree().startEntry(&rowOf("E1"), 5));
  type("2", Qt::Key_Return);
  EXPECT_EQ(cell("S1", 6), "20,00");
  // The marker shows whether the section's row is written again. "2,00" equals the stored 2.000,
  // so the marker must survive, while the notice to the controller is still due.
  rowOf("S1").setText(6, QStringLiteral("unchanged"));
  const int before = notices;
  ASSERT_TRUE(tree().startEntry(&rowOf("E1"), 5));
  type("2,00", Qt::Key_Return);
  EXPECT_EQ(cell("S1", 6), "unchanged");
  EXPECT_GT(notices, before);
}

TEST_F(TreeEntryTest, DownAndUpMoveTheEntryEscapeDropsIt) {
  ASSERT_TRUE(tree().startEntry(&rowOf("E1"), 5));
  type("3", Qt::Key_Down);
  EXPECT_EQ(value("E1", "UP"), "3.000");
  // E2's unit price is editable: the entry continues there.
  ASSERT_TRUE(tree().entryOpen());
  EXPECT_EQ(tree().currentItem(), &rowOf("E2"));
  type("4", Qt::Key_Up);
  EXPECT_EQ(value("E2", "UP"), "4.000");
  // 4.000 × 4.000 = 16.00: the entry is stored and totalled before Up takes the tree back to E1.
  EXPECT_EQ(value("E2", "IT"), "16.00");
  EXPECT_EQ(tree().currentItem(), &rowOf("E1"));
  // Escape drops the 99, so the 3.000 stored by Down remains. The cell shows it as 3,00, while a
  // third decimal other than zero stays visible, as in 1,235.
  type("99", Qt::Key_Escape);
  EXPECT_FALSE(tree().entryOpen());
  EXPECT_EQ(value("E1", "UP"), "3.000");
  EXPECT_EQ(cell("E1", 5), "3,00");
  // A free quantity in column 3.
  ASSERT_TRUE(tree().startEntry(&rowOf("E2"), 3));
  type("1,5", Qt::Key_Return);
  EXPECT_EQ(value("E2", "Qty"), "1.500");
  EXPECT_FALSE(tree().startEntry(&rowOf("E1"), 3));  // a fixed quantity opens no entry
}

TEST_F(TreeEntryTest, ReturnOpensTheComplementEditorFirst) {
  tree().setCurrentItem(&rowOf("E3"));
  bool shown = false;
  // Has to be queued before the key is sent: the editor is modal, so key() does not return while
  // it is open. The timer fires inside the editor's own event loop, notes its name and cancels it.
  QTimer::singleShot(0, [&] {
    auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!editor) return;
    shown = editor->objectName() == QLatin1String("Textergaenzung");
    if (auto* cancel = editor->findChild<QPushButton*>(QStringLiteral("cancel"))) cancel->click();
  });
  key(&tree(), Qt::Key_Return);
  EXPECT_TRUE(shown);
  // Cancelling the complement editor ends the whole step: no price entry opens and the tree stays
  // on E3.
  EXPECT_FALSE(tree().entryOpen());
  EXPECT_EQ(tree().currentItem(), &rowOf("E3"));
}

TEST_F(TreeEntryTest, ReturnWithoutEntryContinuesInTheNextRow) {
  tree().setCurrentItem(&rowOf("E1"));
  // The key goes to the tree itself with no entry open. E1 has no complement to fill in, so Return
  // moves straight to E2 and opens its entry.
  key(&tree(), Qt::Key_Return);
  ASSERT_TRUE(tree().entryOpen());
  EXPECT_EQ(tree().currentItem(), &rowOf("E2"));
}

}  // namespace
}  // namespace tendrix::test
