// A question catalogue printed through the staged rulecheck on the default printer of the
// private cupsd: the printed report read back, the print file and its folder gone afterwards.
#include <QDir>

#include "tender/qacatalog/tests/catalogue_texts.h"
#include "tender/signer/ui/item_proxies.h"

namespace {

// Takes the server, the private home, the window and Open from the dialog tests; no printer choice
// is involved, as the tool goes by the default printer alone.
class QaPrint : public PrintDialogTest {};

TEST_F(QaPrint, TheCatalogueToolPrintsOnTheDefaultPrinterAndItsFileGoes) {
  const std::string stage = QEM_STAGE;
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The staged folder goes in front, so its programs win over installed ones of the same name. The
  // old value is kept and put back once the tool has ended.
  setenv("PATH", (stage + ":" + path).c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string table = KeyTable(
      "<structure><file><name>heftung1</name><file><name>a.pdf</name></file></file>"
      "<file><name>heftung2</name><file><name>Fragen</name><folder>true</folder>"
      "<file><name>catalogue.xml</name><dattyp>107</dattyp></file></file></file></structure>");
  ASSERT_TRUE(Open(table, {{"heftung1/a.pdf", "a"}, {"heftung2/Fragen/catalogue.xml", qacatalog::fixtures::sampleCatalogue()}}));
  // The server's own default is A, so a job in queue B shows that the tool follows the user's
  // setting.
  ASSERT_TRUE(tenmark::setDefaultPrinter("B"));
  const auto found = window->contractDocumentsTab(false)->view()->findItems(
      "catalogue.xml", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(found.size(), 1);
  DokuListViewItem* item = DokuListViewItem::fromItem(found.first());
  ASSERT_TRUE(item);
  // The cast gives null when the item has another kind of proxy, so the ASSERT below also checks
  // that the entry was taken for a question catalogue.
  auto* catalogue = dynamic_cast<QAItemProxy*>(item->proxy().get());
  ASSERT_TRUE(catalogue);
  const size_t before = cups->JobFiles().size();
  QStringList pdfs, others;
  EXPECT_TRUE(catalogue->collectForPrint(operation, pdfs, others));
  EXPECT_TRUE(pdfs.isEmpty() && others.isEmpty()) << "the tool prints by itself";
  // Waits by processing events, so that the program's handling of the finished process can run.
  // The checks for the removed file and folder below depend on the process being over.
  ASSERT_TRUE(ProcessUntil([&] { return catalogue->printProcess().state() == QProcess::NotRunning; }, 60000));
  setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(cups->WaitForJobs(before + 1));
  const std::string job = cups->JobFiles().back();
  EXPECT_EQ(qem::testing::CupsServer::QueueOf(job), "B");
  EXPECT_FALSE(qem::testing::RunCommand({"pdftotext", job, "-"}).output.empty());
  const QString printFolder = tenmark::TenMarkFile::instance().tempDir();
  // The path is joined without a separator, so tempDir() is expected to end with one.
  EXPECT_FALSE(QFileInfo::exists(printFolder + "heftung2/Fragen/catalogue.xml"));
  EXPECT_FALSE(QFileInfo::exists(printFolder + "heftung2/Fragen")) << "the folder it left empty goes";
  EXPECT_TRUE(QFileInfo::exists(printFolder)) << "the print folder stays";
}

}  // namespace
