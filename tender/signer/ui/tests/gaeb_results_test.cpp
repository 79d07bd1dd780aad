// The bidding application's results read into the summary (gross amount, counts, controls, the
// panel texts) and the exchange file written for it, checked by xmllint and Python.
#include <gtest/gtest.h>

#include <QDomDocument>

#include <fstream>
#include <string>

#include "tender/signer/model/package/form_action.h"
#include "tender/signer/model/package/key_table_data.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/gaeb_exchange.h"
#include "tender/signer/ui/gaeb_result_summary.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/tests/ui_test_app.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

using tenmark::GaebExchange;
using tenmark::GaebResultSummary;

// The attributes land inside the D84 element and the further elements behind it, as its siblings.
// Both are inserted unescaped, so a caller has to pass text that is already valid XML, or
// deliberately not.
QByteArray ResultDocument(const std::string& d84Attributes, const std::string& more = "") {
  return QByteArray::fromStdString("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><GaebTool><D83 path=\"a\"/>"
                                   "<D84 " + d84Attributes + "/>" + more + "</GaebTool>");
}

// readResults writes not only to the summary it is given but also to the controls and their
// source, which are shared by the whole process. Both are emptied around each test, otherwise the
// outcome would depend on the order of the tests.
class GaebResults : public ::testing::Test {
 protected:
  void SetUp() override {
    UiTestApp();
    tenmark::controlElements().clear();
    tenmark::controlValueSource() = 0;
  }
  // The same reset again, so that controls a test inserted do not reach tests outside this
  // fixture.
  void TearDown() override { SetUp(); }
};

TEST_F(GaebResults, GrossAmountIsTotalPlusVatInWholeCentsHalfUp) {
  struct GrossCase {
    const char* total;
    const char* vat;
    double gross;
    const char* bruttoSum;
  };
  // 0.125 is 12.5 cents and goes up to 0.13. "19,5" is read as 19, so 100 becomes 119.00 and not
  // 119.50. An empty VAT counts as 0, and so does an unreadable total: 0 plus 19 % stays 0.00.
  const GrossCase cases[] = {
      {"1000", "19", 1190.0, "1190.00"},
      {"1000", "", 1000.0, "1000.00"},
      {"0.125", "", 0.13, "0.13"},
      {"100", "19,5", 119.0, "119.00"},  // the C reading stops at the comma
      {"garbage", "19", 0.0, "0.00"},
  };
  for (const GrossCase& c : cases) {
    GaebResultSummary summary;
    // Ready, open and total are present in each case because a document with too few values is
    // refused. An unreadable total still counts as present, so even "garbage" returns true.
    const std::string attributes = std::string("ItemsReady=\"3\" ItemsOpen=\"0\" Total=\"") + c.total +
                                   "\" VAT=\"" + c.vat + "\" TotalCur=\"EUR\"";
    EXPECT_TRUE(GaebExchange::readResults(summary, ResultDocument(attributes))) << c.total;
    // The number is a double and compared with a tolerance; BruttoSum is text and has to match to
    // the cent.
    EXPECT_NEAR(summary.grossAmount(), c.gross, 1e-9) << c.total << " " << c.vat;
    EXPECT_EQ(summary.attributes.value("BruttoSum").toStdString(), c.bruttoSum) << c.total << " " << c.vat;
  }
}

TEST_F(GaebResults, OpenCountFollowsTheTbDefaultControlAndTheRulesLock) {
  GaebResultSummary summary;
  const QByteArray counts = ResultDocument("ItemsReady=\"10\" ItemsOpen=\"2\" ItemsOpenNoTB=\"1\" Total=\"5\"");
  ASSERT_TRUE(GaebExchange::readResults(summary, counts));
  // 10 ready and 2 open make 12 positions. Without tb_default the plain ItemsOpen counts, so 12 -
  // 2 = 10 are filled out.
  EXPECT_EQ(summary.progressText().toStdString(), "10 of 12 positions have been filled out.");

  const QByteArray withControl =
      ResultDocument("ItemsReady=\"10\" ItemsOpen=\"2\" ItemsOpenNoTB=\"1\" Total=\"5\"",
                     "<control name=\"tb_default\" value=\"true\"/><control value=\"nameless\"/>");
  ASSERT_TRUE(GaebExchange::readResults(summary, withControl));
  // With tb_default true, ItemsOpenNoTB takes the place of ItemsOpen: 12 - 1 = 11.
  EXPECT_EQ(summary.progressText().toStdString(), "11 of 12 positions have been filled out.");
  EXPECT_EQ(tenmark::controlElements().size(), 1) << "a control without a name is ignored";
  // Source 1 records that the controls came from a result; a later result may replace them, unlike
  // those under source 2.
  EXPECT_EQ(tenmark::controlValueSource(), 1);

  // A value a rule assigned is not overwritten by a result.
  tenmark::controlElements().clear();
  tenmark::controlValueSource() = 2;
  ASSERT_TRUE(GaebExchange::readResults(summary, withControl));
  EXPECT_TRUE(tenmark::controlElements().isEmpty());
  // The document still carries tb_default, but under source 2 it is not taken in, and the count
  // falls back to 12 - 2 = 10.
  EXPECT_EQ(summary.progressText().toStdString(), "10 of 12 positions have been filled out.");
}

