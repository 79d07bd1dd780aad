// Sheets edited, viewed and checked in the Ledgerly stand-in, and the sheet list's commands.
#include "tender/signer/ui/leb_exchange.h"

#include <QMenu>

#include "tender/signer/ui/doku_actions.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/leb_checker.h"
#include "tender/signer/ui/tests/leb_test_support.h"

namespace {

using leb_test::LebTest;
using leb_test::LedgerlyRun;
using leb_test::Sheet;

TEST(LebNames, NumbersAndControlFilePlaces) {
  // A name that does not begin with a number, the empty one included, gives 0.
  const std::pair<const char*, unsigned> numbers[] = {{"7.xml", 7}, {"12.xml", 12}, {"abc.xml", 0}, {"5.leb", 5}, {"", 0}};
  for (const auto& [name, number] : numbers) EXPECT_EQ(tenmark::lebNumberOfName(QString::fromLatin1(name)), number) << name;
  // The control file lies one level above the sheets' folder: "a/b/c/" loses "c/" and gives
  // "a/b/lerf.xml". With a single level or none, it lies at the top.
  const std::pair<const char*, const char*> places[] = {
      {"heftung2/LEB/", "heftung2/lerf.xml"}, {"heftung2/", "lerf.xml"}, {"", "lerf.xml"}, {"a/b/c/", "a/b/lerf.xml"}};
  for (const auto& [folder, place] : places)
    EXPECT_EQ(tenmark::lerfControlPath(QString::fromLatin1(folder)).toStdString(), place) << folder;
}

TEST_F(LebTest, NewSheetFollowsTheHighestNumber) {
  // Sheet 4 comes before sheet 2, so the expected 5 follows from the highest number. Counting the
  // sheets would give 3, and so would going on from the last one.
  ASSERT_TRUE(OpenSheets({{"4.leb", "Sheet 4", "new", "", "<leb/>"}, {"2.leb", "Sheet 2", "new", "", "<leb/>"}}));
  EXPECT_EQ(ContractView()->columnCount(), 3);
  EXPECT_EQ(ContractView()->selectionMode(), QAbstractItemView::ExtendedSelection);
  ContractView()->newLeb();
  DokuListViewItem* item = SheetItem("5.leb");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(0).toStdString(), "new LEB (5)");
  EXPECT_EQ(item->text(1).toStdString(), "new");
  EXPECT_EQ(item->proxy()->entry().status.toStdString(), "new");
  EXPECT_EQ(item->proxy()->entry().dattyp, 32);
  EXPECT_NE(Entry("heftung2/5.leb").find("<leb/>"), std::string::npos);
}

