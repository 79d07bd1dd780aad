// The main window's menus and commands as a person meets them: the menu titles and entries,
// the enabled states for an encrypted package, a receipt and tender packages, the undo count,
// the recent files in the File menu, the online-support setting and question, and the help
// commands of an installation without the help program.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTabWidget>
#include <QToolBar>

#include <cstdlib>

#include "platform/ui/qt/registry_settings.h"
#include "tender/signer/model/package/zip_file_ex.h"
#include "tender/signer/ui/application_texts.h"
#include "tender/signer/gui_util/language_action.h"
#include "tender/signer/ui/doku_actions.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/info_widget.h"
#include "tender/signer/ui/tests/views_test_support.h"
#include "tender/signer/ui/translation_contexts.h"

namespace {

// Opens the same user settings the program uses, with a fresh object for each call; the caller
// owns it, and destroying it ends the access.
std::unique_ptr<QSettings> ActionsUserSettings() {
  return platform::ui::OpenRegistrySettings(QSettings::UserScope, tenmark::kSettingsOrganisation,
                                            tenmark::kSettingsProduct);
}

// The menu's entries as shown: visible texts, "-" for a visible separator, " (off)" when greyed.
QStringList ShownEntries(QMenu* menu) {
  // The menu is not popped up here, so its signal is emitted by hand; entries that are filled in
  // or refreshed on that signal would otherwise be out of date.
  menu->aboutToShow();
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isVisible()) continue;
    texts << (action->isSeparator() ? QStringLiteral("-")
                                    : action->text() + (action->isEnabled() ? "" : " (off)"));
  }
  return texts;
}

// Surrounds each test with a clearing of the user settings it depends on, so that recent files or
// a support setting from one test can't change the menus of the next.
class DokuActionsTest : public views_test::ViewsTest {
 protected:
  void SetUp() override {
    // This comes before the base class sets up, so that a window made there finds no leftover
    // values.
    ForgetSettings();
    views_test::ViewsTest::SetUp();
  }
  void TearDown() override {
    // The order is the reverse of SetUp(): the window's side goes down first, and whatever it may
    // still write on the way is cleared afterwards.
    views_test::ViewsTest::TearDown();
    ForgetSettings();
  }
  static void ForgetSettings() {
    auto settings = ActionsUserSettings();
    settings->remove("/recent files");
    settings->remove(doku_menu::kOnlineSupportSetting);
    // Writes the removals through at once, so that a settings object opened later does not see the
    // old values.
    settings->sync();
  }
  // A new window, which reads the settings anew.
  void NewWindow() {
    // The old window has to go first. Assigning the new one directly would build it while the old
    // one still lives, and two main windows would exist for a moment.
    window.reset();
    window = std::make_unique<MainWindow>();
    window->show();
  }
  MainWindow::DokuActions& Actions() { return *window->actions(); }
  // A change to the open package ended as one undo step.
  void ChangeStep(const char* name) {
    static const unsigned char bytes[] = "bidder's file";
    auto& file = tenmark::TenMarkFile::instance();
    // The end pointer leaves out the text's closing zero: sizeof gives 14 for "bidder's file", so
    // 13 bytes are added.
    file.addFile(&operation, name, bytes, bytes + sizeof bytes - 1);
    file.archive().flush(&operation);
  }
};

