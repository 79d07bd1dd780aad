// The Qt windows of qemUpdTool on the offscreen platform: the main dialog's texts by language,
// the progress dialog left open on a failure and closed by itself on success, the information
// dialog, and the whole interactive run from the start button to the information text.
#include "tools/update/update_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "testing/http_file_server.h"
#include "tools/update/tests/package_fixture.h"
#include "tools/update/update_build_settings.h"
#include "tools/update/update_ids.h"
#include "tools/update/update_texts.h"
#include "tools/update/update_worker.h"

namespace {

namespace fs = std::filesystem;
using namespace update::testing;
using qem::testing::HttpFileServer;

std::string Shown(const QString& text) { return text.toStdString(); }
std::string Expected(UINT id, bool english) {
  return Shown(QString::fromUtf8(CqemUpdText(id, english).c_str()).replace("\r\n", "\n"));
}
std::string Replace(std::string pattern, const std::string& value) {
  for (std::size_t at; (at = pattern.find("%s")) != std::string::npos;)
    pattern.replace(at, 2, value);
  return pattern;
}

// One step of a user at the screen: when the modal dialog on top holds the control named `marker`,
// `act` looks at it and answers (clicks a button). The steps run in order.
struct Step {
  const char* marker;
  std::function<void(QDialog&)> act;
  std::function<bool(QDialog&)> ready = [](QDialog&) { return true; };
};

// Plays the steps against the dialogs as they open (also nested ones); whatever is still open
// after the time limit is rejected, and the steps not played are reported.
class User final {
 public:
  explicit User(std::vector<Step> steps) : m_steps(std::move(steps)) {
    m_started = std::chrono::steady_clock::now();
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
    m_timer.start(20);
  }
  ~User() {
    EXPECT_EQ(m_next, m_steps.size())
        << "a dialog did not appear: " << (m_next < m_steps.size() ? m_steps[m_next].marker : "");
  }

 private:
  void Look() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (std::chrono::steady_clock::now() - m_started > std::chrono::seconds(20)) {
      if (dialog) dialog->reject();
      return;
    }
    if (!dialog || m_next >= m_steps.size()) return;
    if (!dialog->findChild<QWidget*>(m_steps[m_next].marker) || !m_steps[m_next].ready(*dialog))
      return;
    // Acts from a posted event, not from the timer: a dialog the act opens runs its own loop,
    // in which this timer must fire again.
    QPointer<QDialog> target(dialog);
    const std::size_t step = m_next++;
    QMetaObject::invokeMethod(
        qApp,
        [this, target, step] {
          if (target) m_steps[step].act(*target);
        },
        Qt::QueuedConnection);
  }

  std::vector<Step> m_steps;
  std::size_t m_next = 0;
  QTimer m_timer;
  std::chrono::steady_clock::time_point m_started;
};

void Click(QDialog& dialog, const char* name) {
  auto* button = dialog.findChild<QPushButton*>(name);
  ASSERT_NE(button, nullptr) << name;
  button->click();
}

std::string LabelText(QDialog& dialog, const char* name) {
  auto* label = dialog.findChild<QLabel*>(name);
  return label ? Shown(label->text()) : "(no control " + std::string(name) + ")";
}

void SetText(const std::string& key, const char* name, const std::string& value) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &handle, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(handle);
}

class UpdateDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "update_dialogs_tests";
    static char* argv[] = {name, nullptr};
    s_application = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete s_application;
    s_application = nullptr;
  }
  void SetUp() override {
    (void)RegDeleteTreeA(HKEY_CURRENT_USER,
                         "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
    const CqemUpdGeneration& generation = CqemUpdGenerationFor(m_app.m_installedVersion);
    SetText(generation.installKey, "InstallDir", FreshFolder("dialogs-installation") + "/");
    SetText(std::string(generation.installKey) + "\\ProductUpdate", nullptr,
            m_server.url() + "/update/update.php");
    fs::create_directories(m_served + "/update");
  }
  void TearDown() override {
    // Every window went with its dialog.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
  }

  void ServeInformationPackage() {
    const std::string archive = FreshFolder("dialogs-work") + "/update.zip";
    MakeArchive(archive, {{"engupd.txt", "Line one\r\nLine two"}, {"engcap.txt", "News"}}, true);
    SignPackage(archive, m_served + "/update/update.php", PackageSigner());
  }

  static inline QApplication* s_application = nullptr;
  int m_argc = 1;
  char** m_argv = nullptr;
  CqemUpdQtWindows m_windows{m_argc, m_argv};
  std::string m_served = FreshFolder("dialogs-served");
  HttpFileServer m_server{m_served};
  CqemUpdToolApp m_app;
};