// One summary passes through all the readings, to show what a failed one leaves behind: itemsReady
// goes from 1 to 4 in the refused second document and is still 4 after the unreadable third.
TEST_F(GaebResults, TooFewValuesNoResultAndUnreadableDocuments) {
  GaebResultSummary summary;
  ASSERT_TRUE(GaebExchange::readResults(summary, ResultDocument("ItemsReady=\"1\" ItemsOpen=\"1\" Total=\"7\"")));
  EXPECT_FALSE(GaebExchange::readResults(summary, ResultDocument("ItemsReady=\"4\" Total=\"9\"")))
      << "two values are too few";
  EXPECT_EQ(summary.itemsReady, 4u) << "the values read stay";

  // A new summary, since the other already holds values: without a D84 there is no result, and
  // nothing may be entered.
  GaebResultSummary none;
  EXPECT_FALSE(GaebExchange::readResults(none, "<GaebTool><D83 path=\"x\"/></GaebTool>"));
  EXPECT_TRUE(none.isEmpty());

  EXPECT_FALSE(GaebExchange::readResults(summary, "<GaebTool><D84"));
  EXPECT_FALSE(summary.errorText.isEmpty());
  EXPECT_EQ(summary.itemsReady, 4u);
  // The error text takes the place of the amounts, although the earlier numbers are still in the
  // summary.
  EXPECT_EQ(summary.amountText().toStdString(), "Errors occurred while working on the GAEB-file.");
}

TEST_F(GaebResults, PanelTextsCarryAmountsCurrencyAndDiscount) {
  GaebResultSummary summary;
  // The values agree with each other: 1000 less 2.5 % is 975, and 975 plus 19 % is 1160.25.
  ASSERT_TRUE(GaebExchange::readResults(
      summary, ResultDocument("ItemsReady=\"2\" ItemsOpen=\"0\" Total=\"1000\" TotalCur=\"EUR\" DiscountPcnt=\"2.5\" "
                              "DiscountAmt=\"25\" TotAfterDisc=\"975\" VAT=\"19\" TotalGross=\"1160.25\"")));
  // Each number joined to its unit by a non-breaking space (U+00A0), which no line break parts.
  EXPECT_EQ(summary.amountText().toStdString(),
            "Final amount excl. VAT (without discount): 1,000.00\u00a0EUR\n"
            "Final amount excl. VAT (with discount): 975.00\u00a0EUR\nVAT: 19.0\u00a0%\n"
            "Final amount incl. VAT (with discount): 1,160.25\u00a0EUR");
  // Computed from the total before the discount, 1000 + 190, so it differs from the 1,160.25
  // above, which is the TotalGross delivered with the result.
  EXPECT_EQ(summary.grossText().toStdString(), "Gross info: 1,190.00\u00a0EUR");
  EXPECT_EQ(summary.discountText().toStdString(), "Discount info: 25.00\u00a0EUR\n2.5\u00a0%");
  EXPECT_EQ(summary.openItems(), 0u);
  summary.markIncomplete();
  // No position is open by the counts, yet the mark alone makes it one, so the bill no longer
  // passes as finished.
  EXPECT_EQ(summary.openItems(), 1u);
}

TEST_F(GaebResults, ExchangeFileNamesAndNumberGrouping) {
  EXPECT_EQ(tenmark::exchangeFileName("LV.d83").toStdString(), "LV.gaeb");
  // Only the last extension is exchanged; a name without a dot gets one appended.
  EXPECT_EQ(tenmark::exchangeFileName("a.b.d83").toStdString(), "a.b.gaeb");
  EXPECT_EQ(tenmark::exchangeFileName("LV").toStdString(), "LV.gaeb");
  tenmark::FormDefinition form;
  EXPECT_TRUE(form.numGrouping()) << "no format element";
  QDomDocument document;
  form.format = document.createElement("format");
  // Only the word false, in whatever case, turns grouping off; "no" and an empty value leave it
  // on. The first element spells out std::pair because the braced ones after it take their type
  // from it.
  for (const auto& [value, grouping] : {std::pair{"FaLsE", false}, {"false", false}, {"no", true}, {"", true}}) {
    form.format.setAttribute("numGrouping", value);
    EXPECT_EQ(form.numGrouping(), grouping) << value;
  }
}

