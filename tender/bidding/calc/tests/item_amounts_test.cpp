// Items and surcharge items: rounding (against python's decimal), item totals with price
// parts and discounts, the three surcharge kinds, lump sums, price correction and which
// entries count.
#include "tender/bidding/calc/item_amounts.h"

#include <sstream>

#include <gtest/gtest.h>

#include "tender/bidding/calc/rounding.h"
#include "tender/bidding/calc/tests/bill_fixture.h"
#include "testing/command.h"

namespace tendrix {
namespace {

using test::Bill;
using test::GXML_GAEB;
using test::ById;
using test::Child;

// Python works on the decimal text itself, so its result is free of binary rounding and serves as
// an independent check of the bias in roundTo.
TEST(Rounding, HalfAwayFromZeroAgreesWithPythonDecimal) {
  struct Case {
    const char* value;
    double expected;
  };
  // The pairs sit close to the limit on both sides. 1.005 scales to just under 100.5, and adding
  // 0.500000001 lifts it over 101, so it gives 1.01; 1.004999 scales to 100.4999, stays below 101
  // and gives 1.00.
  const Case kCases[] = {{"1.005", 1.01},    {"1.004999", 1.00}, {"-0.005", -0.01}, {"2.675", 2.68},
                         {"-1.115", -1.12},  {"0.0049999", 0.0}, {"1234.565", 1234.57}, {"999.995", 1000.0},
                         {"-7654321.891", -7654321.89}, {"0", 0.0}};
  std::ostringstream script;
  // One script prints a line for each case in table order, so Python starts only once and the loop
  // below can pair the lines with the cases.
  script << "from decimal import Decimal, ROUND_HALF_UP\n";
  for (const Case& c : kCases)
    script << "print(Decimal('" << c.value << "').quantize(Decimal('0.01'), ROUND_HALF_UP))\n";
  const auto python = qem::testing::RunCommand({"python3", "-c", script.str()});
  // Without python3 there are no lines to compare, so the test ends here with the program's output
  // as the message.
  ASSERT_EQ(python.exitCode, 0) << python.output;
  std::istringstream lines(python.output);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    const double rounded = roundTo(std::stod(c.value), kAmountScale);
    // Compared exactly: an integer divided by 100 gives the same double as the literal in the
    // table.
    EXPECT_EQ(rounded, c.expected);
    std::string peer;
    std::getline(lines, peer);
    EXPECT_DOUBLE_EQ(rounded, std::stod(peer)) << peer;
  }
  // 12.3455 times 1000 is 12345.5, which goes up to 12346.
  EXPECT_EQ(roundTo(12.3455, unitPriceScale(3)), 12.346);
  // -0.1 less 0.500000001 truncates to -0; adding +0.0 in roundTo is what removes the sign.
  EXPECT_FALSE(std::signbit(roundTo(-0.001, kAmountScale))) << "no negative zero";
}

// Each case checks two results of calculateItem: the texts stored in the document and the texts in
// the returned record, which may differ.
TEST(ItemAmounts, UnitPricePartsDiscountAndTotals) {
  struct Case {
    const char* name;
    const char* item;
    int digits;
    const char* up;   // stored UP ("-" missing)
    const char* it;   // stored IT
    const char* shownUp;
    const char* shownTotal;
    const char* shownBefore;
  };
  // The sum of the parts is rounded before it is multiplied: 15.1234 becomes 15.123, and twice
  // that is 30.246, so 30.25. With two digits it is 15.12 and 30.24, though UP is still stored
  // with three decimals. A given " 4.5 " stays as written and the part of 7 is ignored. The
  // unpriced item stores an IT of 0.00 but shows blanks, and the omitted one stores no IT while
  // its record still shows 10.00. -1.5 times 3.333 is -4.9995 and rounds away from zero to -5.00.
  const Case kCases[] = {
      {"discount 10 %", "<Qty>1</Qty><QU>m</QU><UP>99.99</UP><DiscountPcnt>10</DiscountPcnt>", 3, "99.99", "89.99",
       "99.99", "89.99", "99.99"},
      {"price parts, 3 digits", "<UPBkdn>Yes</UPBkdn><Qty>2</Qty><UP/><UPComp1>10.1234</UPComp1><UPComp2>5</UPComp2>",
       3, "15.123", "30.25", "15.123", "30.25", "30.25"},
      {"price parts, 2 digits", "<UPBkdn>Yes</UPBkdn><Qty>2</Qty><UPComp1>10.1234</UPComp1><UPComp2>5</UPComp2>", 2,
       "15.120", "30.24", "15.120", "30.24", "30.24"},
      {"parts all zero leave UP empty", "<UPBkdn>Yes</UPBkdn><Qty>2</Qty><UPComp1>0.001</UPComp1>", 3, "", "0.00", "",
       "", ""},
      {"a given UP wins over parts", "<UPBkdn>Yes</UPBkdn><Qty>3</Qty><UP> 4.5 </UP><UPComp1>7</UPComp1>", 3, " 4.5 ",
       "13.50", "4.5", "13.50", "13.50"},
      {"unpriced", "<Qty>5</Qty><QU>m</QU>", 3, "-", "0.00", "", "", ""},
      {"omitted: no IT", "<NotAppl>Yes</NotAppl><Qty>5</Qty><UP>2</UP>", 3, "2", "-", "2", "10.00", "10.00"},
      {"negative", "<Qty>-1.5</Qty><UP>3.333</UP>", 3, "3.333", "-5.00", "3.333", "-5.00", "-5.00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto doc = Bill("", std::string("<Itemlist><Item ID=\"I\" RNoPart=\"1\">") + c.item + "</Item></Itemlist>");
    TX_CalcSettings settings;
    // Set before the calculation, because TX_Amounts only holds a reference to the settings.
    settings.unitPriceDigits = c.digits;
    GaebElement& item = ById(*doc, "I");
    const ItemAmounts record = TX_Amounts(settings).calculateItem(item);
    EXPECT_EQ(Child(item, "UP"), c.up);
    EXPECT_EQ(Child(item, "IT"), c.it);
    EXPECT_EQ(record.unitPrice.text.toStdString(), c.shownUp);
    EXPECT_EQ(record.total.text.toStdString(), c.shownTotal);
    EXPECT_EQ(record.totalBeforeDiscount.text.toStdString(), c.shownBefore);
  }
}