TEST_F(DokuActionsTest, TheStagedCataloguesOfferGermanForEveryModuleTheProgramLists) {
  MainWindow::DokuActions& actions = Actions();
  // The catalogues come from the staged tree, so QEM_STAGE_DIR must be set; without it the path
  // shrinks to "/language" and the check below fails.
  actions.setLanguageFolder(QString::fromLocal8Bit(std::getenv("QEM_STAGE_DIR")) + "/language");
  EXPECT_TRUE(actions.hasLanguage(QStringLiteral("de"))) << "a module of the list has no German catalogue";
  actions.setLanguage(QStringLiteral("de"));
  // Qt's own texts (the file dialog's buttons) and the bid's summary follow the language.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
  // Each label of the summary with its blank, as the English has it.
  const QString summary = tmrk_content::tr(
      "Procedure No.: %1\nProcedure name: %2 %3\n\nAward No.: %4\nAward name: %5\n\n"
      "Total amount of bid incl VAT: %6 EUR\nThe appended documents are a constituent "
      "component of the contract.\nThe electronic signature is valid for all components "
      "of the bid.");
  // The text is looked up by its whole English wording, so one changed character there would bring
  // back the English. Nothing is filled in yet, which is why %1, %4 and %5 still stand in the
  // expected German.
  EXPECT_TRUE(summary.startsWith(QStringLiteral("Vergabenummer: %1"))) << summary.toStdString();
  EXPECT_TRUE(summary.contains(QStringLiteral("\n\nLosnummer: %4\nBezeichnung des Loses: %5\n")))
      << summary.toStdString();
  // The translation holds for the whole process, so the test goes back to the default and the
  // tests after it find English texts again.
  actions.setLanguage(QString());
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

// The roots of every package tree of the window (both views of a split tab) as shown.
QStringList ShownRoots(MainWindow& window) {
  QStringList roots;
  for (DokuListView* view : window.findChildren<DokuListView*>())
    for (int i = 0; i < view->topLevelItemCount(); ++i) roots << view->topLevelItem(i)->text(0);
  // findChildren() follows the object tree and not the screen, so the titles are sorted to compare
  // reliably. Expected lists must be in the same order: "Award Documents" stands before "Award-
  // and Contract Documents" because a blank sorts before a hyphen.
  roots.sort();
  return roots;
}

// Reads the first tab widget found, without the blanks around its labels. With no tab widget the
// list stays empty, so a comparison fails instead of crashing.
QStringList TabLabels(MainWindow& window) {
  QStringList labels;
  if (auto* tabs = window.findChild<QTabWidget*>())
    for (int i = 0; i < tabs->count(); ++i) labels << tabs->tabText(i).trimmed();
  return labels;
}

QStringList MenuTitles(MainWindow& window) {
  QStringList titles;
  for (QAction* action : window.menuBar()->actions()) titles << action->text();
  return titles;
}

// Switched at run time as View -> Language does it, the menus and the package trees speak the
// language chosen, and the roots keep their display names through every switch.
TEST_F(DokuActionsTest, SwitchingTheLanguageRenamesMenusAndTreeRootsNeverToFolderNames) {
  ASSERT_TRUE(Open(views_test::StandardKeyTable(), views_test::StandardEntries()));
  MainWindow::DokuActions& actions = Actions();
  actions.setLanguageFolder(QString::fromLocal8Bit(std::getenv("QEM_STAGE_DIR")) + "/language");
  ASSERT_TRUE(actions.hasLanguage(QStringLiteral("en")));
  // An entry shown in the information panel, whose rows are made again at each switch.
  DokuListViewItem* shown = Find(ContractView(), "shared.pdf");
  // The item is dereferenced on the next line, so the test has to stop here if the tree doesn't
  // hold the file.
  ASSERT_NE(shown, nullptr);
  window->showItemInfo(operation, shown->proxy().get(), false);
  const struct {
    const char* code;
    QStringList menus;
    QString open;
    QStringList roots;
    QStringList tabs;
    QString defaultEntry;
    QString panel;
  } steps[] = {
      {"de",
       {"&Datei", "&Bearbeiten", "E&xtras", "&Ansicht", "&Hilfe"},
       QString::fromUtf8("Ö&ffnen..."),
       {"Signaturen", "Vergabe- und Vertragsunterlagen", "Vergabeunterlagen"},
       {"Unterlagen"},
       "Standard",
       "Dateiinformationen"},
      {"en",
       {"&File", "&Edit", "E&xtras", "&View", "&Help"},
       "&Open...",
       {"Award Documents", "Award- and Contract Documents", "Signatures"},
       {"Documents"},
       "Default",
       "File information"},
      {"de",
       {"&Datei", "&Bearbeiten", "E&xtras", "&Ansicht", "&Hilfe"},
       QString::fromUtf8("Ö&ffnen..."),
       {"Signaturen", "Vergabe- und Vertragsunterlagen", "Vergabeunterlagen"},
       {"Unterlagen"},
       "Standard",
       "Dateiinformationen"},
  };
  // German comes twice with English between, so the steps cover leaving and re-entering a
  // language. Texts that were translated once and then kept would show up as wrong in the second
  // or third step.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.code);
    actions.setLanguage(QString::fromLatin1(step.code));
    // Qt may queue the language change for the widgets; running the pending events lets them
    // rename themselves before their texts are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(MenuTitles(*window), step.menus);
    EXPECT_EQ(actions.open->text(), step.open);
    EXPECT_EQ(TabLabels(*window), step.tabs);
    EXPECT_EQ(window->infoPanel()->rowBox()->title(), step.panel);
    // back() on an empty list is undefined, hence the ASSERT. The default language's entry is
    // expected last in the list.
    ASSERT_FALSE(actions.languageActions().empty());
    EXPECT_EQ(actions.languageActions().back()->text(), step.defaultEntry);
    // Qt's own texts (its file dialog's buttons) go with the program's.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
              step.defaultEntry == "Standard" ? QStringLiteral("Abbrechen") : QStringLiteral("Cancel"));
    const QStringList roots = ShownRoots(*window);
    for (const char* folder : {"heftung1", "heftung2"}) EXPECT_FALSE(roots.contains(folder)) << folder;
    // The signature tree has its root in the lower view; each title once at least.
    QStringList distinct = roots;
    // A root shown in both views of a split tab is listed twice, which is allowed; only the set of
    // titles is compared.
    distinct.removeDuplicates();
    EXPECT_EQ(distinct, step.roots);
  }
  actions.setLanguage(QString());
}

