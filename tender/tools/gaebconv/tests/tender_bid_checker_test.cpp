/*
 * Checks TenderBidChecker on pairs of small DA 2000 bills put together from strings. Each test
 * reads a tender and mostly also a bid, calls check(), and compares the verdict and the exact
 * report. The verdict is false only where the breakdown levels do not fit or the award is missing;
 * positions that are missing, extra or different are reported with a true verdict. check() also
 * changes the tender, taking over prices and bidder texts, so those tests look for the result in
 * the tender afterwards.
 */
#include "tender/tools/gaebconv/tender_bid_checker.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::gaeb::GAEB_GAEB;

// A DA 2000 bill with the given breakdown levels and body (areas, positions) in phase dp.
std::string CheckerBill(const std::string& dp, const std::string& levels, const std::string& body) {
  // The parts are joined without separators, so levels and body must each be empty or consist of
  // complete lines ending in a line break.
  return "#begin[GAEB]\n#begin[GAEBInfo]\n[Version]1.2[end]\n[VersMon]3[end]\n[VersJahr]2002[end]\n#end[GAEBInfo]\n"
         "#begin[Vergabe]\n[DP]" + dp + "[end]\n#begin[LV]\n#begin[LVInfo]\n[Name]LV[end]\n" + levels +
         "#end[LVInfo]\n" + body + "#end[LV]\n#end[Vergabe]\n#end[GAEB]\n";
}

std::string CheckerLevel(const std::string& type, int length) {
  return "#begin[LVGlied]\n[Typ]" + type + "[end]\n[Laenge]" + std::to_string(length) + "[end]\n#end[LVGlied]\n";
}

// Two digits for the area and four for the position give six-digit numbers: 010010 is position
// 0010 in area 01.
const std::string kTwoLevels = CheckerLevel("LVStufe", 2) + CheckerLevel("Position", 4);

// The fields are ready-made lines such as "[EP]2,00[end]\n" and go in unchanged.
std::string CheckerPosition(const std::string& oz, const std::string& fields = {}) {
  return "#begin[Position]\n[OZ]" + oz + "[end]\n" + fields + "#end[Position]\n";
}

std::string CheckerSurcharge(const std::string& oz, const std::string& kind) {
  return "#begin[ZuschlPosition]\n[OZ]" + oz + "[end]\n[ZuschlArt]" + kind + "[end]\n#end[ZuschlPosition]\n";
}

// The area's own fields stand before its content, so a mark like [Entf] is read ahead of the
// positions it covers.
std::string CheckerArea(const std::string& oz, const std::string& content, const std::string& fields = {}) {
  return "#begin[LVBereich]\n[OZ]" + oz + "[end]\n" + fields + content + "#end[LVBereich]\n";
}

struct CheckerCase {
  const char* name;
  std::string tenderLevels, tenderBody, bidLevels, bidBody;
  // Passed to the checker as it is; with true, differing surcharge kinds are not reported.
  bool tenderIsXml;
  bool verdict;
  std::string report;
};

// Last line of each report whose verdict is false. The file names are the ones the tests hand to
// the constructor, so both have to change together.
const std::string kNotBelonging = "<FAIL>Die DA84 Datei (b.d84) gehört nicht zur DA83 Datei (t.d83).</FAIL>\n";

class TenderBidCheckerTable : public ::testing::TestWithParam<CheckerCase> {};

TEST_P(TenderBidCheckerTable, ReportsAndVerdict) {
  const CheckerCase& c = GetParam();
  GAEB_GAEB tender, bid;
  ASSERT_TRUE(tender.ReadBytes(CheckerBill("83", c.tenderLevels, c.tenderBody)));
  ASSERT_TRUE(bid.ReadBytes(CheckerBill("84", c.bidLevels, c.bidBody)));
  gaebconv::TenderBidChecker checker(tender, bid, c.tenderIsXml, "t.d83", "b.d84");
  // check() comes first because it does the comparison that report() then tells about.
  EXPECT_EQ(checker.check(), c.verdict);
  EXPECT_EQ(checker.report(), c.report);
}