// I1 100, I2 200 (marked), M1 and M2 adjacent AllInCat, I3 50 (marked), I4 70, M3 IdentAsMark,
// M4 listing I1 at half its quantity, I2 whole (SubQty 0), a missing and a non-item reference.
constexpr const char* kSurchargeList =
    "<Itemlist>"
    "<Item ID=\"I1\" RNoPart=\"1\"><Qty>1</Qty><UP>100</UP><IT>100.00</IT></Item>"
    "<Item ID=\"I2\" RNoPart=\"2\"><MarkupIt>Yes</MarkupIt><Qty>2</Qty><UP>100</UP><IT>200.00</IT></Item>"
    "<MarkupItem ID=\"M1\" RNoPart=\"3\"><MarkupType>AllInCat</MarkupType><Markup>10</Markup></MarkupItem>"
    "<MarkupItem ID=\"M2\" RNoPart=\"4\"><MarkupType>allincat</MarkupType><Markup>5</Markup></MarkupItem>"
    "<Item ID=\"I3\" RNoPart=\"5\"><MarkupIt>yes</MarkupIt><Qty>1</Qty><UP>50</UP><IT>50.00</IT></Item>"
    "<Item ID=\"I4\" RNoPart=\"6\"><Qty>1</Qty><UP>70</UP><IT>70.00</IT></Item>"
    "<MarkupItem ID=\"M3\" RNoPart=\"7\"><MarkupType>IdentAsMark</MarkupType><Markup>10</Markup></MarkupItem>"
    "<MarkupItem ID=\"M4\" RNoPart=\"8\"><MarkupType>ListInSubQty</MarkupType>"
    "<MarkupSubQty><RefItem IDRef=\"I1\"/><SubQty>0.5</SubQty></MarkupSubQty>"
    "<MarkupSubQty><RefItem IDRef=\"I2\"/><SubQty>0</SubQty></MarkupSubQty>"
    "<MarkupSubQty><RefItem IDRef=\"nowhere\"/><SubQty>9</SubQty></MarkupSubQty>"
    "<MarkupSubQty><RefItem IDRef=\"M1\"/><SubQty>9</SubQty></MarkupSubQty>"
    "<Markup>2</Markup><DiscountPcnt>10</DiscountPcnt></MarkupItem>"
    "<MarkupItem ID=\"M5\" RNoPart=\"9\"><MarkupType>Other</MarkupType><Markup>2</Markup></MarkupItem>"
    "</Itemlist>";

