// The main window on the offscreen platform with the program's first argument naming the
// catalogue, its boxes and the print dialog answered by a dialog script: the start panels,
// answers stored on selection, save and close handling, navigation, search, printing from a
// private temporary copy to a private cupsd, and the menu titles in another language.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <tuple>

#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_pump.h"
#include "platform/ui/qt/title_width.h"
#include "tender/qacatalog/boolean_choice_dlg.h"
#include "tender/qacatalog/choice_dlg.h"
#include "tender/qacatalog/folder_dlg.h"
#include "tender/qacatalog/main_wnd.h"
#include "tender/qacatalog/qa_actions.h"
#include "tender/qacatalog/qa_items.h"
#include "tender/qacatalog/question_view.h"
#include "tender/qacatalog/search_dlg.h"
#include "tender/qacatalog/tests/catalogue_texts.h"
#include "tender/qacatalog/text_choice_dlg.h"
#include "tender/signer/gui_util/busy_indicator.h"
#include "tender/signer/gui_util/busy_scope.h"
#include "tender/signer/gui_util/link.h"
#include "testing/command.h"
#include "testing/cups/cups_server.h"
#include "testing/files.h"

namespace {

using namespace qacatalog;
using platform::ui::DialogScript;
using platform::ui::DialogStep;
using qem::testing::ReadWholeFile;
namespace fs = std::filesystem;

// The program's first argument: the catalogue every window of this program opens.
std::string windowCatalogue() { return (qem::testing::TestTempDir() / "catalogue.xml").string(); }

QApplication& windowApp() {
  static std::string path = windowCatalogue();
  static int argc = 2;
  static char name[] = "qacatalog_window_tests";
  static char* argv[] = {name, path.data(), nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto* made = new QApplication(argc, argv);
    if (!platform::ui::InstallQtMessagePump()) std::abort();
    return made;
  }();
  return *app;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windowApp();
    fs::create_directories(m_tmp.path());
    setenv("TMPDIR", m_tmp.path().c_str(), 1);
  }
  void TearDown() override {
    m_window.reset();
    chmod(windowCatalogue().c_str(), 0644);
    DialogScript::Deactivate();
  }
  void open(const std::string& text) {
    qem::testing::WriteWholeFile(windowCatalogue(), text);
    m_window = std::make_unique<MainWnd>();
  }
  QAItem* item(const std::string& label) const {
    for (QAItem* i : m_window->questionView()->items())
      if (i->label() == label) return i;
    ADD_FAILURE() << "no item " << label;
    return nullptr;
  }
  void select(const std::string& label) const { m_window->questionView()->setCurrentItem(item(label)); }
  QAction* action(const char* name) const { return m_window->findChild<QAction*>(name); }
  static void script(std::vector<DialogStep> steps) { DialogScript::Activate(DialogScript(std::move(steps))); }
  static void expectScriptDone() {
    EXPECT_EQ(DialogScript::StepsLeft(), 0u);
    EXPECT_TRUE(DialogScript::Failures().empty());
  }
  std::vector<std::string> tempCopies() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_tmp.path()))
      if (e.path().filename().string().rfind("xtp", 0) == 0) names.push_back(e.path().string());
    return names;
  }

  qem::testing::TempFolder m_tmp{"window_tmp"};
  std::unique_ptr<MainWnd> m_window;
};

