// The menu bar offscreen with the controller: its entries in both modes, the document actions,
// the recent-file order and the start of the help viewer (a recorder in its place).
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QMainWindow>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_pump.h"
#include "tender/bidding/app/application.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/frame/menu.h"
#include "tender/bidding/frame/popup_menu.h"
#include "tender/bidding/frame/toolbar.h"
#include "tender/bidding/frame/totals_list.h"
#include "platform/gaeb/model/element.h"
#include "testing/files.h"
#include "testing/qt_catalogue.h"

namespace tendrix {
namespace {

using platform::ui::DialogScript;

// The application is shared by the whole suite, while window, controller and menu are made anew by
// start(). The menu is a plain pointer because setMenuBar() hands its ownership to the window; it
// is valid only as long as that window is.
class MenuFixture : public ::testing::Test {
 protected:
  // The application ends with the suite, before the process's exit takes Qt's own statics.
  static void SetUpTestSuite() {
    // Qt picks its platform plugin while the application is constructed, so the variable has to be
    // set before that.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static, because a Qt application keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "tendrix_frame_tests";
    static char* argv[] = {name, nullptr};
    s_application = std::make_unique<TX_Application>(argc, argv);
    EXPECT_TRUE(platform::ui::InstallQtMessagePump());
  }
  static void TearDownTestSuite() { s_application.reset(); }
  void TearDown() override {
    // A script left active would go on answering dialogs in the next test. The menu pointer is
    // only nulled, as the bar itself is deleted with the window.
    DialogScript::Deactivate();
    menu = nullptr;
    controller.reset();
    window.reset();
  }
  // May be called repeatedly within one test: assigning the new window deletes the old one
  // together with its menu bar. The framework flag has to be set before the menu is constructed,
  // since the presence of "clear" is decided there.
  void start(bool exchangeMode, bool framework = false) {
    window = std::make_unique<QMainWindow>();
    controller = std::make_unique<TenDrix>();
    controller->fileOperations().settings().bidder.name1 = QStringLiteral("Musterbau GmbH");
    controller->fileState().calc.framework = framework;
    controller->setMainWindow(window.get(), exchangeMode);
    menu = new TX_Menu(*controller, exchangeMode, window.get());
    window->setMenuBar(menu);
  }
  // Joins the four recent-file texts with commas, so an unused last slot shows as a trailing
  // comma, as in "E,A,B,". The actions are used without a null check, hence only after
  // start(false); exchange mode has no such entries.
  std::string recent() const {
    std::string out;
    for (const char* name : {"fastopen1", "fastopen2", "fastopen3", "fastopen4"})
      out += (out.empty() ? "" : ",") + menu->action(name)->text().toStdString();
    return out;
  }

