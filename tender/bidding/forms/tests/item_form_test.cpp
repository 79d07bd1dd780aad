// The item form offscreen with the controller and the tree: display by kind, the correction
// and its folding into the prices, price parts and question 4, free quantities, the guards,
// the locked bid, bad numbers and the layout of hidden groups.
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include "tender/bidding/forms/item_form.h"
#include "tender/bidding/forms/tests/form_fixture.h"

namespace tendrix::test {
namespace {

using platform::ui::DialogScript;
using platform::ui::DialogStep;

// One item per case: I1 is plain with a price, I2 has price parts and no price yet, I3 a free
// quantity, I4 is provisional and the base of an alternative group, I5 an addendum with an unknown
// status, M1 a markup. Tests address them by ID and partly rely on their order.
std::string itemFormItems() {
  return "<Item ID=\"I1\" RNoPart=\"0010\"><Qty>3.000</Qty><QU>m</QU><UP>100.000</UP>" + formDescription("Aushub") +
         "</Item>"
         "<Item ID=\"I2\" RNoPart=\"0020\"><Qty>1.000</Qty><QU>St</QU><UPBkdn>Yes</UPBkdn>" + formDescription("Tür") +
         "</Item>"
         "<Item ID=\"I3\" RNoPart=\"0030\"><QtyTBD>Yes</QtyTBD><Qty>2.000</Qty><QU>m2</QU>" + formDescription("Frei") +
         "</Item>"
         "<Item ID=\"I4\" RNoPart=\"0040\"><ALNGroupNo>1</ALNGroupNo><ALNSerNo>0</ALNSerNo><Provis>WithTotal</Provis>"
         "<Qty>1.000</Qty><QU>St</QU>" + formDescription("Bedarf") + "</Item>"
         "<Item ID=\"I5\" RNoPart=\"0050\"><COStatus>Xyz</COStatus><CONo>7</CONo><Qty>1.000</Qty><QU>St</QU>" +
         formDescription("Nachtrag") + "</Item>"
         "<MarkupItem ID=\"M1\" RNoPart=\"0060\"><MarkupType>IdentAsMark</MarkupType>" + formDescription("Zuschlag") +
         "</MarkupItem>";
}

// formBill() names two price parts, Lohn and Stoffe, so the part fields 0 and 1 are in use and
// later ones are not.
class ItemFormTest : public FormFixture {
 protected:
  void SetUp() override { start(formBill(itemFormItems())); }
  // Asks the controller anew on each call, since selecting another node can put another form in
  // place; a reference taken earlier should not be used across a select().
  TX_Position& shown() { return form<TX_Position>(); }
};

TEST_F(ItemFormTest, CorrectionFoldsIntoTheUnitPrice) {
  select("I1");
  TX_Position& f = shown();
  EXPECT_EQ(f.EP->text().toStdString(), "100,00");
  f.Nachlass->setText(QStringLiteral("10"));
  f.Nachlass_lostFocus();
  // 3.000 × 100.000 = 300.00, and less 10 percent 270.00. The unit price itself is still
  // untouched.
  EXPECT_EQ(f.GB->text().toStdString(), "300,00");
  EXPECT_EQ(f.GBnachNachl->text().toStdString(), "270,00");
  EXPECT_EQ(value("I1", "DiscountPcnt"), "10.00");
  f.pushNachlassVerrechnen_clicked();
  // 100.000 less 10 percent is 90.000. The percentage must go in the same step, or it would be
  // taken off a second time; both totals then show 270,00.
  EXPECT_EQ(value("I1", "UP"), "90.000");
  EXPECT_EQ(f.Nachlass->text().toStdString(), "");
  EXPECT_EQ(value("I1", "DiscountPcnt"), "");
  EXPECT_EQ(f.GB->text().toStdString(), "270,00");
  EXPECT_EQ(f.GBnachNachl->text().toStdString(), "270,00");
  EXPECT_TRUE(controller->fileState().modified);
}

TEST_F(ItemFormTest, AnotherNodeAsksAboutAPendingCorrection) {
  struct Case {
    const char* button;
    const char* up;
    const char* discount;
  };
  // Either answer removes the percentage. IDNO leaves the price at 100.000, IDYES folds the 10
  // percent in and gives 90.000.
  for (const Case& c : {Case{"IDNO", "100.000", ""}, Case{"IDYES", "90.000", ""}}) {
    SCOPED_TRACE(c.button);
    // Both passes work on the same document, so the starting price is set again and neither
    // depends on the other's result.
    storeNumber(element("I1"), "UP", 100);
    select("I1");
    shown().Nachlass->setText(QStringLiteral("10"));
    shown().Nachlass_lostFocus();
    // The question opens inside select(), so its answer has to be ready before the call.
    DialogScript::Activate(DialogScript({{"correction", {}, c.button}}));
    select("I3");
    EXPECT_EQ(DialogScript::StepsLeft(), 0u);
    EXPECT_TRUE(DialogScript::Failures().empty());
    EXPECT_EQ(value("I1", "UP"), c.up);
    EXPECT_EQ(value("I1", "DiscountPcnt"), c.discount);
    // Whatever the answer, the move to the other node goes through.
    EXPECT_EQ(shown().shownNode(), &element("I3"));
    DialogScript::Deactivate();
  }
}

TEST_F(ItemFormTest, PricePartsMakeTheUnitPriceAndQuestionFourDropsThem) {
  select("I2");
  TX_Position& f = shown();
  EXPECT_FALSE(f.groupPreisanteile->isHidden());
  EXPECT_EQ(f.textPreisanteil[0]->text().toStdString(), "Lohn");
  EXPECT_EQ(f.textPreisanteil[1]->text().toStdString(), "Stoffe");
  // The third part has no label in the bill, so its field is locked and shows no currency.
  EXPECT_TRUE(f.EPAnteil[2]->isReadOnly());
  EXPECT_EQ(f.textCur[2]->text().toStdString(), "");
  EXPECT_EQ(f.textCur[0]->text().toStdString(), "EUR");
  f.EPAnteil[0]->setText(QStringLiteral("10"));
  // The handler counts parts from 1, the field array from 0: EPAnteil[0] belongs to part 1.
  f.EPAnteil_lostFocus(1);
  f.EPAnteil[1]->setText(QStringLiteral("5,5"));
  f.EPAnteil_lostFocus(2);
  // 10 + 5.5 = 15.5, stored with three decimals and shown with two.
  EXPECT_EQ(value("I2", "UP"), "15.500");
  EXPECT_EQ(f.EP->text().toStdString(), "15,50");

  f.EP->setText(QStringLiteral("20"));
  DialogScript::Activate(DialogScript({{"discardParts", {}, "IDNO"}}));
  f.EP_lostFocus();
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  // With no, the typed 20 is thrown away and the sum of the parts returns to the field.
  EXPECT_EQ(f.EP->text().toStdString(), "15,50");
  EXPECT_EQ(value("I2", "UP"), "15.500");

  // Typed again, because the refusal has put 15,50 back.
  f.EP->setText(QStringLiteral("20"));
  DialogScript::Activate(DialogScript({{"discardParts", {}, "IDYES"}}));
  f.EP_lostFocus();
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(value("I2", "UP"), "20.000");
  // Six parts are set to zero, not just the two the bill names, so no old part can bring back a
  // different sum.
  for (const char* part : {"UPComp1", "UPComp2", "UPComp3", "UPComp4", "UPComp5", "UPComp6"})
    EXPECT_EQ(value("I2", part), "0.000") << part;
  EXPECT_EQ(f.EPAnteil[0]->text().toStdString(), "0,00");

  // A sum that rounds to 0 leaves the unit price without value.
  f.EPAnteil[0]->clear();
  f.EPAnteil[1]->clear();
  // Leaving one field is enough: the sum is made from the parts as they stand in the fields, and
  // both are empty now.
  f.EPAnteil_lostFocus(1);
  EXPECT_EQ(value("I2", "UP"), "");
  EXPECT_EQ(f.EP->text().toStdString(), "");
}

TEST_F(ItemFormTest, FreeQuantityIsRoundedTwice) {
  select("I3");
  TX_Position& f = shown();
  EXPECT_FALSE(f.Menge->isReadOnly());
  f.Menge->setText(QStringLiteral("1,2345"));
  f.Menge_lostFocus();
  // 1.2345 rounds to 1.235 at three decimals. Rounding that to two gives 1.24, stored as 1.240,
  // whereas rounding 1.2345 directly would give 1.23.
  EXPECT_EQ(value("I3", "Qty"), "1.235");
  // storeData rounds the parsed text (already at three digits: 1.235) to two digits.
  f.storeData();
  EXPECT_EQ(value("I3", "Qty"), "1.240");
}

TEST_F(ItemFormTest, LeavingAFieldWhileQuestionFourIsOpenStoresNothing) {
  select("I2");
  TX_Position& f = shown();
  f.EPAnteil[0]->setText(QStringLiteral("10"));
  f.EPAnteil_lostFocus(1);
  f.EP->setText(QStringLiteral("20"));
  bool answered = false;
  // Queued before EP_lostFocus(), which does not return while its box is open; the lambda runs in
  // the box's own event loop. No script is active, so a real box appears.
  QTimer::singleShot(0, [&] {
    f.EPAnteil[0]->setText(QStringLiteral("77"));
    f.EPAnteil_lostFocus(1);
    f.Nachlass->setText(QStringLiteral("5"));
    f.Nachlass_lostFocus();
    // The 77 and the 5 were typed while the question was open, so the document must still hold the
    // earlier 10 and no percentage.
    EXPECT_EQ(value("I2", "UPComp1"), "10.000");
    EXPECT_EQ(value("I2", "DiscountPcnt"), "");
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      answered = true;
      // Closing the box lets EP_lostFocus() return. The flag proves that a box was open when the
      // lambda ran.
      box->reject();
    }
  });
  f.EP_lostFocus();
  EXPECT_TRUE(answered);
}

TEST_F(ItemFormTest, KindTextsAndItemInformation) {
  select("I4");
  // Provis gives the first half of the text, and ALNSerNo 0 makes the item the base of group 1.
  EXPECT_EQ(shown().textPosArt->text().toStdString(), "Bedarfsposition mit Gesamtbetrag / Grundposition");
  // rfind() from position 0 can match only at the start, so this checks the beginning and leaves
  // the rest of the information open.
  EXPECT_EQ(shown().PosInfo->toPlainText().toStdString().rfind("Bedarfsposition mit Gesamtbetrag\nGrundausführung 1", 0),
            0u);
  select("I1");
  EXPECT_EQ(shown().textPosArt->text().toStdString(), "Normalposition");
  EXPECT_EQ(shown().PosInfo->toPlainText().toStdString().rfind("Normalposition", 0), 0u);
  EXPECT_EQ(shown().OZ->text().toStdString(), "01.0010");
  select("I5");
  const std::string info = shown().PosInfo->toPlainText().toStdString();
  // Xyz is no known status, so the form says so in words and still names the number 7.
  EXPECT_NE(info.find("Nachtragsnummer 7\nNachtragsstatus unbekannt"), std::string::npos) << info;
  select("I3");
  EXPECT_NE(shown().PosInfo->toPlainText().toStdString().find("Freie Menge"), std::string::npos);
  select("M1");
  EXPECT_EQ(shown().textPosArt->text().toStdString(), "Zuschlagsposition");
  // A markup item uses the price group for its percentage under another title and has no
  // correction of its own.
  EXPECT_EQ(shown().groupEP->title().toStdString(), "Zuschlag");
  EXPECT_TRUE(shown().groupNachlass->isHidden());
}

TEST_F(ItemFormTest, NumbersThatAreNoneOrTooLarge) {
  select("I1");
  TX_Position& f = shown();
  // "12a": one message, even when a second field is left with letters while it is open.
  int boxes = 0;
  bool secondLeft = false;
  // The timer looks for an open box every 20 ms, since the message blocks EP_lostFocus(). A second
  // box would be found and counted as well.
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!box) return;
    ++boxes;
    // The second bad field is left during the first box only; otherwise each further box would
    // provoke it again.
    if (!secondLeft) {
      secondLeft = true;
      f.Nachlass->setText(QStringLiteral("xy"));
      f.Nachlass_lostFocus();
    }
    box->reject();
  });
  closer.start();
  f.EP->setText(QStringLiteral("12a"));
  f.EP_lostFocus();
  closer.stop();
  EXPECT_EQ(boxes, 1);
  // The price was 100.000. Text that is no number empties both the stored price and the field.
  EXPECT_EQ(value("I1", "UP"), "");
  EXPECT_EQ(f.EP->text().toStdString(), "");

  DialogScript::Activate(DialogScript({{"number", {}, "IDOK"}}));
  f.EP->setText(QStringLiteral("2000000000000"));
  f.EP_lostFocus();
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  // The entry of 2 × 10^12 is cut to the upper limit of 10^12 after one message.
  EXPECT_EQ(value("I1", "UP"), "1000000000000.000");
}

