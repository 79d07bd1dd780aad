// qem4TSP1: the chooser's logic with stand-in options, and the staged module from a private
// copy with recording back modules: the saved choice without a window, cancel, no authority,
// the dialog's list and its ticked box on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <map>

#include "modules/timestamp/common/tsp_settings.h"
#include "modules/timestamp/qem4TSP1/tsa_chooser.h"
#include "platform/os/profile.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "modules/timestamp/tests/tsp_test_env.h"

namespace {

using namespace tsp_test;
using platform::ui::DialogScript;
using platform::ui::DialogStep;

constexpr LONG kTimestampFile = 0x2011;
constexpr DWORD kUrl = 0x80000080u, kInput = 0x800010C0u;
// Option 0x70 holds "1" once a choice was confirmed with the box ticked. The logic test writes
// option 2, the language, as the literal 2 instead of through this constant.
constexpr DWORD kSavedOption = 0x70, kLanguageOption = 2;

// Keeps the options in memory. Get goes through operator[], so an id that was not set reads as an
// empty string, and the saves counter lets a test tell a mere Set from a written-back Save.
class FakeOptions final : public CqemTsaChooserOptions {
 public:
  std::string Get(unsigned id) override { return values[id]; }
  void Set(unsigned id, const std::string& text) override { values[id] = text; }
  void Save() override { ++saves; }
  std::map<unsigned, std::string> values;
  int saves = 0;
};

// A log that does not exist reads as an empty string, which is what the cancel test relies on to
// show that no back module was called.
std::string Read(const fs::path& log) {
  std::ifstream in(log);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- the logic

class TsaChooserLogicTest : public ::testing::Test {
 protected:
  // The sections say present.dll while the file on disk is present.so, so the chooser has to map
  // the suffix before it looks. One byte of content is enough because listing a section asks for
  // the file and does not load it.
  void SetUp() override {
    m_folder = qem::testing::TestTempDir() / "chooser_logic";
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    qem::testing::WriteWholeFile(m_folder / "present.so", "x");
  }
  std::string Folder() const { return m_folder.string() + "/"; }
  fs::path m_folder;
};

TEST_F(TsaChooserLogicTest, WhichSectionsAreOffered) {
  // Each section but the last two and the lower-case one breaks one condition: "Default" is held
  // back by its exact spelling, so "default" passes, and the others lack a URL, a module or the
  // module's file. A and B share a display text on purpose.
  qem::testing::WriteWholeFile(m_folder / "qem4TSP0.ini",
                               "[Default]\nURL=http://d\nModule=present.dll\n"
                               "[default]\nURL=http://lower\nModule=present.dll\n"
                               "[no url]\nModule=present.dll\n"
                               "[no module]\nURL=http://n\n"
                               "[missing file]\nURL=http://m\nModule=absent.dll\n"
                               "[display only]\nDisplayname=Nur Name\n"
                               "[A]\nURL=http://a\nModule=present.dll\nDisplayname=Gleich\n"
                               "[B]\nURL=http://b\nModule=present.dll\nDisplayname=Gleich\n");
  const CqemTspSettings settings(Folder());
  FakeOptions options;
  CqemTsaChooser chooser(settings, Folder(), options);
  chooser.LoadEntries();
  std::vector<std::string> names;
  for (const auto& e : chooser.Entries()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"default", "A", "B"}));
  // Select goes by display text, not by section name, so B cannot be reached through "Gleich". A
  // text that matches nothing returns false and leaves the earlier choice standing.
  ASSERT_TRUE(chooser.Select("Gleich"));
  EXPECT_EQ(chooser.Choice().url, "http://a") << "the first of two equal display texts";
  EXPECT_FALSE(chooser.Select("nirgends"));
  EXPECT_EQ(chooser.Choice().url, "http://a");
}