// Some cases hide a rule. In BlankInOzMatchesZero the tender's "0102 10 " equals "0102010": the
// inner blank counts as 0 and the trailing one is ignored. In RemovedAreaIsNotWalked "j" and "J"
// both remove an area: area 03 is not missed in the bid, while the bid's position in area 02 is
// reported as unreferenced. MissingArea names the area alone, not the positions inside it. The
// lambda turns the case names into test names, so they must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, TenderBidCheckerTable,
    ::testing::Values(
        CheckerCase{"Matching", kTwoLevels, CheckerArea("01", CheckerPosition("010010")), kTwoLevels,
                    CheckerArea("01", CheckerPosition("010010", "[EP]2,00[end]\n")), false, true,
                    "<GOOD>Es sind keine Fehler aufgetreten.</GOOD>"},
        CheckerCase{"MissingThenExtra", kTwoLevels,
                    CheckerArea("01", CheckerPosition("010010") + CheckerPosition("010020")), kTwoLevels,
                    CheckerArea("01", CheckerPosition("010010") + CheckerPosition("010030")), false, true,
                    "<FAIL>Position [010020] nicht gefunden.</FAIL>\n"
                    "<FAIL>Position [010030] nicht referenziert.</FAIL>\n"},
        CheckerCase{"ThreeLevelsAgainstTwo",
                    CheckerLevel("LVStufe", 2) + CheckerLevel("LVStufe", 2) + CheckerLevel("Position", 4),
                    CheckerPosition("01010010"), kTwoLevels, CheckerPosition("01010010"), false, false,
                    "<FAIL>Gliederung stimmt nicht überein (LVStufe,Position)\n</FAIL>"
                    "<FAIL>Gliederung stimmt nicht überein (2,4)\n</FAIL>" + kNotBelonging},
        CheckerCase{"BidWithMoreLevels", kTwoLevels, CheckerPosition("010010"),
                    kTwoLevels + CheckerLevel("Index", 1), CheckerPosition("010010"), false, false,
                    "<FAIL>LV Gliederung stimmt nicht.</FAIL>\n" + kNotBelonging},
        CheckerCase{"NoLevels", kTwoLevels, CheckerPosition("010010"), "", CheckerPosition("010010"), false, false,
                    "<FAIL>LV Gliederung fehlt.</FAIL>\n" + kNotBelonging},
        CheckerCase{"BlankInOzMatchesZero", kTwoLevels, CheckerPosition("0102 10 "), kTwoLevels,
                    CheckerPosition("0102010"), false, true, "<GOOD>Es sind keine Fehler aufgetreten.</GOOD>"},
        CheckerCase{"RemovedAreaIsNotWalked", kTwoLevels,
                    CheckerArea("01", CheckerPosition("010010")) +
                        CheckerArea("02", CheckerPosition("020010"), "[Entf]j[end]\n") +
                        CheckerArea("03", CheckerPosition("030010"), "[Entf]J[end]\n"),
                    kTwoLevels,
                    CheckerArea("01", CheckerPosition("010010")) + CheckerArea("02", CheckerPosition("020010")),
                    false, true, "<FAIL>Position [020010] nicht referenziert.</FAIL>\n"},
        CheckerCase{"MissingArea", kTwoLevels, CheckerArea("01", CheckerPosition("010010")), kTwoLevels, "", false,
                    true, "<FAIL>Bereich [01] nicht gefunden.</FAIL>\n"},
        CheckerCase{"SurchargeKindsDiffer", kTwoLevels, CheckerSurcharge("0190", "ZA"), kTwoLevels,
                    CheckerSurcharge("0190", "ZB"), false, true,
                    "Zuschlagsposition [0190] die Zuschlagsarten stimmen nicht überein.\n"},
        CheckerCase{"SurchargeKindsOfXmlTender", kTwoLevels, CheckerSurcharge("0190", "ZA"), kTwoLevels,
                    CheckerSurcharge("0190", "ZB"), true, true, "<GOOD>Es sind keine Fehler aufgetreten.</GOOD>"}),
    [](const ::testing::TestParamInfo<CheckerCase>& info) { return std::string(info.param.name); });

