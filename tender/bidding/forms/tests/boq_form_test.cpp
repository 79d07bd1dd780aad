// The form of the bill and the complement editor offscreen with the controller: options of the
// exchange file, the processing state, "Verrechnung mit EP", the time unit, negative discounts,
// Return past the last row; complements stored as markup, escaped, "keine Angabe", refused
// characters and the step buttons.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include "tender/bidding/forms/boq_form.h"
#include "tender/bidding/forms/complement_editor.h"
#include "tender/bidding/forms/tests/form_fixture.h"

namespace tendrix::test {
namespace {

using platform::ui::DialogScript;

// Ten items, the last three without a unit price; the fourth carries one bidder complement.
std::string tenItems() {
  std::string items;
  // Positions run from 1010 to 1100. Seven items at 2.000 x 10.000 make 20 each, so the bill
  // totals 140; the last three add nothing but still count as items.
  for (int i = 1; i <= 10; ++i) {
    const std::string id = "T" + std::to_string(i);
    const std::string price = i <= 7 ? "<UP>10.000</UP>" : "";
    items += "<Item ID=\"" + id + "\" RNoPart=\"" + std::to_string(1000 + i * 10) + "\"><Qty>2.000</Qty><QU>m</QU>" +
             price + formDescription("Pos " + std::to_string(i), i == 4 ? formComplement("61") : "") + "</Item>";
  }
  return items;
}

class BoqFormTest : public FormFixture {
 protected:
  // Selecting the bill's row makes it the current node, and the form is filled from it. Settings
  // that affect the filling must be made before this call.
  void showBoq() {
    tree().setCurrentItem(tree().rowFor(controller->fileState().document.Find("Award/BoQ")));
  }
  TX_LV& boqForm() { return form<TX_LV>(); }
};

TEST_F(BoqFormTest, ProcessingStateCountsItemsAndComplements) {
  start(formBill(tenItems(), "<LblTime>Std</LblTime>"));
  showBoq();
  const std::string state = boqForm().textBearbeitungsstand->text().toStdString();
  // Items without a price lower the first figure, not the second: 7 of 10. The one complement is
  // neither filled in nor marked as "keine Angabe", so both other lines read 0 of 1.
  EXPECT_EQ(state,
            "Es sind bei <b>7</b> von <b>10</b> Positionen Einheitspreise ausgefüllt.<br><br>\n"
            "Es sind <b>0</b> von <b>1</b> Textergänzungen ausgefüllt.<br><br>\n"
            "Bei <b>0</b> von <b>1</b> Textergänzungen wurde <b>keine Angabe</b> gemacht.");
  EXPECT_EQ(boqForm().GB->text().toStdString(), "140,00");
  EXPECT_EQ(boqForm().Name->text().toStdString(), "LV-1");
  EXPECT_EQ(boqForm().EPName[1]->text().toStdString(), "Stoffe");
  EXPECT_TRUE(boqForm().checkProzentual->isChecked());
  EXPECT_FALSE(boqForm().checkBoxPauschalsumme->isEnabled());
  EXPECT_EQ(boqForm().textCur1->text().toStdString(), "EUR");
}

TEST_F(BoqFormTest, WithoutComplementsTheLinesReadZero) {
  std::string items = tenItems();
  const std::string complement = formComplement("61");
  // Cuts out exactly the text tenItems put in for T4. If that text were not found, erase would
  // throw and the test would fail here instead of passing on unchanged items.
  items.erase(items.find(complement), complement.size());
  start(formBill(items));
  showBoq();
  const std::string state = boqForm().processingState().toStdString();
  EXPECT_NE(state.find("<b>7</b> von <b>10</b>"), std::string::npos);
  EXPECT_NE(state.find("Es sind <b>0</b> von <b>0</b> Textergänzungen"), std::string::npos);
  EXPECT_NE(state.find("Bei <b>0</b> von <b>0</b>"), std::string::npos);
}

TEST_F(BoqFormTest, ExchangeOptionsHideDiscountsAndLockVat) {
  start(formBill(tenItems()));
  // Both options are set before the bill is selected, because the form takes them up when it is
  // filled.
  controller->noTotalDiscount = true;
  controller->fileState().noVat = true;
  showBoq();
  TX_LV& f = boqForm();
  for (QWidget* hidden : std::initializer_list<QWidget*>{f.groupBoxNachlassPrz, f.groupBoxNachlassAbs,
                                                        f.groupBoxGBNachNachlass, f.pushButtonEPVerrechnen,
                                                        f.checkBoxPauschalsumme})
    EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
  EXPECT_EQ(f.groupBoxUST->y(), 340);
  EXPECT_EQ(f.groupBoxBearbeitungsstand->y(), 460);
  // A second filling must leave the groups where the first one put them; a shift relative to the
  // current position would show up here as a different y.
  f.showData();
  EXPECT_EQ(f.groupBoxUST->y(), 340);
  EXPECT_TRUE(f.UST->isReadOnly());
}

// Follows one discount through the form: 10 percent of 140 leaves 126, and folding it in lowers
// each unit price from 10.000 to 9.000. Seven items at 2 x 9 give 126 again, now as the plain
// total with no discount left.
TEST_F(BoqFormTest, DiscountFoldsIntoUnitPricesAndTheTimeUnitIsKept) {
  start(formBill(tenItems(), "<LblTime>Std</LblTime>"));
  showBoq();
  TX_LV& f = boqForm();
  EXPECT_FALSE(f.UST->isReadOnly());
  f.NachlassPrz->setText(QStringLiteral("10"));
  f.NachlassPrz_lostFocus();
  EXPECT_EQ(rawTextOf(pathOf(&element("B1"), "BoQInfo/Totals"), "DiscountPcnt"), "10.00");
  EXPECT_EQ(f.GBNachNachlass->text().toStdString(), "126,00");
  f.UST->setText(QStringLiteral("19"));
  f.Zeiteinheit->setText(QStringLiteral("Tag"));
  // Leaving the VAT field stores the time unit too, so "Tag" replaces the "Std" the bill started
  // with.
  f.UST_lostFocus();
  EXPECT_EQ(rawTextOf(pathOf(&element("B1"), "BoQInfo/Totals"), "VAT"), "19.00");
  EXPECT_EQ(rawTextOf(pathOf(&element("B1"), "BoQInfo"), "LblTime"), "Tag");
  f.pushButtonEPVerrechnen_clicked();
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(value(("T" + std::to_string(i)).c_str(), "UP"), "9.000");
  const GaebElement* sums = pathOf(&element("B1"), "BoQInfo/Totals");
  // Both forms of the discount have to be gone; if one stayed, it would be taken off the lowered
  // prices again.
  EXPECT_EQ(rawTextOf(sums, "DiscountPcnt"), "");
  EXPECT_EQ(rawTextOf(sums, "DiscountAmt"), "");
  EXPECT_EQ(f.NachlassPrz->text().toStdString(), "");
  EXPECT_EQ(f.NachlassAbs->text().toStdString(), "");
  EXPECT_EQ(f.GB->text().toStdString(), "126,00");
  // The tree has to show the new price as well, not just the document and the form.
  EXPECT_EQ(tree().rowFor(&element("T1"))->text(5).trimmed().toStdString(), "9,00");
}

TEST_F(BoqFormTest, NegativeDiscountWarnsOncePerText) {
  start(formBill(tenItems()));
  showBoq();
  TX_LV& f = boqForm();
  // The script answers a single box. A second warning would find no step left, so zero steps left
  // and no failures together prove that exactly one appeared.
  DialogScript::Activate(DialogScript({{"negativeDiscount", {}, "IDOK"}}));
  f.NachlassPrz->setText(QStringLiteral("-3"));
  f.NachlassPrz_lostFocus();
  // Typed anew because the store may have rewritten the field in its own number form.
  f.NachlassPrz->setText(QStringLiteral("-3"));
  f.NachlassPrz_lostFocus();
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(rawTextOf(pathOf(&element("B1"), "BoQInfo/Totals"), "DiscountPcnt"), "-3.00");
}

TEST_F(BoqFormTest, ReturnOnTheLastRowGoesToTheDiscount) {
  start(formBill(tenItems()));
  window->activateWindow();
  // QApplication::focusWidget returns null without an active window, so events are processed until
  // the window is active, for at most 50 rounds.
  for (int i = 0; i < 50 && QApplication::activeWindow() != window.get(); ++i) QApplication::processEvents();
  tree().expandAll();
  tree().setCurrentItem(tree().rowFor(&element("T10")));
  tree().setFocus();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent delivers the key at once, so the result can be checked without running the event
  // loop.
  QApplication::sendEvent(&tree(), &press);
  // T10 is the last row, so Return goes back up to the bill instead of stopping there.
  EXPECT_EQ(controller->currentNode(), controller->fileState().document.Find("Award/BoQ"));
  EXPECT_EQ(QApplication::focusWidget(), boqForm().NachlassPrz);
}

// ---- the complement editor

class ComplementTest : public FormFixture {
 protected:
  void SetUp() override { start(formBill(tenItems())); }
  // Looked up afresh at each call, so a check after saveTB reads the document as it is then.
  GaebElement& body() { return *pathOf(&element("T4"), "Description/CompleteText/DetailTxt/TextComplement/ComplBody"); }
  // The editor at the first complement of T4, not run modally: the test drives it.
  std::unique_ptr<TX_Textergaenzung> editor() {
    tree().setCurrentItem(tree().rowFor(&element("T4")));
    auto made = std::make_unique<TX_Textergaenzung>(*controller, window.get(), "Textergaenzung", true);
    // Has to be queued before execFirstTB, which blocks in the dialog's event loop. The timer
    // fires inside that loop and closes the dialog with 0, leaving the editor loaded with the
    // complement. The captured pointer stays valid because the editor outlives the call.
    QTimer::singleShot(0, [e = made.get()] { e->done(0); });
    // An ASSERT would not compile here, since it returns without a value and this function returns
    // the editor.
    EXPECT_EQ(made->execFirstTB(), 0);
    return made;
  }
};

TEST_F(ComplementTest, LinesBecomeSpansAndTextIsEscaped) {
  auto e = editor();
  // The Windows line ending must count as one break: two spans with one br between them, and no
  // empty span.
  e->tb_text->setPlainText(QStringLiteral("a\r\nb"));
  ASSERT_TRUE(e->saveTB());
  EXPECT_EQ(body().MarkupText(), "<span>a</span><br/><span>b</span>");
  e->tb_text->setPlainText(QStringLiteral("x < y & z"));
  ASSERT_TRUE(e->saveTB());
  EXPECT_EQ(body().PlainText(), "x < y & z");
  // A second editor reads the stored text back, which shows that escaping on saving and unescaping
  // on loading cancel out.
  auto again = editor();
  EXPECT_EQ(again->tb_text->toPlainText().toStdString(), "x < y & z");
  EXPECT_TRUE(controller->fileState().modified);
}

TEST_F(ComplementTest, EmptyBodyMeansNoStatementWhichTheBoqFormCounts) {
  auto e = editor();
  e->tb_text->clear();
  // The same question is answered twice: No makes the first saveTB refuse, Yes lets the second one
  // store the statement.
  DialogScript::Activate(DialogScript({{"noStatement", {}, "IDNO"}, {"noStatement", {}, "IDYES"}}));
  EXPECT_FALSE(e->saveTB());
  ASSERT_TRUE(e->saveTB());
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  EXPECT_EQ(body().MarkupText(), "<span>keine Angabe</span>");
  // The parent is the TextComplement element; it carries the Empty mark, while its body holds the
  // visible wording.
  EXPECT_EQ(body().Parent()->AttributeText("Empty"), "Yes");
  tree().setCurrentItem(tree().rowFor(controller->fileState().document.Find("Award/BoQ")));
  EXPECT_NE(form<TX_LV>().processingState().toStdString().find("Bei <b>1</b> von <b>1</b>"), std::string::npos);
}

TEST_F(ComplementTest, ForbiddenCharactersAreRefused) {
  for (const char* typed : {"Typ 'A'", "Typ [A]"}) {
    // Adds the typed text to a failure message, so it is clear which of the two inputs broke.
    SCOPED_TRACE(typed);
    auto e = editor();
    const std::string before = body().MarkupText();
    e->tb_text->setPlainText(QString::fromUtf8(typed));
    DialogScript::Activate(DialogScript({{"specialCharacters", {}, "IDOK"}}));
    EXPECT_FALSE(e->saveTB());
    EXPECT_EQ(DialogScript::StepsLeft(), 0u);
    // A refusal must leave the document as it was and the typed text in the editor, so that the
    // bidder can correct it.
    EXPECT_EQ(body().MarkupText(), before);
    EXPECT_EQ(e->tb_text->toPlainText().toStdString(), typed);
  }
}

// T4 has a single complement, so there is no neighbour to step to in either direction. The 61 in
// the title is the number tenItems passed to formComplement.
TEST_F(ComplementTest, OneComplementDisablesTheStepsAndTitlesOneOfOne) {
  auto e = editor();
  EXPECT_FALSE(e->pre_tb->isEnabled());
  EXPECT_FALSE(e->post_tb->isEnabled());
  EXPECT_NE(e->titleInfo->text().toStdString().find("1/1"), std::string::npos);
  EXPECT_NE(e->titleInfo->text().toStdString().find("KNR:61"), std::string::npos);
  EXPECT_NE(e->tb_pretext->toPlainText().toStdString().find("Vor dem Feld"), std::string::npos);
  EXPECT_NE(e->tb_posttext->toPlainText().toStdString().find("Nach dem Feld"), std::string::npos);
  // A node without complements opens nothing.
  tree().setCurrentItem(tree().rowFor(&element("T1")));
  TX_Textergaenzung none(*controller, window.get(), "Textergaenzung", true);
  // Here -1 reports that there was nothing to edit, as opposed to the 0 of a dialog that was
  // opened and closed.
  EXPECT_EQ(none.execFirstTB(), -1);
}

}  // namespace
}  // namespace tendrix::test
