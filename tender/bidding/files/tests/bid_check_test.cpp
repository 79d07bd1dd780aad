// The consistency check of a bid against its tender, on the synthetic pair and inline variants,
// in both twins; its report in the language the program chose.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/gaeb_model.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/files/bid_check_2000.h"
#include "tender/bidding/files/bid_check_xml.h"
#include "tender/bidding/files/tests/files_application.h"
#include "testing/files.h"
#include "testing/qt_catalogue.h"

namespace tendrix {
namespace {

using platform::gaeb::GXML_GAEB;

std::string checkData(const char* name) { return std::string(QEM_GAEB_TEST_DATA) + "/" + name; }

// The ASSERT macros need a function returning void, which is why the documents are filled through
// references.
void readPair(GXML_GAEB& tender, GXML_GAEB& bid) {
  ASSERT_TRUE(tender.Read(checkData("tender.x83")));
  ASSERT_TRUE(bid.Read(checkData("bid.x84")));
}

// The check does more than compare: it writes the bid's values into the tender document. The
// totals and the unit price are therefore looked up in the tender, not in the bid.
TEST(TendrixBidCheckXml, CleanPairCopiesPricesAndReportsNothing) {
  GXML_GAEB tender, bid;
  readPair(tender, bid);
  TX_AngebotsAbgleichXml checker(tender, bid);
  EXPECT_TRUE(checker.check(QStringLiteral("tender.x83"), QStringLiteral("bid.x84")));
  // No line feed follows this sentence here, unlike in messageProtocol, whose text for an empty
  // list ends with one.
  EXPECT_EQ(checker.report(), QStringLiteral("Es sind keine Fehler aufgetreten."));
  EXPECT_EQ(rawTextOf(tender.Find("Award/BoQ/BoQInfo/Totals"), "Total"), "10283.75");
  EXPECT_EQ(rawTextOf(tender.Find("Award/BoQ/BoQInfo/Totals"), "VAT"), "19.00");
  EXPECT_FALSE(rawTextOf(tender.Find("Award/BoQ/BoQBody/BoQCtgy/BoQBody/Itemlist/Item"), "UP").empty());
}

// A differing breakdown makes check answer false, yet it does not stop the run: the first item's
// unit price still has to arrive in the tender.
TEST(TendrixBidCheckXml, BreakdownLengthDiffersButPricesAreCopied) {
  GXML_GAEB tender, bid;
  readPair(tender, bid);
  // The bid's first level three long where the tender's is two: "01" becomes " 01"-like.
  bid.Find("Award/BoQ/BoQInfo/BoQBkdn/Length")->SetText("3");
  TX_AngebotsAbgleichXml checker(tender, bid);
  EXPECT_FALSE(checker.check(QStringLiteral("T.x83"), QStringLiteral("B.x84")));
  const QString report = checker.report();
  // The tender's value stands first, then the bid's: 2 in the tender against the 3 set above.
  EXPECT_TRUE(report.startsWith(QStringLiteral("Gliederung stimmt nicht überein (Length) (2,3)\n"))) << report.toStdString();
  // The names given to check are only quoted in the closing line; they need not be the names of
  // the files that were read.
  EXPECT_TRUE(report.endsWith(QStringLiteral("Die DA84 Datei (B.x84) gehört nicht zur DA83 Datei (T.x83).\n")));
  EXPECT_FALSE(rawTextOf(tender.Find("Award/BoQ/BoQBody/BoQCtgy/BoQBody/Itemlist/Item"), "UP").empty());
}

// An item that only the bid has is reported but does not make the bid foreign, so check still
// answers true.
TEST(TendrixBidCheckXml, ExtraBidItemIsReportedLast) {
  GXML_GAEB tender, bid;
  readPair(tender, bid);
  auto* list = bid.Find("Award/BoQ/BoQBody/BoQCtgy/BoQBody/Itemlist");
  ASSERT_NE(list, nullptr);
  auto* extra = list->AppendElement("Item");
  // The report puts the category's number in front, so this part appears as "01.9990".
  extra->SetAttribute("RNoPart", "9990");
  storeNumber(*extra, "UP", 1);
  TX_AngebotsAbgleichXml checker(tender, bid);
  EXPECT_TRUE(checker.check(QStringLiteral("T"), QStringLiteral("B")));
  EXPECT_TRUE(checker.report().endsWith(QStringLiteral("Position [01.9990] nicht referenziert.\n")))
      << checker.report().toStdString();
}

TEST(TendrixBidCheckXml, BlanksInAnOrdinalNumberReadAsZeros) {
  GXML_GAEB tender, bid;
  readPair(tender, bid);
  // "01.  10" in the bid names the tender's "01.0010".
  auto* item = bid.Find("Award/BoQ/BoQBody/BoQCtgy/BoQBody/Itemlist/Item");
  // Pins the fixture's number, since the test only makes sense if "  10" replaces exactly "0010".
  ASSERT_EQ(item->AttributeText("RNoPart"), "0010");
  item->SetAttribute("RNoPart", "  10");
  // A price set here proves that the value found in the tender came from this item. 7.125 is exact
  // in binary, so comparing it as text is reliable.
  storeNumber(*item, "UP", 7.125);
  TX_AngebotsAbgleichXml checker(tender, bid);
  EXPECT_TRUE(checker.check(QStringLiteral("T"), QStringLiteral("B")));
  // The blanks are accepted without any message, not merely tolerated with a warning.
  EXPECT_EQ(checker.report(), QStringLiteral("Es sind keine Fehler aufgetreten."));
  EXPECT_EQ(rawTextOf(tender.Find("Award/BoQ/BoQBody/BoQCtgy/BoQBody/Itemlist/Item"), "UP"), "7.125");
}

// Sets up the three conditions together: the tender's unit is "PSCH", the bid's unit price is 0
// and its total is 1200. The tender's unit price must then become 1200.
TEST(TendrixBidCheckXml, LumpSumWithoutUnitPriceTakesTheTotal) {
  GXML_GAEB tender, bid;
  readPair(tender, bid);
  auto* tenderItem = tender.Find("Award/BoQ/BoQBody/BoQCtgy/BoQBody/Itemlist/Item");
  auto* bidItem = bid.Find("Award/BoQ/BoQBody/BoQCtgy/BoQBody/Itemlist/Item");
  storeText(*tenderItem, "QU", "PSCH");
  storeNumber(*bidItem, "UP", 0);
  storeNumber(*bidItem, "IT", 1200);
  TX_AngebotsAbgleichXml checker(tender, bid);
  // The substitution is a notice in the report, not a failure.
  EXPECT_TRUE(checker.check(QStringLiteral("T"), QStringLiteral("B")));
  EXPECT_EQ(checker.report(), QStringLiteral("Pauschalposition [01.0010] der EP war 0 und wurde aus dem GB übernommen.\n"));
  EXPECT_EQ(numberOf(tenderItem, "UP"), 1200);
}

TEST(TendrixBidCheckXml, MissingStructureEndsTheCheck) {
  GXML_GAEB tender, bid;
  readPair(tender, bid);
  // Takes the whole information element out of the bid, so the check has no breakdown to compare
  // with the tender's.
  bid.Find("Award/BoQ")->Remove(bid.Find("Award/BoQ/BoQInfo"));
  TX_AngebotsAbgleichXml checker(tender, bid);
  EXPECT_FALSE(checker.check(QStringLiteral("T"), QStringLiteral("B")));
  EXPECT_TRUE(checker.report().startsWith(QStringLiteral("LV Informationen fehlt.\n")));
}

// The report the bidder reads in the protocol: German as the program's texts are, English from
// the staged catalogue the program installs where English is chosen.
TEST(TendrixBidCheckXml, ReportInTheChosenLanguage) {
  // Qt installs translators on the application object, so it has to exist before a catalogue is
  // put in.
  filesApplication();
  using Change = void (*)(GXML_GAEB & tender, GXML_GAEB & bid);
  // Each case alters a fresh pair and names the result of check and the full report in both
  // languages. The lambdas capture nothing, which lets them convert to the plain function pointer
  // Change.
  const struct {
    const char* name;
    Change change;
    bool belongs;
    const char* german;
    const char* english;
  } kCases[] = {
      {"clean pair", [](GXML_GAEB&, GXML_GAEB&) {}, true, "Es sind keine Fehler aufgetreten.",
       "No errors occurred."},
      {"breakdown length",
       [](GXML_GAEB&, GXML_GAEB& bid) {
         bid.Find("Award/BoQ/BoQInfo/BoQBkdn/Length")->SetText("3");
       },
       false,
       "Gliederung stimmt nicht überein (Length) (2,3)\nDie DA84 Datei (B) gehört nicht zur DA83 "
       "Datei (T).\n",
       "Breakdown does not match (Length) (2,3)\nThe DA84 file (B) does not belong to the DA83 "
       "file (T).\n"},
      {"bid without its information",
       [](GXML_GAEB&, GXML_GAEB& bid) {
         bid.Find("Award/BoQ")->Remove(bid.Find("Award/BoQ/BoQInfo"));
       },
       false, "LV Informationen fehlt.\nDie DA84 Datei (B) gehört nicht zur DA83 Datei (T).\n",
       "BoQ information is missing.\nThe DA84 file (B) does not belong to the DA83 file (T).\n"},
      {"item the bid lacks",
       [](GXML_GAEB&, GXML_GAEB& bid) {
         // Renumbering one bid item yields two lines: the tender's 01.0010 finds no partner, and
         // the bid's 01.9990 is left over. Neither makes check answer false.
         bid.Find("Award/BoQ/BoQBody/BoQCtgy/BoQBody/Itemlist/Item")
             ->SetAttribute("RNoPart", "9990");
       },
       true, "Position [01.0010] nicht gefunden.\nPosition [01.9990] nicht referenziert.\n",
       "Item [01.0010] not found.\nItem [01.9990] not referenced.\n"},
      {"lump sum",
       [](GXML_GAEB& tender, GXML_GAEB& bid) {
         storeText(*tender.Find("Award/BoQ/BoQBody/BoQCtgy/BoQBody/Itemlist/Item"), "QU", "PSCH");
         auto* item = bid.Find("Award/BoQ/BoQBody/BoQCtgy/BoQBody/Itemlist/Item");
         storeNumber(*item, "UP", 0);
         storeNumber(*item, "IT", 1200);
       },
       true, "Pauschalposition [01.0010] der EP war 0 und wurde aus dem GB übernommen.\n",
       "Lump-sum item [01.0010]: the unit price was 0 and was taken from the total.\n"},
  };
  for (const bool english : {false, true}) {
    // Lives for one language pass and is filled only for English, so the German pass sees the
    // texts as they stand in the source.
    std::optional<qem::testing::InstalledCatalogue> catalogue;
    if (english) {
      catalogue.emplace(QEM_TENDRIX_CATALOGUE);
      ASSERT_TRUE(catalogue->installed()) << QEM_TENDRIX_CATALOGUE;
    }
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (english ? ", English" : ", German"));
      // Read anew for each case, because both the change and the check modify the documents.
      GXML_GAEB tender, bid;
      readPair(tender, bid);
      c.change(tender, bid);
      TX_AngebotsAbgleichXml checker(tender, bid);
      EXPECT_EQ(checker.check(QStringLiteral("T"), QStringLiteral("B")), c.belongs);
      EXPECT_EQ(checker.report().toStdString(), english ? c.english : c.german);
    }
  }
}