TEST_F(ItemFormTest, NegativeMarkupWarnsOncePerText) {
  select("M1");
  TX_Position& f = shown();
  // Two answers are laid out for three entries: the first -5 and the -6 use one each, the repeated
  // -5 none.
  DialogScript::Activate(DialogScript({{"negativeMarkup", {}, "IDOK"}, {"negativeMarkup", {}, "IDOK"}}));
  f.EP->setText(QStringLiteral("-5"));
  f.EP_lostFocus();
  EXPECT_EQ(DialogScript::StepsLeft(), 1u);
  f.EP->setText(QStringLiteral("-5"));
  f.EP_lostFocus();
  EXPECT_EQ(DialogScript::StepsLeft(), 1u);
  // The warning does not block the value; the negative markup is stored with two decimals.
  EXPECT_EQ(value("M1", "Markup"), "-5.00");
  f.EP->setText(QStringLiteral("-6"));
  f.EP_lostFocus();
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  EXPECT_TRUE(DialogScript::Failures().empty());
}

TEST_F(ItemFormTest, LockedBidMakesEveryFieldReadOnly) {
  // SetUp() has already started an unlocked bill, so it is taken down before start() runs again
  // with the framework flag.
  TearDown();
  start(formBill(itemFormItems()), true);
  select("I2");
  TX_Position& f = shown();
  for (QLineEdit* field : f.findChildren<QLineEdit*>()) EXPECT_TRUE(field->isReadOnly()) << field->objectName().toStdString();
  EXPECT_FALSE(f.pushNachlassVerrechnen->isEnabled());
  // Read-only stops the user's typing, not setText(), so a correction really stands in the field
  // when the node changes.
  f.Nachlass->setText(QStringLiteral("10"));
  select("I1");  // no question 1 in a locked bid (a box would be a script failure)
  EXPECT_TRUE(DialogScript::Failures().empty());
}

