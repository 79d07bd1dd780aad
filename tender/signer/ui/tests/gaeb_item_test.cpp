// The bill-of-quantities item in an open package: the bidding application (a double on the
// search path) started with the exchange file, its result taken in by exit status, and the
// print tool's PDF.
#include <QDir>
#include <QFileInfo>

#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/tests/outside_doubles.h"
#include "tender/signer/ui/tests/views_test_support.h"

namespace {

using views_test::BoxAnswerer;
using views_test::KeyTable;

// Four positions ready, none open, total 1000 and VAT 19: the import is expected to make 1000 +
// 190 = 1190.00 of it, and a visitState of 2. It reaches the double through an environment
// variable and is printed with '%s', so its quotes need no shell escaping.
const char kResultExchange[] =
    "<?xml version='1.0' encoding='ISO-8859-1'?><GaebTool><D83 path='x'/>"
    "<D84 path='y' ItemsReady='4' ItemsOpen='0' ItemsOpenNoTB='0' Total='1000' TotalCur='EUR' VAT='19'/>"
    "</GaebTool>";

// The double writes the bid file and the results when asked, and exits with the chosen status.
const char kTendrixBody[] =
    "cp \"$2\" \"$0.exchange\"\n"
    "if [ -n \"$TENDRIX_DOUBLE_RESULT\" ]; then printf '%s' \"$TENDRIX_DOUBLE_RESULT\" > \"$2\";"
    " printf 'priced bid' > LV.d84; fi\n"
    "exit \"${TENDRIX_DOUBLE_STATUS:-0}\"";

// Both folders come without a signature, and LV.d83 starts with dattyp 1. The tests lean on that
// value: a successful import turns it into 14, a refused one has to leave it at 1.
std::string UnsignedKeyTable() {
  return KeyTable(
      "<structure><file><name>heftung1</name><file><name>a.pdf</name></file></file>"
      "<file><name>heftung2</name><file><name>LV.d83</name><dattyp>1</dattyp></file></file></structure>");
}

// Steers the double through two environment variables and reads back what it left beside its own
// script in bin. The variables belong to the whole test process, so they are set just before a
// start and removed when the test ends.
class GaebItem : public views_test::ViewsTest {
 protected:
  // The plain double is registered for each test. A test that needs more calls Add again under the
  // same name, with its own lines in front of kTendrixBody, so that the copying, the result and
  // the exit status stay the same.
  void SetUp() override {
    ViewsTest::SetUp();
    doubles.Add("tendrix", kTendrixBody);
  }
  // A variable left set would reach the double of the next test and hand it a result or a status
  // it never asked for.
  void TearDown() override {
    unsetenv("TENDRIX_DOUBLE_RESULT");
    unsetenv("TENDRIX_DOUBLE_STATUS");
    ViewsTest::TearDown();
  }
  // Null both when the tree has no such row and when the row's proxy is of another type, so
  // callers assert the pointer before using it.
  std::shared_ptr<tenmark::GaebLvItemProxy> Item(const QString& name) {
    DokuListViewItem* item = Find(ContractView(), name);
    return item ? std::dynamic_pointer_cast<tenmark::GaebLvItemProxy>(item->proxy()) : nullptr;
  }
  // Opens the item with the double's status and waits until it ended (the import has run then).
  void RunTendrix(tenmark::GaebLvItemProxy& item, int status, bool result) {
    // Set before open(), because a child process takes over its environment when it starts; a
    // later change would not reach it.
    setenv("TENDRIX_DOUBLE_STATUS", std::to_string(status).c_str(), 1);
    // With result false the variable is left as it is, not cleared, so a result set earlier in the
    // same test would still be delivered.
    if (result) setenv("TENDRIX_DOUBLE_RESULT", kResultExchange, 1);
    item.open(operation);
    // NotRunning is also the state before a start, so this wait passes at once if open() started
    // nothing. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(ProcessUntil([&] { return item.process().state() == QProcess::NotRunning; }));
    ProcessUntil([] { return false; }, 100);
  }
  // Asks the package, not the disk: an imported file is found here even after its copy in the work
  // directory is gone.
  bool Stored(const char* name) { return tenmark::TenMarkFile::instance().contains(name); }