// Runs the GAEB 2000 pair and the GAEB 90 pair through the same check and expects the total that
// the DA XML pair gives, 10283.75.
TEST(TendrixBidCheck2000, GaebTwinTakesTheBidOver) {
  for (const auto& [tenderFile, bidFile] : {std::pair{"tender.p83", "bid.p84"}, std::pair{"tender.d83", "bid.d84"}}) {
    SCOPED_TRACE(bidFile);
    platform::gaeb::GAEB_GAEB tender, bid;
    // The .p pair does not depend on this option: the next test reads it without setting it.
    tender.SetOption("enableGaeb90");
    bid.SetOption("enableGaeb90");
    // Set before the bid is read, so the library can ask for the tender while reading. The lambda
    // refers to tender, which is declared before bid and therefore outlives it.
    bid.SetTenderDocumentCallback([&tender] { return &tender; });
    ASSERT_TRUE(tender.Read(checkData(tenderFile)));
    ASSERT_TRUE(bid.Read(checkData(bidFile)));
    TX_AngebotsAbgleich2000 checker(tender, bid);
    EXPECT_TRUE(checker.check(QString::fromUtf8(tenderFile), QString::fromUtf8(bidFile)));
    EXPECT_EQ(checker.report(), QStringLiteral("Es sind keine Fehler aufgetreten."));
    GXML_GAEB merged;
    // Converted so that the total can be looked up by the same path as in the DA XML tests.
    ASSERT_TRUE(tender.TransferToXml(merged));
    EXPECT_EQ(rawTextOf(merged.Find("Award/BoQ/BoQInfo/Totals"), "Total"), "10283.75");
  }
}

