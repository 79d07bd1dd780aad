// Section and bill totals: the synthetic bid in its three formats and a generated bill against
// make_tender.py's net total; discounts, lump sums, VAT, exclusions; the currency.
#include "tender/bidding/calc/totals.h"

#include <gtest/gtest.h>

#include "platform/gaeb/gaeb_model.h"
#include "tender/bidding/calc/completion.h"
#include "tender/bidding/calc/labels.h"
#include "tender/bidding/calc/tests/bill_fixture.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/gaeb/priced_bill.h"

namespace tendrix {
namespace {

using platform::gaeb::GAEB_GAEB;
using test::Bill;
using test::GXML_GAEB;
using test::ById;
using test::Child;
using test::DataFile;

// Any of the three formats as the bidding side holds it: DA XML (GAEB 90 and GAEB 2000
// transferred by the layer).
std::unique_ptr<GXML_GAEB> ReadAsXml(const std::string& path, GAEB_GAEB* tender = nullptr) {
  // The document is returned even if reading fails. The checks are EXPECT and not ASSERT because
  // the function returns a value, which ASSERT does not allow.
  auto doc = std::make_unique<GXML_GAEB>();
  // DA XML needs no transfer, so tender plays no part on this path.
  if (path.ends_with(".x83") || path.ends_with(".x84")) {
    EXPECT_TRUE(doc->Read(path)) << path;
    return doc;
  }
  GAEB_GAEB model;
  // Option and callback are set before Read, so that they are in force while the file is read and
  // transferred.
  model.SetOption("enableGaeb90");
  // The callback hands out the caller's pointer; the tender stays the caller's and must outlive
  // this call.
  if (tender) model.SetTenderDocumentCallback([tender] { return tender; });
  EXPECT_TRUE(model.Read(path)) << path;
  EXPECT_TRUE(model.TransferToXml(*doc, "3.1")) << path;
  return doc;
}

TEST(Totals, SyntheticBidInEveryFormatAddsUpToItsTotals) {
  // The tender in GAEB 90 serves as the companion for the bids that are not XML. The quantities
  // for recomputing come from its XML form, read once for the three bids.
  GAEB_GAEB tender;
  tender.SetOption("enableGaeb90");
  ASSERT_TRUE(tender.Read(DataFile("tender.d83")));
  auto quantities = ReadAsXml(DataFile("tender.x83"));
  for (const char* file : {"bid.x84", "bid.p84", "bid.d84"}) {
    SCOPED_TRACE(file);
    auto bid = ReadAsXml(DataFile(file), &tender);
    GaebElement* boq = bid->Find("Award/BoQ");
    ASSERT_NE(boq, nullptr);
    // The bid as it came, its stored item totals added up; then the tender with the bid's
    // prices, every item recomputed from its quantity.
    TX_CalcSettings settings;
    TX_Totals totals(settings);
    // With false the item totals are taken as stored and not recomputed from quantity and price.
    const TotalsAmounts stored = totals.calculateBoQ(*boq, false);
    EXPECT_EQ(stored.total.text.toStdString(), "10283.75");
    EXPECT_EQ(stored.gross.text.toStdString(), "12237.66");

    GXML_GAEB priced;
    // Each pass prices its own copy, so the prices of one bid cannot carry over to the next and
    // hide an item that was not priced.
    priced.CopyFrom(*quantities);
    // The returned count shows that each of the five items received its price; fewer would still
    // give a total, only a wrong one.
    ASSERT_EQ(qem::testing::TakeOverUnitPrices(priced, *bid), 5);
    // The VAT rate is set by hand because only unit prices were taken over. 19 % of 10283.75 is
    // 1953.9125, rounded to 1953.91, which gives 12237.66 gross.
    priced.Ensure("Award/BoQ/BoQInfo/Totals/VAT")->SetText("19.00");
    GaebElement& pricedBoq = *priced.Find("Award/BoQ");
    // With true the results are also written into the document: the sections come to 2160.00 and
    // 8123.75, together 10283.75.
    const TotalsAmounts record = totals.calculateBoQ(pricedBoq, true);
    EXPECT_EQ(Child(ById(priced, "C01"), "Totals/Total"), "2160.00");
    EXPECT_EQ(Child(ById(priced, "C02"), "Totals/Total"), "8123.75");
    GaebElement& sums = *priced.Find("Award/BoQ/BoQInfo/Totals");
    EXPECT_EQ(Child(sums, "Total"), "10283.75");
    EXPECT_EQ(Child(sums, "TotAfterDisc"), "10283.75");
    EXPECT_EQ(Child(sums, "TotalGross"), "12237.66");
    // Child gives "-" for an element that is not there. Without a discount neither field is
    // written, and the total after discount equals the total.
    EXPECT_EQ(Child(sums, "DiscountPcnt"), "-");
    EXPECT_EQ(Child(sums, "DiscountAmt"), "-");
    EXPECT_EQ(record.vatAmount.text.toStdString(), "1953.91");
    EXPECT_EQ(record.net.text.toStdString(), "10283.75");
  }
}

TEST(Totals, GeneratedBillGivesTheGeneratorsNetTotalToTheCent) {
  qem::testing::TempFolder folder("generated");
  // 40 sections of 50 items each, written as a tender and the bid that belongs to it.
  const auto made = qem::testing::RunCommand(
      {"python3", QEM_MAKE_TENDER, folder.path().string(), "40", "50", "--formats", "x83,x84"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  // The 10 is the length of "net total ". The length of the number is measured from the start of
  // the output, so that line must come first.
  const std::string net = made.output.substr(made.output.find("net total ") + 10, made.output.find('\n') - 10);
  GXML_GAEB tender, bid;
  ASSERT_TRUE(tender.Read(folder.File("tender.x83")));
  ASSERT_TRUE(bid.Read(folder.File("bid.x84")));
  // The 2000 items must all have found their price before the totals are worth comparing.
  ASSERT_EQ(qem::testing::TakeOverUnitPrices(tender, bid), 40 * 50);
  TX_CalcSettings settings;
  const TotalsAmounts record = TX_Totals(settings).calculateBoQ(*tender.Find("Award/BoQ"), true);
  EXPECT_EQ(record.total.text.toStdString(), net);
  // Every section equals the bid's stored section total.
  for (int c = 1; c <= 40; ++c) {
    // The generator's section identifiers have two digits, C01 to C40.
    const std::string id = "C" + std::string(c < 10 ? "0" : "") + std::to_string(c);
    EXPECT_EQ(Child(ById(tender, id), "Totals/Total"), Child(ById(bid, id), "Totals/Total")) << id;
  }
}

// A third party's pair: a base item and its alternative, a provisional item without total and
// a lump sum; the bid's own totals are the peer.
TEST(Totals, SamplePairWithAlternativesAndProvisionalItems) {
  const std::string dir = test::SamplesDir();
  if (dir.empty()) GTEST_SKIP() << "the shared GAEB samples are absent";
  GXML_GAEB tender, bid;
  ASSERT_TRUE(tender.Read(dir + "/gpl-gaeb-for-pascal/process-request.x83"));
  ASSERT_TRUE(bid.Read(dir + "/gpl-gaeb-for-pascal/process-bid.x84"));
  // The count includes the alternative and the provisional item: they take a unit price too,
  // though they get no item total below.
  ASSERT_EQ(qem::testing::TakeOverUnitPrices(tender, bid), 5);
  TX_CalcSettings settings;
  TX_Totals totals(settings);
  const TotalsAmounts record = totals.calculateBoQ(*tender.Find("Award/BoQ"), true);
  EXPECT_EQ(record.total.text.toStdString(), Child(*bid.Find("Award/BoQ/BoQInfo/Totals"), "Total"));
  for (const char* id : {"C1", "C2"}) EXPECT_EQ(Child(ById(tender, id), "Totals/Total"), Child(ById(bid, id), "Totals/Total")) << id;
  EXPECT_EQ(Child(ById(tender, "I3"), "IT"), "-") << "an alternative not accepted";
  EXPECT_EQ(Child(ById(tender, "I4"), "IT"), "-") << "provisional without total";
  // The bidder's choice: the alternative instead of its base.
  ById(tender, "I2").GetOrCreate("Accepted")->SetText("BasReject");
  ById(tender, "I3").GetOrCreate("Accepted")->SetText("AltAccept");
  EXPECT_EQ(totals.calculateSection(ById(tender, "C1"), true).total.text.toStdString(), "73.00");
}

// A section of 1000.00 (one item) inside a bill, discounts and lump sums as given.
std::unique_ptr<GXML_GAEB> Section(const std::string& totals, const std::string& sectionExtra = {}) {
  // 10 times 100 makes 1000.00, so a percentage can be read off as an amount: 3 % is 30.00. The
  // given elements go into the section's Totals beside the computed ones.
  return Bill("", "<BoQCtgy ID=\"C\" RNoPart=\"1\">" + sectionExtra +
                      "<BoQBody><Itemlist><Item ID=\"I\"><Qty>10</Qty><UP>100</UP></Item></Itemlist></BoQBody>"
                      "<Totals>" + totals + "</Totals></BoQCtgy>");
}

// A section's discount is led either by the percentage or by the amount. The leading one stays as
// entered, the other is computed for display and removed from the document.
TEST(Totals, SectionDiscountsLumpSumAndVat) {
  struct Case {
    const char* name;
    const char* totals;
    // True where the percentage leads, false where the amount does.
    bool percentMode;
    const char* shownPercent;
    const char* shownAmount;
    const char* keptPercent;  // "-" removed
    const char* keptAmount;
    const char* after;
    const char* vat;
    const char* gross;
  };
  // 30 entered as an amount shows as 3.00 percent of 1000.00, and the amount stays "30" as typed.
  // A lump sum does not change the total after discount, which remains 970.00, but VAT and gross
  // start from it: 19 % of 950 is 180.50, giving 1130.50. A percentage of 0.00 on a section is an
  // entry like any other and is kept.
  const Case kCases[] = {
      {"3 %", "<DiscountPcnt>3</DiscountPcnt><VAT>19</VAT>", true, "3", "30.00", "3", "-", "970.00", "184.30", "1154.30"},
      {"30.00 as amount", "<DiscountAmt>30</DiscountAmt><VAT>19</VAT>", false, "3.00", "30", "-", "30", "970.00",
       "184.30", "1154.30"},
      {"both: percent wins", "<DiscountPcnt>5</DiscountPcnt><DiscountAmt>30</DiscountAmt>", true, "5", "50.00", "5", "-",
       "950.00", "0.00", "950.00"},
      {"lump sum replaces the net", "<DiscountPcnt>3</DiscountPcnt><TotalLSUM>950</TotalLSUM><VAT>19</VAT>", true, "3",
       "30.00", "3", "-", "970.00", "180.50", "1130.50"},
      {"0.00 kept on a section", "<DiscountPcnt>0.00</DiscountPcnt>", true, "0.00", "0.00", "0.00", "-", "1000.00",
       "0.00", "1000.00"},
  };
  TX_CalcSettings settings;
  TX_Totals totals(settings);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto doc = Section(c.totals);
    GaebElement& section = ById(*doc, "C");
    const TotalsAmounts r = totals.calculateSection(section, true);
    EXPECT_EQ(r.total.text.toStdString(), "1000.00");
    EXPECT_EQ(r.percentMode, c.percentMode);
    EXPECT_EQ(r.discountPercent.text.toStdString(), c.shownPercent);
    EXPECT_EQ(r.discountAmount.text.toStdString(), c.shownAmount);
    EXPECT_EQ(Child(section, "Totals/DiscountPcnt"), c.keptPercent);
    EXPECT_EQ(Child(section, "Totals/DiscountAmt"), c.keptAmount);
    EXPECT_EQ(Child(section, "Totals/TotAfterDisc"), c.after);
    EXPECT_EQ(r.vatAmount.text.toStdString(), c.vat);
    EXPECT_EQ(Child(section, "Totals/TotalGross"), c.gross);
    // The bill adds what the section's customer pays net: lump sum, else after discount.
    const TotalsAmounts bill = totals.calculateBoQ(*doc->Find("Award/BoQ"), false);
    EXPECT_EQ(bill.total.value, r.net.value);
  }
}

TEST(Totals, ZeroSectionWithAmountAndBillWithoutDiscount) {
  TX_CalcSettings settings;
  TX_Totals totals(settings);
  // An amount on a section that totals zero: the percentage cannot be formed by dividing by the
  // total, so it shows 0.00. The amount is still deducted, which makes the result negative.
  auto empty = Bill("", "<BoQCtgy ID=\"C\" RNoPart=\"1\"><BoQBody/><Totals><DiscountAmt>25</DiscountAmt></Totals></BoQCtgy>");
  const TotalsAmounts r = totals.calculateSection(ById(*empty, "C"), true);
  EXPECT_EQ(r.discountPercent.text.toStdString(), "0.00");
  EXPECT_EQ(Child(ById(*empty, "C"), "Totals/TotAfterDisc"), "-25.00");

  // On the bill itself a percentage of 0.00 means no discount, unlike on a section. It still
  // outranks the amount, so the 12 is not deducted, both entries are removed and the gross stays
  // 10.00.
  auto doc = Bill("<Totals><DiscountPcnt>0.00</DiscountPcnt><DiscountAmt>12</DiscountAmt></Totals>",
                  "<Itemlist><Item ID=\"I\"><Qty>1</Qty><UP>10</UP></Item></Itemlist>");
  const TotalsAmounts bill = totals.calculateBoQ(*doc->Find("Award/BoQ"), true);
  EXPECT_EQ(Child(doc->Root(), "Award/BoQ/BoQInfo/Totals/DiscountPcnt"), "-");
  EXPECT_EQ(Child(doc->Root(), "Award/BoQ/BoQInfo/Totals/DiscountAmt"), "-");
  EXPECT_TRUE(bill.discountPercent.text.isEmpty());
  EXPECT_TRUE(bill.discountAmount.text.isEmpty());
  EXPECT_EQ(Child(doc->Root(), "Award/BoQ/BoQInfo/Totals/TotalGross"), "10.00");
}

TEST(Totals, ExcludedEntriesAddNothingAndLoseTheirItemTotal) {
  // Section A is left out as a whole by NotApplBoQ, item IX by being provisional without total. M
  // is a surcharge of 10 % on the items of its section.
  auto doc = Bill("",
                  "<BoQCtgy ID=\"A\" RNoPart=\"1\"><NotApplBoQ>Yes</NotApplBoQ><BoQBody><Itemlist>"
                  "<Item ID=\"IA\"><Qty>1</Qty><UP>1000</UP><IT>1000.00</IT></Item></Itemlist></BoQBody>"
                  "<Totals><Total>1000.00</Total></Totals></BoQCtgy>"
                  "<BoQCtgy ID=\"B\" RNoPart=\"2\"><BoQBody><Itemlist>"
                  "<Item ID=\"IB\"><Qty>2</Qty><UP>10</UP><IT>20.00</IT></Item>"
                  "<Item ID=\"IX\"><Provis>WithoutTotal</Provis><Qty>1</Qty><UP>7</UP><IT>7.00</IT></Item>"
                  "<MarkupItem ID=\"M\"><MarkupType>AllInCat</MarkupType><Markup>10</Markup></MarkupItem>"
                  "</Itemlist></BoQBody></BoQCtgy>");
  TX_CalcSettings settings;
  TX_Totals totals(settings);
  // Without recomputation the excluded item still loses its IT when its list is summed.
  EXPECT_EQ(totals.itemListTotal(ById(*doc, "B").FirstChild("BoQBody")->FirstChild("Itemlist"), false), 20.0);
  EXPECT_EQ(Child(ById(*doc, "IX"), "IT"), "-");
  // The 1000.00 of section A stays in its Totals but is not added to the bill.
  const TotalsAmounts bill = totals.calculateBoQ(*doc->Find("Award/BoQ"), true);
  EXPECT_EQ(bill.total.text.toStdString(), "22.00");  // 20 and its 10 % surcharge
  EXPECT_EQ(Child(ById(*doc, "A"), "Totals/Total"), "1000.00") << "an omitted section is not recomputed";
  EXPECT_FALSE(TX_Totals::hasDiscount(doc->Root()));
  // A discount on a single item is enough for the whole document to count as discounted. Section A
  // holds none, so the question put to it is still answered with no.
  ById(*doc, "IB").GetOrCreate("DiscountPcnt")->SetText("2");
  EXPECT_TRUE(TX_Totals::hasDiscount(doc->Root()));
  EXPECT_FALSE(TX_Totals::hasDiscount(ById(*doc, "A")));
}

TEST(Totals, CurrencyFromAwardOrProjectElseEuroWithOneNotice) {
  std::vector<QString> notices;
  TX_CalcSettings settings;
  // The callback also checks the kind, so any other notice would fail the test.
  TX_Totals totals(settings, [&](TX_NoticeKind kind, const QString& text) {
    EXPECT_EQ(kind, TX_NoticeKind::CurrencySet);
    notices.push_back(text);
  });
  // The award has an empty AwardInfo while the project names its currency.
  auto chf = Bill("", "", "<AwardInfo/>", "<Cur>CHF</Cur><CurLbl>Franken</CurLbl>");
  // The flag chooses between the short code and the label.
  EXPECT_EQ(totals.currencyText(chf->Root(), false).toStdString(), "CHF");
  EXPECT_EQ(totals.currencyText(chf->Root(), true).toStdString(), "Franken");
  // The project's currency is only read, not copied into the award.
  EXPECT_EQ(Child(chf->Root(), "Award/AwardInfo/Cur"), "-");
  EXPECT_TRUE(notices.empty());

  auto none = Bill("", "", "<AwardInfo/>");
  // Asking for the label first is deliberate: it finds nothing and leaves the document alone. Only
  // the request for the code below sets the euro, with code and label, and would give the label a
  // value.
  EXPECT_TRUE(totals.currencyText(none->Root(), true).isEmpty());
  EXPECT_EQ(totals.currencyText(none->Root(), false).toStdString(), "EUR");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].toStdString(), "Währung auf EUR gesetzt!");
  EXPECT_EQ(Child(none->Root(), "Award/AwardInfo/CurLbl"), "Euro");
  EXPECT_EQ(totals.currencyText(none->Root(), false).toStdString(), "EUR");
  EXPECT_EQ(notices.size(), 1u) << "set once, found afterwards";