  // Built from folder, a member of the base class, which C++ constructs before this one. The
  // double writes to "$0.exchange" and the like, hence the reads from bin/ in the tests.
  item_doubles::OutsideDoubles doubles{folder.File("bin")};
};

TEST_F(GaebItem, ExitZeroTakesTheBidInAndTheRequestBecomesTheBid) {
  ASSERT_TRUE(Open(UnsignedKeyTable(), {{"heftung1/a.pdf", "a"}, {"heftung2/LV.d83", "request"}}));
  auto item = Item("LV.d83");
  ASSERT_TRUE(item);
  // The entry is still the request at this point; the name of the bid to come follows from it,
  // LV.d83 giving LV.d84.
  EXPECT_EQ(item->bidName().toStdString(), "LV.d84");
  BoxAnswerer boxes("OK");
  RunTendrix(*item, 0, true);
  EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text;

  const std::string recorded = doubles.Recorded("tendrix");
  const QString workDir = item->workDir();
  // The directory the double ran in, then one argument per line. The exchange file is passed by
  // its bare name, which resolves only because the process runs in the item's work directory.
  EXPECT_EQ(recorded, QDir(workDir).absolutePath().toStdString() + "\n-tenmark\nLV.gaeb\n");
  const std::string exchange = qem::testing::ReadFileOrEmpty(folder.File("bin/tendrix.exchange"));
  // The package holds no bid yet, so the exchange file marks the D84 as new; with an existing bid
  // the attribute is left out, as the next test checks.
  EXPECT_NE(exchange.find("new=\"true\""), std::string::npos) << exchange;
  EXPECT_EQ(exchange.find('\\'), std::string::npos) << exchange;

  EXPECT_TRUE(Stored("heftung2/LV.d84"));
  EXPECT_TRUE(Stored("heftung2/LV.gaeb"));
  // The same proxy now stands for the bid: its name moved from LV.d83 to LV.d84, and the request's
  // name is kept in name_83 so that it can still be found.
  const tenmark::ContentEntry& entry = item->entry();
  EXPECT_EQ(entry.name.toStdString(), "LV.d84");
  EXPECT_EQ(entry.dattyp, 14);
  EXPECT_EQ(entry.name_83.toStdString(), "LV.d83");
  EXPECT_EQ(entry.name_infoxml.toStdString(), "LV.gaeb");
  EXPECT_EQ(item->treeItem()->text(0).toStdString(), "LV.d84");
  EXPECT_EQ(item->gaebResults().attributes.value("BruttoSum").toStdString(), "1190.00");
  EXPECT_EQ(entry.visitState, 2) << "nothing left open";
  EXPECT_FALSE(QFileInfo::exists(workDir + "LV.d84")) << "the imported files leave the disk";
  EXPECT_FALSE(QFileInfo::exists(workDir + "LV.gaeb"));
}

// Counterpart to the request case: the entry is a bid from the start and knows its request only
// through name_83. Its dattyp 106 has to survive the import instead of becoming 14.
TEST_F(GaebItem, ABidEntryHandsOverBothFilesAndStaysTheBid) {
  const std::string table = KeyTable(
      "<structure><file><name>heftung1</name><file><name>a.pdf</name></file></file><file><name>heftung2</name>"
      "<file><name>LV.d84</name><dattyp>106</dattyp><name_83>LV.d83</name_83><name_infoxml>LV.gaeb</name_infoxml></file>"
      "</file></structure>");
  // The LV.gaeb named in name_infoxml is not in the package; the start must work without it and
  // raise no box.
  ASSERT_TRUE(Open(table, {{"heftung1/a.pdf", "a"}, {"heftung2/LV.d83", "request"}, {"heftung2/LV.d84", "old bid"}}));
  auto item = Item("LV.d84");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->requestName().toStdString(), "LV.d83");
  // The cat has to come first, since kTendrixBody overwrites LV.d84: run afterwards it would
  // record "requestpriced bid" and say nothing about the file handed over.
  doubles.Add("tendrix", std::string("cat LV.d83 LV.d84 > \"$0.seen\"\n") + kTendrixBody);
  BoxAnswerer boxes("OK");
  RunTendrix(*item, 0, true);
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(folder.File("bin/tendrix.seen")), "requestold bid") << "both files on disk";
  const std::string exchange = qem::testing::ReadFileOrEmpty(folder.File("bin/tendrix.exchange"));
  EXPECT_EQ(exchange.find("new="), std::string::npos) << exchange;
  QByteArray stored;
  // Read from the package: the old content "old bid" was replaced under the same name.
  ASSERT_TRUE(tenmark::TenMarkFile::instance().readFile(&operation, "heftung2/LV.d84", stored, false));
  EXPECT_EQ(stored.toStdString(), "priced bid");
  EXPECT_EQ(item->entry().dattyp, 106);
  EXPECT_EQ(item->entry().name.toStdString(), "LV.d84");
}

