// The section form offscreen with the controller: the correction asked about when the form is
// left, spread over the unit prices of the section and its sub-sections or dropped, negative
// corrections, lots with their VAT and the no-bid box, the framework contract.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "tender/bidding/forms/section_form.h"
#include "tender/bidding/forms/tests/form_fixture.h"

namespace tendrix::test {
namespace {

using platform::ui::DialogScript;

// Section S1 with an item and a nested section S11 with another; section S2 with one item.
std::string sectionBill(const char* firstLevel) {
  // Each item gets a quantity of 10.000, so its total is ten times the unit price passed in:
  // "20.000" makes 200.00. The ID is also handed to the description.
  const auto item = [](const char* id, const char* number, const char* up) {
    return std::string("<Item ID=\"") + id + "\" RNoPart=\"" + number + "\"><Qty>10.000</Qty><QU>m</QU><UP>" + up +
           "</UP>" + formDescription(id) + "</Item>";
  };
  // Only the first level's type varies: with "Lot", S1 and S2 become lots while the nested S11
  // stays a plain BoQLevel. S1 holds A1 through S11 and is worth 200.00; S2 holds B1I and is worth
  // 300.00.
  return std::string("<GAEB><Award><AwardInfo><Cur>EUR</Cur></AwardInfo><BoQ ID=\"B1\"><BoQInfo><Name>LV</Name>"
                     "<BoQBkdn><Type>") + firstLevel + "</Type><Length>2</Length></BoQBkdn><BoQBkdn><Type>BoQLevel"
         "</Type><Length>2</Length></BoQBkdn><BoQBkdn><Type>Item</Type><Length>4</Length></BoQBkdn></BoQInfo><BoQBody>"
         "<BoQCtgy ID=\"S1\" RNoPart=\"01\"><LblTx><p><span>Rohbau</span></p></LblTx><BoQBody>"
         "<BoQCtgy ID=\"S11\" RNoPart=\"01\"><LblTx><p><span>Erdarbeiten</span></p></LblTx><BoQBody><Itemlist>" +
         item("A1", "0010", "20.000") + "</Itemlist></BoQBody></BoQCtgy></BoQBody></BoQCtgy>"
         "<BoQCtgy ID=\"S2\" RNoPart=\"02\"><LblTx><p><span>Ausbau</span></p></LblTx><BoQBody><Itemlist>" +
         item("B1I", "0010", "30.000") + "</Itemlist></BoQBody></BoQCtgy></BoQBody></BoQ></Award></GAEB>";
}

class SectionFormTest : public FormFixture {
 protected:
  TX_Bereich& section() { return form<TX_Bereich>(); }
  // Reads the stored text, which uses a decimal point ("5.00"), whereas the form's fields show a
  // comma ("10,00").
  std::string total(const char* id, const char* name) { return rawTextOf(pathOf(&element(id), "Totals"), name); }
};

TEST_F(SectionFormTest, CorrectionIsAskedAboutWhenTheFormIsLeft) {
  start(sectionBill("BoQLevel"));
  tree().expandAll();
  struct Case {
    const char* button;
    const char* up;
  };
  // The order of the cases counts. "No" drops the correction and leaves 20.000, so the "Yes" run
  // starts from the same price and reaches 19.000. The other way round, "No" would find 19.000
  // already stored.
  for (const Case& c : {Case{"IDNO", "20.000"}, Case{"IDYES", "19.000"}}) {
    SCOPED_TRACE(c.button);
    select("S1");
    EXPECT_EQ(section().textInfo->text().toStdString(), "Bereich");
    EXPECT_TRUE(section().groupBoxLos->isHidden());
    EXPECT_TRUE(section().checkProzentual->isChecked());
    section().NachlassPrz->setText(QStringLiteral("5"));
    // The slot is called by hand because setText() moves no focus. It stores the 5 % and derives
    // the amount from the section's 200.00, which gives 10.00.
    section().NachlassPrz_lostFocus();  // no question yet
    EXPECT_EQ(total("S1", "DiscountPcnt"), "5.00");
    EXPECT_EQ(section().NachlassAbs->text().toStdString(), "10,00") << "the amount the percentage makes";
    // The scripted answer has to be in place before the selection changes, since leaving S1 for A1
    // is what raises the question.
    DialogScript::Activate(DialogScript({{"correction", {}, c.button}}));
    select("A1");
    EXPECT_EQ(DialogScript::StepsLeft(), 0u);
    EXPECT_TRUE(DialogScript::Failures().empty());
    // Either answer must empty both fields: after "Yes" the correction sits in the unit prices,
    // after "No" it is gone. A value left here would be a second correction on top of the new
    // prices.
    EXPECT_EQ(total("S1", "DiscountPcnt"), "");
    EXPECT_EQ(total("S1", "DiscountAmt"), "");
    // The item of the nested section carries the correction; the other section's does not.
    EXPECT_EQ(value("A1", "UP"), c.up);
    EXPECT_EQ(value("B1I", "UP"), "30.000");
    DialogScript::Deactivate();
  }
  // The last run answered "Yes", so the section now totals 10 × 19.000 = 190.00 with no correction
  // of its own.
  select("S1");
  EXPECT_EQ(section().GB->text().toStdString(), "190,00");
}

TEST_F(SectionFormTest, NegativeCorrectionWarnsOnce) {
  start(sectionBill("BoQLevel"));
  tree().expandAll();
  select("S2");
  // The script holds one answer although the slot runs twice, so the unchanged -3 may bring up the
  // warning only once.
  DialogScript::Activate(DialogScript({{"negativeCorrection", {}, "IDOK"}}));
  section().NachlassPrz->setText(QStringLiteral("-3"));
  section().NachlassPrz_lostFocus();
  section().NachlassPrz_lostFocus();
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(total("S2", "DiscountPcnt"), "-3.00");
}

TEST_F(SectionFormTest, FirstLevelOfALotBillIsALot) {
  start(sectionBill("Lot"));
  tree().expandAll();
  select("S1");
  TX_Bereich& f = section();
  EXPECT_EQ(f.textInfo->text().toStdString(), "Los");
  EXPECT_FALSE(f.groupBoxLos->isHidden());
  // 19 % on the lot's net 200.00 is 38.00, hence the gross 238,00 below.
  f.USt->setText(QStringLiteral("19"));
  f.USt_lostFocus();
  EXPECT_EQ(total("S1", "VAT"), "19.00");
  EXPECT_EQ(f.GBBrutto->text().toStdString(), "238,00");
  f.checkBoxLosActive->setChecked(true);
  EXPECT_EQ(value("S1", "NotApplBoQ"), "Yes");
  // Clearing the box leaves an empty value, not a "No".
  f.checkBoxLosActive->setChecked(false);
  EXPECT_EQ(value("S1", "NotApplBoQ"), "");
  // S11 is on the second level, whose type is not "Lot", so the same form must change its caption
  // back and hide the lot's group again.
  select("S11");
  EXPECT_EQ(section().textInfo->text().toStdString(), "Bereich");
  EXPECT_TRUE(section().groupBoxLos->isHidden());
}

TEST_F(SectionFormTest, FrameworkContractLocksTheCorrections) {
  // The second argument switches the framework contract on; the other tests leave it out.
  start(sectionBill("BoQLevel"), true);
  tree().expandAll();
  select("S1");
  TX_Bereich& f = section();
  EXPECT_FALSE(f.checkProzentual->isEnabled());
  EXPECT_FALSE(f.checkProzentual->isChecked());
  EXPECT_FALSE(f.checkAbsolut->isEnabled());
  EXPECT_TRUE(f.NachlassPrz->isReadOnly());
  EXPECT_TRUE(f.NachlassAbs->isReadOnly());
  EXPECT_FALSE(f.pushNachlassVerrechnen->isEnabled());
  // A disabled button emits no click, so the slot is called directly to check that it, too, leaves
  // the unit price as it was.
  f.pushNachlassVerrechnen_clicked();
  EXPECT_EQ(value("A1", "UP"), "20.000");
}

TEST_F(SectionFormTest, ReturnThroughTheFieldsMovesTheTreeOn) {
  start(sectionBill("BoQLevel"));
  tree().expandAll();
  select("S2");
  section().NachlassAbs_returnPressed();  // no lump sum, no lot: stored, nothing to ask, on to the next row
  EXPECT_EQ(controller->currentNode(), &element("B1I"));
  EXPECT_TRUE(DialogScript::Failures().empty());
}

}  // namespace
}  // namespace tendrix::test