TEST_F(UpdateDialogs, MainDialogTextsByLanguage) {
  struct Case {
    bool english;
    const char* version;
    std::string product;
  };
  const Case cases[] = {{false, "2.1.0", "Varentek Quillbox"}, {true, "", "Varentek"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english ? "English" : "German");
    m_app.m_useEnglish = c.english;
    m_app.m_installedVersion.SetText(c.version);
    User user({{"1000", [&](QDialog& d) {
                  EXPECT_EQ(Shown(d.windowTitle()),
                            Replace(Expected(update::kTextCaption, c.english), c.product));
                  EXPECT_EQ(LabelText(d, "1000"),
                            Replace(Expected(update::kTextWelcome, c.english), c.product));
                  EXPECT_EQ(LabelText(d, "1001"), Expected(update::kTextConnectionHint, c.english));
                  auto* start = d.findChild<QPushButton*>("1002");
                  ASSERT_NE(start, nullptr);
                  EXPECT_EQ(Shown(start->text()), Expected(update::kTextStartButton, c.english));
                  Click(d, "2");
                }}});
    m_windows.RunMainDialog(m_app);
    EXPECT_EQ(m_app.m_exitCode, update::kExitUnset) << "closing runs nothing";
    EXPECT_EQ(m_server.request_count(), 0);
  }
}

// A service that answers 404 (and a fallback that is not there): the status names each address
// and what it answered, the bar is back at its start, the title no longer says files are loaded
// and the button closes the dialog.
TEST_F(UpdateDialogs, ProgressStaysOpenWithTheReasonUntilClosed) {
  m_server.set_behaviour(HttpFileServer::Behaviour::NotFound);
  CqemUpdSettings settings;
  ASSERT_TRUE(CqemUpdReadSettings(settings, CqemUpdGenerationFor(CqemString())));
  const struct {
    bool english;
    std::string said;
    const char* button;
    const char* title;
  } kCases[] = {
      {false,
       "W\u00e4hrend des Downloads ist ein Fehler aufgetreten!\n" + m_server.url() +
           "/update/update.php: Der Dienst antwortete mit dem HTTP-Status 404.\n" +
           update::kFallbackEndpoint + ": Keine Verbindung zum Dienst.",
       "&Schlie\u00dfen", "Aktualisierung fehlgeschlagen"},
      {true,
       "Error during download!\n" + m_server.url() +
           "/update/update.php: The service answered with HTTP status 404.\n" +
           update::kFallbackEndpoint + ": No connection to the service.",
       "&Close", "Update failed"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.english ? "English" : "German");
    CqemUpdWorker worker(settings, CqemUpdGenerationFor(CqemString()), CqemString());
    const std::string failed = Expected(update::kTextDownloadFailed, c.english);
    // The dialog waits for its reader once the steps have failed.
    User user({{"1003",
                [&](QDialog& d) {
                  EXPECT_EQ(Shown(d.windowTitle()), c.title) << "the title still says it loads";
                  EXPECT_EQ(LabelText(d, "1003"), c.said);
                  auto* bar = d.findChild<QProgressBar*>("1004");
                  EXPECT_EQ(bar->value(), bar->minimum() - 1) << "the bar stands at a step";
                  EXPECT_EQ(Shown(d.findChild<QPushButton*>("1")->text()), c.button);
                  EXPECT_TRUE(d.isVisible());
                  Click(d, "1");
                },
                [&](QDialog& d) {
                  return LabelText(d, "1003").rfind(failed + "\n", 0) == 0 &&
                         LabelText(d, "1003").find(update::kFallbackEndpoint) != std::string::npos;
                }}});
    EXPECT_FALSE(m_windows.RunProgress(worker, c.english));
    EXPECT_TRUE(worker.ArchivePath().empty());
  }
}

TEST_F(UpdateDialogs, StartButtonRunsTheUpdateToTheInformationText) {
  ServeInformationPackage();
  m_app.m_useEnglish = true;
  bool answered = false;
  User user({
      {"1000", [](QDialog& d) { Click(d, "1002"); }},
      // The progress dialog closes by itself when the steps succeed; the information follows.
      {"1005",
       [&](QDialog& d) {
         EXPECT_EQ(Shown(d.windowTitle()), "News");
         auto* edit = d.findChild<QPlainTextEdit*>("1005");
         EXPECT_EQ(Shown(edit->toPlainText()), "Line one\nLine two");
         EXPECT_TRUE(edit->isReadOnly());
         answered = m_server.request_count() == 1;
         Click(d, "1");
       }},
  });
  m_windows.RunMainDialog(m_app);  // closes itself after the information
  EXPECT_TRUE(answered) << "one query, answered";
  EXPECT_EQ(m_app.ExitCode(), update::kExitInstallerStarted);
}

TEST_F(UpdateDialogs, InformationWithoutCaptionHasItsOwn) {
  User user({{"1005", [](QDialog& d) {
                EXPECT_EQ(Shown(d.windowTitle()), "Information...");
                EXPECT_EQ(Shown(d.findChild<QPlainTextEdit*>("1005")->toPlainText()), "");
                Click(d, "1");
              }}});
  m_windows.ShowInformation("", "");
}

}  // namespace