TEST_F(MainWindowTest, StartsWithTheOverviewAndStoresAnswersOnSelection) {
  open(fixtures::sampleCatalogue());
  EXPECT_EQ(m_window->objectName(), "MainWnd");
  EXPECT_EQ(m_window->windowTitle(), "Zuzuz Adedozu");
  QStringList titles;
  for (QAction* a : m_window->menuBar()->actions()) titles << a->text();
  EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&Help"}));
  EXPECT_EQ(action("SaveAction")->shortcut(), QKeySequence("Ctrl+S"));
  EXPECT_EQ(action("Print")->shortcut(), QKeySequence("Ctrl+D"));
  EXPECT_EQ(action("Search")->shortcut(), QKeySequence("Ctrl+F"));

  auto* root = qobject_cast<RootFolderDlg*>(m_window->folderPanel());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->headerPanel(0)->text(), "Neubau\n");  // massnahme_bez2 is missing: the line break stays
  EXPECT_EQ(root->headerPanel(1)->text(), "Rohbauarbeiten");
  EXPECT_EQ(root->headerPanel(3)->title(), "Biddingnumber:");
  EXPECT_EQ(root->findChild<QLabel*>("heading")->text(), "Chapter Zuzuz Adedozu");
  EXPECT_EQ(root->findChild<QLabel*>("count3")->text(), "3");  // 4 questions, the multiple choice answered
  EXPECT_EQ(root->findChild<QLabel*>("count3")->palette().color(QPalette::WindowText), QColor(132, 0, 0));
  ASSERT_NE(root->folderPanel()->link(), nullptr);
  EXPECT_EQ(root->folderPanel()->link()->text(), "Frist unanswered Question");
  emit root->folderPanel()->link()->clicked();
  EXPECT_EQ(m_window->questionView()->currentItem(), item("1.1"));

  // A text typed into a panel is stored when a folder is selected next.
  select("1.3");
  auto* text = qobject_cast<TextChoiceDlg*>(m_window->answerPanel());
  ASSERT_NE(text, nullptr);
  text->editor()->insertPlainText(QString::fromUtf8("Brücke"));
  select("1");
  EXPECT_EQ(m_window->answerPanel(), nullptr);
  EXPECT_EQ(nodeText(nodeFirstChild(item("1.3")->element(), "answervalue")), "Br\xc3\xbc" "cke");
  auto* folder = qobject_cast<FolderDlg*>(m_window->folderPanel());
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->findChild<QLabel*>("count2")->text(), "1");
  EXPECT_EQ(folder->findChild<QLabel*>("heading")->text(), "Chapter 1 Allgemeines");
}

TEST_F(MainWindowTest, SaveWritesAnswersAndCountersThenClosingAsksNothing) {
  open(fixtures::sampleCatalogue());
  select("1.1");
  qobject_cast<SingleChoiceDlg*>(m_window->answerPanel())->optionButtons()[1]->click();
  select("1.2");
  script({DialogStep{"Alert", {}, "IDOK"}});
  m_window->answerPanel()->findChild<QAction*>("keyNoAction")->trigger();
  action("SaveAction")->trigger();
  expectScriptDone();
  const std::string saved = ReadWholeFile(windowCatalogue());
  EXPECT_NE(saved.find("<answervalue><![CDATA[ag]]></answervalue>"), std::string::npos);
  EXPECT_NE(saved.find("<QAnswered><value><![CDATA[3]]></value></QAnswered>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<KONotFullfilled><value><![CDATA[1]]></value></KONotFullfilled>"), std::string::npos);
  EXPECT_EQ(qem::testing::RunCommand({"xmllint", "--noout", windowCatalogue()}).exitCode, 0);
  // Nothing changed since: no question (an unexpected box would fail the empty script).
  script({});
  EXPECT_TRUE(m_window->close());
  expectScriptDone();
}

