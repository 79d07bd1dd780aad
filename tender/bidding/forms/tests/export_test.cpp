// Export offscreen with the controller: the six GAEB codes read back by the layer, what DA83
// and DA84 keep, the proposed name, the dangling-reference question, the overwrite question,
// the CSV list read by Python's csv module, and a folder that cannot be written.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/file_kind.h"
#include "tender/bidding/files/export.h"
#include "tender/bidding/files/export_dialog.h"
#include "tender/bidding/forms/tests/form_fixture.h"
#include "testing/command.h"
#include "testing/files.h"

namespace tendrix::test {
namespace {

using platform::ui::DialogScript;

// Two sections; S2's item refers to S1's; one priced item with a filled bidder complement, one
// omitted alternative; texts with quotes and semicolons.
std::string exportBill() {
  // The bill itself says DP 84 and ProgName X, so a later 83 or another program name must come
  // from the export. X1 is 12.500 × 10.000 = 125.00 and X3 is 2.000 × 5.000 = 10.00. X2 carries
  // NotAppl and no price. No Totals stand in the text; start() calculates them after reading.
  return "<GAEB xmlns:sap=\"urn:sap\"><GAEBInfo><Version>3.2</Version><ProgName>X</ProgName></GAEBInfo><Award><DP>84</DP>"
         "<AwardInfo><Cur>EUR</Cur></AwardInfo><BoQ ID=\"B1\"><BoQInfo><Name>LV-1</Name><LblBoQ>Schule</LblBoQ>"
         "<BoQBkdn><Type>BoQLevel</Type><Length>2</Length></BoQBkdn><BoQBkdn><Type>Item</Type><Length>4</Length>"
         "</BoQBkdn></BoQInfo><BoQBody>"
         "<BoQCtgy ID=\"S1\" RNoPart=\"01\"><LblTx><p><span>Rohbau: Erdarbeiten</span></p></LblTx><BoQBody><Itemlist>"
         "<Item ID=\"X1\" RNoPart=\"0010\"><sap:srvpos>4711 \"a\";b</sap:srvpos><Qty>12.500</Qty><QU> m; \"x\" </QU>"
         "<UP>10.000</UP><IT>125.00</IT>" +
         formDescription("Aushub \"tief\"; breit", formComplement("61", "<span>Muster-Stein</span>")) + "</Item>"
         "<Item ID=\"X2\" RNoPart=\"0020\"><ALNGroupNo>1</ALNGroupNo><ALNSerNo>1</ALNSerNo><NotAppl>Yes</NotAppl>"
         "<Qty>1.000</Qty><QU>St</QU>" + formDescription("Wahl") + "</Item>"
         "</Itemlist></BoQBody></BoQCtgy>"
         "<BoQCtgy ID=\"S2\" RNoPart=\"02\"><LblTx><p><span>Ausbau</span></p></LblTx><BoQBody><Itemlist>"
         "<Item ID=\"X3\" RNoPart=\"0010\"><RefRNo IDRef=\"X1\"/><Qty>2.000</Qty><QU>m</QU><UP>5.000</UP><IT>10.00</IT>" +
         formDescription("Wie 01.0010") + "</Item></Itemlist></BoQBody></BoQCtgy>"
         "</BoQBody></BoQ></Award></GAEB>";
}

// Each test gets its own controller, freshly read bill and target folder, because gtest builds a
// new fixture object per test. An export in one test therefore cannot become an existing target in
// another.
class ExportTest : public FormFixture {
 protected:
  void SetUp() override { start(exportBill()); }
  std::string out(const std::string& name) const { return folder.File(name); }
  // A null section exports the whole bill. The result is true also when the user answers a
  // question with no and nothing is written; false stands for a failed write. Tests that need a
  // file must check for the file as well.
  bool exportTo(int code, const std::string& name, GaebElement* section = nullptr) {
    return controller->fileOperations().exportFile(section, code, QString::fromStdString(out(name)));
  }
  qem::testing::TempFolder folder{"tendrix_export"};
};

TEST_F(ExportTest, SixGaebCodesReadBackByTheLayer) {
  struct Case {
    int code;
    const char* name;
    const char* kind;
  };
  // The codes are written as plain numbers here, which pins their values: 4 and 5 give GAEB 90, 6
  // and 7 GAEB 2000, 8 and 9 DA XML, with the even code for DA83 and the odd one for DA84.
  const Case cases[] = {{4, "a.d83", "GAEB90"},   {5, "a.d84", "GAEB90"},     {6, "a.p83", "GAEB2000"},
                        {7, "a.p84", "GAEB2000"}, {8, "a.x83", "GAEBDAXML"}, {9, "a.x84", "GAEBDAXML"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fatal on purpose: the kind check below and the reads of a.x83 and a.x84 need the file to be
    // there.
    ASSERT_TRUE(exportTo(c.code, c.name));
    EXPECT_EQ(platform::gaeb::DetectFileKind(out(c.name)), c.kind);
  }
  platform::gaeb::GXML_GAEB tender, bid;
  ASSERT_TRUE(tender.Read(out("a.x83")));
  ASSERT_TRUE(bid.Read(out("a.x84")));
  // The bill came in with 84, so 83 here shows that the export sets the phase by its code and does
  // not pass the old one on.
  EXPECT_EQ(tender.Find("Award/DP")->Text(), "83");
  EXPECT_EQ(bid.Find("Award/DP")->Text(), "84");
  std::string tenderText, bidText;
  ASSERT_TRUE(tender.Serialize(tenderText));
  ASSERT_TRUE(bid.Serialize(bidText));
  // The search runs over the serialized text with whole tags, so it finds a price at any depth.
  // DA83 must lose the unit price, the item total and the bidder's filling of the complement; the
  // next loop expects the same three in DA84.
  for (const char* gone : {"<UP>", "<IT>", "Muster-Stein"}) EXPECT_EQ(tenderText.find(gone), std::string::npos) << gone;
  for (const char* kept : {"<UP>10.000</UP>", "<IT>125.00</IT>", "Muster-Stein"})
    EXPECT_NE(bidText.find(kept), std::string::npos) << kept;
  // With --noout xmllint only parses the file, so exit code 0 means well-formed XML, not validity
  // against a schema.
  EXPECT_EQ(qem::testing::RunCommand({"xmllint", "--noout", out("a.x84")}).exitCode, 0);
  // The bid reads back to the working document's totals.
  const auto* total = bid.Find("Award/BoQ/BoQInfo/Totals/Total");
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->Text(), controller->fileState().document.Find("Award/BoQ/BoQInfo/Totals/Total")->Text());
  // 125.00 of X1 plus 10.00 of X3; the omitted alternative X2 adds nothing.
  EXPECT_EQ(total->Text(), "135.00");
  // The working document keeps its state; only the program name is set.
  EXPECT_FALSE(controller->fileState().modified);
  // The bill was read with ProgName X, so the name was put into the working document itself, yet
  // the line above still finds it unmodified.
  EXPECT_EQ(controller->fileState().document.Find("GAEBInfo/ProgName")->Text(), "Tendrix");
  // The DA83 file lost its prices, but the document it was made from must still have them.
  EXPECT_NE(rawTextOf(&element("X1"), "UP"), "");
}

TEST_F(ExportTest, ProposedNameAndDanglingReference) {
  // The name is made of the section's number, its label and the extension for the code. The colon
  // in "Rohbau: Erdarbeiten" is dropped, as it may not stand in a file name on every platform.
  EXPECT_EQ(exportFileName(exportRangeName(controller->fileState().document, &element("S1")), kExport83Xml).toStdString(),
            "01 Rohbau Erdarbeiten.X83");
  // S2 alone: its item refers to one that is not exported. Codes 6 and 8 ask; "Nein" writes nothing.
  for (int code : {kExport83Gaeb2000, kExport83Xml}) {
    // The script is set anew in each pass because its one step is used up by the question.
    // StepsLeft() at 0 then proves that the question was really asked.
    DialogScript::Activate(DialogScript({{"danglingReference", {}, "IDNO"}}));
    const std::string name = "s2-" + std::to_string(code);
    // Declining is no failure, so the result is true; the check for the file below shows that
    // nothing was written.
    EXPECT_TRUE(exportTo(code, name, &element("S2")));
    EXPECT_EQ(DialogScript::StepsLeft(), 0u) << code;
    EXPECT_FALSE(std::filesystem::exists(out(name))) << code;
  }
  DialogScript::Activate(DialogScript(std::vector<platform::ui::DialogStep>{}));  // any question is a failure
  // The reference from X3 to X1 dangles here too, but these four codes export without a question.
  // The empty script turns an unexpected question into an entry in Failures().
  for (int code : {kExport83Gaeb90, kExport84Gaeb90, kExport84Gaeb2000, kExport84Xml}) {
    const std::string name = "s2-" + std::to_string(code);
    EXPECT_TRUE(exportTo(code, name, &element("S2")));
    EXPECT_TRUE(std::filesystem::exists(out(name))) << code;
  }
  EXPECT_TRUE(DialogScript::Failures().empty());
  platform::gaeb::GXML_GAEB part;
  // The file name ends in the code, so s2-9 is the DA84 XML of section S2 written by the loop
  // above.
  ASSERT_TRUE(part.Read(out("s2-9")));
  // X1 belongs to S1 and must not come along, which is what makes the reference of X3 dangle in
  // the first place.
  EXPECT_EQ(part.FindById("X1"), nullptr);
  EXPECT_NE(part.FindById("X3"), nullptr);
}

TEST_F(ExportTest, ExistingTargetIsAskedAbout) {
  // The target has to exist before the export, and its content is no GAEB, so any write would show
  // in the comparison at the end.
  qem::testing::WriteWholeFile(out("old.x84"), "old");
  DialogScript::Activate(DialogScript({{"overwrite", {}, "IDNO"}}));
  // As with the dangling reference, a no to overwriting counts as handled and gives true.
  EXPECT_TRUE(exportTo(kExport84Xml, "old.x84"));
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  EXPECT_EQ(qem::testing::ReadWholeFile(out("old.x84")), "old");
}

TEST_F(ExportTest, CsvListsEveryItemWithEightQuotedFields) {
  ASSERT_TRUE(exportTo(kExportCsv, "list.csv", &element("S2")));  // a section still lists the whole document
  const std::string text = qem::testing::ReadWholeFile(out("list.csv"));
  // Each record closes its last field with a semicolon before CRLF. A reader therefore sees a
  // ninth, empty field, which the expected rows count.
  EXPECT_NE(text.find("\";\r\n"), std::string::npos);
  // newline='' hands the line ends to the csv module untouched. The script prints the field count,
  // then #, then the first eight fields joined by |, a character that no field of this bill
  // contains.
  const std::string script =
      "import csv,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8'),delimiter=';'))\n"
      "for r in rows: print(len(r), '|'.join(r[:8]), sep='#')\n";
  const auto result = qem::testing::RunCommand({"python3", "-c", script, out("list.csv")});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  std::istringstream lines(result.output);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  // One row for each of X1, X2 and X3 and no header line, although only section S2 was passed.
  ASSERT_EQ(rows.size(), 3u) << result.output;
  // Eight fields and the empty rest after the closing semicolon.
  EXPECT_EQ(rows[0], "9#4711 \"a\";b|Aushub \"tief\"; breit|12,500|m; \"x\"|10,000|125,00|N|01.0010");
  // X2 has no sap:srvpos, UP or IT, so its first, fifth and sixth fields are empty. The quantity
  // 1.000 appears as 1,000 with a decimal comma.
  EXPECT_EQ(rows[1], "9#|Wahl|1,000|St|||WE|01.0020");
  // The last field joins section and item number: 02 and 0010 give 02.0010, which tells X3 from X1
  // with the same item part.
  EXPECT_EQ(rows[2], "9#|Wie 01.0010|2,000|m|5,000|10,00|N|02.0010");
  // Converting UTF-8 to UTF-8 changes nothing, but iconv exits with an error on an invalid byte
  // sequence.
  EXPECT_EQ(qem::testing::RunCommand({"iconv", "-f", "UTF-8", "-t", "UTF-8", out("list.csv")}).exitCode, 0);
}

TEST_F(ExportTest, UnwritableFolderLeavesNoFile) {
  // A "folder" that is a file: no one can create anything in it.
  qem::testing::WriteWholeFile(out("locked"), "a file");
  // XML, GAEB 2000 and CSV are tried in turn. Each must report the failure in one box, closed by
  // pushOk, and return false.
  for (int code : {kExport84Xml, kExport84Gaeb2000, kExportCsv}) {
    DialogScript::Activate(DialogScript({{"Protokoll", {}, "pushOk"}}));
    EXPECT_FALSE(exportTo(code, "locked/bid.x84"));
    EXPECT_EQ(DialogScript::StepsLeft(), 0u) << code;
    EXPECT_TRUE(DialogScript::Failures().empty()) << code;
  }
  std::size_t files = 0;
  // The Boolean adds 1 per regular file. "locked" is itself such a file, so the expected count is
  // 1 and a leftover temporary file would make it 2.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary file left";
}

TEST_F(ExportTest, DialogReturnsTheCodeOfTheCheckedButton) {
  {
    // With false as first argument the CSV button stays hidden; the second dialog passes true and
    // shows it.
    TX_Export dialog(false, window.get(), "Export", true);
    dialog.setRangeText(QStringLiteral("  LV: LV-1 Schule "));
    EXPECT_EQ(dialog.textBereich->text().toStdString(), "LV: LV-1 Schule");
    EXPECT_TRUE(dialog.radio_csv_format->isHidden());
    // Return at once: the preselected DA83 in GAEB 90 through the default button.
    QTimer::singleShot(0, [&dialog] {
      // The key goes to the dialog and not to a button, so the default button has to react. The
      // timer is set before exec(), which blocks, and fires once the dialog's event loop runs.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(&dialog, &press);
    });
    EXPECT_EQ(dialog.exec(), kExport83Gaeb90);
  }
  TX_Export dialog(true, window.get(), "Export", true);
  dialog.setRangeText(QStringLiteral("Bereich: 01"));
  EXPECT_FALSE(dialog.radio_csv_format->isHidden());
  dialog.radio84_Xml->click();
  // A second click must not switch the choice off, or the dialog would be left with no button
  // checked.
  dialog.radio84_Xml->click();  // clicked again: still checked
  EXPECT_TRUE(dialog.radio84_Xml->isChecked());
  EXPECT_FALSE(dialog.radio83_90->isChecked());
  QTimer::singleShot(0, [&dialog] { dialog.buttonExport->click(); });
  EXPECT_EQ(dialog.exec(), kExport84Xml);
  // The same dialog runs again, and the code follows the button checked now, not the earlier
  // result.
  dialog.radio_csv_format->click();
  QTimer::singleShot(0, [&dialog] { dialog.buttonExport->click(); });
  EXPECT_EQ(dialog.exec(), kExportCsv);
  QTimer::singleShot(0, [&dialog] { dialog.buttonCancel->click(); });
  // The CSV button is still checked, yet cancelling returns its own code instead of the choice.
  EXPECT_EQ(dialog.exec(), kExportCancelled);
}

}  // namespace
}  // namespace tendrix::test
