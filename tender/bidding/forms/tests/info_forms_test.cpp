// The forms of the fixed nodes offscreen with the controller: the general form's counts, VAT
// line and currency; the bidder form and the settings; the client, award, GAEB file and
// project forms.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include <optional>

#include "tender/bidding/forms/bidder_forms.h"
#include "tender/bidding/forms/general_form.h"
#include "tender/bidding/forms/info_forms.h"
#include "tender/bidding/forms/tests/form_fixture.h"
#include "testing/qt_catalogue.h"

namespace tendrix::test {
namespace {

// Ten items, three without a unit price; VAT, CTR, OWN, AwardInfo and PrjInfo as given.
std::string infoBill(const std::string& vat, const std::string& award = {}, const std::string& project = {}) {
  // N1 to N10 get the numbers 1010 to 1100, four digits as the item level's Length asks. N1 to N7
  // have quantity 1.000 at 10.000, so the net sum is 70.00.
  std::string items;
  for (int i = 1; i <= 10; ++i)
    items += "<Item ID=\"N" + std::to_string(i) + "\" RNoPart=\"" + std::to_string(1000 + i * 10) +
             "\"><Qty>1.000</Qty><QU>m</QU>" + (i <= 7 ? "<UP>10.000</UP>" : "") + formDescription("P") + "</Item>";
  // The vat text goes inside Totals, and an empty one leaves the bill without a rate. There is no
  // CTR, so the bidder tests begin without a bidder address. Name1 and Street of the client carry
  // outer spaces that the client form test relies on.
  return "<GAEB><PrjInfo><NamePrj>P-1</NamePrj><LblPrj>Schulhof</LblPrj>" + project +
         "<Cur>EUR</Cur></PrjInfo><Award><AwardInfo><Cur>EUR</Cur><CurLbl>Euro</CurLbl>" + award +
         "</AwardInfo><OWN><Address><Name1>  Gemeinde  </Name1><Street> Markt 3 </Street></Address><DPNo>9</DPNo></OWN>"
         "<BoQ ID=\"B1\"><BoQInfo><Name>LV</Name><BoQBkdn><Type>BoQLevel</Type><Length>2</Length></BoQBkdn><BoQBkdn>"
         "<Type>Item</Type><Length>4</Length></BoQBkdn><Totals>" + vat + "</Totals></BoQInfo><BoQBody>"
         "<BoQCtgy ID=\"S1\" RNoPart=\"01\"><BoQBody><Itemlist>" + items +
         "</Itemlist></BoQBody></BoQCtgy></BoQBody></BoQ></Award></GAEB>";
}

// There is no SetUp here: each test calls start() with its own bill before it shows a form.
class InfoFormTest : public FormFixture {
 protected:
  // Fixed nodes have no element, so they are chosen by a null element and a kind number.
  // form<Form>() throws if the controller shows another class, so a wrong pairing of number and
  // form ends the test at once.
  template <class Form>
  Form& show(int kind) {
    controller->selectNode(nullptr, kind);
    return form<Form>();
  }
  // The whole document as text, compared before and after an action to show that nothing in it
  // changed.
  std::string serialized() {
    std::string text;
    controller->fileState().document.Serialize(text);
    return text;
  }
};

TEST_F(InfoFormTest, GeneralFormCountsAndCurrency) {
  start(infoBill("<VAT>19.00</VAT>"));
  TX_Allgemein& f = show<TX_Allgemein>(1);
  // Three of the ten items have no unit price, hence 7 of 10 and an incomplete bid.
  EXPECT_EQ(f.PositionsInfos->text().toStdString(),
            "Es sind 7 von 10 Positionen ausgefüllt.\nDie Umsatzsteuer beträgt 19.00%.\nDas Angebot ist unvollständig.");
  EXPECT_EQ(f.AngebostsummeNetto->text().toStdString(), "70,00");
  // 70.00 plus 19 percent, which is 13.30, gives 83.30.
  EXPECT_EQ(f.AgbSummeBrutto->text().toStdString(), "83,30");
  // start() reads the bill from memory, so the form has no opened file to name.
  EXPECT_EQ(f.GaebVersion->text().toStdString(), "Keine Datei geladen.");
  EXPECT_FALSE(f.WaehrungKurz->isReadOnly());
  f.WaehrungKurz->setText(QStringLiteral("CHF"));
  // setText() moves no focus, so the handler for leaving the field is called by hand.
  f.WaehrungKurz_lostFocus();
  EXPECT_EQ(controller->fileState().document.Find("Award/AwardInfo/Cur")->Text(), "CHF");
  // The currency stands in two places, and one change in the form must reach both, or award and
  // project would disagree.
  EXPECT_EQ(controller->fileState().document.Find("PrjInfo/Cur")->Text(), "CHF");
  // The bill gives PrjInfo no CurLbl; by now it holds the label of AwardInfo. Only the short form
  // was changed, so the label still reads Euro.
  EXPECT_EQ(controller->fileState().document.Find("PrjInfo/CurLbl")->Text(), "Euro");
}

TEST_F(InfoFormTest, GeneralFormWithoutVat) {
  // Seven items still have unit prices, but without a VAT entry the form counts 0 of 10 as filled.
  start(infoBill(""));
  EXPECT_EQ(show<TX_Allgemein>(1).PositionsInfos->text().toStdString(),
            "Es sind 0 von 10 Positionen ausgefüllt.\nDie Umsatzsteuer ist nicht eingetragen.\nDas Angebot ist unvollständig.");
}

TEST_F(InfoFormTest, BidderTakesTheSettingsForAnEmptyAddress) {
  start(infoBill(""));
  // A reference to the live settings, so the later change of name1 is what the button takes over.
  BidderAddress& settings = controller->fileOperations().settings().bidder;
  // Set before the form is shown, because showing it already copies the settings into an empty
  // address.
  settings.street = QStringLiteral("Hauptstraße 1");
  TX_Bieter& f = show<TX_Bieter>(5);
  EXPECT_EQ(f.fields[0]->text().toStdString(), "Musterbau GmbH");
  const GaebElement* ctr = controller->fileState().document.Find("Award/CTR");
  // The bill has no CTR; showing the form created it.
  ASSERT_NE(ctr, nullptr);
  EXPECT_EQ(pathOf(ctr, "Address/Name1")->Text(), "Musterbau GmbH");
  // The takeover covers the address alone; the DP number is left for the user.
  EXPECT_EQ(rawTextOf(ctr, "DPNo"), "");
  // No handler is called here: the changed text alone stores the number.
  f.DVNummer->setText(QStringLiteral("4711"));
  EXPECT_EQ(rawTextOf(ctr, "DPNo"), "4711");
  settings.name1 = QStringLiteral("Neu AG");
  // The address is filled by now, so a mere showing would keep it; the button replaces it all the
  // same. The pointer ctr is read again afterwards, so the takeover must keep that element in
  // place.
  f.pushButtonUebernahme->click();
  EXPECT_EQ(pathOf(ctr, "Address/Name1")->Text(), "Neu AG");
  EXPECT_EQ(rawTextOf(ctr, "DPNo"), "4711") << "the DP number stays";
  EXPECT_TRUE(controller->fileState().modified);
}

TEST_F(InfoFormTest, BidderKeepsAFilledAddressAndEmptiesPostcodeZero) {
  start(infoBill(""));
  GaebElement* award = controller->fileState().document.Find("Award");
  // A phone number alone makes the address count as filled. Name1 then stays empty even though the
  // settings hold Musterbau GmbH.
  storeText(*award->GetOrCreate("CTR")->GetOrCreate("Address"), "Phone", "0123");
  storeText(*award->GetOrCreate("CTR")->GetOrCreate("Address"), "PCode", "0");
  TX_Bieter& f = show<TX_Bieter>(5);
  EXPECT_EQ(f.fields[0]->text().toStdString(), "") << "one filled field: no takeover";
  EXPECT_EQ(f.fields[8]->text().toStdString(), "0123");
  // A postcode of 0 is shown as an empty field, and storeData() below writes that empty text back
  // over the 0.
  EXPECT_EQ(f.fields[5]->text().toStdString(), "");
  f.storeData();
  EXPECT_EQ(controller->fileState().document.Find("Award/CTR/Address/PCode")->Text(), "");
  // The settings form changes the settings only.
  const std::string before = serialized();
  TX_Einstellung_Bieter& settings = show<TX_Einstellung_Bieter>(10);
  settings.fields[6]->setText(QStringLiteral("Musterstadt"));
  // The town reaches the settings as the text changes, while the serialized document stays the
  // same to the last character.
  EXPECT_EQ(controller->fileOperations().settings().bidder.town.toStdString(), "Musterstadt");
  EXPECT_EQ(serialized(), before);
}

TEST_F(InfoFormTest, ClientAwardFileAndProjectForms) {
  start(infoBill("", "<Cat>openproc</Cat><SubmLoc>Rathaus</SubmLoc>"));
  TX_Auftraggeber& client = show<TX_Auftraggeber>(4);
  const std::string before = serialized();
  // Filled a second time, so that the comparison below covers showing as well as leaving the form.
  client.showData();
  EXPECT_EQ(client.field("AuftraggeberZeile1")->text().toStdString(), "Gemeinde");
  // Name1 is shown trimmed, the street with its spaces as they stand in the bill.
  EXPECT_EQ(client.field("StrassePostfach")->text().toStdString(), " Markt 3 ");
  EXPECT_EQ(client.field("DVNummer")->text().toStdString(), "9");
  EXPECT_TRUE(client.field("Ort")->isReadOnly());
  // Moving to another node makes the client form go, which is when a form could still store its
  // entries.
  controller->selectNode(nullptr, 0);
  EXPECT_EQ(serialized(), before) << "the client form never changes the document";

  TX_Vergabe& award = show<TX_Vergabe>(3);
  EXPECT_EQ(award.Vergabeart->text().toStdString(), "Offenes Verfahren");
  EXPECT_EQ(award.Abgabeort->text().toStdString(), "Rathaus");
  // A procedure that the form does not know gets a fixed text instead of the raw value.
  EXPECT_EQ(procedureText(QStringLiteral("Sonstwas")).toStdString(), "Unbekanntes Verfahren");
  award.Angebotsdatum->setText(QStringLiteral("2027-01-15"));
  // BidDate was not in the bill; entering the date creates it.
  EXPECT_EQ(controller->fileState().document.Find("Award/AwardInfo/BidDate")->Text(), "2027-01-15");

  // No bid file was opened, so the test fills the file state by hand with what the form is to
  // display.
  controller->fileState().bidFormat = GaebFormat::Gaeb2000;
  controller->fileState().bidVersion = QStringLiteral("1.2");
  controller->fileState().bidVersionDate = QStringLiteral("5");
  controller->fileState().bidVersionYear = QStringLiteral("2004");
  TX_GAEB_Datei& file = show<TX_GAEB_Datei>(6);
  EXPECT_EQ(file.Version->text().toStdString(), "GAEB 2000");
  EXPECT_EQ(file.G2K_VersMonat->text().toStdString(), "5");
  EXPECT_EQ(file.G2K_VersJahr->text().toStdString(), "2004");
  controller->fileState().bidFormat = GaebFormat::Gaeb90;
  controller->fileState().bidVersion.clear();
  controller->fileState().bidVersionDate.clear();
  controller->fileState().bidVersionYear.clear();
  // The form does not follow the file state by itself here; showData() reads it again, and the
  // version field left from GAEB 2000 must become empty.
  file.showData();
  EXPECT_EQ(file.Version->text().toStdString(), "GAEB 90");
  EXPECT_EQ(file.G2K_Version->text().toStdString(), "");

  TX_Projekt& project = show<TX_Projekt>(2);
  EXPECT_EQ(project.Projektname->text().toStdString(), "P-1");
  EXPECT_EQ(project.Beschreibung->toPlainText().toStdString(), "");
  EXPECT_TRUE(project.Beschreibung->isReadOnly());
}

// The forms' texts in the program's language: German as its texts are, English from the staged
// catalogue the program installs where English is chosen.
TEST_F(InfoFormTest, TextsInTheChosenLanguage) {
  // findChild() looks the label up by its object name and gives null for an unknown one, so these
  // names must stay in step with the forms.
  const auto label = [](QWidget& form, const char* name) {
    return form.findChild<QLabel*>(QLatin1String(name))->text();
  };
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "German");
    // Declared ahead of start(), so the English texts are in place when the forms are built, and
    // it lives until the pass ends, after TearDown() has closed them.
    std::optional<qem::testing::InstalledCatalogue> catalogue;
    if (english) {
      catalogue.emplace(QEM_TENDRIX_CATALOGUE);
      ASSERT_TRUE(catalogue->installed()) << QEM_TENDRIX_CATALOGUE;
    }
    start(infoBill("", "<Cat>SelectCall</Cat>"));
    const auto expect = [english](const QString& shown, const char* german, const char* inEnglish) {
      EXPECT_EQ(shown.toStdString(), english ? inEnglish : german);
    };
    expect(show<TX_Allgemein>(1).GaebVersion->text(), "Keine Datei geladen.", "No file loaded.");
    expect(show<TX_Vergabe>(3).Vergabeart->text(), "Beschränkte Ausschreibung",
           "Restricted invitation to tender");
    expect(label(show<TX_Auftraggeber>(4), "StrassePostfachLabel"),
           "Straße/Postfach:", "Street/P.O. box:");
    expect(label(show<TX_Bieter>(5), "StrassePostfachLabel"),
           "Straße/Postfach:", "Street/P.O. box:");
    expect(label(show<TX_Einstellung_Bieter>(10), "PlzOrtLabel"), "PLZ - Ort:", "Postcode - Town:");
    // start() runs twice in this test, so the first window and controller are taken down in
    // between. gtest calls TearDown() once more at the end, when both pointers are already null.
    TearDown();
  }
}

}  // namespace
}  // namespace tendrix::test