// Each case delivers a full result, so the exit status alone keeps it out. One package serves all
// three runs because none of them may change it.
TEST_F(GaebItem, FailureAndNothingToTakeOverImportNothing) {
  struct StatusCase {
    int status;
    std::vector<std::string> texts;
  };
  const StatusCase cases[] = {
      {255, {"Tendrix finished with errors.\nNo data imported."}},  // -1 as a byte
      {200, {"Tendrix finished with errors.\nNo data imported."}},
      {1, {}},
  };
  ASSERT_TRUE(Open(UnsignedKeyTable(), {{"heftung1/a.pdf", "a"}, {"heftung2/LV.d83", "request"}}));
  for (const StatusCase& c : cases) {
    auto item = Item("LV.d83");
    ASSERT_TRUE(item);
    // A new answerer for each round, so that the texts compared belong to this status only. Status
    // 1 is the silent case: nothing imported and no box.
    BoxAnswerer boxes("OK");
    RunTendrix(*item, c.status, true);
    std::vector<std::string> texts;
    for (const auto& box : boxes.boxes()) texts.push_back(box.text);
    EXPECT_EQ(texts, c.texts) << c.status;
    EXPECT_FALSE(Stored("heftung2/LV.d84")) << c.status;
    EXPECT_EQ(item->entry().dattyp, 1) << c.status;
  }
}

// The double exits with 0 and a result, so only the signature can stop the import. The first box
// comes at the start and the second when the result arrives; the bill still opens in between.
TEST_F(GaebItem, ASignedPackageWarnsAtTheStartAndImportsNothing) {
  ASSERT_TRUE(Open(views_test::StandardKeyTable(), views_test::StandardEntries()));
  auto item = Item("LV.D83");
  ASSERT_TRUE(item);
  ASSERT_TRUE(window->hasKindEntries());
  BoxAnswerer boxes("OK");
  RunTendrix(*item, 0, true);
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[0].text, "The package is signed.\nThe file will be opened read-only.");
  EXPECT_EQ(boxes.boxes()[1].text, "The package is signed.\nNo data imported.");
  EXPECT_FALSE(Stored("heftung1/LV.D84"));
}