TEST_F(DokuActionsTest, MenuBarAndFileMenuHoldTheCommandsInOrderWithTheRecentFiles) {
  QStringList titles;
  for (QAction* action : window->menuBar()->actions()) titles << action->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "E&xtras", "&View", "&Help"}));
  EXPECT_EQ(Actions().objectName(), "ten-mark");
  EXPECT_STREQ(Actions().metaObject()->className(), "MainWindow::DokuActions");

  for (const char* name : {"one", "two", "three", "four", "five"}) {
    const QFileInfo file(QString::fromStdString(folder.File(std::string(name) + ".tenmark")));
    // Only the signal is sent and no package is opened, so Close and Save stay greyed below. The
    // receiver gets the address of a local object, valid just for the duration of the signal.
    emit window->opened(&file);
  }
  const QString base = QString::fromStdString(folder.File(""));
  const QStringList file = ShownEntries(Actions().menu(doku_menu::kFile));
  // The 16 entries are ten fixed lines, four recent files, a separator and Exit. The ASSERT guards
  // the fixed positions read below, such as file[13].
  ASSERT_EQ(file.size(), 16) << file.join("|").toStdString();
  EXPECT_EQ(file.mid(0, 10), (QStringList{"&Open...", "&Close (off)", "-", "&Update... (off)", "-",
                                           "&Save (off)", "Save &As... (off)", "-",
                                           "&Print... (off)", "-"}))
      << file.join("|").toStdString();
  // Newest first: "five" was reported last and gets &0, "two" gets &3, and "one", the oldest of
  // the five, has dropped out of the four places.
  EXPECT_TRUE(file[10].startsWith("&0 ") && file[10].endsWith("five.tenmark")) << file[10].toStdString();
  EXPECT_TRUE(file[13].startsWith("&3 ") && file[13].endsWith("two.tenmark")) << file[13].toStdString();
  EXPECT_EQ(file.mid(14), (QStringList{"-", "E&xit"}));

  // A reopened package moves to "&0"; choosing an entry reports that file to the window.
  const QFileInfo again(QString::fromStdString(folder.File("three.tenmark")));
  emit window->opened(&again);
  const QStringList after = ShownEntries(Actions().menu(doku_menu::kFile));
  // The list five, four, three, two becomes three, five, four, two. Had "three" been added a
  // second time instead of moved, "two" would have been pushed out of the last place.
  EXPECT_TRUE(after[10].startsWith("&0 ") && after[10].endsWith("three.tenmark")) << after[10].toStdString();
  EXPECT_TRUE(after[13].endsWith("two.tenmark"));

  EXPECT_EQ(ShownEntries(Actions().menu(doku_menu::kHelp)),
            (QStringList{"&Tips", "&Help Topics", "&Manual", "-", "Launch &online support...", "-",
                         "Check for &update...", "-",
                         "&About " + tenmark::applicationName() + "..."}));
  QStringList tools;
  for (QAction* action : Actions().toolBar()->actions())
    if (action->isSeparator() || action->isVisible()) tools << (action->isSeparator() ? "-" : action->iconText());
  EXPECT_EQ(tools, (QStringList{"Open...", "Save", "Print...", "-", "Bidding wizard...",
                                "Verify signature...", "LEB commit marked"}));
  EXPECT_EQ(Actions().exit->shortcut(), QKeySequence("Ctrl+X"));
}

