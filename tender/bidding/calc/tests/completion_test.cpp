// Completeness, entry counts, bidder complements and the removal of bidder entries.
#include "tender/bidding/calc/completion.h"

#include <gtest/gtest.h>

#include "tender/bidding/calc/tests/bill_fixture.h"

namespace tendrix {
namespace {

using test::Bill;
using test::GXML_GAEB;
using test::ById;
using test::Child;

// kind and body go into the XML unescaped. Callers vary the letter case of kind on purpose and
// must pass a well-formed body.
std::string Complement(const char* kind, const char* body) {
  return std::string("<TextComplement MarkLbl=\"1\" Kind=\"") + kind + "\"><ComplBody>" + body +
         "</ComplBody></TextComplement>";
}

// The complements stand inside DetailTxt beside an ordinary paragraph, so the tests also show that
// plain description text is not counted as a bidder's answer.
std::string Described(const std::string& complements) {
  return "<Description><CompleteText><DetailTxt><Text><p><span>Text</span></p></Text>" + complements +
         "</DetailTxt></CompleteText></Description>";
}

TEST(Completion, BidderComplementAnswers) {
  struct Case {
    const char* body;
    int filled, noStatement, empty;
  };
  // Each body must land in exactly one of the three counters. "Keine Angabe" is recognised with
  // blanks around it and in capitals. "&amp;nbsp;" reaches the model as the literal text "&nbsp;"
  // and counts as empty, as do an empty span and a body without content.
  const Case kCases[] = {
      {"<p><span>Typ B</span></p>", 1, 0, 0},     {"<p><span>Keine Angabe</span></p>", 0, 1, 0},
      {"<p><span> KEINE ANGABE </span></p>", 0, 1, 0}, {"<p><span>&amp;nbsp;</span></p>", 0, 0, 1},
      {"<p><span/></p>", 0, 0, 1},                 {"", 0, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    auto doc = Bill("", "<Itemlist><Item ID=\"I\">" + Described(Complement("bidder", c.body)) + "</Item></Itemlist>");
    // Counts from the Description element alone; the tests further down start from the whole
    // award.
    const TX_BidderTextCounts counts = TX_Completion::countBidderTexts(ById(*doc, "I").FirstChild("Description"));
    EXPECT_EQ(counts.filled, c.filled);
    EXPECT_EQ(counts.noStatement, c.noStatement);
    EXPECT_EQ(counts.empty, c.empty);
  }
}

// Twelve entries: nine items (one with two sub-descriptions, one omitted without price), one
// surcharge item; two priced items lack a price, one priced item has an open complement.
constexpr const char* kBill =
    "<BoQCtgy ID=\"C\" RNoPart=\"1\"><BoQBody><Itemlist>"
    "<Item ID=\"I1\"><UP>1</UP></Item><Item ID=\"I2\"><UP>1</UP></Item><Item ID=\"I3\"><UP>1</UP></Item>"
    "<Item ID=\"I4\"><UP>0</UP></Item>"
    "<Item ID=\"I6\"><NotAppl>Yes</NotAppl></Item>"
    "<Item ID=\"I7\"/><Item ID=\"I8\"><UP></UP></Item>"
    "<Item ID=\"I9\"><UP>1</UP>%COMPLEMENT%</Item>"
    "<Item ID=\"I10\"><UP>1</UP><SubDescr><SubDNo>1</SubDNo></SubDescr><SubDescr><SubDNo>2</SubDNo></SubDescr></Item>"
    "<MarkupItem ID=\"M\"><MarkupType>AllInCat</MarkupType><Markup>5</Markup></MarkupItem>"
    "</Itemlist></BoQBody></BoQCtgy>";

// I9 gets one empty and one filled complement, so a single unanswered one is enough to leave the
// entry open. The vat text becomes the whole content of BoQInfo.
std::unique_ptr<GXML_GAEB> TwelveEntries(const char* vat = "<Totals><VAT>19</VAT></Totals>") {
  std::string body = kBill;
  // 12 is the length of the placeholder %COMPLEMENT%; both have to change together.
  body.replace(body.find("%COMPLEMENT%"), 12,
               Described(Complement("Bidder", "<p><span/></p>") + Complement("Bidder", "<p><span>x</span></p>")));
  return Bill(vat, body);
}

TEST(Completion, CountsOfEntriesAndOpenEntries) {
  auto doc = TwelveEntries();
  TX_CalcSettings settings;
  TX_Completion completion(settings);
  GaebElement& award = *doc->Find("Award");
  // Nine items, the two sub-descriptions of I10 and the surcharge item make 12.
  const int items = TX_Completion::countItems(award);
  // Open are I7 without UP, I8 with an empty UP, and I9 because of its empty complement.
  const int open = completion.countOpen(award, false);
  // With true the bidder texts are left out of the check, so I9 drops out and only I7 and I8
  // remain.
  const int openWithoutTexts = completion.countOpen(award, true);
  EXPECT_EQ(items, 12);
  EXPECT_EQ(items - open, 9);  // ready
  EXPECT_EQ(open, 3);
  EXPECT_EQ(openWithoutTexts, 2);
  EXPECT_TRUE(completion.isComplete(ById(*doc, "I6"), false)) << "omitted, no price";
  EXPECT_TRUE(completion.isComplete(ById(*doc, "I4"), false)) << "0 is a price";
  EXPECT_FALSE(completion.isComplete(ById(*doc, "I9"), false));
  EXPECT_TRUE(completion.isComplete(ById(*doc, "I9"), true));
  // The award stays incomplete even without the texts, because I7 and I8 below it have no price.
  EXPECT_FALSE(completion.isComplete(award, true));
  // The item itself counts as well as its two sub-descriptions.
  EXPECT_EQ(TX_Completion::countItems(ById(*doc, "I10")), 3) << "an item with two sub-descriptions";
  EXPECT_TRUE(TX_Completion::hasBidderTexts(award));
  EXPECT_FALSE(TX_Completion::hasBidderTexts(ById(*doc, "I1")));
  const TX_BidderTextCounts counts = TX_Completion::collectBidderTextCounts(award);
  EXPECT_EQ(counts.filled, 1);
  EXPECT_EQ(counts.empty, 1);

  // Zero is empty: I4's price and a surcharge rate of 0 become open.
  settings.nulIsEmpty = true;
  // I4 joins I7 and I8. The settings were changed after completion was built, so this also
  // requires that the object sees later changes to them.
  EXPECT_EQ(completion.countOpen(award, true), 3);
  ById(*doc, "M").FirstChild("Markup")->SetText("0");
  // The surcharge item M, complete with its rate of 5 until now, is the fourth.
  EXPECT_EQ(completion.countOpen(award, true), 4);
}

// A third party's tender: items with sub-description, surcharge items, a description of
// performance and an omitted section; nothing priced yet.
TEST(Completion, SampleTenderCountsEveryKindOfEntry) {
  const std::string dir = test::SamplesDir();
  // The samples are optional, so their absence skips the test instead of failing it.
  if (dir.empty()) GTEST_SKIP() << "the shared GAEB samples are absent";
  GXML_GAEB doc;
  // An assertion and not an expectation, because everything below needs the document that was
  // read.
  ASSERT_TRUE(doc.Read(dir + "/gpl-gaeb-for-pascal/elements.x83"));
  TX_CalcSettings settings;
  TX_Completion completion(settings);
  // Ten items, one sub-description, three surcharge items in C1; one item in the omitted C2;
  // one description of performance.
  EXPECT_EQ(TX_Completion::countItems(doc.Root()), 16);
  // Unpriced items and surcharge items are open, the omitted section's item too (only the
  // section counts as complete); the sub-description and the performance are complete.
  EXPECT_EQ(completion.countOpen(doc.Root(), false), 14);
  // The omitted section is complete as a whole although the item inside it was counted as open
  // above.
  EXPECT_TRUE(completion.isComplete(ById(doc, "C2"), false));
  EXPECT_FALSE(completion.isComplete(ById(doc, "C1"), false));
  EXPECT_FALSE(TX_Completion::hasBidderTexts(doc.Root()));
}

// A missing VAT rate makes the bill incomplete but is not an entry, so the bill can be incomplete
// while countOpen gives 0.
TEST(Completion, VatDecidesTheBillButIsNoOpenEntry) {
  TX_CalcSettings settings;
  TX_Completion completion(settings);
  auto priced = Bill("<Totals><VAT>19</VAT></Totals>", "<Itemlist><Item ID=\"I\"><UP>1</UP></Item></Itemlist>");
  EXPECT_TRUE(completion.isComplete(*priced->Find("Award/BoQ"), false));
  EXPECT_TRUE(TX_Completion::isVatEntered(priced->Root()));
  auto withoutVat = Bill("<Totals/>", "<Itemlist><Item ID=\"I\"><UP>1</UP></Item></Itemlist>");
  EXPECT_FALSE(completion.isComplete(*withoutVat->Find("Award/BoQ"), false));
  EXPECT_FALSE(TX_Completion::isVatEntered(withoutVat->Root()));
  EXPECT_EQ(completion.countOpen(*withoutVat->Find("Award"), false), 0);
  // The body is empty, so only the VAT rate of 0 can make this bill incomplete.
  auto zeroVat = Bill("<Totals><VAT>0</VAT></Totals>", "");
  settings.nulIsEmpty = true;
  EXPECT_FALSE(completion.isComplete(*zeroVat->Find("Award/BoQ"), false));
  // A document without any bill has no VAT entered and yet counts as complete, since there is
  // nothing left to fill in.
  auto bare = test::Xml("<GAEB/>");
  EXPECT_FALSE(TX_Completion::isVatEntered(bare->Root()));
  EXPECT_TRUE(completion.isComplete(bare->Root(), false));
}

TEST(Completion, ClearingTextsAndRemovingEntries) {
  // The fixture mixes what the client gives (Qty, SubDNo, the Owner complement) with what the
  // bidder enters, on an item, a sub-description, a surcharge item and two Totals elements. The
  // checks below show which of them survive.
  auto doc = Bill("<Totals><Total>5</Total><DiscountPcnt>1</DiscountPcnt><VAT>19</VAT><TotalGross>6</TotalGross></Totals>",
                  "<BoQCtgy ID=\"C\" RNoPart=\"1\"><BoQBody><Itemlist>"
                  "<Item ID=\"I\"><Qty>2</Qty><UP>1</UP><UPComp1>1</UPComp1><DiscountPcnt>2</DiscountPcnt><IT>2</IT>"
                  "<TimeQu>3</TimeQu>" +
                      Described(Complement("Owner", "<p><span>client</span></p>") +
                                Complement("BIDDER", "<p><span>bid</span></p>")) +
                      "<SubDescr><SubDNo>1</SubDNo><Qty>1</Qty><UP>4</UP></SubDescr></Item>"
                      "<MarkupItem ID=\"M\"><ITMarkup>2</ITMarkup><Markup>5</Markup><IT>0.1</IT></MarkupItem>"
                      "</Itemlist></BoQBody><Totals><Total>2</Total><TotAfterDisc>2</TotAfterDisc><VAT>7</VAT></Totals>"
                      "</BoQCtgy>");
  // True means that something was cleared. M has no description and gives false further down.
  EXPECT_TRUE(TX_Completion::clearBidderTexts(doc->Root()));
  const auto complements = ById(*doc, "I").FirstChild("Description")->FirstChild("CompleteText")->FirstChild("DetailTxt");
  EXPECT_EQ(complements->ChildElements("TextComplement")[0]->PlainText(), "client");
  // The complement element itself stays in place and only its text goes; the client's complement
  // before it keeps its text.
  EXPECT_EQ(complements->ChildElements("TextComplement")[1]->PlainText(), "");
  EXPECT_FALSE(TX_Completion::clearBidderTexts(ById(*doc, "M")));

  TX_Completion::removeBidderEntries(*doc->Find("Award"));
  GaebElement& item = ById(*doc, "I");
  // Child gives "-" only for a missing element, so this checks that the elements are removed and
  // not just emptied.
  for (const char* name : {"UP", "UPComp1", "DiscountPcnt", "IT", "TimeQu"}) EXPECT_EQ(Child(item, name), "-") << name;
  EXPECT_EQ(Child(item, "Qty"), "2");
  // Removal reaches into sub-descriptions: the price goes, the quantity stays.
  EXPECT_EQ(Child(item, "SubDescr/UP"), "-");
  EXPECT_EQ(Child(item, "SubDescr/Qty"), "1");
  for (const char* name : {"ITMarkup", "Markup", "IT"}) EXPECT_EQ(Child(ById(*doc, "M"), name), "-") << name;
  // Of the three children Total, TotAfterDisc and VAT only the VAT rate is left.
  EXPECT_EQ(ById(*doc, "C").FirstChild("Totals")->ChildElements().size(), 1u);
  EXPECT_EQ(Child(ById(*doc, "C"), "Totals/VAT"), "7");
  // Of the four children in the bill's own Totals a single one is left.
  EXPECT_EQ(doc->Find("Award/BoQ/BoQInfo/Totals")->ChildElements().size(), 1u);
}

}  // namespace
}  // namespace tendrix