TEST_F(MainWindowTest, CloseQuestionCancelNoYesAndAFailedSave) {
  open(fixtures::sampleCatalogue());
  const std::string before = ReadWholeFile(windowCatalogue());
  select("1.1");
  qobject_cast<SingleChoiceDlg*>(m_window->answerPanel())->optionButtons()[0]->click();

  script({DialogStep{"Accept changes?", {}, "IDCANCEL"}});
  EXPECT_FALSE(m_window->close());
  expectScriptDone();
  ASSERT_NE(m_window->answerPanel(), nullptr);
  EXPECT_TRUE(qobject_cast<SingleChoiceDlg*>(m_window->answerPanel())->optionButtons()[0]->isChecked());

  // A read-only catalogue: "Yes" shows the warning and the window stays with the document.
  chmod(windowCatalogue().c_str(), 0444);
  script({DialogStep{"Accept changes?", {}, "IDYES"}, DialogStep{"Save", {}, "IDOK"}});
  EXPECT_FALSE(m_window->close());
  expectScriptDone();
  EXPECT_EQ(ReadWholeFile(windowCatalogue()), before);
  chmod(windowCatalogue().c_str(), 0644);

  script({DialogStep{"Accept changes?", {}, "IDNO"}});
  EXPECT_TRUE(m_window->close());
  expectScriptDone();
  EXPECT_EQ(ReadWholeFile(windowCatalogue()), before);

  open(fixtures::sampleCatalogue());
  select("1.1");
  qobject_cast<SingleChoiceDlg*>(m_window->answerPanel())->optionButtons()[0]->click();
  script({DialogStep{"Accept changes?", {}, "IDYES"}});
  EXPECT_TRUE(m_window->close());
  expectScriptDone();
  const std::string after = ReadWholeFile(windowCatalogue());
  EXPECT_NE(after.find("<answervalue><![CDATA[gmbh]]></answervalue>"), std::string::npos);
  EXPECT_NE(after.find("<QAnswered><value><![CDATA[2]]></value></QAnswered>"), std::string::npos) << after;
}

TEST_F(MainWindowTest, EmptyDocumentWarnsAndClosesAtOnce) {
  open("not a catalogue");
  EXPECT_TRUE(m_window->document().isEmpty());
  script({DialogStep{"Save", {}, "IDOK"}, DialogStep{"Save", {}, "IDOK"}});
  action("SaveAction")->trigger();
  action("Print")->trigger();
  expectScriptDone();
  EXPECT_EQ(ReadWholeFile(windowCatalogue()), "not a catalogue");
  script({});
  EXPECT_TRUE(m_window->close());
  expectScriptDone();
}

TEST_F(MainWindowTest, NavigationButtons) {
  open(fixtures::sampleCatalogue());
  QuestionView* view = m_window->questionView();
  auto press = [&](const char* name) { m_window->findChild<QPushButton*>(name)->click(); };
  view->setCurrentItem(view->topLevelItem(0));
  press("backButton");
  EXPECT_EQ(view->currentItem(), view->topLevelItem(0));
  press("toStartButton");  // a top-level item: nothing
  EXPECT_EQ(view->currentItem(), view->topLevelItem(0));
  press("toEndButton");  // the last top-level item, the root itself
  EXPECT_EQ(view->currentItem(), view->topLevelItem(0));
  select("2.1.1");
  script({});
  press("nextButton");  // the last question: the first one, no box
  EXPECT_EQ(view->currentItem(), item("1.1"));
  press("toEndButton");
  EXPECT_EQ(view->currentItem(), item("1.3"));
  press("toEndButton");
  EXPECT_EQ(view->currentItem(), item("1.3"));
  press("toStartButton");
  EXPECT_EQ(view->currentItem(), item("1.1"));
  press("backButton");
  EXPECT_EQ(view->currentItem(), item("1"));
  expectScriptDone();
}