TEST_F(TsaChooserLogicTest, SavedChoiceAndTheTickedBox) {
  qem::testing::WriteWholeFile(m_folder / "qem4TSP0.ini",
                               "[A]\nURL=http://a\nModule=present.dll\n");
  const CqemTspSettings settings(Folder());
  FakeOptions options;
  CqemTsaChooser chooser(settings, Folder(), options);
  chooser.LoadEntries();
  EXPECT_FALSE(chooser.SavedChoice()) << "option 0x70 not set";
  // Section A has no Displayname, so its section name serves as the display text here.
  ASSERT_TRUE(chooser.Select("A"));
  // Confirm acts on the choice made by Select, which therefore comes first. With false the options
  // stay unsaved; with true the option, the section TSP1 and one Save follow.
  chooser.Confirm(false);
  EXPECT_EQ(options.saves, 0);
  chooser.Confirm(true);
  EXPECT_EQ(options.values[kSavedOption], "1");
  EXPECT_EQ(options.saves, 1);
  const auto saved = chooser.SavedChoice();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->url, "http://a");
  EXPECT_EQ(saved->module, "present.dll");
  // The settings object was built before TSP1 existed and still returns its values. The copy is
  // named "Default", not "A".
  EXPECT_EQ(settings.Read("TSP1", "Displayname"), "Default");
  chooser.LoadEntries();
  // Two entries are A and TSP1. A second LoadEntries that appended instead of starting afresh
  // would give three.
  EXPECT_EQ(chooser.Entries().size(), 2u) << "TSP1 is offered from then on";

  // TSP1 without a URL: the dialog is shown as usual.
  WritePrivateProfileStringA("TSP1", "URL", nullptr, settings.ModuleIni().c_str());
  // A null value deletes the key. Option 0x70 is still "1" at this point, so the missing URL alone
  // makes the result empty.
  EXPECT_FALSE(chooser.SavedChoice());
}

TEST_F(TsaChooserLogicTest, BoxTextsAndWidth) {
  const CqemTspSettings settings(Folder());
  FakeOptions options;
  CqemTsaChooser chooser(settings, Folder(), options);
  const std::pair<const char*, const char*> texts[] = {
      {"DEU", "Als Standard verwenden"}, {"eng", "Use as Default"},
      {"ita", "Uso come difetto"},       {"fra", "Default"}, {"", "Default"}};
  // "DEU" in capitals finds the German text, so case does not matter there; a language without a
  // text of its own and an empty code both fall back to "Default".
  for (const auto& [code, text] : texts) {
    options.values[2] = code;
    EXPECT_EQ(chooser.DefaultBoxText(), text) << code;
  }
  // The results fit the larger of first + 40 and second + 55: 200 and 300 give max(240, 355) =
  // 355, 400 and 300 give max(440, 355) = 440. With false the second width drops out, otherwise
  // the last line would give 55 instead of 40.
  EXPECT_EQ(CqemTsaChooser::WindowWidth(200, 300, true), 355);
  EXPECT_EQ(CqemTsaChooser::WindowWidth(400, 300, true), 440);
  EXPECT_EQ(CqemTsaChooser::WindowWidth(0, 0, false), 40);
}

// ---- the staged module

class TsaChooserModuleTest : public ::testing::Test {
 protected:
  // The Qt application must exist before a job can open the dialog. The dialog script and the
  // environment variables belong to the whole process, so what one test leaves behind would reach
  // the next.
  void SetUp() override {
    TestApplication();
    DialogScript::Deactivate();
  }
  void TearDown() override {
    DialogScript::Deactivate();
    unsetenv("QEM_FIXTURE_LOG");
    unsetenv("QEM_FIXTURE_ANSWERS");
  }
  // language: the language option's code, with the suite's language modules beside.
  std::unique_ptr<Installation> Install(const std::string& name, const std::string& ini,
                                        const std::string& saved = "",
                                        const std::string& language = "") {
    std::vector<std::pair<DWORD, std::string>> texts;
    // An empty argument leaves the option out altogether, so the module meets an unset option and
    // not one set to an empty text.
    if (!saved.empty()) texts.emplace_back(kSavedOption, saved);
    std::vector<std::string> modules{"qem4TSP1.so"};
    if (!language.empty()) {
      texts.emplace_back(kLanguageOption, language);
      modules.insert(modules.end(), {"deuSEMk.so", "engSEMk.so"});
    }
    auto inst = std::make_unique<Installation>("chooser_" + name, modules, ini,
                                               std::vector<std::pair<DWORD, DWORD>>{}, texts);
    // The back modules must lie beside the chooser, since a section whose module file is missing
    // is not offered. absent.dll is left without a file for that reason.
    for (const char* back : {"backA.so", "backB.so"})
      fs::copy_file(fs::path(QEM_TSP_BACK_MODULES) / back, inst->Root() / back);
    // The log lies in the installation's own folder, so a second Install within one test moves
    // m_log and the variable to a fresh log.
    m_log = inst->Root() / "calls.log";
    fs::create_directories(inst->Root() / "answers");
    qem::testing::WriteWholeFile(inst->Root() / "answers" / "80000130.der", "\x30\x03\x02\x01\x07");
    setenv("QEM_FIXTURE_LOG", m_log.c_str(), 1);
    setenv("QEM_FIXTURE_ANSWERS", (inst->Root() / "answers").c_str(), 1);
    inst->Bind("qem4TSP1.so");
    return inst;
  }
  // The caller's URL differs from every URL in the settings, so its appearance in a log would show
  // that the chooser passed it through.
  JobRun Stamp(CqemModule& module) {
    return RunJob(module, kTimestampFile,
                  {{kUrl, Text("http://caller.test/tsa")}, {kInput, ByteArray("Daten")}});
  }
  fs::path m_log;
};