TEST_F(ItemFormTest, HiddenGroupsCloseTheirGaps) {
  select("I1");
  TX_Position& f = shown();
  f.hideElements(true, true, true, true);
  // With the four groups hidden, the information group moves up to 130.
  EXPECT_EQ(f.groupPosInfo->y(), 130);
  EXPECT_TRUE(f.groupEPGB->isHidden());
  f.hideElements(false, true, false, false);
  // Only the second argument is true, which hides the hours group. The parts begin at 190, and the
  // others follow at 320 and 460.
  EXPECT_EQ(f.groupPreisanteile->y(), 190);
  EXPECT_EQ(f.groupEPGB->y(), 320);
  EXPECT_EQ(f.groupPosInfo->y(), 460);
  // The same call again must give the same places: positions are worked out anew and not shifted
  // from the last ones.
  f.hideElements(false, true, false, false);
  EXPECT_EQ(f.groupPosInfo->y(), 460);
  EXPECT_TRUE(f.groupBoxStunden->isHidden());
  EXPECT_GE(f.width(), 600);
  EXPECT_GE(f.height(), 658);
}

TEST_F(ItemFormTest, ReturnInTheCorrectionMovesTheTreeOn) {
  // The rows are opened first so that the item after I1 can be reached from it.
  tree().expandAll();
  select("I1");
  shown().Nachlass_returnPressed();
  // The handler only posts the move, so without running the event loop the tree would still stand
  // on I1.
  QApplication::processEvents();  // the posted advance
  EXPECT_EQ(controller->currentNode(), &element("I2"));
  EXPECT_EQ(shown().shownNode(), &element("I2"));
}

}  // namespace
}  // namespace tendrix::test
