// Labels of bill nodes (ordinal numbers, short texts, catalogues), the comparison of ordinal
// numbers, the bidder's address and the catalogue reference lines.
#include "tender/bidding/calc/labels.h"

#include <gtest/gtest.h>

#include "tender/bidding/calc/bidder_address.h"
#include "tender/bidding/calc/catalogue_reference.h"
#include "tender/bidding/calc/tests/bill_fixture.h"
#include "tender/bidding/calc/wide_text.h"

namespace tendrix {
namespace {

using test::Bill;
using test::GXML_GAEB;
using test::ById;
using test::Child;

// Five breakdown entries, so an ordinal number can have up to five parts: lot, two section levels,
// item and index. The catalogues carry the edge cases: K1 and k1 differ only in case, K2 has a
// type but no name, and K3 has a type that maps to no kind.
constexpr const char* kFiveLevels =
    "<BoQBkdn><Type>Lot</Type><Length>1</Length></BoQBkdn><BoQBkdn><Type>BoQLevel</Type><Length>2</Length></BoQBkdn>"
    "<BoQBkdn><Type>BoQLevel</Type><Length>2</Length></BoQBkdn><BoQBkdn><Type>Item</Type><Length>4</Length></BoQBkdn>"
    "<BoQBkdn><Type>Index</Type><Length>1</Length></BoQBkdn>"
    "<Ctlg><CtlgID>K1</CtlgID><CtlgType>locality</CtlgType><CtlgName>Orte</CtlgName></Ctlg>"
    "<Ctlg><CtlgID>k1</CtlgID><CtlgType>cost unit</CtlgType><CtlgName>Zweiter</CtlgName></Ctlg>"
    "<Ctlg><CtlgID>K2</CtlgID><CtlgType>Cost Group DIN 276-93</CtlgType></Ctlg>"
    "<Ctlg><CtlgID>K3</CtlgID><CtlgType>miscellaneous</CtlgType></Ctlg>";

// The tree matches the breakdown entry by entry: L is the lot, T and U are the two section levels,
// and the entries sit in U. X alone fills the index part, M is a markup item, and N has no RNoPart
// at all.
constexpr const char* kNested =
    "<BoQCtgy ID=\"L\" RNoPart=\"1\"><BoQBody><BoQCtgy ID=\"T\" RNoPart=\"01\"><BoQBody>"
    "<BoQCtgy ID=\"U\" RNoPart=\"02\"><BoQBody><Itemlist>"
    "<Item ID=\"I\" RNoPart=\"0010\"/><Item ID=\"X\" RNoPart=\"0020\" RNoIndex=\"A\"/>"
    "<MarkupItem ID=\"M\" RNoPart=\"0030\"/><Item ID=\"N\"/>"
    "</Itemlist></BoQBody></BoQCtgy></BoQBody></BoQCtgy></BoQBody></BoQCtgy>";

// The parts are joined with points just as RNoPart gives them. The Length of the breakdown neither
// pads nor cuts them.
TEST(Labels, OrdinalNumbersFollowTheBreakdownUnpadded) {
  auto doc = Bill(kFiveLevels, kNested);
  struct Case {
    const char* id;
    const char* number;
  };
  // X gets its index as one more part after a point. N has no part of its own, so it shows the
  // number of its section U, 1.01.02, with no trailing point.
  const Case kCases[] = {{"I", "1.01.02.0010"}, {"X", "1.01.02.0020.A"}, {"M", "1.01.02.0030"},
                         {"N", "1.01.02"},      {"T", "1.01"},           {"L", "1"},
                         {"U", "1.01.02"}};
  for (const Case& c : kCases) EXPECT_EQ(TX_Labels::ordinalNumber(&ById(*doc, c.id)).toStdString(), c.number) << c.id;
  EXPECT_TRUE(TX_Labels::ordinalNumber(nullptr).isEmpty());
  // Being a lot depends on the breakdown entry for the node's depth, not on the element name, as L
  // and T are both BoQCtgy.
  EXPECT_TRUE(TX_Labels::isLotLevel(&ById(*doc, "L")));
  EXPECT_FALSE(TX_Labels::isLotLevel(&ById(*doc, "T")));
  QString part;
  // Parts count from zero: 0 is the lot "1", 1 is "01" of T. The five entries end at index 4, so 5
  // is refused by the return value.
  EXPECT_TRUE(TX_Labels::ordinalPart(ById(*doc, "I"), 1, part));
  EXPECT_EQ(part.toStdString(), "01");
  EXPECT_FALSE(TX_Labels::ordinalPart(ById(*doc, "I"), 5, part));
  // Levels count from zero as well: U has two sections above it.
  EXPECT_EQ(TX_Labels::categoryLevel(ById(*doc, "U")), 2);

  // A type this side does not know gives a blank and no point for every node.
  auto odd = Bill("<BoQBkdn><Type>BoQLevel</Type></BoQBkdn><BoQBkdn><Type>Other</Type></BoQBkdn>"
                  "<BoQBkdn><Type>Item</Type></BoQBkdn>",
                  "<BoQCtgy ID=\"C\" RNoPart=\"3\"><BoQBody><Itemlist><Item ID=\"I\" RNoPart=\"7\"/></Itemlist></BoQBody></BoQCtgy>");
  // Traced: "3" from the section, a lone blank for the entry of type Other, then ".7" for the
  // item. The point belongs to the part that follows it, which is why none stands before the
  // blank.
  EXPECT_EQ(TX_Labels::ordinalNumber(&ById(*odd, "I")).toStdString(), "3 .7");
  // The section's number ends at its own part, so the blank of the entry below it does not trail.
  EXPECT_EQ(TX_Labels::ordinalNumber(&ById(*odd, "C")).toStdString(), "3");
  EXPECT_FALSE(TX_Labels::isLotLevel(&ById(*odd, "C")));
  // Without a breakdown every number is empty.
  auto none = test::Xml("<GAEB><Award><BoQ><BoQBody><Itemlist><Item ID=\"I\" RNoPart=\"1\"/></Itemlist></BoQBody></BoQ></Award></GAEB>");
  // The item has an RNoPart of 1, but without breakdown entries no part has a place in the number.
  EXPECT_TRUE(TX_Labels::ordinalNumber(&ById(*none, "I")).isEmpty());
}

TEST(Labels, SampleTenderNumbersAndCatalogues) {
  const std::string dir = test::SamplesDir();
  // The samples may be absent on a machine; the test is then reported as skipped rather than
  // failed.
  if (dir.empty()) GTEST_SKIP() << "the shared GAEB samples are absent";
  GXML_GAEB doc;
  // An assertion, because the lines below look up nodes that exist only if the file was read.
  ASSERT_TRUE(doc.Read(dir + "/gpl-gaeb-for-pascal/elements.x83"));
  EXPECT_EQ(TX_Labels::ordinalNumber(&ById(doc, "I10")).toStdString(), "01.0100");
  EXPECT_EQ(TX_Labels::ordinalNumber(&ById(doc, "M1")).toStdString(), "01.0110");
  EXPECT_EQ(TX_Labels::ordinalNumber(&ById(doc, "C2")).toStdString(), "02");
  EXPECT_EQ(TX_Labels::shortText(ById(doc, "I1").FirstChild("Description")).toStdString(), "Kurztext");
  // The identifier is asked for once as c1 and once as C1; both find the same catalogue.
  EXPECT_EQ(TX_Labels::catalogueKind(ById(doc, "I9"), "c1").toStdString(), "KatKtr");
  EXPECT_EQ(TX_Labels::catalogueName(ById(doc, "I9"), "C1").toStdString(), "Kostentraeger");
}

// Blanks at the end are dropped, other blanks count as zeros, and letters compare without regard
// to case.
TEST(Labels, OrdinalNumbersCompareWithBlanksAsZeros) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // "1. 10" becomes "1.010" and " 1.10" becomes "01.10". "1 .10" becomes "10.10", which differs
  // from "1.10". Two empty numbers are not the same, so entries without a number do not match one
  // another.
  const Case kCases[] = {{"1. 10", "1.010", true},   {"01.0010  ", "01.0010", true}, {"1.a", "1.A", true},
                         {" 1.10", "01.10", true},   {"1.10", "1.11", false},        {"", "", false},
                         {"1.10", "", false},        {"1 .10", "1.10", false}};
  for (const Case& c : kCases) EXPECT_EQ(compareOz(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// The outline text is preferred, even where a detail text stands before it. Otherwise the first
// line of the detail text serves, cut at 60 characters.
TEST(Labels, ShortTextsFromOutlineOrFirstDetailLine) {
  struct Case {
    const char* name;
    const char* description;
    const char* expected;
  };
  // The dots mark a text that ended without a paragraph or line break, not only a shortened one:
  // the 20 characters of "Zwanzig Zeichen lang" get them too, while "Erste Zeile" and "oben" do
  // not. Of the 70 digits the first 60 remain.
  const Case kCases[] = {
      {"outline", "<CompleteText><DetailTxt><Text>lang</Text></DetailTxt><OutlineText><OutlTxt><TextOutlTxt>"
                  "<p><span>Kurz &amp; gut</span></p></TextOutlTxt></OutlTxt></OutlineText></CompleteText>",
       "Kurz & gut"},
      {"own outline", "<OutlineText><OutlTxt><TextOutlTxt>Eigener</TextOutlTxt></OutlTxt></OutlineText>", "Eigener"},
      {"one short line", "<CompleteText><DetailTxt><Text>Zwanzig Zeichen lang</Text></DetailTxt></CompleteText>",
       "Zwanzig Zeichen lang ..."},
      {"first paragraph", "<CompleteText><DetailTxt><Text><p>Erste Zeile</p><p>zweite</p></Text></DetailTxt></CompleteText>",
       "Erste Zeile"},
      {"line feed", "<CompleteText><DetailTxt><Text>oben\nunten</Text></DetailTxt></CompleteText>", "oben"},
      {"long", "<CompleteText><DetailTxt><Text>0123456789012345678901234567890123456789012345678901234567890123456789"
               "</Text></DetailTxt></CompleteText>",
       "012345678901234567890123456789012345678901234567890123456789 ..."},
      {"nothing", "", " ..."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto doc = test::Xml(std::string("<GAEB><Description>") + c.description + "</Description></GAEB>");
    EXPECT_EQ(TX_Labels::shortText(doc->Root().FirstChild("Description")).toStdString(), c.expected);
  }
  // No description gives an empty text, whereas an empty description gives " ...", as the last
  // case shows.
  EXPECT_TRUE(TX_Labels::shortText(nullptr).isEmpty());
}

TEST(Labels, CataloguesByIdentifierInAnyCase) {
  auto doc = Bill(kFiveLevels, kNested);
  const GaebElement& item = ById(*doc, "I");
  // k1 exists with exactly this spelling and is a cost unit, but K1 comes first and matches in any
  // case, so its kind, locality, is returned.
  EXPECT_EQ(TX_Labels::catalogueKind(item, "k1").toStdString(), "KatLkt") << "the first match wins";
  EXPECT_EQ(TX_Labels::catalogueName(item, "K1").toStdString(), "Orte");
  EXPECT_EQ(TX_Labels::catalogueKind(item, "K2").toStdString(), "KatKgr");
  // An empty kind has two causes: K3 is found but its type has no short form, K9 is not found at
  // all.
  EXPECT_TRUE(TX_Labels::catalogueKind(item, "K3").isEmpty());
  EXPECT_TRUE(TX_Labels::catalogueKind(item, "K9").isEmpty());
  // K2 is found, as its kind above shows, but has no CtlgName.
  EXPECT_TRUE(TX_Labels::catalogueName(item, "K2").isEmpty());
  EXPECT_EQ(TX_Labels::numberText(-42).toStdString(), "-42");
}

TEST(BidderData, AddressReadAndWritten) {
  // The DPNo stands beside the Address, not in it, and is there to show that reading passes over
  // it.
  auto doc = Bill("", "",
                  "<CTR><Address><Name1>Bau GmbH</Name1><Street>Weg 1</Street><PCode>0</PCode><City>Ort</City>"
                  "</Address><DPNo>77</DPNo></CTR>");
  BidderAddress read = readBidderAddress(doc->Root());
  EXPECT_EQ(read.name1.toStdString(), "Bau GmbH");
  EXPECT_TRUE(read.postcode.isEmpty()) << "a postcode 0 reads as empty";
  EXPECT_TRUE(read.officeNumber.isEmpty()) << "the last two fields are not read";
  EXPECT_FALSE(read.isEmpty());

  auto bare = Bill("", "");
  // A bill without a CTR reads as an empty address, not as an error.
  EXPECT_TRUE(readBidderAddress(bare->Root()).isEmpty());
  BidderAddress address;
  address.name1 = QStringLiteral("Müller & Söhne");
  // The postcode is text, so its leading zero survives writing and reading back.
  address.postcode = QStringLiteral("01067");
  address.awardNumber = QStringLiteral("V-1");
  // The bill has neither CTR nor Address yet; writing creates both.
  writeBidderAddress(bare->Root(), address);
  const GaebElement* fields = bare->Find("Award/CTR/Address");
  ASSERT_NE(fields, nullptr);
  // The eleven fields of the address are written whether filled or not, which is why Fax is
  // present and empty below. The award number is not among them: it goes into the CTR itself.
  EXPECT_EQ(fields->ChildElements().size(), 11u) << "empty fields are written too";
  EXPECT_EQ(Child(*fields, "Name1"), "Müller & Söhne");
  EXPECT_EQ(Child(*fields, "Fax"), "");
  EXPECT_EQ(Child(*bare->Find("Award/CTR"), "AwardNo"), "V-1");
  EXPECT_EQ(readBidderAddress(bare->Root()).postcode.toStdString(), "01067");
  // Without an Award there is no place for the address, and writing leaves the document as it was
  // instead of creating one.
  auto noAward = test::Xml("<GAEB/>");
  writeBidderAddress(noAward->Root(), address);
  EXPECT_TRUE(noAward->Root().Children().empty());
}

TEST(BidderData, StandardTextNumberAndCatalogueLines) {
  // The 17 digits are grouped 2, 3, 3, 2, 2, 2, 2, 1, with a slash after the fifth. With "Stl-Nr "
  // in front that makes 31 characters.
  const QString full = standardTextNumber("12345678901234567");
  EXPECT_EQ(full.size(), 31);
  EXPECT_EQ(full.toStdString(), "Stl-Nr 12 345/678 90 12 34 56 7");
  // From five digits on the text is filled with blanks to the full 31 characters: 14 for "Stl-Nr
  // 12 345/" and 17 blanks.
  const QString five = standardTextNumber("12345");
  EXPECT_EQ(five.size(), 31);
  EXPECT_EQ(five.toStdString(), "Stl-Nr 12 345/                 ");
  // Four digits or fewer are neither filled up nor given the slash.
  EXPECT_EQ(standardTextNumber("1234").toStdString(), "Stl-Nr 12 34");
  EXPECT_EQ(standardTextNumber("1").toStdString(), "Stl-Nr 1");

  auto doc = test::Xml(
      "<GAEB><Description><WICNo>4711</WICNo></Description>"
      "<Description><WICNo>8</WICNo><StLNo>12345</StLNo><STLBBau><STLBBauCtlg><CtlgName>STLB</CtlgName>"
      "<VersDate>2024-04</VersDate><Group>G</Group></STLBBauCtlg></STLBBau></Description></GAEB>");
  const auto descriptions = doc->Root().ChildElements("Description");
  QString line;
  EXPECT_EQ(catalogueReference(descriptions[0]).toStdString(), "TLKNr 4711");
  // The form in lines puts a line break before each entry, the first included, so it can be
  // appended to a text directly.
  EXPECT_EQ(catalogueReferenceLines(descriptions[0], line).toStdString(), "\r\nTLKNr 4711");
  EXPECT_TRUE(line.isEmpty());
  // The form in one line joins its entries with blanks and leaves the STLBBau entry out.
  EXPECT_EQ(catalogueReference(descriptions[1]), QStringLiteral("TLKNr 8 ") + five);
  // Two blanks stand between the date and G, and one follows G.
  EXPECT_EQ(catalogueReferenceLines(descriptions[1], line),
            QStringLiteral("\r\nTLKNr 8\r\n") + five + QStringLiteral("\r\nSTLB 2024-04  G "));
  // The second argument hands back the standard text number on its own; it stayed empty above
  // because that description has no StLNo.
  EXPECT_EQ(line, five);
  EXPECT_TRUE(catalogueReference(&doc->Root()).isEmpty());
  EXPECT_EQ(toQString(u"Grüße"), QStringLiteral("Grüße"));
  // The cast gives the null pointer a character type, which a bare nullptr lacks.
  EXPECT_TRUE(toQString(static_cast<const char16_t*>(nullptr)).isEmpty());
}

}  // namespace
}  // namespace tendrix