// The exchange file as the bidding application gets it: well-formed ISO-8859-1 with its elements
// in order, checked by xmllint and Python's parser.
TEST_F(GaebResults, ExchangeFileIsWellFormedLatin1WithItsElementsInOrder) {
  // The writer takes these values from the one package instance rather than as arguments, so they
  // have to be set before write() and are emptied again for the second half.
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  file.noVat = "true";
  file.numPrecision = "2";
  file.contractType = "VOB";
  file.nullIsEmpty = "1";
  QDomDocument controls;
  QDomElement control = controls.createElement("control");
  control.setAttribute("name", "Bemerkung");
  // The umlaut and the sharp s are one byte each in Latin-1 but two in UTF-8, so a wrong encoding
  // shows up in the listing.
  control.setAttribute("value", QString::fromUtf8("Grüße"));
  tenmark::controlElements().insert("Bemerkung", control);

  qem::testing::TempFolder folder{"exchange_file"};
  const std::string path = folder.File("LV.gaeb");
  const QByteArray text =
      GaebExchange::write("C:\\work\\heftung2\\LV.d83", "/tmp/work/heftung2/LV.d84", true).toLatin1();
  // The stream is a temporary and closes at the end of this statement, so the tools started next
  // find the whole file. Binary mode keeps the bytes unchanged.
  std::ofstream(path, std::ios::binary) << text.toStdString();
  const auto lint = qem::testing::RunCommand({"xmllint", "--noout", "--encode", "UTF-8", path});
  EXPECT_EQ(lint.exitCode, 0) << lint.output;
  // The declaration is compared byte by byte, because a parser would accept other spellings of it.
  // Attributes are sorted before printing, so their order is free, while that of the elements is
  // fixed.
  const auto listing = qem::testing::RunCommand(
      {"python3", "-c",
       "import sys, xml.etree.ElementTree as E\n"
       "raw = open(sys.argv[1], 'rb').read()\n"
       "assert raw.startswith(b\"<?xml version='1.0' encoding='ISO-8859-1' standalone='yes'?>\"), raw[:80]\n"
       "root = E.fromstring(raw)\n"
       "print(root.tag)\n"
       "for e in root: print(e.tag, sorted(e.attrib.items()))\n",
       path});
  ASSERT_EQ(listing.exitCode, 0) << listing.output;
  EXPECT_EQ(listing.output,
            "GaebTool\n"
            "D83 [('path', 'C:/work/heftung2/LV.d83')]\n"
            "D84 [('new', 'true'), ('path', '/tmp/work/heftung2/LV.d84')]\n"
            "state [('null_is_empty', '1'), ('ready', 'false')]\n"
            "control [('name', 'Bemerkung'), ('value', 'Grüße')]\n"
            "control [('name', 'no_vat'), ('value', 'true')]\n"
            "FractDig [('UP', '2')]\n"
            "Contract [('Type', 'VOB')]\n");

  // Without values: no no_vat control, no Contract, FractDig always.
  file.noVat.clear();
  file.contractType = QString();
  file.numPrecision.clear();
  file.nullIsEmpty.clear();
  tenmark::controlElements().clear();
  QDomDocument bare;
  ASSERT_TRUE(bare.setContent(GaebExchange::write("a", "b", false)));
  QStringList tags;
  for (QDomElement e = bare.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
    tags << e.tagName();
  EXPECT_EQ(tags.join(' ').toStdString(), "D83 D84 state FractDig");
  // False is expressed by leaving the attribute out, not by new="false".
  EXPECT_FALSE(bare.documentElement().firstChildElement("D84").hasAttribute("new"));
  // An empty precision is written as 3.
  EXPECT_EQ(bare.documentElement().firstChildElement("FractDig").attribute("UP").toStdString(), "3");
}

// The exchange file's bytes: Latin-1 as it is, anything beyond as a character reference, a
// character outside the basic plane (a surrogate pair) as one reference of its own code.
TEST(GaebExchangeBytes, CharactersBeyondLatin1AreReferencedWhole) {
  // The pair D83D DE00 stands for 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which is 128512; two
  // separate references would not be valid XML characters. A high surrogate without its partner is
  // referenced by its own value, 0xD83D = 55357.
  const struct {
    QString text;
    QByteArray bytes;
  } cases[] = {
      {QString::fromUtf8("a\xC3\xA4z"), QByteArray("a\xE4z")},
      {QString::fromUtf8("\xE2\x82\xAC"), QByteArray("&#8364;")},
      {QString::fromUtf8("x\xF0\x9F\x98\x80y"), QByteArray("x&#128512;y")},
      {QString(QChar(0xD83D)) + "y", QByteArray("&#55357;y")},  // a lone high surrogate
  };
  for (const auto& c : cases)
    EXPECT_EQ(GaebExchange::latin1Bytes(c.text).toStdString(), c.bytes.toStdString()) << c.text.toStdString();
}

}  // namespace