TEST_F(DokuActionsTest, EncryptedPackageAndReceiptEnableOnlyTheirCommands) {
  // Only a path is set and no such file is written; updateMenu() has to follow, since the states
  // are checked right after it.
  window->setEncryptedPath(QString::fromStdString(folder.File("P.psp7")));
  window->updateMenu();
  MainWindow::DokuActions& a = Actions();
  for (QAction* on : {a.open, a.close, a.encryptDecrypt}) EXPECT_TRUE(on->isEnabled()) << on->iconText().toStdString();
  for (QAction* off : {a.save, a.saveAs, a.print, a.verifySignature, a.signContract, a.signCoverSheet,
                       a.signAward, a.signRecipients, a.biddingWizard, a.integrityCheck, a.fillForm})
    EXPECT_FALSE(off->isEnabled()) << off->iconText().toStdString();
  // One action serves both directions, so its texts have to change with the state: "De&crypt" for
  // an encrypted package, "&Encrypt" in the other cases tested here.
  EXPECT_EQ(a.encryptDecrypt->text(), "De&crypt");
  EXPECT_EQ(a.encryptDecrypt->iconText(), "Decrypt");

  // The encrypted path is cleared first, so that the receipt alone decides the states checked
  // next.
  window->setEncryptedPath(QString());
  window->setReceiptPath(QString::fromStdString(folder.File("P.receipt")));
  window->updateMenu();
  EXPECT_TRUE(a.verifySignature->isEnabled());
  EXPECT_FALSE(a.encryptDecrypt->isEnabled());
  EXPECT_EQ(a.encryptDecrypt->text(), "&Encrypt");
  EXPECT_FALSE(a.save->isEnabled());
  EXPECT_TRUE(a.close->isEnabled());
}