TEST_F(MainWindowTest, TextSearch) {
  open(fixtures::sampleCatalogue());
  action("Search")->trigger();
  SearchDlg* dialog = m_window->searchDialog();
  ASSERT_NE(dialog, nullptr);
  action("Search")->trigger();
  EXPECT_EQ(m_window->searchDialog(), dialog);
  auto* text = dialog->findChild<QLineEdit*>("searchText");
  auto* search = dialog->findChild<QPushButton*>("searchButton");
  auto* resume = dialog->findChild<QPushButton*>("continueButton");
  QuestionView* view = m_window->questionView();

  text->setText("Rechtsform");  // a label's first word
  search->click();
  EXPECT_EQ(view->currentItem(), item("1.1"));
  EXPECT_FALSE(search->isEnabled());
  text->setText("sind");  // typing enables Search again
  EXPECT_TRUE(search->isEnabled());
  EXPECT_FALSE(resume->isEnabled());

  // Two matches ("Welche" in 1.1 and 2.1.1): forward, Continue, then Yes starts again.
  text->setText("welche");
  search->click();
  EXPECT_EQ(dialog->matches().size(), 2);
  EXPECT_EQ(view->currentItem(), item("1.1"));
  resume->click();
  EXPECT_EQ(view->currentItem(), item("2.1.1"));
  script({DialogStep{"Text search", {}, "IDYES"}});
  resume->click();
  expectScriptDone();
  EXPECT_EQ(view->currentItem(), item("1.1"));
  // Backward starts at the last.
  dialog->findChild<QRadioButton*>("backward")->setChecked(true);
  text->setText("Welche");
  search->click();
  EXPECT_EQ(view->currentItem(), item("2.1.1"));
  dialog->findChild<QRadioButton*>("forward")->setChecked(true);

  // Whole words are case-sensitive even with the case option off; the text is literal.
  dialog->findChild<QCheckBox*>("wholeWords")->setChecked(true);
  for (const char* missing : {"WELCHE", "a(b", "(a+)+$", "Rechts"}) {
    script({DialogStep{"Text search", {}, "IDOK"}});
    text->setText(missing);
    search->click();
    expectScriptDone();
    EXPECT_TRUE(dialog->matches().isEmpty()) << missing;
  }
  text->setText("Welche");
  search->click();
  EXPECT_EQ(dialog->matches().size(), 2);

  // Only the selected question is examined.
  dialog->findChild<QCheckBox*>("selectedArea")->setChecked(true);
  select("2.1.1");
  text->setText("Maschinen");
  search->click();
  EXPECT_EQ(dialog->matches().size(), 1);
  // The keypad's Enter searches although Search is disabled after the match.
  EXPECT_FALSE(search->isEnabled());
  select("1.1");
  script({DialogStep{"Text search", {}, "IDOK"}});
  QAction* enter = dialog->findChild<QAction*>("enterAction");
  EXPECT_EQ(enter->shortcut(), QKeySequence(Qt::KeypadModifier | Qt::Key_Enter));
  enter->trigger();
  expectScriptDone();
  EXPECT_TRUE(dialog->matches().isEmpty());
}

TEST_F(MainWindowTest, PrintGoesThroughAPrivateCopyThatIsRemoved) {
  if (!qem::testing::CupsAvailable()) GTEST_SKIP() << "cupsd missing";
  qem::testing::CupsServer cups;
  cups.AddPdfPrinter("Office", true);
  open(fixtures::sampleCatalogue());
  select("1.3");
  QTest::keyClicks(qobject_cast<TextChoiceDlg*>(m_window->answerPanel())->editor(), "Antwort im Druck");

  // Cancelled: nothing printed, the copy gone.
  script({DialogStep{"printDialog", {}, "IDCANCEL"}});
  action("Print")->trigger();
  expectScriptDone();
  EXPECT_TRUE(tempCopies().empty());
  EXPECT_TRUE(cups.JobFiles().empty());

  // The copy is 0600 while it exists: seen from the dialog's step, before the job runs.
  std::string mode;
  QTimer::singleShot(0, [&] {
    for (const std::string& copy : tempCopies()) mode += std::to_string(fs::status(copy).permissions() == (fs::perms::owner_read | fs::perms::owner_write));
  });
  script({DialogStep{"printDialog", {}, "IDOK"}});
  action("Print")->trigger();
  expectScriptDone();
  EXPECT_EQ(mode, "1");
  EXPECT_TRUE(tempCopies().empty());
  ASSERT_TRUE(cups.WaitForJobs(1));
  EXPECT_NE(qem::testing::RunCommand({"pdftotext", cups.JobFiles().front(), "-"}).output.find("Antwort im Druck"),
            std::string::npos);
}

}  // namespace