TEST_F(GaebItem, OpeningTheBillAgainWhileTendrixRunsStartsNoSecondOne) {
  ASSERT_TRUE(Open(UnsignedKeyTable(), {{"heftung1/a.pdf", "a"}, {"heftung2/LV.d83", "request"}}));
  // Each start is counted; the double waits until the test lets it end.
  doubles.Add("tendrix", std::string("echo started >> \"$0.starts\"\n"
                                     "while [ ! -e \"$0.go\" ]; do sleep 0.05; done\n") + kTendrixBody);
  auto item = Item("LV.d83");
  ASSERT_TRUE(item);
  BoxAnswerer boxes("OK");
  // RunTendrix is no use here: it waits for the process to end, and this double ends only after
  // the go file exists.
  setenv("TENDRIX_DOUBLE_STATUS", "0", 1);
  item->open(operation);
  ASSERT_TRUE(ProcessUntil([&] { return item->process().state() == QProcess::Running; }));
  // Tendrix works on its exchange file meanwhile; a double-click's further activations leave it.
  const std::string exchange = QDir(item->workDir()).absoluteFilePath("LV.gaeb").toStdString();
  // A marker in place of the real content: a further open() that wrote the exchange file again
  // would wipe it out.
  qem::testing::WriteWholeFile(exchange, std::string("being edited"));
  item->open(operation);
  item->open(operation);
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(exchange), "being edited");
  qem::testing::WriteWholeFile(folder.File("bin/tendrix.go"), std::string());
  ASSERT_TRUE(ProcessUntil([&] { return item->process().state() == QProcess::NotRunning; }));
  ProcessUntil([] { return false; }, 100);
  // Each start appends a line, so a second one would show as "started\nstarted\n".
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(folder.File("bin/tendrix.starts")), "started\n");
  EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text;
}

TEST_F(GaebItem, AMissingRequestStartsNothing) {
  {
    BoxAnswerer absent("OK");  // the package lacks an entry it lists
    ASSERT_TRUE(Open(UnsignedKeyTable(), {{"heftung1/a.pdf", "a"}}));  // LV.d83 is absent
  }
  auto item = Item("LV.d83");
  ASSERT_TRUE(item);
  {
    // A separate answerer keeps the box raised while opening the package out of this check.
    BoxAnswerer boxes("OK");
    item->open(operation);
    // Nothing is expected to start, so there is no state to wait for; the events simply run for
    // the given time.
    ProcessUntil([] { return false; }, 100);
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes().back().text, "Error writing data to file system.\nCannot start Tendrix.");
  }
  EXPECT_TRUE(doubles.Recorded("tendrix").empty());
}

TEST_F(GaebItem, ThePrintToolGetsItsArgumentsAndAMissingOneLeavesNoPdf) {
  ASSERT_TRUE(Open(UnsignedKeyTable(), {{"heftung1/a.pdf", "a"}, {"heftung2/LV.d83", "request"}}));
  auto item = Item("LV.d83");
  ASSERT_TRUE(item);
  QStringList pdfs, others;
  // Without the tool the call still succeeds and names the PDF it would have made, so the caller
  // has to check that the file exists.
  EXPECT_TRUE(item->collectForPrint(operation, pdfs, others)) << "no print tool yet";
  ASSERT_EQ(pdfs.size(), 1);
  EXPECT_FALSE(QFileInfo::exists(pdfs.first()));

  // The double walks through its arguments, and when $1 is -outpdf, $2 is the target. The doubled
  // percent sign is printf's escape and writes a single one.
  doubles.Add("lvprint", "while [ $# -gt 0 ]; do [ \"$1\" = -outpdf ] && printf '%%PDF-1.4 lv' > \"$2\"; shift; done");
  pdfs.clear();
  EXPECT_TRUE(item->collectForPrint(operation, pdfs, others));
  ASSERT_EQ(pdfs.size(), 1);
  EXPECT_TRUE(others.isEmpty());
  // From here on folder is this path and hides the fixture's member of the same name.
  const QString folder = tenmark::TenMarkFile::instance().tempDir() + "heftung2/";
  EXPECT_EQ(pdfs.first().toStdString(), QFileInfo(folder + "LV.pdf").absoluteFilePath().toStdString());
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(pdfs.first().toStdString()), "%PDF-1.4 lv");
  // print_qrcode defaults to 0 here (no key): without the value 2 the code is left out.
  EXPECT_EQ(doubles.Recorded("lvprint"),
            QDir(QCoreApplication::applicationDirPath()).absolutePath().toStdString() + "\n-d83\n" +
                QFileInfo(folder + "LV.d83").absoluteFilePath().toStdString() + "\n-outpdf\n" +
                pdfs.first().toStdString() + "\n-blankett\n-deckblatt\n-term\n-nogui\n-noqrcode\n");
}

}  // namespace