// The cases share one document and run in order, so the surcharge items before the current one
// already carry an IT. The expected bases show that those amounts are not added in.
TEST(SurchargeAmounts, BaseByKindRateAndDiscount) {
  struct Case {
    const char* id;
    const char* base;
    const char* it;
    const char* before;
  };
  // M1 and M2 both take 100 + 200, although M1 has an IT of 30.00 by the time M2 is calculated. M3
  // skips I4, which is not marked, and doesn't reach the marked I2 because M2 ends its range. M4
  // takes half of I1 and all of I2; its references to a missing element and to M1 add nothing,
  // even with a SubQty of 9.
  const Case kCases[] = {
      {"M1", "300.00", "30.00", "30.00"},  // both items before it
      {"M2", "300.00", "15.00", "15.00"},  // reaches back over M1 to the same items
      {"M3", "50.00", "5.00", "5.00"},     // only the marked I3; stops at M2
      {"M4", "250.00", "4.50", "5.00"},    // 50 + 200, 2 %, 10 % off
  };
  auto doc = Bill("", kSurchargeList);
  TX_CalcSettings settings;
  TX_Amounts amounts(settings);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    GaebElement& m = ById(*doc, c.id);
    const SurchargeAmounts record = amounts.calculateSurchargeItem(m);
    EXPECT_EQ(Child(m, "ITMarkup"), c.base);
    EXPECT_EQ(Child(m, "IT"), c.it);
    EXPECT_EQ(record.base.text.toStdString(), c.base);
    EXPECT_EQ(record.total.text.toStdString(), c.it);
    EXPECT_EQ(record.totalBeforeDiscount.text.toStdString(), c.before);
  }
  // An unknown kind changes nothing and gives the default record.
  GaebElement& other = ById(*doc, "M5");
  EXPECT_TRUE(amounts.calculateSurchargeItem(other).total.text.isEmpty());
  // Not even an empty ITMarkup is created for an unknown kind.
  EXPECT_EQ(Child(other, "ITMarkup"), "-");
  // Only the surcharge that lists items is recomputed from the document node.
  doc = Bill("", kSurchargeList);
  // The new document has no computed surcharges yet, so a missing IT below proves that an entry
  // was not touched. References into the previous document, such as other, are no longer valid
  // from here on.
  std::vector<std::string> refreshed;
  // The callback records which surcharge items were recomputed, and in what order.
  amounts.recalculateListedSurcharges(doc->Root(), [&](GaebElement& m) { refreshed.push_back(m.AttributeText("ID")); });
  EXPECT_EQ(refreshed, std::vector<std::string>{"M4"});
  EXPECT_EQ(Child(ById(*doc, "M1"), "IT"), "-");
  // The same 4.50 as above, although M1 was never calculated here; a listed surcharge depends on
  // its items alone.
  EXPECT_EQ(Child(ById(*doc, "M4"), "IT"), "4.50");
}

// The surcharge item hangs directly below the root, so there are no neighbours to form a base
// from. Both the record and the document must stay empty.
TEST(SurchargeAmounts, OutsideAnItemListNothingChanges) {
  auto doc = test::Xml("<GAEB><MarkupItem ID=\"M\"><MarkupType>AllInCat</MarkupType><Markup>5</Markup></MarkupItem></GAEB>");
  TX_CalcSettings settings;
  EXPECT_TRUE(TX_Amounts(settings).calculateSurchargeItem(ById(*doc, "M")).base.text.isEmpty());
  EXPECT_EQ(Child(ById(*doc, "M"), "IT"), "-");
}

