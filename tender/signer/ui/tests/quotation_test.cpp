// The bid summary's print step: its PDF in the print folder and, with the package's QR-code bit,
// json.txt of the form's key figures (read by Python) handed to the QR-code script (a double in
// the program folder's "php").
#include <QCoreApplication>
#include <QDir>

#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/tests/outside_doubles.h"
#include "tender/signer/ui/tests/text_pdf.h"

namespace {

// The literal is split because a hex escape takes in every hex digit that follows: without the
// break, the "be" of "bersicht" would become part of "\xbc". The two bytes are an umlaut u in
// UTF-8, which is why Summary() reads the name with fromUtf8.
const char kSummaryName[] = "Angebots\xc3\xbc" "bersicht.pdf";

// Builds a key table whose field list tells the number of parts. For parts = 2 the fields are
// an_summe_los_1 from LV1.d84 and an_summe_los_2 from LV2.d84; for 0 there is no field at all.
// qrFlags is passed on as text, its last character being bit 0.
std::string SummaryKeyTable(int parts, const char* qrFlags) {
  std::string fields;
  for (int i = 1; i <= parts; ++i) fields += "<field gaeb='heftung2/LV" + std::to_string(i) + ".d84' name='an_summe_los_" + std::to_string(i) + "'/>";
  return views_test::KeyTable(std::string("<common><print_qrcode>") + qrFlags + "</print_qrcode></common>"
                              "<formulartext><destination>heftung2/" + kSummaryName + "</destination>" + fields +
                              "</formulartext><structure><file><name>heftung1</name><file><name>a.pdf</name></file></file>"
                              "<file><name>heftung2</name><file><name>" + kSummaryName + "</name></file></file></structure>");
}

// Puts a small shell script where the program expects php, opens a package with a summary PDF and
// lets the print step run. What the step handed over is then read from record (folder and
// arguments) and record.json (the data).
class Quotation : public views_test::ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    phpFolder = QDir(QCoreApplication::applicationDirPath()).filePath("php").toStdString();
    std::filesystem::create_directories(phpFolder);
    const std::string php = phpFolder + "/php";
    // The double writes its working directory and then one argument a line. The fifth argument,
    // after the script, -pdf, the PDF and -data, is the data file; it is copied so that the test
    // has its own copy to read.
    qem::testing::WriteWholeFile(php, "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"" + record +
                                          "\"\ncp \"$5\" \"" + record + ".json\"\n");
    // The file must be executable to be started as a program.
    std::filesystem::permissions(php, std::filesystem::perms::owner_all);
  }
  void TearDown() override {
    // This folder lies beside the test program and not in the temporary folder, so it has to be
    // removed by hand; otherwise later tests would find the double.
    std::filesystem::remove_all(phpFolder);
    ViewsTest::TearDown();
  }
  // The PDF as an entry argument of make_package.py (through a file: it holds bytes above 127).
  std::pair<std::string, std::string> SummaryEntry(const std::string& pdf) {
    const std::string file = folder.File("summary_source.pdf");
    qem::testing::WriteWholeFile(file, pdf);
    return {std::string("heftung2/") + kSummaryName, "@" + file};
  }
  // Null when the entry is missing or has another kind of proxy. It is looked up afresh on every
  // call, since opening a package again replaces the items.
  tenmark::QuotationItemProxy* Summary() {
    DokuListViewItem* item = Find(ContractView(), QString::fromUtf8(kSummaryName));
    return item ? dynamic_cast<tenmark::QuotationItemProxy*>(item->proxy().get()) : nullptr;
  }
  // The json.txt the script got, as Python reads it back (sorted keys, one "key=value" a line).
  std::string JsonSeenByScript() {
    // The values are printed with repr, which keeps types apart: the number 3 appears as 3, the
    // text as '3' and null as None. Python keeps the keys in the order of the file, so the order
    // seen is the one the program wrote.
    return qem::testing::RunCommand({"python3", "-c",
                                     "import json, sys\n"
                                     "raw = open(sys.argv[1], 'rb').read()\n"
                                     "for k, v in json.loads(raw.decode('utf-8')).items(): print(f'{k}={v!r}')\n",
                                     record + ".json"})
        .output;
  }

  std::string phpFolder;
  std::string record = folder.File("php.args");
  QStringList pdfs, others;
};

