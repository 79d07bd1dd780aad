// The staged qemDropTarget with the staged qemSHX beside it, as a user meets it: on a private
// Xvfb with a trayer panel; files dragged from a source window of the test by xdotool (XDND),
// the shell handler's menu driven by keys, message boxes answered by the dialog script, whose
// log on the program's stderr says which were shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "connector/tests/private_installation.h"
#include "desktop/drop_target/drop_target_texts.h"
#include "desktop/drop_target/tests/drop_session.h"
#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/command.h"
#include "testing/desktop/private_locale.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using namespace qem::drop_target;
using namespace qem::drop_target::testing;

// Each case gets a fresh program, log and temp folder, while the X server and the test's own
// QApplication live for the whole suite. SetUp leaves the program shown and its place on screen in
// m_place. TearDown ends whatever is still running, so a case may quit the program itself or leave
// it up.
class DropTarget : public ::testing::Test {
 protected:
  // Returning early leaves s_session null, which is what SetUp tests before it skips.
  static void SetUpTestSuite() {
    if (qem::testing::RunCommand({"sh", "-c", "command -v Xvfb && command -v trayer && "
                                              "command -v xdotool && command -v import"})
            .exitCode != 0)
      return;  // each case skips (scripts/bootstrap installs the tools)
    // The display has to exist before the QApplication below, because the xcb platform connects to
    // it on construction.
    s_session = std::make_unique<qem::testing::XSession>(800, 600);
    s_session->StartTray();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // QApplication keeps references to argc and argv, so they must outlive this function; hence
    // static.
    static int argc = 1;
    static char name[] = "drop_target_tests";
    static char* argv[] = {name, nullptr};
    s_app = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() {
    // Reverse order of creation: the application drops its X connection while the server still
    // runs.
    s_app.reset();
    s_session.reset();
  }

  void SetUp() override {
    if (!s_session) GTEST_SKIP() << "Xvfb, trayer, xdotool or ImageMagick missing";
    fs::create_directories(m_files.path() / "folder");
    for (const char* name : {"contract.pdf", "second.pdf"})
      std::ofstream(m_files.File(name)) << "%PDF-1.4\n";
    std::ofstream(m_script) << "[*]\nbutton=IDOK\n[*]\nbutton=IDOK\n[*]\nbutton=IDOK\n"
                               "[*]\nbutton=IDOK\n[*]\nbutton=IDOK\n";
    // The program inherits the environment as it stands at the spawn, so the script must be named
    // before it.
    setenv("QEM_DIALOG_SCRIPT", m_script.c_str(), 1);
    // Taken away for the spawn only and set again after it, so the program starts without the
    // platform choice made for the test's own Qt.
    unsetenv("QT_QPA_PLATFORM");
    // FILE_SHARE_READ lets the test read the log while the program is still writing it;
    // CREATE_ALWAYS empties what an earlier case may have left at the same path.
    HANDLE errors = CreateFileA(m_errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    platform::SpawnOptions options;
    options.standardError = errors;
    m_program = platform::SpawnProcess({QEM_DROP_TARGET}, options, &m_pid);
    CloseHandle(errors);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    ASSERT_NE(m_program, nullptr);
    // The lambda stores the handle as it tests it, so m_window is valid once the wait succeeds. A
    // fatal failure here skips the case body, but TearDown still runs.
    ASSERT_TRUE(WaitFor([&] { return (m_window = FindWindowA(kWindowClass, nullptr)) != nullptr; },
                        10000));
    // It starts minimised; "Einblenden des Fensters" shows it.
    SendMessageA(m_window, WM_COMMAND, kCommandShow, 0);
    // The place is taken once and serves every later drag of the case, so the window must not move
    // afterwards.
    ASSERT_TRUE(WaitFor([&] {
      m_place = WindowNamed("Varentek Quillbox Dateiverarbeitung");
      return m_place.width > 0;
    }, 10000));
  }

  void TearDown() override {
    // Null after a skip or a failed spawn: there is nothing to end or close.
    if (!m_program) return;
    // A wait of 0 ms only asks whether the program has already ended, as it has after the exit
    // command; EndProcess is for one still running.
    if (WaitForSingleObject(m_program, 0) != WAIT_OBJECT_0) platform::EndProcess(m_pid, 1000);
    CloseHandle(m_program);
  }

  std::string DragOnto(const QStringList& paths, const qem::testing::DragOptions& options = {}) {
    // Qualified in full, because the member of the same name hides the free function and an
    // unqualified call would find only the member.
    return qem::drop_target::testing::DragOnto(m_place, paths, options);
  }

  std::string Errors() const { return qem::testing::ReadFileOrEmpty(m_errors); }
  // Polls, since another process writes the log. The whole log is searched, so a text already
  // written earlier in the same case matches too.
  bool Told(const char* text, int ms = 5000) const {
    return WaitFor([&] { return Errors().find(text) != std::string::npos; }, ms);
  }

  static std::unique_ptr<qem::testing::XSession> s_session;
  static std::unique_ptr<QApplication> s_app;
  qem::testing::TempFolder m_files{"files"};
  std::string m_script = qem::testing::TempPath("answers.txt");
  std::string m_errors = qem::testing::TempPath("drop_target.err");
  HANDLE m_program = nullptr;
  DWORD m_pid = 0;
  HWND m_window = nullptr;
  Place m_place;
};

std::unique_ptr<qem::testing::XSession> DropTarget::s_session;
std::unique_ptr<QApplication> DropTarget::s_app;

TEST_F(DropTarget, ADroppedFileReachesTheHandlerAndACommandThatDoesNotFitIsSaid) {
  const std::string shot = qem::testing::TempPath("window.png");
  s_session->Screenshot(shot);
  QImage image(QString::fromStdString(shot));
  int green = 0;
  // The window's screen coordinates index the screenshot directly. Each pixel of exactly this
  // green adds 1, each other 0; more than 20000 means an area larger than, say, 200 by 100 pixels.
  for (int y = m_place.y; y < m_place.y + m_place.height; ++y)
    for (int x = m_place.x; x < m_place.x + m_place.width; ++x)
      green += image.pixel(x, y) == qRgb(0x41, 0xAF, 0x48);
  EXPECT_GT(green, 20000) << "the picture does not show: " << shot;

  DragOnto({QString::fromStdString(m_files.File("contract.pdf"))});
  // The menu must be up before the keys are sent, or they would go elsewhere.
  ASSERT_TRUE(WaitFor([] { return WindowNamed("qemSHX").width > 0; }, 5000)) << Errors();
  // The fourth entry: "Datei entschlüsseln", which a PDF does not fit: said before any job.
  for (int i = 0; i < 4; ++i) s_session->Key("Down");
  s_session->Key("Return");
  const std::string told = "Datei entschl\xC3\xBCsseln: Die Datei ist kein verschl\xC3\xBCsselter "
                           "Umschlag und kann nicht entschl\xC3\xBCsselt werden:\n" +
                           m_files.File("contract.pdf");
  EXPECT_TRUE(Told(told.c_str())) << Errors();

  SendMessageA(m_window, WM_COMMAND, kCommandExit, 0);
  EXPECT_EQ(WaitForSingleObject(m_program, 5000), WAIT_OBJECT_0);
  // Starts at 1, so that a failed query cannot pass for a clean exit with 0.
  DWORD code = 1;
  GetExitCodeProcess(m_program, &code);
  EXPECT_EQ(code, 0u);
}

TEST_F(DropTarget, AFolderOrTwoFilesAreRefusedWithTheirMessages) {
  DragOnto({QString::fromStdString(m_files.File("contract.pdf")),
            QString::fromStdString(m_files.File("second.pdf"))});
  EXPECT_TRUE(Told("Mehrere Dateien werden nicht unterst\xC3\xBCtzt.")) << Errors();
  DragOnto({QString::fromStdString(m_files.File("folder"))});
  EXPECT_TRUE(Told("Ordner werden nicht unterst\xC3\xBCtzt.")) << Errors();
  // Read after both refusals are in the log, so the check covers both drops.
  EXPECT_EQ(Errors().find("qemSHX"), std::string::npos) << "nothing is handed over";
  // The close box only minimises.
  qem::testing::RunCommand({"xdotool", "search", "--name", "Varentek Quillbox Dateiverarbeitung",
                            "windowclose"});
  // A condition that is never true makes this a plain pause of 300 ms, time for the program to act
  // on the close before it is found still running.
  WaitFor([] { return false; }, 300);
  EXPECT_NE(WaitForSingleObject(m_program, 0), WAIT_OBJECT_0);
}

// A source that proposes a move deletes the user's file once the drop answers Move: the drop
// is taken as a copy, and a source that offers no copy is refused.
TEST_F(DropTarget, ADropIsACopyEvenWhenTheSourceProposesAMove) {
  const std::string file = m_files.File("contract.pdf");
  // The drag's first string lists the actions the source offers, the second the one it proposes:
  // {"copy,move", "move"} offers both and proposes the move.
  const struct {
    const char* name;
    qem::testing::DragOptions drag;
    const char* answer;
    bool handedOver;
  } kCases[] = {
      {"move only", {"move", "move"}, "ignore", false},
      {"move proposed, copy offered", {"copy,move", "move"}, "copy", true},
  };
  // The refused drop has to come first: the accepted one leaves the handler's menu open, and a
  // refusal after it would find that menu and fail.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DragOnto({QString::fromStdString(file)}, c.drag), c.answer);
    EXPECT_TRUE(fs::exists(file)) << "the dragged file is gone";
    // For the refused drop the expected result is false, so the full 1000 ms pass before the menu
    // counts as absent.
    EXPECT_EQ(WaitFor([] { return WindowNamed("qemSHX").width > 0; }, c.handedOver ? 5000 : 1000),
              c.handedOver)
        << Errors();
  }
  // Closes the menu left open by the second drop.
  s_session->Key("Escape");
}

TEST_F(DropTarget, ItsSystemMenuOpensTheAboutBox) {
  // The window needs the keyboard focus before alt+space can open its system menu; --sync waits
  // for each step to take effect.
  qem::testing::RunCommand({"xdotool", "search", "--onlyvisible", "--name",
                            "Varentek Quillbox Dateiverarbeitung", "windowactivate", "--sync",
                            "windowfocus", "--sync"});
  s_session->Key("alt+space");
  ASSERT_TRUE(WaitFor([] { return WindowNamed("qemDropTargetSystemMenu").width > 0; }, 5000))
      << Errors();
  s_session->Key("o");
  EXPECT_TRUE(Told("qemDropTarget Version 1.0")) << Errors();
  EXPECT_NE(WaitForSingleObject(m_program, 0), WAIT_OBJECT_0) << "the box does not end it";
}

// The drop target speaks the language the kernel's settings name, whatever the locale, and Qt's
// own dialogs and the shell handler's menu and messages speak the same: a private installation
// whose options script names the language.
class DropTargetLanguage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (qem::testing::RunCommand({"sh", "-c", "command -v Xvfb && command -v xdotool"}).exitCode != 0)
      return;  // each case skips (scripts/bootstrap installs the tools)
    s_session = std::make_unique<qem::testing::XSession>(800, 600);
  }
  static void TearDownTestSuite() { s_session.reset(); }
  void SetUp() override {
    if (!s_session) GTEST_SKIP() << "Xvfb or xdotool missing";
  }
  static std::unique_ptr<qem::testing::XSession> s_session;
};