namespace {

TEST_F(MainWindowTest, LanguageSwitchRetitlesTheMenus) {
  open(fixtures::sampleCatalogue());
  QAActions* actions = m_window->actionSet();
  auto titles = [&] {
    QStringList t;
    for (QAction* a : m_window->menuBar()->actions()) t << a->text();
    return t;
  };
  // Without a module for the language the titles stay.
  actions->setLanguageFolder(m_tmp.path().c_str());
  actions->initLanguage(actions->languageMenu());
  EXPECT_EQ(titles(), QStringList({"&File", "&Edit", "&Help"}));

  actions->setLanguageFolder(TEST_CATALOGUES);
  actions->initLanguage(actions->languageMenu());
  QAction* german = nullptr;
  for (QAction* a : actions->languageMenu()->actions())
    if (a->text() == "Deutsch") german = a;
  ASSERT_NE(german, nullptr);
  // With a status bar registered: "Loading translation" and the wait cursor while loading, then
  // an empty status bar (the earlier text is not restored) and the previous cursor.
  gui_util::setStatusBar(m_window->statusBar());
  m_window->statusBar()->showMessage("earlier");
  std::vector<std::pair<QString, int>> seen;
  const auto watch = QObject::connect(m_window->statusBar(), &QStatusBar::messageChanged, [&](const QString& text) {
    seen.emplace_back(text, QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : -1);
  });
  QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
  actions->slotAction(german);
  QObject::disconnect(watch);
  gui_util::setStatusBar(nullptr);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen.front().first, "Loading translation");
  // The status text is emptied before the cursor is restored: the wait cursor was up meanwhile.
  EXPECT_EQ(seen.back(), std::make_pair(QString(), static_cast<int>(Qt::WaitCursor)));
  EXPECT_EQ(m_window->statusBar()->currentMessage(), "");
  const QCursor* after = QGuiApplication::overrideCursor();
  const int shape = after ? after->shape() : -1;
  QGuiApplication::restoreOverrideCursor();
  EXPECT_EQ(shape, Qt::CrossCursor);
  QCoreApplication::processEvents();  // the posted LanguageChange reaches the widgets

  EXPECT_EQ(titles(), QStringList({"&Datei", "&Bearbeiten", "&Hilfe"}));
  EXPECT_EQ(actions->languageMenu()->title(), "&Sprache");
  EXPECT_EQ(m_window->windowTitle(), "Fragenkatalog");
  EXPECT_EQ(action("SaveAction")->text(), "Speichern");

  // The About box in the language chosen, naming the program as its menu entry does, and as
  // wide as its caption in a title bar's bold face with the bar's buttons beside it.
  const auto about = [&] {
    QString caption, text;
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          caption = box->windowTitle();
          text = box->text();
          QFont bold = box->font();
          bold.setBold(true);
          EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(caption) + platform::ui::kTitleBarExtras)
              << caption.toStdString();
          box->accept();
        }
    });
    DialogScript::Deactivate();
    m_window->infoActionSelected();
    return std::make_pair(caption, text);
  };
  auto [caption, text] = about();
  EXPECT_EQ(caption, "\u00dcber Fragenkatalog");
  EXPECT_TRUE(text.contains("Fragenkatalog 4.4.1")) << text.toStdString();
  actions->setLanguage(QString());
  QCoreApplication::processEvents();
  EXPECT_EQ(titles(), QStringList({"&File", "&Edit", "&Help"}));
  std::tie(caption, text) = about();
  EXPECT_EQ(caption, "About Zuzuz Adedozu");
  EXPECT_TRUE(text.contains("Zuzuz Adedozu 4.4.1")) << text.toStdString();
  EXPECT_EQ(action("AboutAction")->text(), "About Zuzuz Adedozu...");
}

// The busy indicator: one override cursor of its own, no nesting, an empty status text after.
TEST(BusyIndicator, BeginTwiceEndOnce) {
  windowApp();
  QGuiApplication::setOverrideCursor(QCursor(Qt::IBeamCursor));
  {
    gui_util::BusyIndicator busy;
    busy.end();  // inactive: nothing
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::IBeamCursor);
    busy.begin("eins", Qt::WaitCursor);
    busy.begin("zwei", Qt::BusyCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    busy.end();
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::IBeamCursor);
    busy.begin("drei", Qt::WaitCursor);
  }  // the destructor ends it
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::IBeamCursor);
  QGuiApplication::restoreOverrideCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