TEST_F(DokuActionsTest, TwoChangesShowUndoTwoAndTheSignFlagsDecide) {
  ASSERT_TRUE(Open(views_test::StandardKeyTable("<common><print_qrcode>101</print_qrcode></common>"
                                                "<verfahren><flag>1</flag></verfahren>"),
                   views_test::StandardEntries()));
  // Loading writes the key table back as the package's first change.
  const int loaded = tenmark::TenMarkFile::instance().archive().undoCount();
  ChangeStep("heftung2/Eigene/one.pdf");
  ChangeStep("heftung2/Eigene/two.pdf");
  MainWindow::DokuActions& a = Actions();
  // Undo and Redo are hidden, and Qt reads hidden actions as disabled: shown here to read them.
  a.undo->setVisible(true);
  a.redo->setVisible(true);
  window->updateMenu();
  EXPECT_EQ(a.undo->text(), QString("Undo[ %1 ]").arg(loaded + 2));
  EXPECT_TRUE(a.undo->isEnabled());
  EXPECT_EQ(a.redo->text(), "Redo[ 0 ]");
  EXPECT_FALSE(a.redo->isEnabled());
  for (QAction* on : {a.open, a.close, a.save, a.saveAs, a.print, a.biddingWizard, a.integrityCheck,
                      a.encryptDecrypt, a.newSupplementaryOffer})
    EXPECT_TRUE(on->isEnabled()) << on->iconText().toStdString();
  EXPECT_EQ(a.encryptDecrypt->text(), "&Encrypt");
  // Bit 0 only: no signing; nothing selected: no verifying; not a service-entry package.
  for (QAction* off : {a.signContract, a.signCoverSheet, a.signAward, a.signRecipients,
                       a.verifySignature, a.updatePackage})
    EXPECT_FALSE(off->isEnabled()) << off->iconText().toStdString();

  // The same package with the same changes, now read-only: saving and the wizard must go grey even
  // though there are steps to undo.
  window->setWritable(false);
  window->updateMenu();
  EXPECT_FALSE(a.save->isEnabled());
  EXPECT_FALSE(a.biddingWizard->isEnabled());
}

TEST_F(DokuActionsTest, SignFlagsNeedTheContractTabAndServiceEntryPackagesWithImportId) {
  // Made before the package is opened, so that a message box during loading is answered and
  // recorded instead of stopping the test.
  views_test::BoxAnswerer answerer("IDOK");
  ASSERT_TRUE(Open(views_test::StandardKeyTable(
                       "<common><import_id>imp-7</import_id>"
                       "<lerf_webservice_url>https://sheets.invalid/ws</lerf_webservice_url></common><verfahren><flag>2</flag></verfahren>",
                       "<modules><module name=\"lerf\" required=\"false\" disabled=\"false\"/></modules>"),
                   views_test::StandardEntries()));
  MainWindow::DokuActions& a = Actions();
  // The signing commands depend on the tab in front, so the tab is chosen before updateMenu()
  // works out the states.
  window->showTab(window->contractDocumentsTab(false));
  window->updateMenu();
  EXPECT_TRUE(a.updatePackage->isEnabled());
  EXPECT_FALSE(a.biddingWizard->isEnabled());
  EXPECT_FALSE(a.integrityCheck->isEnabled());
  // The flag is 2, in binary 10: bit 1 is set and allows signing the contract, bit 0 is clear and
  // keeps encryption off.
  EXPECT_TRUE(a.signContract->isEnabled());
  EXPECT_FALSE(a.signCoverSheet->isEnabled());
  EXPECT_FALSE(a.encryptDecrypt->isEnabled()) << "bit 0 is not set";

  // Package and flags stay as they were and just the tab changes, so a greyed command here can
  // come from the tab alone.
  window->showTab(window->awardDocumentsTab(false));
  window->updateMenu();
  EXPECT_FALSE(a.signContract->isEnabled()) << "only on the contract documents tab";
  // GoogleTest evaluates the message after << only on failure, that is, when there is a box;
  // boxes()[0] is therefore not reached with an empty list.
  EXPECT_TRUE(answerer.boxes().empty()) << answerer.boxes()[0].text;
}

