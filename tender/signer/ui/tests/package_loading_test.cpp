// Loading a package into the views: merged trees, the service-entry layout, refusals, the copied
// settings, the file-name index and content.xml written back from the trees.
#include <QHostAddress>
#include <QStatusBar>
#include <QTabWidget>
#include <QUrl>

#include "tender/signer/model/package/tests/package_test_support.h"
#include "tender/signer/model/package/zip_file_ex.h"
#include "tender/signer/ui/lv_splitter.h"
#include "tender/signer/ui/package_file_index.h"
#include "tender/signer/ui/package_loading.h"
#include "tender/signer/ui/tests/views_test_support.h"
#include "tender/signer/ui/update_check.h"

namespace {

using views_test::BoxAnswerer;
using views_test::KeyTable;
using views_test::StandardEntries;
using views_test::StandardKeyTable;

// Opens packages made from small key tables and looks at what loading leaves in the window: root
// items, tabs, copied settings and refusal boxes. Most tests go through the fixture's Open, which
// takes a key table and the entries; some open the shared TenMarkFile themselves to reach the
// error text. That file object is one for the whole process, so a test that loads a second package
// has to close the first.
class PackageLoading : public views_test::ViewsTest {};

// The fixture's window asks a loopback address at start-up: no host lookup runs in Qt's threads
// when the program ends, and no test looks outside this machine.
TEST_F(PackageLoading, TheWindowsStartUpCheckAsksLoopbackOnly) {
  // QHostAddress parses numeric addresses and looks up no names, so a host name in the setting
  // would fail here as well, even one that leads to this machine.
  const QUrl asked(window->updateChecker().releaseInfoUrl());
  EXPECT_TRUE(QHostAddress(asked.host()).isLoopback()) << asked.toString().toStdString();
}

// The start-up check ends whenever its answer comes: it takes back its own download line, not a
// message another road has just shown (the changes of an import were cleared at random).
TEST_F(PackageLoading, TheUpdateChecksEndLeavesOtherMessagesStanding) {
  // The signal is emitted by hand, in both situations: first while a foreign message stands, which
  // must survive, then while the check's own line stands, which must go. No answer from the
  // network is needed.
  QStatusBar* bar = window->statusBar();
  bar->showMessage("4 changes were added", 2000);
  emit window->updateChecker().finished();
  EXPECT_EQ(bar->currentMessage().toStdString(), "4 changes were added");
  window->updateStatusBarMessage();
  ASSERT_NE(bar->currentMessage().toStdString(), "4 changes were added");
  emit window->updateChecker().finished();
  EXPECT_TRUE(bar->currentMessage().isEmpty()) << bar->currentMessage().toStdString();
}

// The root items are indexed by kind: 0 award documents, 1 contract documents, 2 signatures of
// heftung1, 3 signatures of heftung2. The test goes through all four after the merge and also
// checks which folder became the one for alternative offers.
TEST_F(PackageLoading, BothTreesMergeIntoDocumentsAndADuplicateAwardDocumentShowsOnce) {
  ASSERT_TRUE(Open(StandardKeyTable(), StandardEntries()));
  QTabWidget* tabs = window->tabWidget();
  ASSERT_EQ(tabs->count(), 1) << "the award tab goes";
  EXPECT_EQ(tabs->tabText(0).toStdString(), "    Documents    ");
  DokuListView* view = ContractView();
  ASSERT_EQ(view->topLevelItemCount(), 2);
  EXPECT_EQ(view->topLevelItem(0), window->rootItems().item(0));
  EXPECT_EQ(window->rootItems().item(0)->text(0).toStdString(), "Award Documents");
  EXPECT_EQ(window->rootItems().item(1)->text(0).toStdString(), "Award- and Contract Documents");
  // The search has to be recursive, since the documents lie below the two root items and not on
  // the top level.
  EXPECT_EQ(view->findItems("shared.pdf", Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
  EXPECT_TRUE(Find(view, "award_only.pdf"));
  EXPECT_TRUE(Find(view, "LV.D83")) << "a GAEB request stays";
  ASSERT_TRUE(window->rootItems().item(3));
  EXPECT_EQ(window->rootItems().item(3)->childCount(), 1);
  EXPECT_EQ(window->rootItems().item(3)->text(0).toStdString(), "Signatures");
  ASSERT_TRUE(window->rootItems().item(2)) << "an empty signature root for heftung1";
  EXPECT_EQ(window->rootItems().item(2)->proxy()->entry().dattyp, 100);
  EXPECT_EQ(window->rootItems().item(2)->childCount(), 0);
  ASSERT_TRUE(alternativeOffersFolder());
  EXPECT_EQ(alternativeOffersFolder()->path().toStdString(), "heftung2/Nebenangebote")
      << "the contract documents' folder, not the award documents' one";
  EXPECT_FALSE(alternativeOffersFolder()->takesFiles());
  // Merging puts both trees in one view but keeps their rights apart: award documents are fixed,
  // contract documents can be edited.
  EXPECT_FALSE(window->rootItems().item(0)->proxy()->editMode());
  EXPECT_TRUE(window->rootItems().item(1)->proxy()->editMode());
}

TEST_F(PackageLoading, SettingsAreCopiedIntoThePackage) {
  ASSERT_TRUE(
      Open(StandardKeyTable(
               "<common><print_qrcode>101</print_qrcode><dont_check_vat>TRUE</dont_check_vat>"
               "<lv_id>L-1</lv_id></common>"),
           StandardEntries()));
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  // The setting is read as binary digits: 101 gives 4 + 0 + 1 = 5. Text that is no binary number,
  // like abc further down, gives 0.
  EXPECT_EQ(file.printQrCode, 5u);
  EXPECT_TRUE(file.formatPdfCurrencies) << "missing format_pdf_currencies";
  EXPECT_TRUE(file.dontCheckVat);
  EXPECT_EQ(file.lvId.toStdString(), "L-1");
  // Dropping the window does not close the package, so both are done by hand before the second one
  // is opened. The second load must also overwrite the first one's values: 5 becomes 0 and the
  // currency flag turns from true to false.
  window.reset();
  file.close(&operation);
  window = std::make_unique<MainWindow>();
  window->show();
  ASSERT_TRUE(
      Open(StandardKeyTable("<common><print_qrcode>abc</print_qrcode>"
                            "<format_pdf_currencies>False</format_pdf_currencies></common>"),
           StandardEntries()));
  EXPECT_EQ(file.printQrCode, 0u);
  EXPECT_FALSE(file.formatPdfCurrencies);
}

// The module changes the layout, so it is loaded twice: with a service address, where award
// documents and service sheets keep a tab each, and without one, where loading is refused with a
// box.
TEST_F(PackageLoading, ServiceEntryModuleKeepsBothTabsOrNeedsItsAddress) {
  const std::string module =
      "<modules><module name=\"lerf\" required=\"true\" disabled=\"false\"/></modules>";
  ASSERT_TRUE(
      Open(StandardKeyTable(
               "<common><lerf_webservice_url>https://sheets.invalid/ws</lerf_webservice_url>"
               "</common>",
               module),
           StandardEntries()));
  ASSERT_EQ(window->tabWidget()->count(), 2) << "both tabs stay";
  EXPECT_EQ(window->tabWidget()->tabText(1).toStdString(), "    Service sheets    ");
  // In this layout the contract root stays in the tree as a nameless item that cannot be selected.
  EXPECT_EQ(window->rootItems().item(1)->text(0).toStdString(), "");
  EXPECT_FALSE(window->rootItems().item(1)->flags() & Qt::ItemIsSelectable);
  EXPECT_EQ(ContractView()->columnCount(), 3);
  EXPECT_EQ(window->lerfWebserviceUrl().toStdString(), "https://sheets.invalid/ws");

  window.reset();
  tenmark::TenMarkFile::instance().close(&operation);
  window = std::make_unique<MainWindow>();
  window->show();
  // Must exist before Open, because the refusal box comes up during that call and needs an answer
  // for the call to return.
  BoxAnswerer answerer;
  EXPECT_FALSE(Open(StandardKeyTable("<common/>", module), StandardEntries()));
  ASSERT_EQ(answerer.boxes().size(), 1u);
  EXPECT_EQ(answerer.boxes()[0].caption, "tenmark");
  EXPECT_EQ(answerer.boxes()[0].text, "no webservice_url");
}

TEST_F(PackageLoading, OpeningAgainReplacesTheTrees) {
  ASSERT_TRUE(Open(StandardKeyTable(), StandardEntries()));
  // Opening closes the open package first, which asks about the rewritten key table.
  BoxAnswerer answerer("IDNO");
  // The box is answered with no, so the first load's changes are dropped and the same file is read
  // again. Trees added to the old ones instead of replacing them would show as four top-level
  // items and two finds of a.pdf.
  ASSERT_TRUE(window->openFile(operation, QString::fromStdString(package), false));
  EXPECT_EQ(window->tabWidget()->count(), 1);
  EXPECT_EQ(ContractView()->topLevelItemCount(), 2);
  EXPECT_EQ(ContractView()->findItems("a.pdf", Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
}

// disabled outweighs required: the layout is the merged one with a single tab, and the missing
// service address is no reason to refuse.
TEST_F(PackageLoading, ADisabledServiceEntryModuleLoadsAsWithoutIt) {
  ASSERT_TRUE(
      Open(StandardKeyTable(
               "<common/>",
               "<modules><module name=\"lerf\" required=\"true\" disabled=\"true\"/></modules>"),
           StandardEntries()));
  EXPECT_EQ(window->tabWidget()->count(), 1);
}

// The version asked for must stay above the program's own, or the package would simply load. The
// refusal comes before any root item or tab is made.
TEST_F(PackageLoading, ANewerRequiredVersionShowsTheVersionDialogAndLoadsNothing) {
  BoxAnswerer answerer;
  EXPECT_FALSE(
      Open(StandardKeyTable("<common><tenmark_version_min>5.0</tenmark_version_min></common>"),
           StandardEntries()));
  ASSERT_EQ(answerer.boxes().size(), 1u);
  EXPECT_EQ(answerer.boxes()[0].className, "VersionUpdateDialog");
  for (int kind = 0; kind < 4; ++kind) EXPECT_FALSE(window->rootItems().item(kind));
  EXPECT_EQ(window->tabWidget()->count(), 0);
}

// Opens the file and calls loadPackage itself, because Open would not hand out the error text.
// Opening succeeds with either bad key table; it is loading that refuses them, first for
// well-formed text without a structure, then for text that breaks off.
TEST_F(PackageLoading, KeyTableErrorsGiveTheirTexts) {
  views_test::MakePackage(package, KeyTable("<common/>"), {});
  QString error;
  ASSERT_TRUE(tenmark::TenMarkFile::instance().open(&operation, package.c_str(), error));
  EXPECT_FALSE(window->loadPackage(operation, error));
  EXPECT_EQ(error.toStdString(), "<content.xml> is not correct");
  tenmark::TenMarkFile::instance().close(&operation);
  views_test::MakePackage(package, "<content><structure>", {});
  ASSERT_TRUE(tenmark::TenMarkFile::instance().open(&operation, package.c_str(), error));
  // Both refusals use the same text, so a leftover from the first would let the second check pass
  // unnoticed.
  error.clear();
  EXPECT_FALSE(window->loadPackage(operation, error));
  EXPECT_EQ(error.toStdString(), "<content.xml> is not correct") << "text that does not parse";
}

// Unlike a broken key table this is no error: the load succeeds, and just the root items are
// missing.
TEST_F(PackageLoading, AStructureWithoutTheTwoFoldersLoadsNoTrees) {
  ASSERT_TRUE(
      Open(KeyTable("<structure><file><name>other</name></file></structure>"), {{"other", "x"}}));
  for (int kind = 0; kind < 4; ++kind) EXPECT_FALSE(window->rootItems().item(kind));
}

TEST_F(PackageLoading, TheFileIndexFindsItemsByTheirPackagePaths) {
  ASSERT_TRUE(Open(StandardKeyTable(), StandardEntries()));
  PackageFileIndex index;
  index.build(nullptr);
  EXPECT_EQ(index.size(), 0);
  // build adds to what the index already holds: after the two calls it finds documents from the
  // contract tree as well as signatures.
  for (QTreeWidgetItem* root : {static_cast<QTreeWidgetItem*>(window->rootItems().item(1)),
                                static_cast<QTreeWidgetItem*>(window->rootItems().item(3))})
    index.build(root);
  DokuListViewItem* a = index.find("heftung2/Anlagen/sub/a.pdf");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->text(0).toStdString(), "a.pdf");
  EXPECT_EQ(index.proxy("heftung2/Anlagen/sub/a.pdf"), a->proxy().get());
  EXPECT_TRUE(index.find("signature/heftung2/sig.p7s"));
  EXPECT_FALSE(index.find("heftung2/anlagen/sub/a.pdf")) << "letter case counts";
  // A later item reporting the same name wins; a plain item's children are still visited.
  QTreeWidgetItem plain(ContractView());
  // The plain item lives on the stack and owns this one. Its destructor takes it out of the view
  // and deletes the child, so twin needs no delete.
  auto* twin = new DokuListViewItem(&plain, nullptr);
  twin->setProxy(
      std::make_shared<FileItemProxy>(tenmark::ContentEntry{.name = "heftung2/shared.pdf"}));
  twin->refresh();
  // The order decides the result: the contract tree enters its own shared.pdf first, and the build
  // of the plain item then replaces it with twin.
  index.build(window->rootItems().item(1));
  index.build(&plain);
  EXPECT_EQ(index.find("heftung2/shared.pdf"), twin);
}

TEST_F(PackageLoading, ApplyingChangesRewritesContentXmlFromTheTrees) {
  ASSERT_TRUE(Open(StandardKeyTable(), StandardEntries()));
  DokuListViewItem* eigene = Find(ContractView(), "Eigene");
  ASSERT_TRUE(eigene);
  // The name asked for is not always the one used: the call returns the real name, here with a 1
  // added, and that one must appear in the key table.
  const QString made = eigene->createFolder("Nebenangebot");
  EXPECT_EQ(made.toStdString(), "Nebenangebot1");
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  ASSERT_TRUE(file.saveToFile(&operation, package.c_str()));
  const auto entries = tenmark::testing::PythonEntries(package);
  ASSERT_TRUE(entries.count("content.xml"));
  const std::string& table = entries.at("content.xml");
  EXPECT_NE(table.find("<name>Nebenangebot1</name>"), std::string::npos) << table;
  EXPECT_NE(table.find("<name>sig.p7s</name>"), std::string::npos);
  EXPECT_NE(table.find("<tenmark_version_edited>"), std::string::npos);
  // The package path is passed as $0, so blanks in it need no further quoting. The exit code of a
  // pipe is that of its last command, so it is xmllint that decides here.
  const auto lint = qem::testing::RunCommand(
      {"sh", "-c", "unzip -p \"$0\" content.xml | xmllint --noout -", package});
  EXPECT_EQ(lint.exitCode, 0) << lint.output;
  // An unchanged key table adds no change.
  file.applyModifications(&operation);
  // Applying runs again right after saving with nothing edited. If the rewritten table differed
  // from the stored one, each save would leave a new undo step behind.
  EXPECT_FALSE(file.hasPendingChanges());
  EXPECT_EQ(file.archive().pendingChanges(), 0);
}

}  // namespace