TEST_F(LebTest, EditedSheetComesBackWithItsStatus) {
  struct Case {
    const char* name;
    const char* ready;  // what the stand-in writes; "-" drops state, null leaves the file
    const char* status;
    bool takenBack;
  };
  const Case cases[] = {
      {"ready TRUE", "TRUE", "in process", true},
      {"ready no", "no", "inconsistent", true},
      {"no state element", "-", "inconsistent", true},
      {"control file untouched", nullptr, "new", false},
  };
  ASSERT_TRUE(OpenSheets({{"4.leb", "Sheet 4", "new", "", "<leb>4</leb>"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Created anew for each row and gone at its end, so every start sees the ready value of its
    // own row.
    LedgerlyRun run(c.ready, "<added/>", ledgerlyLog);
    DokuListViewItem* item = SheetItem("4.leb");
    ASSERT_NE(item, nullptr);
    // The rows share one sheet, and the row before has changed its status. Without the reset the
    // last row, which expects "new", would find "inconsistent".
    item->proxy()->entry().status = "new";
    // Taken again in each row because the sheet grows: after three rows it ends in three
    // "<added/>", and the fourth must leave exactly that.
    const std::string before = Entry("heftung2/4.leb");
    item->proxy()->open(operation);
    EXPECT_TRUE(tenmark::ledgerlyRunning());
    ASSERT_TRUE(ProcessUntil([&] { return !tenmark::ledgerlyRunning(); }));
    EXPECT_EQ(item->proxy()->entry().status.toStdString(), c.status);
    EXPECT_EQ(Entry("heftung2/4.leb"), c.takenBack ? before + "<added/>" : before);
    // The sheet lies in "heftung2/", so by the rule tested above its control file is at the top of
    // the temporary folder.
    EXPECT_FALSE(std::filesystem::exists(tenmark::TenMarkFile::instance().tempFolder().toStdString() + "/lerf.xml"))
        << "the control file is removed";
  }
  const std::string log = qem::testing::ReadFileOrEmpty(ledgerlyLog);
  EXPECT_NE(log.find("checkonly=\"false\""), std::string::npos);
  EXPECT_NE(log.find("readonly=\"false\""), std::string::npos);
  EXPECT_NE(log.find("dattyp=\"31\""), std::string::npos) << "the catalogue is named";
}

TEST_F(LebTest, CommittedSheetOpensReadOnlyAndNothingIsTakenBack) {
  ASSERT_TRUE(OpenSheets({{"3.leb", "Sheet 3", "committed", "LEB-9", "<leb>3</leb>"}}));
  LedgerlyRun run("true", "<added/>", ledgerlyLog);
  DokuListViewItem* item = SheetItem("3.leb");
  ASSERT_NE(item, nullptr);
  item->proxy()->open(operation);
  ASSERT_TRUE(ProcessUntil([&] { return !tenmark::ledgerlyRunning(); }));
  EXPECT_NE(qem::testing::ReadFileOrEmpty(ledgerlyLog).find("readonly=\"true\""), std::string::npos);
  EXPECT_EQ(item->proxy()->entry().status.toStdString(), "committed");
  EXPECT_EQ(Entry("heftung2/3.leb"), "<leb>3</leb>");
}

TEST_F(LebTest, SecondStartWhileTheToolRunsIsRefused) {
  ASSERT_TRUE(OpenSheets({{"4.leb", "Sheet 4", "new", "", "<leb/>"}, {"5.leb", "Sheet 5", "new", "", "<leb/>"}}));
  LedgerlyRun run(nullptr, nullptr, ledgerlyLog);
  SheetItem("4.leb")->proxy()->open(operation);
  // No events are processed between the two calls, so the second one comes before the end of the
  // first tool can be handled.
  SheetItem("5.leb")->proxy()->open(operation);
  ASSERT_TRUE(ProcessUntil([&] { return !tenmark::ledgerlyRunning(); }));
  const std::string log = qem::testing::ReadFileOrEmpty(ledgerlyLog);
  EXPECT_NE(log.find("4.leb"), std::string::npos);
  EXPECT_EQ(log.find("5.leb"), std::string::npos) << "only one tool runs at a time";
}

TEST_F(LebTest, CheckRunsEverySheetInProcessInCheckOnlyMode) {
  ASSERT_TRUE(OpenSheets({{"1.leb", "One", "in process", "", "<leb>1</leb>"},
                          {"2.leb", "Two", "new", "", "<leb>2</leb>"},
                          {"3.leb", "Three", "in process", "", "<leb>3</leb>"}}));
  LedgerlyRun run("false", "<changed/>", ledgerlyLog);
  window->lebChecker()->check();
  // Waits for the third sheet, the later of the two in process; the first is expected to be
  // finished by then.
  ASSERT_TRUE(ProcessUntil([&] { return SheetItem("3.leb")->text(1).toStdString() == "inconsistent"; }));
  EXPECT_EQ(SheetItem("1.leb")->text(1).toStdString(), "inconsistent");
  EXPECT_EQ(SheetItem("2.leb")->proxy()->entry().status.toStdString(), "new") << "only sheets in process";
  const std::string log = qem::testing::ReadFileOrEmpty(ledgerlyLog);
  EXPECT_NE(log.find("checkonly=\"true\""), std::string::npos);
  EXPECT_EQ(log.find("2.leb"), std::string::npos);
  EXPECT_EQ(Entry("heftung2/1.leb"), "<leb>1</leb>") << "a check takes no sheet back";
}

TEST_F(LebTest, MenuAndCommitActionFollowTheSelection) {
  ASSERT_TRUE(OpenSheets({{"1.leb", "One", "committed", "7", "<leb/>"},
                          {"2.leb", "Two", "new", "", "<leb/>"},
                          {"3.leb", "Three", "in process", "", "<leb/>"}}));
  struct Case {
    std::vector<std::string> selected;
    // Caption and enabled state in menu order. The commit entry has to stay last, since the
    // comparison with the menu bar uses back().
    std::vector<std::pair<std::string, bool>> actions;
  };
  // Two selected sheets switch off editing but not deleting, and the committed one among them
  // keeps commit off. A single committed sheet is offered for viewing instead of editing.
  const Case cases[] = {
      {{"1.leb", "2.leb"},
       {{"LEB create...", true}, {"LEB edit...", false}, {"LEB delete marked", true}, {"LEB commit marked", false}}},
      {{"1.leb"}, {{"LEB create...", true}, {"LEB view...", true}, {"LEB delete marked", true}, {"LEB commit marked", false}}},
      {{"3.leb"}, {{"LEB create...", true}, {"LEB edit...", true}, {"LEB delete marked", true}, {"LEB commit marked", true}}},
  };
  QAction* commitSheets = window->actions()->commitSheets;
  for (const Case& c : cases) {
    ContractView()->clearSelection();
    for (const auto& name : c.selected) SheetItem(name)->setSelected(true);
    // The entries are brought up to date when the menu is about to show. Emitting the signal does
    // that without opening a popup, which would wait for input.
    emit ContractView()->lebMenu()->aboutToShow();
    std::vector<std::pair<std::string, bool>> shown;
    for (QAction* action : ContractView()->lebMenu()->actions())
      if (!action->isSeparator()) shown.push_back({action->text().toStdString(), action->isEnabled()});
    EXPECT_EQ(shown, c.actions);
    EXPECT_EQ(commitSheets->isEnabled(), c.actions.back().second) << "the menu bar's commit follows the list";
  }
}

TEST_F(LebTest, RenamedSheetKeepsItsCaption) {
  ASSERT_TRUE(OpenSheets({{"1.leb", "One", "new", "", "<leb/>"}}));
  // Setting the text of column 0 changes the item the way a rename in the list does, and the new
  // caption must reach the entry behind it.
  SheetItem("1.leb")->setText(0, "Monday's work");
  EXPECT_EQ(SheetItem("1.leb")->proxy()->entry().printed_string.toStdString(), "Monday's work");
}

TEST_F(LebTest, DeleteAsksFirstAndNoKeepsEverySheet) {
  ASSERT_TRUE(OpenSheets({{"1.leb", "One", "new", "", "<leb>1</leb>"}, {"2.leb", "Two", "new", "", "<leb>2</leb>"}}));
  // The answers are used in order: the first deletion gets No, the second Yes. That no steps are
  // left at the end proves that both calls asked.
  platform::ui::DialogScript::Activate(
      platform::ui::DialogScript({{"deleteLebQuestion", {}, "IDNO"}, {"deleteLebQuestion", {}, "IDYES"}}));
  SheetItem("1.leb")->setSelected(true);
  ContractView()->deleteLeb();
  EXPECT_EQ(Entry("heftung2/1.leb"), "<leb>1</leb>");
  ASSERT_NE(SheetItem("1.leb"), nullptr);
  SheetItem("1.leb")->setSelected(true);
  ContractView()->deleteLeb();
  EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 0u);
  EXPECT_EQ(SheetItem("1.leb"), nullptr);
  ASSERT_NE(SheetItem("2.leb"), nullptr);
  const std::string content = SavedEntry(package, "content.xml");
  EXPECT_EQ(content.find("1.leb"), std::string::npos) << content;
  EXPECT_NE(content.find("2.leb"), std::string::npos);
  // The listing of the archive shows that the sheet's own file is gone, not just its mention in
  // content.xml.
  EXPECT_EQ(qem::testing::RunCommand({"unzip", "-l", package}).output.find("heftung2/1.leb"), std::string::npos);
}

}  // namespace