TEST_F(DokuActionsTest, OnlineSupportSettingGreysOrRemovesTheItem) {
  const struct {
    int value;
    bool shown;
    bool enabled;
    // 0 shows the item, 1 greys it and 2 removes it together with one separator, so two of the
    // three remain. A value outside this range, such as 7, is treated like 0.
    int separators;
  } cases[] = {{0, true, true, 3}, {1, true, false, 3}, {2, false, false, 2}, {7, true, true, 3}};
  for (const auto& c : cases) {
    {
      // The inner block ends the settings object before the window is made, so the value is stored
      // by the time the new window reads it.
      auto settings = ActionsUserSettings();
      settings->setValue(doku_menu::kOnlineSupportSetting, c.value);
      settings->sync();
    }
    NewWindow();
    QAction* item = Actions().helpItem(doku_menu::kOnlineSupport);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->isVisible(), c.shown) << c.value;
    // A hidden action reads as disabled in Qt whatever was set, so its enabled state would prove
    // nothing.
    if (c.shown) {
      EXPECT_EQ(item->isEnabled(), c.enabled) << c.value;
    }
    EXPECT_EQ(ShownEntries(Actions().menu(doku_menu::kHelp)).count("-"), c.separators) << c.value;
  }
}

TEST_F(DokuActionsTest, OnlineSupportAsksFirstAndHelpWithoutItsProgramWarns) {
  {
    // Each block has its own answerer, so the recorded boxes start from none and the counts don't
    // mix.
    views_test::BoxAnswerer answerer("no");
    Actions().helpItem(doku_menu::kOnlineSupport)->trigger();
    ASSERT_EQ(answerer.boxes().size(), 1u) << "No starts nothing";
    EXPECT_EQ(answerer.boxes()[0].caption, (tenmark::applicationName() + " - Online Support").toStdString());
    EXPECT_EQ(answerer.boxes()[0].text,
              "Online support requires a program be launched\non your computer that allows our staff to "
              "view\nand - after your approval - access its contents.\n\nDo you want to proceed?");
  }
  {
    // This installation has no remote-support program: Yes ends in the warning.
    views_test::BoxAnswerer answerer("yes");
    Actions().helpOnlinesupport();
    // The question has been answered with "yes" by now; the next box is the warning, which is to
    // be closed with "ok".
    answerer.setButton("ok");
    // The warning may come after helpOnlinesupport() has returned, so events are run until a
    // second box is recorded or the time is up.
    ProcessUntil([&] { return answerer.boxes().size() >= 2; }, 5000);
    ASSERT_EQ(answerer.boxes().size(), 2u);
    EXPECT_EQ(answerer.boxes()[1].text, "Could not start online support.");
  }
  {
    views_test::BoxAnswerer answerer("ok");
    Actions().helpItem(doku_menu::kHelpTopics)->trigger();
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].caption, tenmark::applicationName().toStdString());
    EXPECT_EQ(answerer.boxes()[0].text, "Could not launch help.");
  }
}

// manualFile() is static and looks at a folder alone, so no window is needed. The files are added
// from the general to the exact name, so each step shows which one wins.
TEST(DokuActionsManual, FullCodeFirstThenItsLanguagePart) {
  qem::testing::TempFolder help{"help"};
  const QString folder = QString::fromStdString(help.File(""));
  EXPECT_TRUE(MainWindow::DokuActions::manualFile(folder, "de_DE").isEmpty()) << "no manual, no file";
  // The unnamed stream is destroyed at the end of the statement, so the file is closed and on disk
  // before the next line looks for it.
  std::ofstream(help.File("tenmark_help_de.pdf")) << "%PDF-1.4";
  EXPECT_TRUE(MainWindow::DokuActions::manualFile(folder, "de_DE").endsWith("/tenmark_help_de.pdf"));
  std::ofstream(help.File("tenmark_help_de_DE.pdf")) << "%PDF-1.4";
  // The "de" manual is still there, so this shows that the full code is preferred and not merely
  // found.
  EXPECT_TRUE(MainWindow::DokuActions::manualFile(folder, "de_DE").endsWith("/tenmark_help_de_DE.pdf"));
  // With just German manuals in the folder, "en" gives an empty name; no other language is offered
  // instead.
  EXPECT_TRUE(MainWindow::DokuActions::manualFile(folder, "en").isEmpty());
}

}  // namespace