// Two sections can be offered, one listed by its Displayname and one by its section name; the
// third falls out for want of its module file.
const std::string kTwo =
    "[Erste]\nURL=http://first.test/tsa\nModule=backA.dll\nDisplayname=Erste Stelle\n"
    "[Zweite]\nURL=http://second.test/tsa\nModule=backB.dll\n"
    "[Ohne Datei]\nURL=http://none.test/tsa\nModule=absent.dll\n";

TEST_F(TsaChooserModuleTest, TheSavedChoiceForwardsWithoutAWindow) {
  auto inst = Install("saved", kTwo + "[TSP1]\nURL=http://saved.test/tsa\nModule=backB.dll\n", "1");
  DialogScript::Activate(DialogScript());  // any dialog would be a recorded failure
  const JobRun run = Stamp(inst->module);
  EXPECT_TRUE(CqemSucceeded(static_cast<DWORD>(run.doJob))) << run.doJob;
  EXPECT_TRUE(DialogScript::Failures().empty());
  const std::string log = Read(m_log);
  // The line names backB as well as the URL, so it also proves that TSP1's module was loaded and
  // not the first section's.
  EXPECT_NE(log.find("backB SetData 0x80000080 flags 0x0 bstr http://saved.test/tsa"),
            std::string::npos) << log;
  EXPECT_EQ(log.find("caller.test"), std::string::npos) << "the caller's URL is replaced";
}

TEST_F(TsaChooserModuleTest, CancelAndNoAuthority) {
  auto inst = Install("cancel", kTwo);
  DialogStep cancel;
  cancel.match = "1025";
  cancel.button = "IDCANCEL";
  DialogScript::Activate(DialogScript({cancel}));
  EXPECT_EQ(static_cast<DWORD>(Stamp(inst->module).doJob), 0xE100FFF5u);
  EXPECT_TRUE(Read(m_log).empty()) << "nothing forwarded";

  // Nothing is left to offer: "Default" is held back although backA exists, and the other two name
  // a missing file. The saved option is set and TSP1 has a URL, yet its missing module keeps the
  // saved choice from being forwarded.
  auto none = Install("none", "[Default]\nURL=http://d\nModule=backA.dll\n"
                              "[Ohne Datei]\nURL=http://none.test/tsa\nModule=absent.dll\n"
                              "[TSP1]\nURL=http://saved.test/tsa\nModule=absent.dll\n",
                      "1");
  DialogScript::Activate(DialogScript());
  EXPECT_EQ(static_cast<DWORD>(Stamp(none->module).doJob), QEM_E_MODULE_INCOMPLETE);
  EXPECT_TRUE(DialogScript::Failures().empty()) << "no dialog before the refusal";

  // The refusals come from SetData and SetJob themselves, without waiting for DoJob.
  LONG status = 0;
  VARIANT number = I4(5);
  EXPECT_EQ(none->module.SetData(0, I4(static_cast<LONG>(0xF0010001u)), number, 0, &status),
            QEM_E_INVALID_PARAMETER);
  LONG job = 0;
  EXPECT_EQ(none->module.SetJob(I4(0x2013), 0, &job, &status), QEM_E_INVALID_PARAMETER);
}