TEST(TenderBidChecker, LumpSumTakesTheTotalAsPrice) {
  struct LumpCase {
    std::string bidFields;
    std::string price;
    std::string line;
  };
  // The total replaces the unit price when that is absent or 0, with a different line for each; a
  // price of 7,00 stays although 1500,00 is given as total.
  const LumpCase cases[] = {
      {"[GB]1500,00[end]\n", "1500,00", "Pauschalposition [010010] der EP wurde aus dem GB übernommen.\n"},
      {"[EP]0,00[end]\n[GB]1500,00[end]\n", "1500,00",
       "Pauschalposition [010010] der EP war 0 und wurde aus dem GB übernommen.\n"},
      {"[EP]7,00[end]\n[GB]1500,00[end]\n", "7,00", "<GOOD>Es sind keine Fehler aufgetreten.</GOOD>"},
  };
  for (const LumpCase& c : cases) {
    GAEB_GAEB tender, bid;
    // The tender's position carries no EP, so the one found below was put there by check().
    ASSERT_TRUE(tender.ReadBytes(CheckerBill("83", kTwoLevels, CheckerPosition("010010", "[Menge]1,000[end]\n[ME]PSCH[end]\n"))));
    ASSERT_TRUE(bid.ReadBytes(CheckerBill("84", kTwoLevels, CheckerPosition("010010", c.bidFields))));
    gaebconv::TenderBidChecker checker(tender, bid, false, "t.d83", "b.d84");
    EXPECT_TRUE(checker.check());
    EXPECT_EQ(checker.report(), c.line);
    const auto* price = tender.Find("Vergabe/LV/Position/EP");
    ASSERT_NE(price, nullptr) << c.bidFields;
    EXPECT_EQ(price->Text(), c.price) << c.bidFields;
  }
}

TEST(TenderBidChecker, BidderComplementsTravelIntoTheTender) {
  // Builds a description whose long text is RTF with two nested bookmarks, TB01 around Feld01. The
  // body lies directly between the start and end of Feld01, the place the bidder fills in.
  auto withText = [](const std::string& body, const std::string& flag) {
    return "#begin[Beschreibung]\n[Kurztext]Pflaster[end]\n[Langtext]{\\rtf1\\ansi Pflaster.\\par "
           "{\\*\\bkmkstart TB01}Fabrikat: {\\*\\bkmkstart Feld01}" + body +
           "{\\*\\bkmkend Feld01}{\\*\\bkmkend TB01}\\par}[end]\n" + flag + "#end[Beschreibung]\n";
  };
  struct ComplementCase {
    std::string tenderFlag;
    std::string expected;
  };
  // The flag in the tender decides: with [LangtextTB]J the bidder's words replace the dots,
  // without it the tender's text is kept.
  const ComplementCase cases[] = {{"[LangtextTB]J[end]\n", "Muster AG"}, {"", ".........."}};
  for (const ComplementCase& c : cases) {
    GAEB_GAEB tender, bid;
    ASSERT_TRUE(tender.ReadBytes(CheckerBill("83", kTwoLevels, CheckerPosition("010010", withText("..........", c.tenderFlag)))));
    ASSERT_TRUE(bid.ReadBytes(CheckerBill("84", kTwoLevels, CheckerPosition("010010", withText("Muster AG", "")))));
    // The bid has no such flag and is still recognised as having complements, so the two outcomes
    // differ through the tender alone.
    ASSERT_TRUE(gaebconv::TenderBidChecker::hasBidderComplements(bid.Find("Vergabe/LV/Position/Beschreibung")));
    gaebconv::TenderBidChecker checker(tender, bid, false, "t.d83", "b.d84");
    EXPECT_TRUE(checker.check());
    const auto* text = tender.Find("Vergabe/LV/Position/Beschreibung/Langtext");
    ASSERT_NE(text, nullptr);
    // Includes the brace that opens the end bookmark, so the field must hold exactly the expected
    // text and nothing besides.
    EXPECT_NE(text->Text().find("Feld01}" + c.expected + "{"), std::string::npos) << text->Text();
  }
}

TEST(TenderBidChecker, MissingAwardEndsAtOnce) {
  // The bid is never filled and therefore has no Vergabe; the report stops after that finding and
  // does not go on to levels or positions.
  GAEB_GAEB tender, bid;
  ASSERT_TRUE(tender.ReadBytes(CheckerBill("83", kTwoLevels, CheckerPosition("010010"))));
  gaebconv::TenderBidChecker checker(tender, bid, false, "t.d83", "b.d84");
  EXPECT_FALSE(checker.check());
  EXPECT_EQ(checker.report(), "<FAIL>Vergabe fehlt.</FAIL>\n" + kNotBelonging);
}

}  // namespace