TEST_F(Quotation, OnePartGivesTheSixKeysAndTheScriptItsFiveArguments) {
  // One field for each kind of conversion: "1.234,56" and "1234.56" both have to become the number
  // 1234.56, "letters" in an amount becomes null, the date stays text, and the single byte \xfc
  // comes out as UTF-8.
  const std::string pdf = print_test::FieldsPdf({{"an_summe_angebot", "1.234,56"}, {"an_wart_summe", "1234.56"},
                                                 {"an_bieter_nam", "M\xfcller Bau"}, {"an_datum_angebot", "01.02.2027"},
                                                 {"an_nachlass_angebot", "letters"}, {"an_tech_na_anz", "3"}});
  ASSERT_TRUE(Open(SummaryKeyTable(1, "00000011"), {{"heftung1/a.pdf", "a"}, SummaryEntry(pdf)}));
  tenmark::QuotationItemProxy* summary = Summary();
  ASSERT_TRUE(summary);
  EXPECT_TRUE(summary->collectForPrint(operation, pdfs, others));
  ASSERT_EQ(pdfs.size(), 1);
  // In the print folder the name is spelt with "ue", while the package entry keeps its umlaut.
  EXPECT_TRUE(pdfs.first().endsWith("heftung2/Angebotsuebersicht.pdf")) << pdfs.first().toStdString();
  const QString dataFile = QFileInfo(pdfs.first()).absolutePath() + "/json.txt";
  const QString scripts = QString::fromStdString(phpFolder);
  // The first line is the script's working directory, the program folder; the five arguments
  // follow. The data file is expected in the same folder as the printed PDF.
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(record),
            QDir(QCoreApplication::applicationDirPath()).absolutePath().toStdString() + "\n" +
                (scripts + "/createqr.php\n-pdf\n" + pdfs.first() + "\n-data\n" + dataFile + "\n").toStdString());
  EXPECT_EQ(JsonSeenByScript(),
            "an_bieter_nam='M\xc3\xbcller Bau'\nan_datum_angebot='01.02.2027'\nan_nachlass_angebot=None\n"
            "an_summe_angebot=1234.56\nan_tech_na_anz=3\nan_wart_summe=1234.56\n");
}

TEST_F(Quotation, ThreePartsGiveListsOfThreeWithNullForAnEmptyField) {
  // Part 2 has no sum and parts 1 and 3 have no count. The gaps must keep their places, giving
  // [10.0, None, 30.5] and [None, 7, None], so that an index still stands for its part.
  const std::string pdf = print_test::FieldsPdf({{"an_summe_los_1", "10,00"}, {"an_summe_los_3", "30.5"},
                                                 {"an_tech_na_anz_2", "7"}, {"an_summe_angebot", "40,50"}});
  ASSERT_TRUE(Open(SummaryKeyTable(3, "1"), {{"heftung1/a.pdf", "a"}, SummaryEntry(pdf)}));
  ASSERT_TRUE(Summary());
  EXPECT_TRUE(Summary()->collectForPrint(operation, pdfs, others));
  const std::string json = JsonSeenByScript();
  EXPECT_NE(json.find("an_summe_los_#=[10.0, None, 30.5]\n"), std::string::npos) << json;
  EXPECT_NE(json.find("an_tech_na_anz_#=[None, 7, None]\n"), std::string::npos) << json;
  // None of these fields is in the PDF at all, and the list still has one null for each part.
  EXPECT_NE(json.find("an_nachlass_los_#=[None, None, None]\n"), std::string::npos) << json;
  EXPECT_EQ(json.find("an_nachlass_angebot"), std::string::npos) << "only for one part: " << json;
}

TEST_F(Quotation, WithoutTheBitOrWithoutPartsOrDataNoScriptRuns) {
  // result is what collectForPrint returns, listed how many PDFs it adds. They are separate
  // because they can disagree: with no parts the call returns false and yet leaves the PDF in the
  // list.
  struct NoScriptCase {
    int parts;
    const char* flags;
    bool readable;
    bool result;
    int listed;
  };
  const NoScriptCase cases[] = {
      {1, "00000010", true, true, 1},  // bit 0 clear: the PDF is printed without a code
      {0, "1", true, false, 1},        // no parts: nothing to encode, the PDF stays listed
      {1, "1", false, false, 0},       // the entry cannot be read
  };
  for (const NoScriptCase& c : cases) {
    window.reset();
    tenmark::TenMarkFile::instance().close(&operation);
    window = std::make_unique<MainWindow>();
    window->show();
    std::vector<std::pair<std::string, std::string>> entries{{"heftung1/a.pdf", "a"}};
    // In the unreadable case the entry is left out of the package while the key table still names
    // it, so the item exists but has no content behind it.
    if (c.readable) entries.push_back(SummaryEntry(print_test::FieldsPdf({{"an_summe_angebot", "1"}})));
    {
      // Answers a message box that may come up while a package with a missing entry opens. The
      // block ends its life before the print step, which therefore has to do without any answer.
      views_test::BoxAnswerer absent("OK");
      ASSERT_TRUE(Open(SummaryKeyTable(c.parts, c.flags), entries));
    }
    ASSERT_TRUE(Summary());
    pdfs.clear();
    // Clears what an earlier case may have left, so that a record found afterwards comes from this
    // one. Removing a file that does not exist is no error.
    std::filesystem::remove(record);
    EXPECT_EQ(Summary()->collectForPrint(operation, pdfs, others), c.result) << c.flags << c.parts;
    EXPECT_EQ(pdfs.size(), c.listed) << c.flags << c.parts;
    EXPECT_FALSE(std::filesystem::exists(record)) << "no script: " << c.flags << c.parts;
  }
}

}  // namespace