TEST_F(TsaChooserModuleTest, TheListAndTheTickedBox) {
  auto inst = Install("ticked", kTwo);
  std::vector<std::string> shown;
  QTimer poll;
  // Stamp blocks while the modal dialog is open, so the test acts from a timer that the dialog's
  // own event loop serves. Ticks before the dialog 1025 is up do nothing, and the timer stops on
  // the first hit so the list is recorded once.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* open = QApplication::activeModalWidget();
    if (!open || open->objectName() != "1025") return;
    poll.stop();
    auto* combo = open->findChild<QComboBox*>("1004");
    for (int i = 0; i < combo->count(); ++i) shown.push_back(combo->itemText(i).toStdString());
    combo->setCurrentIndex(1);
    open->findChild<QCheckBox*>("1008")->setChecked(true);
    // The click is queued so that this handler returns before the dialog begins to close.
    QTimer::singleShot(0, open->findChild<QPushButton*>("IDOK"), &QPushButton::click);
  });
  poll.start(20);
  const JobRun run = Stamp(inst->module);
  EXPECT_TRUE(CqemSucceeded(static_cast<DWORD>(run.doJob))) << run.doJob;
  EXPECT_EQ(shown, (std::vector<std::string>{"Erste Stelle", "Zweite"}));
  EXPECT_NE(Read(m_log).find("backB SetData 0x80000080 flags 0x0 bstr http://second.test/tsa"),
            std::string::npos);
  // Index 1 was "Zweite", so TSP1 must hold that section's URL and module, read back from the
  // installation's own settings file.
  const CqemTspSettings settings(inst->Folder());
  EXPECT_EQ(settings.Read("TSP1", "URL"), "http://second.test/tsa");
  EXPECT_EQ(settings.Read("TSP1", "Module"), "backB.dll");
  EXPECT_EQ(settings.Read("TSP1", "Displayname"), "Default");
}

// The dialog speaks the language option 2 names: its title, group boxes, box and buttons.
TEST_F(TsaChooserModuleTest, TheDialogSpeaksTheChosenLanguage) {
  const struct {
    const char* language;
    std::vector<std::string> texts;  // title, the two group boxes, the box, OK, cancel
  } kCases[] = {
      {"deu",
       {"Zeitstempel", "Zeitstempel - Zeitstempeldienst", "Zeitstempel - URL",
        "Als Standard verwenden", "Ausw\u00e4hlen", "Abbrechen"}},
      {"eng",
       {"Time stamping", "Time stamping - Time-stamp service", "Time stamping - URL",
        "Use as Default", "Select", "Cancel"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.language);
    // The language is fixed when the installation is made, so each case gets its own folder and
    // module.
    auto inst = Install(std::string("language_") + c.language, kTwo, "", c.language);
    std::vector<std::string> shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* open = QApplication::activeModalWidget();
      if (!open || open->objectName() != "1025") return;
      poll.stop();
      // The texts are gathered in the order of the table above, because the comparison at the end
      // is by position.
      shown.push_back(open->windowTitle().toStdString());
      for (const char* box : {"1006", "1007"})
        shown.push_back(open->findChild<QGroupBox*>(box)->title().toStdString());
      shown.push_back(open->findChild<QCheckBox*>("1008")->text().toStdString());
      for (const char* button : {"IDOK", "IDCANCEL"})
        shown.push_back(open->findChild<QPushButton*>(button)->text().toStdString());
      QTimer::singleShot(0, open->findChild<QPushButton*>("IDCANCEL"), &QPushButton::click);
    });
    poll.start(20);
    EXPECT_EQ(static_cast<DWORD>(Stamp(inst->module).doJob), 0xE100FFF5u);
    // toStdString gives UTF-8, which the escaped umlaut in the table must match byte for byte. If
    // the dialog never opened, the list would be empty and fail here.
    EXPECT_EQ(shown, c.texts);
  }
}

}  // namespace