std::unique_ptr<qem::testing::XSession> DropTargetLanguage::s_session;

TEST_F(DropTargetLanguage, TextsAndQtDialogsFollowTheChosenLanguage) {
  qem::testing::TempFolder home("language");
  const std::string locales = qem::testing::PrivateLocale("de_DE.UTF-8", (home.path() / "locales").string());
  ASSERT_FALSE(locales.empty()) << "no de_DE.UTF-8 could be made";
  // An installation of its own, because its options script is rewritten for each case below.
  qem::testing::PrivateInstallation installation(std::getenv("QEM_STAGE_DIR"), (home.path() / "install").string());
  // Locale and setting are crossed: German under C.UTF-8 shows that the setting is obeyed, and
  // English under de_DE.UTF-8 that the locale does not override it.
  const struct {
    const char* lang;
    const char* language;
    const char* caption;
    // The German literal is split after \xBC because the b and e that follow are hex digits, which
    // the escape would otherwise swallow.
    const char* about;
    const char* cancel;
    const char* filter;  // the open dialog's one filter
    const char* misfit;  // the handler's fourth menu entry chosen for a PDF
  } kCases[] = {
      {"C.UTF-8", "deu", "Varentek Quillbox Dateiverarbeitung",
       "(\"Info \xC3\xBC"
       "ber qemDropTarget\")",
       "-> IDCANCEL (\"Abbrechen\")", "[Alle Dateien (*.*)]",
       "Datei entschl\xC3\xBCsseln: Die Datei ist kein verschl\xC3\xBCsselter Umschlag und kann "
       "nicht "
       "entschl\xC3\xBCsselt werden:"},
      {"C.UTF-8", "eng", "Varentek Quillbox File Processing", "(\"About qemDropTarget\")",
       "-> IDCANCEL (\"Cancel\")", "[All files (*.*)]",
       "Decrypt file: The file is no encrypted envelope and cannot be decrypted:"},
      {"de_DE.UTF-8", "eng", "Varentek Quillbox File Processing", "(\"About qemDropTarget\")",
       "-> IDCANCEL (\"Cancel\")", "[All files (*.*)]",
       "Decrypt file: The file is no encrypted envelope and cannot be decrypted:"},
  };
  const std::string pdf = (home.path() / "contract.pdf").string();
  qem::testing::WriteWholeFile(pdf, std::string("%PDF-1.4\n"));
  // After that first step the answers follow the order of the commands below: OK for the about
  // box, Cancel for the open dialog, OK for the handler's message. Reordering the commands means
  // reordering the script.
  const std::string script = (home.path() / "answers.txt").string();
  // The first step meets the drop target's own window as it opens (as in the cases above).
  qem::testing::WriteWholeFile(
      script, "[*]\nbutton=IDOK\n[*]\nbutton=IDOK\n[*]\nbutton=IDCANCEL\n[*]\nbutton=IDOK\n");
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.language);
    // Written before the spawn, so the program finds its language when it starts; for the first
    // case the line reads "Value"="deu".
    qem::testing::WriteWholeFile(
        installation.Folder() + "/qemOptions.reg",
        std::string("Windows Registry Editor Version 5.00\n\n"
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000002]\n\"Type\"=dword:00000008\n"
                    "\"Value\"=\"") + c.language + "\"\n\n"
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x80000000]\n\"Value\"=dword:00000001\n\n");
    // Language and locale together keep the two English runs apart: engC.UTF-8.err and
    // engde_DE.UTF-8.err.
    const std::string errors = (home.path() / (std::string(c.language) + c.lang + ".err")).string();
    HANDLE log = CreateFileA(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    platform::SpawnOptions options;
    options.standardError = log;
    // Set anew on each pass, since it is removed again after the spawn.
    setenv("QEM_DIALOG_SCRIPT", script.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Only the locale made above needs its folder named. After the spawn C.UTF-8 is put back, so
    // the helper programs of the test do not run under the case's locale.
    qem::testing::UseLocaleForPrograms(c.lang, std::string(c.lang) == "C.UTF-8" ? "" : locales);
    DWORD pid = 0;
    HANDLE program = platform::SpawnProcess({installation.Folder() + "/qemDropTarget"}, options, &pid);
    qem::testing::UseLocaleForPrograms("C.UTF-8", "");
    unsetenv("QEM_DIALOG_SCRIPT");
    CloseHandle(log);
    ASSERT_NE(program, nullptr);
    const auto told = [&](const std::string& text) {
      return WaitFor([&] { return qem::testing::ReadFileOrEmpty(errors).find(text) != std::string::npos; }, 10000);
    };
    HWND window = nullptr;
    // Expected, not asserted: a missing window must not leave the loop before the program is ended
    // and its handle closed.
    EXPECT_TRUE(WaitFor([&] { return (window = FindWindowA(kWindowClass, nullptr)) != nullptr; }, 10000));
    if (window) {
      PostMessageA(window, WM_COMMAND, kCommandShow, 0);
      EXPECT_TRUE(WaitFor([&] { return WindowNamed(c.caption).width > 0; }, 10000))
          << qem::testing::ReadFileOrEmpty(errors);
      // Posted rather than sent, so the test goes on at once and watches the log instead of
      // waiting for the command to be handled.
      PostMessageA(window, WM_COMMAND, kCommandAbout, 0);
      EXPECT_TRUE(told(c.about)) << qem::testing::ReadFileOrEmpty(errors);
      // Qt's own open dialog, answered by the script, names its Cancel button.
      PostMessageA(window, WM_COMMAND, kCommandOpen, 0);
      // Ties the answer to this dialog by its filter, as in "[All files (*.*)]: -> IDCANCEL"; the
      // next check looks at the button's own text.
      EXPECT_TRUE(told(std::string(c.filter) + ": -> IDCANCEL"))
          << qem::testing::ReadFileOrEmpty(errors);
      EXPECT_TRUE(told(c.cancel)) << qem::testing::ReadFileOrEmpty(errors);
      // The handler's fourth entry, decrypting, does not fit a PDF: said in the same language.
      qem::drop_target::testing::DragOnto(WindowNamed(c.caption), {QString::fromStdString(pdf)});
      EXPECT_TRUE(WaitFor([] { return WindowNamed("qemSHX").width > 0; }, 5000))
          << qem::testing::ReadFileOrEmpty(errors);
      for (int i = 0; i < 4; ++i) s_session->Key("Down");
      s_session->Key("Return");
      // The message ends with the full path on a line of its own, which shows that the dropped
      // file reached the handler unchanged.
      EXPECT_TRUE(told(std::string(c.misfit) + "\n" + pdf))
          << qem::testing::ReadFileOrEmpty(errors);
    }
    platform::EndProcess(pid, 1000);
    CloseHandle(program);
    // The next pass looks its window up by the same class, so the old one has to be gone or it
    // would be taken for the new program's.
    WaitFor([] { return FindWindowA(kWindowClass, nullptr) == nullptr; }, 5000);
  }
}

}  // namespace