TEST(TendrixBidCheck2000, BreakdownLengthDiffersInTheGaeb2000Wording) {
  platform::gaeb::GAEB_GAEB tender, bid;
  ASSERT_TRUE(tender.Read(checkData("tender.p83")));
  ASSERT_TRUE(bid.Read(checkData("bid.p84")));
  // Through DA XML: the bid's first breakdown level made three long.
  GXML_GAEB bidXml;
  ASSERT_TRUE(bid.TransferToXml(bidXml));
  bidXml.Find("Award/BoQ/BoQInfo/BoQBkdn/Length")->SetText("3");
  // Brings the altered breakdown back into the GAEB model, which is what the checker takes.
  ASSERT_TRUE(bid.TakeFromXml(bidXml));
  TX_AngebotsAbgleich2000 checker(tender, bid);
  EXPECT_FALSE(checker.check(QStringLiteral("T.p83"), QStringLiteral("B.p84")));
  // This twin's line lacks the "(Length)" that the DA XML check writes before the two values.
  EXPECT_TRUE(checker.report().startsWith(QStringLiteral("Gliederung stimmt nicht überein (2,3)\n")))
      << checker.report().toStdString();
  EXPECT_TRUE(checker.report().endsWith(QStringLiteral("Die DA84 Datei (B.p84) gehört nicht zur DA83 Datei (T.p83).\n")));
}

}  // namespace
}  // namespace tendrix