TEST(ItemAmounts, LumpSumWithoutUnitPriceGetsQuantityOneAndItsTotal) {
  struct Case {
    const char* name;
    const char* item;
    bool changed;
    const char* qty;
    const char* up;
  };
  // The unit is recognised in either letter case, and a missing quantity is filled in. In the
  // second case the IT of 0 gives no unit price, yet the quantity is rewritten from "1" to
  // "1.000", which counts as a change. An existing price or a quantity of 2 leaves the item as it
  // was.
  const Case kCases[] = {
      {"PSCH with IT", "<QU>PSCH</QU><IT>500</IT>", true, "1.000", "500.000"},
      {"psch, Qty 1, IT 0", "<Qty>1</Qty><QU>psch</QU><IT>0</IT>", true, "1.000", "-"},
      {"priced", "<Qty>1</Qty><QU>psch</QU><UP>20</UP><IT>500</IT>", false, "1", "20"},
      {"quantity 2", "<Qty>2</Qty><QU>psch</QU><IT>500</IT>", false, "2", "-"},
      {"not a lump sum", "<QU>m</QU><IT>500</IT>", false, "-", "-"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto doc = Bill("", std::string("<Itemlist><Item ID=\"I\">") + c.item + "</Item></Itemlist>");
    TX_CalcSettings settings;
    // A new object for each case, so the change mark starts as false and reflects only the one
    // call below.
    TX_Amounts amounts(settings);
    EXPECT_EQ(amounts.fixLumpSumItem(ById(*doc, "I")), c.changed);
    EXPECT_EQ(amounts.changeMark(), c.changed);
    EXPECT_EQ(Child(ById(*doc, "I"), "Qty"), c.qty);
    EXPECT_EQ(Child(ById(*doc, "I"), "UP"), c.up);
  }
}

TEST(ItemAmounts, CorrectedPricesOfPartsWholeBillAndNoBreakdownCount) {
  // P lies two sections deep and has price parts, while U, N and M lie directly in the bill's
  // body. This way the tests see the descent into nested sections as well as the limits of a
  // single section.
  const std::string body =
      "<BoQCtgy ID=\"C1\" RNoPart=\"1\"><BoQBody><BoQCtgy ID=\"C11\" RNoPart=\"1\"><BoQBody><Itemlist>"
      "<Item ID=\"P\"><UPBkdn>Yes</UPBkdn><Qty>1</Qty><UP>15.555</UP><UPComp1>10</UPComp1><UPComp2>5.555</UPComp2></Item>"
      "</Itemlist></BoQBody></BoQCtgy></BoQBody></BoQCtgy>"
      "<Itemlist><Item ID=\"U\"><Qty>1</Qty><UP>10</UP><IT>10.00</IT></Item><Item ID=\"N\"><Qty>1</Qty></Item>"
      "<MarkupItem ID=\"M\"><MarkupType>AllInCat</MarkupType><Markup>10</Markup></MarkupItem></Itemlist>";
  TX_CalcSettings settings;
  TX_Amounts amounts(settings);
  {
    auto doc = Bill("<NoUPComps>2</NoUPComps><LblUPComp1>Lohn</LblUPComp1>", body);
    // With NoUPComps given, the parts are lowered first and the unit price is their sum: 9.000 +
    // 5.000 = 14.000.
    amounts.correctBoQPrices(*doc->Find("Award/BoQ"), 10);
    EXPECT_EQ(Child(ById(*doc, "P"), "UPComp1"), "9.000");
    EXPECT_EQ(Child(ById(*doc, "P"), "UPComp2"), "5.000");  // 4.9995 rounds up
    EXPECT_EQ(Child(ById(*doc, "P"), "UP"), "14.000");
    EXPECT_EQ(Child(ById(*doc, "U"), "UP"), "9.000");
    EXPECT_EQ(Child(ById(*doc, "U"), "IT"), "10.00") << "totals are the caller's recomputation";
    EXPECT_EQ(Child(ById(*doc, "N"), "UP"), "-") << "an item without price stays so";
    // The surcharge rate is a percentage and not a price, so the correction leaves it alone.
    EXPECT_EQ(Child(ById(*doc, "M"), "Markup"), "10");
    // The count is read from the bill, so any element inside it, here an item, can be the starting
    // point.
    EXPECT_EQ(TX_Amounts::unitPriceComponentCount(ById(*doc, "P")), 2);
    EXPECT_EQ(TX_Amounts::unitPriceComponentLabel(ById(*doc, "P"), 1).toStdString(), "Lohn");
    EXPECT_TRUE(TX_Amounts::unitPriceComponentLabel(ById(*doc, "P"), 7).isEmpty());
  }
  {
    // Price parts but no NoUPComps: the unit price itself is corrected, not zeroed.
    auto doc = Bill("", body);
    // Starts at the outer section C1 and must still reach P in the inner section C11.
    amounts.correctSectionPrices(ById(*doc, "C1"), 10);
    EXPECT_EQ(Child(ById(*doc, "P"), "UP"), "14.000");  // 15.555 - 1.5555
    // Still the original text "10", which shows that the parts were not even rewritten.
    EXPECT_EQ(Child(ById(*doc, "P"), "UPComp1"), "10");
    EXPECT_EQ(Child(ById(*doc, "U"), "UP"), "10") << "outside the section";
  }
}

// The item column puts marks on the item itself and the section column on the category around it,
// so the last three cases exclude an item that carries no mark of its own.
TEST(ItemAmounts, WhichEntriesCountInTotals) {
  struct Case {
    const char* name;
    const char* item;
    const char* section;
    bool counts;
  };
  // An alternative counts only once it is accepted, a base until it is rejected. The values match
  // in any letter case, as "yes" and "altaccept" show. A group number of -1 makes the item neither
  // base nor alternative, so it counts like a plain one.
  const Case kCases[] = {
      {"plain", "", "", true},
      {"omitted", "<NotAppl>yes</NotAppl>", "", false},
      {"rejected base", "<ALNGroupNo>1</ALNGroupNo><ALNSerNo>0</ALNSerNo><Accepted>BasReject</Accepted>", "", false},
      {"base", "<ALNGroupNo>1</ALNGroupNo><ALNSerNo>0</ALNSerNo>", "", true},
      {"open alternative", "<ALNGroupNo>1</ALNGroupNo><ALNSerNo>1</ALNSerNo>", "", false},
      {"accepted alternative", "<ALNGroupNo>1</ALNGroupNo><ALNSerNo>2</ALNSerNo><Accepted>altaccept</Accepted>", "",
       true},
      {"negative group is no alternative", "<ALNGroupNo>-1</ALNGroupNo><ALNSerNo>1</ALNSerNo>", "", true},
      {"provisional without total", "<Provis>WithoutTotal</Provis>", "", false},
      {"provisional with total", "<Provis>WithTotal</Provis>", "", true},
      {"in an omitted section", "", "<NotApplBoQ>Yes</NotApplBoQ>", false},
      {"in an open alternative section", "", "<ALNBGroupNo>2</ALNBGroupNo><ALNBSerNo>1</ALNBSerNo>", false},
      {"in a rejected base section", "", "<ALNBGroupNo>2</ALNBGroupNo><ALNBSerNo>0</ALNBSerNo><Accepted>BasReject</Accepted>",
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto doc = Bill("", std::string("<BoQCtgy ID=\"C\" RNoPart=\"1\">") + c.section +
                            "<BoQBody><Itemlist><Item ID=\"I\">" + c.item +
                            "<Qty>1</Qty><UP>5</UP></Item></Itemlist></BoQBody></BoQCtgy>");
    GaebElement& item = ById(*doc, "I");
    EXPECT_EQ(TX_Amounts::countsInTotal(item), c.counts);
    TX_CalcSettings settings;
    TX_Amounts(settings).calculateItem(item);
    // calculateItem has to follow the same rule as countsInTotal: 1 times 5 is stored as 5.00 when
    // the item counts, and no IT appears when it or its section is excluded.
    EXPECT_EQ(Child(item, "IT"), c.counts ? "5.00" : "-");
  }
}

}  // namespace
}  // namespace tendrix