  // Without an AwardInfo there is no place to store a currency, so the answer stays empty instead
  // of EUR.
  auto bare = Bill("", "");
  EXPECT_TRUE(totals.currencyText(bare->Root(), false).isEmpty());
}

// Far deeper than any bill: sections and items nested thousands of levels (deeper than the
// reader takes a file; a tree a program builds may be so) compute, count and label without
// exhausting the stack.
TEST(Totals, DeepNestingIsNoCrash) {
  constexpr int kDepth = 20000;
  auto doc = Bill("<BoQBkdn><Type>BoQLevel</Type></BoQBkdn><BoQBkdn><Type>Item</Type></BoQBkdn>", "");
  GaebElement* body = doc->Find("Award/BoQ/BoQBody");
  ASSERT_NE(body, nullptr);
  // The loop goes down by moving body to the newest section, so building the tree needs no
  // recursion itself.
  for (int i = 0; i < kDepth; ++i) {
    GaebElement* section = body->AppendElement("BoQCtgy");
    section->SetAttribute("RNoPart", "1");
    body = section->AppendElement("BoQBody");
  }
  // Three items one inside the other, of which only the outermost has a quantity and a price.
  ASSERT_TRUE(body->SetMarkup(
      "<Itemlist><Item ID=\"deep\" RNoPart=\"1\"><Qty>1</Qty><UP>2</UP><Item><Item/></Item></Item></Itemlist>"));
  TX_CalcSettings settings;
  TX_Totals totals(settings);
  const TotalsAmounts record = totals.calculateBoQ(*doc->Find("Award/BoQ"), true);
  // The item would be worth 2.00, but it lies below the depth to which sections are recomputed.
  // The sections there have no stored total, so nothing is added.
  EXPECT_EQ(record.total.text.toStdString(), "0.00") << "sections below the limit add their stored totals";
  // The item sits below all 20000 sections, so this also tries a question about a single node at
  // full depth.
  EXPECT_TRUE(TX_Amounts::countsInTotal(ById(*doc, "deep")));
  TX_Completion completion(settings);
  EXPECT_EQ(TX_Completion::countItems(doc->Root()), 3);
  // The priced outer item counts as open as well, because the items inside it have no price.
  EXPECT_EQ(completion.countOpen(doc->Root(), false), 3) << "the priced item holds two open ones";
  // The breakdown has one section level and one item level, so the number has two parts however
  // deep the sections go.
  EXPECT_EQ(TX_Labels::ordinalNumber(&ById(*doc, "deep")).toStdString(), "1.1");
  EXPECT_FALSE(TX_Totals::hasDiscount(doc->Root()));
  // This comes last because it takes the prices away that the counts above depend on.
  TX_Completion::removeBidderEntries(doc->Root());
  EXPECT_EQ(Child(ById(*doc, "deep"), "UP"), "-");
}

TEST(Totals, MissingStructureGivesZeroNeverACrash) {
  TX_CalcSettings settings;
  TX_Totals totals(settings);
  auto doc = test::Xml("<GAEB><Award><BoQ ID=\"B\"/></Award></GAEB>");
  // The bill has neither a body nor a BoQInfo. It totals zero, and the totals structure is created
  // to hold the result.
  const TotalsAmounts r = totals.calculateBoQ(*doc->Find("Award/BoQ"), true);
  EXPECT_EQ(r.total.text.toStdString(), "0.00");
  EXPECT_EQ(totals.itemListTotal(nullptr, true), 0.0);
  EXPECT_NE(doc->Find("Award/BoQ/BoQInfo/Totals/Total"), nullptr);
}

}  // namespace
}  // namespace tendrix