  std::unique_ptr<QMainWindow> window;
  std::unique_ptr<TenDrix> controller;
  TX_Menu* menu = nullptr;
  static inline std::unique_ptr<TX_Application> s_application;
};

TEST_F(MenuFixture, EntriesByMode) {
  // standAloneEntries follows from the exchange mode alone; clear follows from the framework
  // contract alone.
  struct Case {
    bool exchange, framework;
    bool standAloneEntries, clear;
  } cases[] = {{false, false, true, true}, {true, false, false, true}, {false, true, true, false}};
  for (const Case& c : cases) {
    start(c.exchange, c.framework);
    // Absent entries are told by a null action, not by a hidden or disabled one. The first and the
    // fourth recent file stand for the row of four.
    for (const char* name : {"newFile", "open", "fastopen1", "fastopen4", "zeroIsEmpty"})
      EXPECT_EQ(menu->action(name) != nullptr, c.standAloneEntries) << name << " exchange " << c.exchange;
    EXPECT_EQ(menu->action("clear") != nullptr, c.clear);
    for (const char* name : {"save", "saveAs", "exportFile", "importFile", "findText", "findPosition", "check", "refresh",
                             "detailView", "tableView", "options", "manual", "about"})
      EXPECT_NE(menu->action(name), nullptr) << name;
    EXPECT_EQ(menu->action("save")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(menu->action("findPosition")->shortcut(), QKeySequence(QStringLiteral("Alt+F3")));
  }
}

// Three states in turn: no document, a document, and a document under a framework contract.
// "about" needs no document and is enabled from the start.
TEST_F(MenuFixture, DocumentActionsFollowTheTreeAndTheContract) {
  start(false);
  EXPECT_FALSE(menu->documentActionsEnabled());
  EXPECT_FALSE(menu->action("save")->isEnabled());
  EXPECT_FALSE(menu->action("clear")->isEnabled());
  EXPECT_TRUE(menu->action("about")->isEnabled());
  menu->setDocumentActionsEnabled(true);
  for (const char* name : {"save", "saveAs", "exportFile", "importFile", "findText", "findPosition", "check", "clear"})
    EXPECT_TRUE(menu->action(name)->isEnabled()) << name;
  // A framework contract declared after the menu was built: the entry stays, never enabled.
  controller->fileState().calc.framework = true;
  // The same value is passed a second time on purpose: "clear" was enabled by the first call, and
  // this one has to read the contract flag again and disable it, even though the argument has not
  // changed.
  menu->setDocumentActionsEnabled(true);
  EXPECT_FALSE(menu->action("clear")->isEnabled());
  EXPECT_TRUE(menu->action("save")->isEnabled());
}

TEST_F(MenuFixture, RecentFilesOrder) {
  start(false);
  // A reference into the settings, so assigning to it sets up the starting list and reading it at
  // the end shows what would be kept.
  auto& files = controller->fileOperations().settings().recentFiles;
  files = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
  // A path already in the list changes places with the first one: A,B,C,D becomes C,B,A,D, and not
  // C,A,B,D as moving it to the front would give.
  menu->updateRecentFiles(QStringLiteral("C"));
  EXPECT_EQ(recent(), "C,B,A,D");
  // An unknown path pushes the others down by one and the fourth, D, drops out.
  menu->updateRecentFiles(QStringLiteral("E"));
  EXPECT_EQ(recent(), "E,C,B,A");
  menu->updateRecentFiles(QStringLiteral("E"));
  EXPECT_EQ(recent(), "E,C,B,A");
  // An empty path leaves the list as it is, so no blank row gets in front.
  menu->updateRecentFiles(QString());
  EXPECT_EQ(recent(), "E,C,B,A");
  // "e" does not match "E" and therefore counts as new: the list shifts and A drops out.
  menu->updateRecentFiles(QStringLiteral("e"));
  EXPECT_EQ(recent(), "e,E,C,B") << "letter case counts";

  // With two free slots the new path still goes to the front; A and B move down and one slot stays
  // empty, which recent() shows as the comma at the end.
  files = {QStringLiteral("A"), QStringLiteral("B"), QString(), QString()};
  menu->updateRecentFiles(QStringLiteral("E"));
  EXPECT_EQ(recent(), "E,A,B,");
  EXPECT_EQ(files[0].toStdString(), "E") << "the settings hold the list";
}

// What a person sees of every menu: each visible row has a text or is a separator, and no menu
// opens or ends with a separator or shows two in a row.
TEST_F(MenuFixture, EveryMenuShowsOnlyEntriesWithText) {
  // recentShown is the number of visible recent-file rows expected. The exchange case has a path
  // in its settings and still expects none.
  struct Case {
    const char* name;
    bool exchange;
    std::array<const char*, 4> recent;
    int recentShown;
  } cases[] = {{"no recent files", false, {"", "", "", ""}, 0},
               {"two recent files", false, {"/home/a.x84", "/home/b.x84", "", ""}, 2},
               {"four recent files", false, {"/a.x84", "/b.x84", "/c.x84", "/d.x84"}, 4},
               {"exchange mode", true, {"/a.x84", "", "", ""}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built by hand instead of through start(), because the recent files have to be in the
    // settings before the menu is constructed and start() does both in one go.
    window = std::make_unique<QMainWindow>();
    controller = std::make_unique<TenDrix>();
    for (int i = 0; i < 4; ++i)
      controller->fileOperations().settings().recentFiles[static_cast<std::size_t>(i)] =
          QString::fromLatin1(c.recent[i]);
    controller->setMainWindow(window.get(), c.exchange);
    menu = new TX_Menu(*controller, c.exchange, window.get());
    window->setMenuBar(menu);
    int recentShown = 0;
    for (QAction* top : menu->actions()) {
      QMenu* popup = top->menu();
      // Each entry of the bar itself must open a menu; the popup is used in the next lines, so the
      // test stops here if there is none.
      ASSERT_NE(popup, nullptr);
      std::vector<QAction*> shown;
      // Hidden entries remain in actions(), so the separator rules are checked on the visible
      // ones, the way they appear on screen.
      for (QAction* entry : popup->actions())
        if (entry->isVisible()) shown.push_back(entry);
      // Fatal, because front() and back() of an empty vector are undefined.
      ASSERT_FALSE(shown.empty()) << top->text().toStdString();
      EXPECT_FALSE(shown.front()->isSeparator()) << top->text().toStdString();
      EXPECT_FALSE(shown.back()->isSeparator()) << top->text().toStdString();
      for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(shown[i]->isSeparator() || !shown[i]->text().trimmed().isEmpty())
            << top->text().toStdString() << " row " << i;
        // The test for i > 0 comes first and keeps shown[i - 1] from reaching before the first
        // row.
        EXPECT_FALSE(i > 0 && shown[i]->isSeparator() && shown[i - 1]->isSeparator())
            << "row " << i;
        // The comparison gives a bool that is added as 0 or 1, which counts the visible
        // recent-file rows over all menus.
        recentShown += shown[i]->objectName().startsWith(QLatin1String("fastopen"));
      }
    }
    EXPECT_EQ(recentShown, c.recentShown);
    // A path opened later shows its row.
    if (!c.exchange) {
      // With no recent files the first row was hidden until now. Exchange mode is left out because
      // its action("fastopen1") is null.
      menu->updateRecentFiles(QStringLiteral("/neu.x84"));
      EXPECT_TRUE(menu->action("fastopen1")->isVisible());
    }
    // Looked up by object name anywhere below the menu bar, so it does not matter which menu holds
    // it.
    QAction* quit = menu->findChild<QAction*>(QStringLiteral("quit"));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
  }
}

// The viewer is started through PATH, so each half of the test sets PATH to decide what is found:
// first nothing, then a shell script named hh.
TEST_F(MenuFixture, HelpViewerOrItsWarning) {
  start(false);
  // The language ends up in the name of the help file that the recorder is expected to receive
  // below, "tenmark_help_de.chm".
  s_application->setLanguage(QStringLiteral("de"));
  // Kept for restoring at the end. The null check is needed because constructing a std::string
  // from a null pointer is undefined.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  {
    SCOPED_TRACE("no viewer");
    // A folder that does not exist leaves no program to be found.
    setenv("PATH", "/nonexistent", 1);
    // One expected dialog, "help", answered with OK. That no step is left afterwards shows that
    // the warning really appeared.
    DialogScript::Activate(DialogScript({{"help", {}, "IDOK"}}));
    EXPECT_FALSE(menu->manual());
    EXPECT_EQ(DialogScript::StepsLeft(), 0u);
    EXPECT_TRUE(DialogScript::Failures().empty());
  }
  {
    SCOPED_TRACE("a recorder as hh");
    qem::testing::TempFolder folder("tendrix_help");
    const std::string record = folder.File("record.txt");
    // The script writes its arguments to a ".part" file and then renames it. The loop below waits
    // for the final name, so it cannot read a record that is only half written.
    qem::testing::WriteWholeFile(folder.File("hh"), "#!/bin/sh\necho \"$@\" > '" + record + ".part'\nmv '" + record +
                                                        ".part' '" + record + "'\n");
    // Without the execute permission the script could not be started as a program.
    std::filesystem::permissions(folder.File("hh"), std::filesystem::perms::owner_all);
    // The folder goes in front so that its hh is found first; the old PATH stays behind it because
    // the script itself calls mv.
    setenv("PATH", (folder.path().string() + ":" + path).c_str(), 1);
    // No steps at all: this time the viewer starts, so no dialog is expected.
    DialogScript::Activate(DialogScript(std::vector<platform::ui::DialogStep>{}));
    EXPECT_TRUE(menu->manual());
    // The viewer is a process of its own and may finish after manual() has returned. At most 100
    // waits of 20 ms, about 2 seconds; if the record never comes, the comparison below fails on an
    // empty text.
    for (int i = 0; i < 100 && !std::filesystem::exists(record); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The line break at the end comes from echo in the script.
    EXPECT_EQ(qem::testing::ReadFileOrEmpty(record), "tenmark_help_de.chm::/tendrix.htm\n");
    EXPECT_TRUE(DialogScript::Failures().empty());
  }
  // The environment belongs to the whole process, so later tests would otherwise inherit the
  // changed PATH.
  setenv("PATH", path.c_str(), 1);
}

// Button numbers are fixed positions: in exchange mode 0 and 1 are null and the others keep their
// numbers.
TEST_F(MenuFixture, ToolBarByModeAndDocumentActions) {
  for (bool exchange : {false, true}) {
    start(exchange);
    // Lives on the stack although the window is its parent. It goes out of scope at the end of
    // each pass, before the next start() deletes that window, so it is not deleted twice.
    TX_Toolbar toolbar(*menu, *controller, exchange, window.get());
    EXPECT_EQ(toolbar.objectName().toStdString(), "toolbar");
    EXPECT_EQ(toolbar.button(0) != nullptr, !exchange);
    EXPECT_EQ(toolbar.button(1) != nullptr, !exchange);
    // Checks what is really at the front of the bar. Without the first two buttons, exchange mode
    // starts with saving.
    const auto* first = qobject_cast<QToolButton*>(toolbar.widgetForAction(toolbar.actions().first()));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text().toStdString(), exchange ? "Angebotsdatei speichern" : "Neue Datei");
    // These buttons need a document. 7 and 8 do not, and neither does 1, which is checked only
    // where it exists.
    const int documentButtons[] = {2, 3, 4, 5, 6, 9};
    for (int i : documentButtons) EXPECT_FALSE(toolbar.button(i)->isEnabled()) << i;
    for (int i : {7, 8}) EXPECT_TRUE(toolbar.button(i)->isEnabled()) << i;
    if (!exchange) {
      EXPECT_TRUE(toolbar.button(1)->isEnabled());
    }
    toolbar.setDocumentActionsEnabled(true);
    // No node has been selected: for the tool bar the switch alone is enough, unlike the context
    // menu, whose find and check entries also need a current node.
    for (int i : documentButtons) EXPECT_TRUE(toolbar.button(i)->isEnabled()) << i;
    // The button is found by its German text as object name, which differs from the names used for
    // the menu actions.
    EXPECT_EQ(toolbar.button(9)->objectName().toStdString(), "Vollständigkeitsprüfung");
  }
}

// A bid that cannot be saved is kept: "Öffnen" stops after the failed save, no open dialog.
TEST_F(MenuFixture, AFailedSaveStopsTheOpening) {
  // Stand-alone mode, as "open" is missing in exchange mode.
  start(false);
  qem::testing::TempFolder folder("tendrix_menu_save");
  // A folder that is a file: no save gets through, not even root's.
  qem::testing::WriteWholeFile(folder.File("locked"), "not a folder");
  TX_FileState& state = controller->fileState();
  ASSERT_TRUE(state.document.ReadBytes("<GAEB><Award><BoQ ID=\"B1\"><BoQInfo/><BoQBody/></BoQ></Award></GAEB>", "inline"));
  // The parent of this path is the plain file written above, so the target cannot be created
  // whatever the user's rights are.
  state.bidPath = QString::fromStdString(folder.File("locked/bid.x84"));
  state.bidFormat = GaebFormat::DaXml;
  // Marks the bid as having unsaved changes, which is what makes open() ask before it goes on.
  state.modified = true;
  // The save question, then the save's protocol; an open dialog would find no step.
  DialogScript::Activate(DialogScript({{"saveBid", {}, "IDYES"}, {"Protokoll", {}, "pushOk"}}));
  menu->open();
  // Reported one by one so that the output names each dialog that did not fit the script.
  for (const std::string& failure : DialogScript::Failures()) ADD_FAILURE() << failure;
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  // The bid has to be just as it was before: still modified, its document loaded and its path
  // unchanged, so that the user can save it elsewhere.
  EXPECT_TRUE(state.modified);
  EXPECT_NE(state.document.Find("Award/BoQ"), nullptr);
  EXPECT_EQ(state.bidPath.toStdString(), folder.File("locked/bid.x84"));
}

// One item below two nested categories: B1, C1, C12, I1. Quantity 3 times unit price 10 gives 30,
// and every total above it is 30 as well. The VAT of 19 stands in the totals of the bill itself,
// which lets a test tell it from the entries of the item.
const char kPartsBill[] =
    "<GAEB><Award><BoQ ID=\"B1\"><BoQInfo><Name>LV</Name><LblBoQ>Schule</LblBoQ><Totals><Total>30</Total>"
    "<VAT>19</VAT></Totals></BoQInfo><BoQBody><BoQCtgy ID=\"C1\" RNoPart=\"1\"><LblTx><p><span>Rohbau</span></p>"
    "</LblTx><Totals><Total>30</Total></Totals><BoQBody><BoQCtgy ID=\"C12\" RNoPart=\"2\"><LblTx><p><span>Mauern"
    "</span></p></LblTx><Totals><Total>30</Total></Totals><BoQBody><Itemlist><Item ID=\"I1\" RNoPart=\"1\">"
    "<Qty>3</Qty><UP>10</UP><IT>30</IT></Item></Itemlist></BoQBody></BoQCtgy></BoQBody></BoQCtgy></BoQBody></BoQ>"
    "</Award></GAEB>";

// Lists the entries in order by object name, with "-" for a separator, so that one comparison
// covers presence, order and grouping.
std::vector<std::string> entriesOf(const QMenu& popup) {
  std::vector<std::string> out;
  for (QAction* action : popup.actions()) out.push_back(action->isSeparator() ? "-" : action->objectName().toStdString());
  return out;
}

TEST_F(MenuFixture, ContextMenuEntries) {
  using Entries = std::vector<std::string>;
  start(false);
  ASSERT_TRUE(controller->fileState().document.ReadBytes(kPartsBill, "inline"));
  {
    // Each popup gets a block of its own: the entries are fixed at construction, so a changed
    // state needs a new popup.
    TX_PopupMenu popup(*menu, *controller, window.get());
    EXPECT_EQ(entriesOf(popup), Entries({"import84"})) << "no document actions";
    EXPECT_EQ(popup.objectName().toStdString(), "PopupMenu");
  }
  menu->setDocumentActionsEnabled(true);
  {
    TX_PopupMenu popup(*menu, *controller, window.get());
    EXPECT_EQ(entriesOf(popup), Entries({"save", "-", "exportFile", "import84"})) << "no current node";
  }
  GaebElement* item = controller->fileState().document.FindById("I1");
  // With an item as current node the find, check and clear entries join the menu.
  controller->selectNode(item, 9);
  {
    TX_PopupMenu popup(*menu, *controller, window.get());
    EXPECT_EQ(entriesOf(popup), Entries({"save", "findText", "findPosition", "-", "check", "-", "clear", "-",
                                         "exportFile", "import84"}));
    // The walk goes up from I1. C12 does not qualify, because its BoQBody stands in the category
    // C1; C1 does, because its BoQBody stands directly in the BoQ.
    EXPECT_EQ(popup.exportPart(), controller->fileState().document.FindById("C1")) << "the level-0 category";
  }
  // Only the flag changes and the menu bar is not told: the next popup reads the contract itself.
  // "clear" goes together with one separator, so no two separators meet.
  controller->fileState().calc.framework = true;
  {
    TX_PopupMenu popup(*menu, *controller, window.get());
    EXPECT_EQ(entriesOf(popup), Entries({"save", "findText", "findPosition", "-", "check", "-", "exportFile", "import84"}));
  }
  // The parent of the bill is Award and not a BoQBody, so the walk runs up to the root and finds
  // no part.
  EXPECT_EQ(topLevelPart(controller->fileState().document.FindById("B1")), nullptr) << "the whole document";
  EXPECT_EQ(topLevelPart(nullptr), nullptr);
}

// The tool bar's and the context menu's texts in the program's language: German as its texts are,
// English from the staged catalogue the program installs where English is chosen.
TEST_F(MenuFixture, ToolBarAndContextMenuInTheChosenLanguage) {
  // A row names either a tool bar button or an entry of the context menu, never both; the unused
  // one is -1 or null.
  const struct {
    int button;          // the tool bar's, or -1
    const char* action;  // else the context menu's entry
    const char* german;
    const char* english;
  } kTexts[] = {
      {0, nullptr, "Neue Datei", "New file"},
      {1, nullptr, "Angebotsdatei öffnen", "Open bid file"},
      {9, nullptr, "Vollständigkeitsprüfung", "Completeness check"},
      {-1, "check", "Vollständigkeitsprüfung", "Completeness check"},
      {-1, "clear", "Löschen der Bieterangaben", "Delete the bidder's entries"},
      {-1, "exportFile", "Export GAEB-Datei", "Export GAEB file"},
  };
  for (const bool english : {false, true}) {
    // Declared outside the if so that the catalogue lasts for the whole pass. It is installed
    // before start(), so texts looked up during construction already find it.
    std::optional<qem::testing::InstalledCatalogue> catalogue;
    if (english) {
      catalogue.emplace(QEM_TENDRIX_CATALOGUE);
      ASSERT_TRUE(catalogue->installed()) << QEM_TENDRIX_CATALOGUE;
    }
    start(false);
    ASSERT_TRUE(controller->fileState().document.ReadBytes(kPartsBill, "inline"));
    menu->setDocumentActionsEnabled(true);
    // "check" and "clear" appear in the context menu only with a current node, and both are among
    // the texts compared.
    controller->selectNode(controller->fileState().document.FindById("I1"), 9);
    TX_Toolbar toolbar(*menu, *controller, false, window.get());
    TX_PopupMenu popup(*menu, *controller, window.get());
    for (const auto& c : kTexts) {
      SCOPED_TRACE(std::string(c.german) + (english ? ", English" : ", German"));
      // Stays empty if the entry is missing, so a missing entry fails the comparison like a wrong
      // text does.
      QString shown;
      if (c.button >= 0) shown = toolbar.button(c.button)->text();
      for (QAction* action : popup.actions())
        if (c.action && action->objectName() == QLatin1String(c.action)) shown = action->text();
      EXPECT_EQ(shown.toStdString(), english ? c.english : c.german);
    }
    // The menu bar's View and Tools entries with their mnemonics; only their popups' own
    // captions stay German.
    QStringList titles;
    for (QAction* action : menu->actions()) titles << action->text();
    const QStringList expected =
        english ? QStringList{QStringLiteral("&View"), QStringLiteral("&Tools")}
                : QStringList{QStringLiteral("&Ansicht"), QStringLiteral("&Extras")};
    // Only these two titles are looked for, wherever they stand; the other menus of the bar are
    // not checked.
    for (const QString& title : expected)
      EXPECT_TRUE(titles.contains(title))
          << title.toStdString() << " in " << titles.join(QStringLiteral(", ")).toStdString();
  }
}

TEST_F(MenuFixture, ContextMenuClearRemovesTheBiddersEntriesBelowTheNode) {
  start(false);
  ASSERT_TRUE(controller->fileState().document.ReadBytes(kPartsBill, "inline"));
  menu->setDocumentActionsEnabled(true);
  GaebElement* boq = controller->fileState().document.FindById("B1");
  // The whole bill is selected, so the deletion has to reach the item two categories further down.
  controller->selectNode(boq, 7);
  TX_PopupMenu popup(*menu, *controller, window.get());
  // The same question twice, answered first with No and then with Yes, for the two calls of
  // clear() on the same popup.
  DialogScript::Activate(DialogScript({{"clearPart", {}, "IDNO"}, {"clearPart", {}, "IDYES"}}));
  popup.clear();
  GaebElement* item = controller->fileState().document.FindById("I1");
  EXPECT_NE(item->FirstChild("UP"), nullptr) << "Nein deletes nothing";
  // The item pointer is used again after this call: its price and amount are removed, the item
  // itself stays in the tree.
  popup.clear();
  EXPECT_EQ(item->FirstChild("UP"), nullptr);
  EXPECT_EQ(item->FirstChild("IT"), nullptr);
  // The VAT of the bill lies below the selected node too, yet it is kept.
  EXPECT_EQ(controller->fileState().document.Find("Award/BoQ/BoQInfo/Totals/VAT")->Text(), "19");
  EXPECT_TRUE(DialogScript::Failures().empty());
}

TEST_F(MenuFixture, TotalsListShowsThePathAndKeepsItsGrey) {
  start(false);
  ASSERT_TRUE(controller->fileState().document.ReadBytes(kPartsBill, "inline"));
  // A child of the window but on the stack; it is destroyed when the test body ends, before
  // TearDown() deletes the window.
  TX_Summe totals(window.get());
  ASSERT_EQ(totals.topLevelItemCount(), kTotalsRows);
  // The path to I1 fills three rows: the bill with name and label joined, then C1 and C12. The
  // item gets no row, so row 3 is empty.
  totals.showPath(controller->fileState().document.FindById("I1"));
  const auto text = [&totals](int row, int column) { return totals.row(row)->text(column).toStdString(); };
  EXPECT_EQ(text(0, 0), "LV Schule");
  // The document holds "30"; the list shows it with two decimals and a decimal comma.
  EXPECT_EQ(text(0, 1), "30,00");
  EXPECT_EQ(text(1, 0), "Rohbau");
  EXPECT_EQ(text(2, 0), "Mauern");
  EXPECT_EQ(text(2, 1), "30,00");
  EXPECT_EQ(text(3, 0), "");
  EXPECT_TRUE(totals.row(3)->blank);
  // Back at the bill only row 0 keeps a text. Row 2 is now empty but not blank and still grey,
  // whereas row 3 was both empty and blank: an empty text alone does not decide the look of a row.
  totals.showPath(controller->fileState().document.FindById("B1"));
  EXPECT_EQ(text(1, 0), "");
  EXPECT_EQ(text(2, 1), "");
  EXPECT_FALSE(totals.row(2)->blank);
  EXPECT_EQ(totals.row(2)->background(0).color(), QColor(kTotalsRowGrey, kTotalsRowGrey, kTotalsRowGrey));
  EXPECT_EQ(totals.row(5)->background(0).color(), QColor(Qt::white));
  // Selecting by code must have no effect, so that no selection colour covers the grey.
  totals.row(0)->setSelected(true);
  EXPECT_TRUE(totals.selectedItems().isEmpty());
  EXPECT_FALSE(totals.selectionModel()->hasSelection());
  // A null node empties the list, including the row of the bill.
  totals.showPath(nullptr);
  EXPECT_EQ(text(0, 0), "");
}

}  // namespace
}  // namespace tendrix
