// The staged qemView as its callers start it, on a private X desktop: the frame's screenshot,
// the exit codes of V and X, the report window's repaint notices, bar layouts per mode, the
// resource library by language, the hash warning and the shared-memory hand-over.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTransform>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/file.h"
#include "platform/os/file_mapping.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/classic_pdf.h"
#include "testing/command.h"
#include "testing/cups/cups_server.h"
#include "testing/desktop/drag_source.h"
#include "testing/desktop/private_locale.h"
#include "testing/desktop/x_session.h"
#include "viewer/tests/toolbar_buttons.h"
#include "testing/files.h"
#include "testing/other_user.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr DWORD kShown = 0x21000001u;
constexpr DWORD kCancelled = 0xE100FFF5u;
constexpr DWORD kNotShown = 0xE100FFF2u;
constexpr UINT kRepaintNotice = 0x8100u;
constexpr UINT kConfirmCommand = 33103;
constexpr const char* kFrameClass = "qemCtlFrame";

qem::testing::XSession* g_viewerSession = nullptr;

class ViewerDesktopEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    m_session = std::make_unique<qem::testing::XSession>(1024, 768);
    g_viewerSession = m_session.get();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The display font the viewer accepts, in this program's Windows folder (as staged).
    const fs::path fonts = fs::path(std::getenv("QEM_ROOT")) / "windows" / "Fonts";
    fs::create_directories(fonts);
    fs::copy_file(std::string(std::getenv("QEM_STAGE_DIR")) + "/windows/Fonts/cour.ttf",
                  fonts / "cour.ttf", fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    g_viewerSession = nullptr;
    m_session.reset();
  }

 private:
  std::unique_ptr<qem::testing::XSession> m_session;
};

[[maybe_unused]] ::testing::Environment* const kViewerEnvironment =
    ::testing::AddGlobalTestEnvironment(new ViewerDesktopEnvironment);

std::string StagedViewer() { return std::string(std::getenv("QEM_STAGE_DIR")) + "/qemView"; }

// Dispatches this thread's messages (the report window's) for ms.
void PumpFor(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool PumpUntil(const std::function<bool()>& done, int ms = 15000) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (done()) return true;
    PumpFor(20);
  }
  return done();
}

// A started viewer; killed by the destructor when it still runs.
class Viewer final {
 public:
  struct Options {
    std::string program;
    std::vector<std::string> environment;
    bool inheritHandles = false;
  };
  explicit Viewer(std::vector<std::string> args) : Viewer(std::move(args), Options()) {}
  Viewer(std::vector<std::string> args, const Options& options) {
    args.insert(args.begin(), options.program.empty() ? StagedViewer() : options.program);
    m_errors = qem::testing::TempPath("viewer-stderr-" + std::to_string(++s_runs) + ".txt");
    m_stderr = CreateFileA(m_errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           0, nullptr);
    platform::SpawnOptions spawn;
    spawn.environment = options.environment;
    spawn.inheritHandles = options.inheritHandles;
    spawn.standardError = m_stderr;
    m_process = platform::SpawnProcess(args, spawn, &m_pid);
  }
  ~Viewer() {
    if (m_process) {
      if (WaitForSingleObject(m_process, 0) != WAIT_OBJECT_0) TerminateProcess(m_process, 1);
      CloseHandle(m_process);
    }
    if (m_stderr && m_stderr != INVALID_HANDLE_VALUE) CloseHandle(m_stderr);
  }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  bool Started() const { return m_process != nullptr; }
  // The exit code once it has ended within ms, else 259.
  DWORD WaitExit(int ms = 20000) {
    DWORD code = 259;
    PumpUntil([&] { return WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; }, ms);
    GetExitCodeProcess(m_process, &code);
    return code;
  }
  // The viewer's frame window (its platform window), null when none came within ms.
  HWND Frame(int ms = 15000) {
    HWND frame = nullptr;
    PumpUntil([&] { return (frame = FindWindowA(kFrameClass, nullptr)) != nullptr; }, ms);
    return frame;
  }
  std::string Errors() const { return qem::testing::ReadFileOrEmpty(m_errors); }

 private:
  static inline int s_runs = 0;
  HANDLE m_process = nullptr;
  HANDLE m_stderr = nullptr;
  DWORD m_pid = 0;
  std::string m_errors;
};

// Counts the repaint notices a window of this process receives.
class ReportWindow final {
 public:
  ReportWindow() {
    static const bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = &ReportWindow::Procedure;
      wc.lpszClassName = "viewerTestReport";
      return RegisterClassA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    m_hwnd = CreateWindowExA(0, "viewerTestReport", "report", 0, 0, 0, 0, 0, nullptr, nullptr,
                             nullptr, nullptr);
    s_notices = 0;
  }
  ~ReportWindow() { DestroyWindow(m_hwnd); }
  std::string Switch() const {
    char text[16];
    std::snprintf(text, sizeof text, "/R%08x",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(m_hwnd)));
    return text;
  }
  static int Notices() { return s_notices; }

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRepaintNotice) ++s_notices;
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  static inline int s_notices = 0;
  HWND m_hwnd = nullptr;
};

// Whether the top rows of the screen (menu bar and toolbars of a frame at 0,0) hold drawn
// content: mostly non-background pixels and several colours, not one flat colour.
::testing::AssertionResult ScreenShowsFrame(const std::string& name) {
  const std::string path = qem::testing::TempPath(name + ".png");
  g_viewerSession->Screenshot(path);
  QImage shot(QString::fromStdString(path));
  if (shot.isNull()) return ::testing::AssertionFailure() << "no screenshot";
  const QRgb background = qRgb(0, 0, 0);  // Xvfb's root without a window manager
  std::set<QRgb> colours;
  int drawn = 0, total = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 420; ++x) {
      const QRgb pixel = shot.pixel(x, y) & 0xFFFFFFu;
      ++total;
      if (pixel != (background & 0xFFFFFFu)) ++drawn;
      colours.insert(pixel);
    }
  }
  if (drawn * 10 < total * 9 || colours.size() < 6)
    return ::testing::AssertionFailure()
           << "top rows: " << drawn << " of " << total << " drawn, " << colours.size() << " colours";
  return ::testing::AssertionSuccess();
}

// ScreenShowsFrame, asked again while the viewer is pumped for up to 5 s: a loaded (or
// sanitized) viewer paints late.
::testing::AssertionResult ScreenShowsFrameSoon(const std::string& name) {
  ::testing::AssertionResult shown = ::testing::AssertionFailure();
  for (int tries = 0; tries < 25 && !shown; ++tries) {
    PumpFor(200);
    shown = ScreenShowsFrame(name);
  }
  return shown;
}

std::string DocumentFile(const std::string& name, const std::string& content) {
  const std::string path = qem::testing::TempPath(name);
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// The SHA-1 DigestInfo of the bytes in base64, computed by Qt, not by the viewer's code.
std::string Sha1DigestInfo(const std::string& bytes) {
  QByteArray info = QByteArray::fromHex("3021300906052b0e03021a05000414");
  info += QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha1);
  return info.toBase64().toStdString();
}

DWORD ProfileBars(const std::string& key) {
  platform::RegistryReset();
  DWORD bars = 0, size = sizeof bars;
  const std::string summary = "Software\\Quillbox\\Varentek Quillbox Viewer\\" + key + "-Summary";
  if (RegGetValueA(HKEY_CURRENT_USER, summary.c_str(), "Bars", RRF_RT_REG_DWORD, nullptr, &bars,
                   &size) != ERROR_SUCCESS)
    return 0;
  return bars;
}

std::string FirstRecentFile() {
  platform::RegistryReset();
  char buffer[4096] = {};
  DWORD size = sizeof buffer;
  if (RegGetValueA(HKEY_CURRENT_USER, "Software\\Quillbox\\Varentek Quillbox Viewer\\Recent File List",
                   "File1", RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return {};
  return buffer;
}

// An installation of its own: a copy of the staged viewer beside links to the staged libraries,
// without the resource libraries unless named, and a registry script in file mode that gives
// the language option.
class OwnInstallation final {
 public:
  OwnInstallation(const std::string& name, const std::vector<std::string>& resourceLibraries,
                  const std::string& language, bool withCardClient = false)
      : m_folder(name) {
    const fs::path stage = std::getenv("QEM_STAGE_DIR");
    for (const auto& entry : fs::directory_iterator(stage)) {
      const std::string file = entry.path().filename().string();
      if (entry.path().extension() != ".so" || file == "deuView.so" || file == "engView.so" ||
          file == "qemViewX.so")
        continue;
      fs::create_symlink(entry.path(), m_folder.path() / file);
    }
    // The extension finds the card client in its own folder: a copy here, beside the fixture.
    fs::copy_file(stage / "qemViewX.so", m_folder.path() / "qemViewX.so");
    if (withCardClient) fs::copy_file(QEM_CARD_CLIENT_FIXTURE, m_folder.path() / "qemSCC");
    for (const std::string& library : resourceLibraries)
      fs::create_symlink(stage / library, m_folder.path() / library);
    fs::copy_file(stage / "qemView", m_folder.path() / "qemView");
    std::ofstream(m_folder.File("qemOptions.reg"))
        << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x80000000]\n"
        << "\"Value\"=dword:00000001\n\n"
        << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000002]\n"
        << "\"Value\"=\"" << language << "\"\n";
  }
  std::string Program() const { return m_folder.File("qemView"); }

 private:
  qem::testing::TempFolder m_folder;
};

// Answers every message box with OK and logs its text on the viewer's stderr.
std::string OkScript() {
  const std::string path = qem::testing::TempPath("ok-script.txt");
  std::ofstream(path) << "[*]\nbutton=IDOK\n[*]\nbutton=IDOK\n[*]\nbutton=IDOK\n";
  return "QEM_DIALOG_SCRIPT=" + path;
}

TEST(ViewerDesktop, KernelDisplayRunShowsTheFrameAndEndsCancelledOnClose) {
  ReportWindow report;
  const std::string document = DocumentFile("shown.txt", "Data to be signed\n");
  Viewer::Options options;
  options.environment = {OkScript()};
  Viewer viewer({"/L135", report.Switch(), "/X", "/TOP", "/Option=S-V-", document}, options);
  ASSERT_TRUE(viewer.Started());
  const HWND frame = viewer.Frame();
  ASSERT_NE(frame, nullptr) << viewer.Errors();
  EXPECT_TRUE(ScreenShowsFrameSoon("kernel-display"));
  EXPECT_TRUE(PumpUntil([] { return ReportWindow::Notices() >= 1; }, 5000))
      << "the first repaint after showing";

  // A burst of moves gives one notice, 200 ms after it started.
  const int before = ReportWindow::Notices();
  const auto moved = qem::testing::RunCommand(
      {"xdotool", "search", "--name", "Varentek Quillbox Viewer", "windowmove", "%@", "5", "5",
       "windowmove", "%@", "10", "10", "windowmove", "%@", "20", "20"});
  EXPECT_EQ(moved.exitCode, 0) << moved.output;
  EXPECT_TRUE(PumpUntil([&] { return ReportWindow::Notices() > before; }, 5000));
  PumpFor(500);
  EXPECT_EQ(ReportWindow::Notices(), before + 1);
  // And a resize: one more.
  const auto resized = qem::testing::RunCommand(
      {"xdotool", "search", "--name", "Varentek Quillbox Viewer", "windowsize", "%@", "800", "600",
       "windowsize", "%@", "820", "620"});
  EXPECT_EQ(resized.exitCode, 0) << resized.output;
  EXPECT_TRUE(PumpUntil([&] { return ReportWindow::Notices() > before + 1; }, 5000));
  PumpFor(500);
  EXPECT_EQ(ReportWindow::Notices(), before + 2);
  // And the About dialog (answered by the script): one more after it closed.
  ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, 57664, 0));
  EXPECT_TRUE(PumpUntil([&] {
    return viewer.Errors().find("dialog '100' (\"About Varentek Quillbox Viewer\")") != std::string::npos;
  }))
      << viewer.Errors();
  EXPECT_TRUE(PumpUntil([&] { return ReportWindow::Notices() > before + 2; }, 5000));
  PumpFor(500);
  EXPECT_EQ(ReportWindow::Notices(), before + 3);

  ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
  EXPECT_EQ(viewer.WaitExit(), kCancelled);
  EXPECT_GT(ProfileBars("BarStateX"), 0u) << "the X layout is kept under its own key";
  EXPECT_EQ(ProfileBars("DefaultBarState"), 0u);
}

TEST(ViewerDesktop, HelpAndConfirmCommands) {
  const std::string document = DocumentFile("confirmed.txt", "text");
  const std::string help = qem::testing::TempPath("help-log.txt");
  Viewer::Options options;
  options.environment = {"QEM_HELP_LOG=" + help, OkScript()};
  Viewer viewer({"/X", "/TOP", "/Option=S-V-", document}, options);
  const HWND frame = viewer.Frame();
  ASSERT_NE(frame, nullptr) << viewer.Errors();
  // The help library gets the frame, a record of 28 bytes and option 2 (none in this registry);
  // it shows nothing (no help is installed), so the viewer says so (in English: no option 2).
  ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, 33104, 0));
  EXPECT_TRUE(PumpUntil([&] {
    return qem::testing::ReadFileOrEmpty(help).find("|28||context 0") != std::string::npos;
  })) << qem::testing::ReadFileOrEmpty(help);
  EXPECT_TRUE(PumpUntil([&] {
    return viewer.Errors().find("No help is installed for this program.") != std::string::npos;
  })) << viewer.Errors();
  ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, kConfirmCommand, 0));
  EXPECT_EQ(viewer.WaitExit(), kShown);
  EXPECT_EQ(FirstRecentFile(), document) << "an opened file heads the recent-file list";
}

TEST(ViewerDesktop, AFileThatCannotBeShownIsSaidAndTheStartEndsNotShown) {
  // A detached signature made by openssl: the signature of a document that is not beside it.
  const qem::testing::TempFolder made("viewer-bad-files");
  const std::string key = made.File("k.pem"), certificate = made.File("c.pem"), signedText = made.File("d.txt");
  std::ofstream(signedText) << "signed elsewhere\n";
  ASSERT_EQ(qem::testing::RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=t",
                                      "-days", "2", "-keyout", key, "-out", certificate})
                .exitCode,
            0);
  const std::string detached = made.File("alone.p7s");
  ASSERT_EQ(qem::testing::RunCommand({"openssl", "cms", "-sign", "-binary", "-in", signedText, "-signer", certificate,
                                      "-inkey", key, "-outform", "DER", "-out", detached})
                .exitCode,
            0);
  const struct {
    const char* name;
    std::string path;
    std::string said;
  } cases[] = {
      {"missing", made.File("no-such.pdf"), "The file \"" + made.File("no-such.pdf") + "\" was not found."},
      {"empty PDF", DocumentFile("empty.pdf", ""),
       "The file \"" + qem::testing::TempPath("empty.pdf") + "\" is empty"},
      {"empty TIFF", DocumentFile("empty.tif", ""),
       "The file \"" + qem::testing::TempPath("empty.tif") + "\" is empty"},
      {"empty signature", DocumentFile("empty.p7s", ""),
       "The file \"" + qem::testing::TempPath("empty.p7s") + "\" is empty"},
      {"detached signature", detached, "is a signature file without the signed document"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Viewer::Options options;
    options.environment = {OkScript()};
    Viewer viewer({c.path}, options);
    EXPECT_EQ(viewer.WaitExit(), kNotShown);
    EXPECT_NE(viewer.Errors().find(c.said), std::string::npos) << viewer.Errors();
    EXPECT_EQ(viewer.Errors().find("TIFF"), std::string::npos) << viewer.Errors();
  }
}

// A file the user may not read is said with the system's reason, in the language chosen, and the
// start ends as not shown. File permissions do not bind root: the viewer runs as an ordinary user
// in a user namespace of its own then.
TEST(ViewerDesktop, AnUnreadableFileIsSaidWithTheSystemsReasonInTheChosenLanguage) {
  const qem::testing::TempFolder made("viewer-unreadable");
  const std::string document = made.File("Angebot.pdf");
  std::ofstream(document) << "%PDF-1.4\n";
  fs::permissions(document, fs::perms::none);
  const std::string locales = qem::testing::PrivateLocale("de_DE.UTF-8", made.File("locales"));
  ASSERT_FALSE(locales.empty()) << "no de_DE.UTF-8 could be made";
  const struct {
    const char* lang;
    const char* language;
    std::string said;
  } kCases[] = {
      {"C.UTF-8", "eng", "The file \"" + document + "\" cannot be read: Permission denied"},
      {"de_DE.UTF-8", "deu", "Die Datei \"" + document + "\" kann nicht gelesen werden: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.lang);
    OwnInstallation installation(std::string("unreadable-") + c.language,
                                 {"deuView.so", "engView.so"}, c.language);
    std::string why;
    std::vector<std::string> command =
        qem::testing::AsOrdinaryUser({installation.Program(), document}, why);
    ASSERT_FALSE(command.empty()) << why;
    Viewer::Options options;
    options.program = command.front();
    options.environment = {OkScript()};
    qem::testing::UseLocaleForPrograms(c.lang, std::string(c.lang) == "C.UTF-8" ? "" : locales);
    Viewer viewer(std::vector<std::string>(command.begin() + 1, command.end()), options);
    qem::testing::UseLocaleForPrograms("C.UTF-8", "");
    EXPECT_EQ(viewer.WaitExit(), kNotShown) << viewer.Errors();
    const std::string errors = viewer.Errors();
    const std::size_t at = errors.find(c.said);
    ASSERT_NE(at, std::string::npos) << errors;
    // The system's reason in the locale's words, whichever the machine has.
    const std::string reason = errors.substr(at + c.said.size(), 40);
    EXPECT_TRUE(reason.find("Permission denied") == 0 || reason.find("Keine Berechtigung") == 0 ||
                std::string(c.lang) == "C.UTF-8")
        << errors;
  }
  fs::permissions(document, fs::perms::owner_read | fs::perms::owner_write);
}

// A page tree that contains itself is refused with its reason, once, in the language chosen: the
// start ends as not shown, and a V run says the same without a word.
TEST(ViewerDesktop, APageTreeThatContainsItselfIsRefusedInTheChosenLanguage) {
  const qem::testing::TempFolder made("viewer-page-loop");
  const std::string locales = qem::testing::PrivateLocale("de_DE.UTF-8", made.File("locales"));
  ASSERT_FALSE(locales.empty()) << "no de_DE.UTF-8 could be made";
  const struct {
    const char* lang;
    const char* language;
    const char* before;
    const char* after;
  } kLanguages[] = {
      {"C.UTF-8", "eng", "The file \"", "\" cannot be opened: its page tree contains itself."},
      {"de_DE.UTF-8", "deu", "Die Datei \"", "\" kann nicht ge\xC3\xB6" "ffnet werden: Ihr Seitenbaum enth\xC3\xA4lt sich selbst."},
  };
  const auto loops = qem::testing::LoopingPageTrees();
  for (const auto& l : kLanguages) {
    OwnInstallation installation(std::string("page-loop-") + l.language, {"deuView.so", "engView.so"}, l.language);
    for (std::size_t i = 0; i < loops.size(); ++i) {
      SCOPED_TRACE(std::string(l.lang) + ": " + loops[i].name);
      const std::string document = made.File("Angebot " + std::to_string(i) + ".pdf");
      std::ofstream(document, std::ios::binary) << loops[i].bytes;
      Viewer::Options options;
      options.program = installation.Program();
      options.environment = {OkScript()};
      qem::testing::UseLocaleForPrograms(l.lang, std::string(l.lang) == "C.UTF-8" ? "" : locales);
      {
        Viewer viewer({document}, options);
        EXPECT_EQ(viewer.WaitExit(), kNotShown) << viewer.Errors();
        const std::string errors = viewer.Errors();
        const std::string said = l.before + document + l.after;
        const std::size_t at = errors.find(said);
        EXPECT_NE(at, std::string::npos) << errors;
        EXPECT_EQ(errors.find(said, at + 1), std::string::npos) << "said once: " << errors;
      }
      Viewer verify({"/V", document}, options);
      EXPECT_EQ(verify.WaitExit(), kNotShown) << verify.Errors();
      EXPECT_EQ(verify.Errors().find(l.after), std::string::npos) << verify.Errors();
      qem::testing::UseLocaleForPrograms("C.UTF-8", "");
    }
  }
}

TEST(ViewerDesktop, AnotherDisplayFontIsWarnedAboutAtStart) {
  const fs::path font = fs::path(std::getenv("QEM_ROOT")) / "windows" / "Fonts" / "cour.ttf";
  const std::string kept = qem::testing::TempPath("cour.ttf.kept");
  fs::rename(font, kept);
  std::ofstream(font) << "not the accepted release";
  Viewer::Options options;
  options.environment = {OkScript()};
  Viewer viewer({"/X", DocumentFile("font.txt", "x")}, options);
  const HWND frame = viewer.Frame();
  EXPECT_NE(frame, nullptr) << viewer.Errors();
  EXPECT_TRUE(PumpUntil([&] {
    return viewer.Errors().find("Courier New font is not a checked version") != std::string::npos;
  })) << viewer.Errors();
  if (frame) PostMessageA(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(viewer.WaitExit(), kCancelled);
  fs::rename(kept, font);
}

TEST(ViewerDesktop, TempRunShowsTheCopyAndDeletesItWhenClosed) {
  const std::string copy = DocumentFile("print output.txt", "printed page\n");
  const std::string companion = DocumentFile("print output.txt.p7s", "signature");
  Viewer viewer({"-temp", copy});
  const HWND frame = viewer.Frame();
  ASSERT_NE(frame, nullptr) << viewer.Errors();
  EXPECT_TRUE(ScreenShowsFrameSoon("temp-run"));
  EXPECT_TRUE(fs::exists(copy)) << "kept while shown";
  ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
  EXPECT_EQ(viewer.WaitExit(), 0u) << "without V and X the platform's code";
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(companion));
  EXPECT_NE(FirstRecentFile(), copy) << "a temporary copy stays out of the recent-file list";
}

TEST(ViewerDesktop, VerifyRunReportsOnlyADocumentItCouldShow) {
  {
    Viewer viewer({"/V", qem::testing::TempPath("missing.pdf")});
    EXPECT_EQ(viewer.WaitExit(), kNotShown);
    EXPECT_EQ(FindWindowA(kFrameClass, nullptr), nullptr) << "no window stays";
  }
  Viewer readable({"/V", DocumentFile("readable.txt", "x")});
  EXPECT_EQ(readable.WaitExit(), kShown);
  EXPECT_EQ(FindWindowA(kFrameClass, nullptr), nullptr);
}

TEST(ViewerDesktop, SharedMemoryDocumentAndAnSizeBeyondTheMapping) {
  const std::string data = "shared document bytes";
  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(data.size() + 1), nullptr);
  ASSERT_NE(mapping, nullptr);
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  std::memcpy(view, data.c_str(), data.size() + 1);
  const std::string handle =
      "-SMX=" + std::to_string(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(mapping)));
  Viewer::Options inherited;
  inherited.inheritHandles = true;
  {
    Viewer viewer({"/X", "-SMN=" + std::to_string(data.size()), handle}, inherited);
    const HWND frame = viewer.Frame();
    ASSERT_NE(frame, nullptr) << viewer.Errors();
    ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, kConfirmCommand, 0));
    EXPECT_EQ(viewer.WaitExit(), kShown);
  }
  {
    // SMN= beyond the mapping: nothing is read, the start goes on with an empty document.
    Viewer viewer({"/X", "-SMN=1048576", handle}, inherited);
    const HWND frame = viewer.Frame();
    ASSERT_NE(frame, nullptr) << viewer.Errors();
    ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
    EXPECT_EQ(viewer.WaitExit(), kCancelled);
  }
  {
    // An SMX= that names no mapping: no shared data, the start goes on.
    Viewer viewer({"/X", "-SMN=4", "-SMX=987654"}, inherited);
    const HWND frame = viewer.Frame();
    ASSERT_NE(frame, nullptr) << viewer.Errors();
    ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
    EXPECT_EQ(viewer.WaitExit(), kCancelled);
  }
  UnmapViewOfFile(view);
  CloseHandle(mapping);
}

TEST(ViewerDesktop, ResourceLibraryByLanguageAndTheHashWarning) {
  const std::string content = "Rechnung 4711\n";
  const std::string document = DocumentFile("hashed.txt", content);
  std::string wrong = Sha1DigestInfo(content);
  wrong[3] = wrong[3] == 'A' ? 'B' : 'A';
  {
    // "fra" with only engView: engView's text of the warning.
    OwnInstallation english("install-eng", {"engView.so"}, "fra");
    Viewer::Options options;
    options.program = english.Program();
    options.environment = {OkScript()};
    Viewer viewer({"/X", "/HASH=" + wrong, document}, options);
    const HWND frame = viewer.Frame();
    ASSERT_NE(frame, nullptr) << viewer.Errors();
    EXPECT_TRUE(PumpUntil([&] {
      return viewer.Errors().find("The file shown is not the file handed to the program") !=
             std::string::npos;
    })) << viewer.Errors();
    PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(viewer.WaitExit(), kCancelled);
  }
  {
    // The right hash: no warning at all.
    OwnInstallation german("install-deu", {"deuView.so", "engView.so"}, "deu");
    Viewer::Options options;
    options.program = german.Program();
    options.environment = {OkScript()};
    Viewer viewer({"/X", "/HASH=" + Sha1DigestInfo(content), document}, options);
    const HWND frame = viewer.Frame();
    ASSERT_NE(frame, nullptr) << viewer.Errors();
    PumpFor(800);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(viewer.WaitExit(), kCancelled);
    EXPECT_EQ(viewer.Errors().find("dialog script:"), std::string::npos) << viewer.Errors();
  }
  {
    // No resource library, option "deu": the German message, and the run ends.
    OwnInstallation none("install-none", {}, "deu");
    Viewer::Options options;
    options.program = none.Program();
    options.environment = {OkScript()};
    Viewer viewer({"/X", document}, options);
    EXPECT_EQ(viewer.WaitExit(), kCancelled);
    EXPECT_NE(viewer.Errors().find("Resourcen-DLL nicht gefunden. Das Programm wird beendet."),
              std::string::npos)
        << viewer.Errors();
  }
}

// The centre of the pixels of one colour in the screenshot's top rows; (-1, -1) for none.
std::pair<int, int> FindColour(const std::string& name, QRgb colour) {
  const std::string path = qem::testing::TempPath(name + ".png");
  g_viewerSession->Screenshot(path);
  QImage shot(QString::fromStdString(path));
  long sumX = 0, sumY = 0, count = 0;
  for (int y = 0; y < 130 && y < shot.height(); ++y)  // the bars' two rows
    for (int x = 0; x < shot.width(); ++x)
      if ((shot.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu)) sumX += x, sumY += y, ++count;
  if (count == 0) return {-1, -1};
  return {static_cast<int>(sumX / count), static_cast<int>(sumY / count)};
}

TEST(ViewerDesktop, ExtensionButtonStartsTheCardClientAndTopDisablesIt) {
  OwnInstallation installation("install-viewx", {"deuView.so"}, "deu", true);
  const std::string log = qem::testing::TempPath("card-client-log.txt");
  const std::string document = DocumentFile("for the card client.txt", "text");
  Viewer::Options options;
  options.program = installation.Program();
  options.environment = {"QEM_TEST_VIEWX_LOG=" + log};
  const QRgb cardColour = qRgb(0x11, 0xAA, 0x99);  // bitmap 1001's body
  std::pair<int, int> button{-1, -1};
  {
    Viewer viewer({"/NAME=Rechnung 4", document}, options);
    const HWND frame = viewer.Frame();
    ASSERT_NE(frame, nullptr) << viewer.Errors();
    // Looked for until drawn: a loaded (or sanitized) viewer paints its tool bar late.
    for (int tries = 0; tries < 50 && button.first < 0; ++tries) {
      PumpFor(200);
      button = FindColour("extension", cardColour);
    }
    ASSERT_GE(button.first, 0) << "the card client's button is shown";
    g_viewerSession->Click(button.first, button.second, 1);
    ASSERT_TRUE(PumpUntil([&] {
      return qem::testing::ReadFileOrEmpty(log).find("/Name=") != std::string::npos;
    })) << qem::testing::ReadFileOrEmpty(log) << viewer.Errors();
    EXPECT_EQ(qem::testing::ReadFileOrEmpty(log),
              "run\narg: " + document + "\narg: /Name=Rechnung 4\n");
    PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(viewer.WaitExit(), 0u);
  }
  fs::remove(log);
  {
    Viewer viewer({"/TOP", "/NAME=Rechnung 4", document}, options);
    const HWND frame = viewer.Frame();
    ASSERT_NE(frame, nullptr) << viewer.Errors();
    PumpFor(800);
    // Disabled, the button shows a greyed image where it was; a click there does nothing.
    EXPECT_LT(FindColour("extension-top", cardColour).first, 0) << "drawn disabled";
    g_viewerSession->Click(button.first, button.second, 1);
    PumpFor(1000);
    EXPECT_FALSE(fs::exists(log)) << "TOP disables the first three buttons";
    PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(viewer.WaitExit(), 0u);
  }
}

}  // namespace

namespace {

// Files for the page tests, made by their peers.
std::string PeerFile(const std::string& name, const std::vector<std::string>& args) {
  const auto made = qem::testing::RunCommand(args);
  EXPECT_EQ(made.exitCode, 0) << args[0] << ": " << made.output;
  return qem::testing::TempPath(name);
}

// Two pages with large different text, by ghostscript; with objectStreams rewritten by qpdf
// into object streams.
std::string TwoPagePdf(const std::string& name, bool objectStreams) {
  const std::string classic = qem::testing::TempPath("classic-" + name);
  PeerFile(name, {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", classic, "-c",
                  "/Helvetica-Bold findfont 120 scalefont setfont 60 600 moveto (ONE) show "
                  "showpage 60 200 moveto (TWO) show 200 500 moveto (2) show showpage"});
  if (!objectStreams) return classic;
  const std::string packed = qem::testing::TempPath(name);
  PeerFile(name, {"qpdf", "--object-streams=generate", classic, packed});
  return packed;
}

std::string TwoPageTiff() {
  const std::string path = qem::testing::TempPath("pages.tif");
  return PeerFile("pages.tif",
                  {"convert", "(", "-size", "300x400", "xc:white", "-fill", "black", "-draw",
                   "rectangle 40,40 260,140", ")", "(", "-size", "300x400", "xc:white", "-fill",
                   "red", "-draw", "circle 150,260 150,360", ")", path});
}

constexpr QRgb kPageGrey = 0x808080u;

// Where the page view painted the page in fit-page mode: the grey strip right of the page
// spans the view's height; the page fills that height with its own aspect ratio.
struct PageArea {
  QRect rect;
  bool found = false;
};

PageArea FindPageArea(const QImage& shot, double aspect /* height / width */) {
  PageArea area;
  const int y = shot.height() / 3;
  int greyStart = -1;
  for (int x = 300; x + 40 < shot.width(); ++x) {
    bool grey = true;
    for (int k = 0; k < 40 && grey; ++k) grey = (shot.pixel(x + k, y) & 0xFFFFFFu) == kPageGrey;
    if (grey) {
      greyStart = x;
      break;
    }
  }
  if (greyStart < 0) return area;
  const int column = greyStart + 20;
  int top = y, bottom = y;
  while (top > 0 && (shot.pixel(column, top - 1) & 0xFFFFFFu) == kPageGrey) --top;
  while (bottom + 1 < shot.height() && (shot.pixel(column, bottom + 1) & 0xFFFFFFu) == kPageGrey)
    ++bottom;
  const int height = bottom - top + 1;
  const int width = static_cast<int>(height / aspect);
  area.rect = QRect(greyStart - width, top, width, height);
  area.found = area.rect.left() >= 0 && height > 100;
  return area;
}

bool Dark(QRgb pixel) { return qGray(pixel) < 128 || (qRed(pixel) > 150 && qGreen(pixel) < 100); }

// The shot's page area against the reference scaled to it: at least 98 % of the pixels within
// a small colour distance, and the reference's ink found again (so an empty page cannot pass).
::testing::AssertionResult PageMatches(const QImage& shot, const PageArea& area, const QImage& reference) {
  if (!area.found) return ::testing::AssertionFailure() << "no page area found";
  const QImage scaled = reference.convertToFormat(QImage::Format_RGB32)
                            .scaled(area.rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage page = shot.copy(area.rect).convertToFormat(QImage::Format_RGB32);
  long close = 0, total = 0, ink = 0, inkFound = 0;
  for (int y = 1; y + 1 < page.height(); ++y) {
    for (int x = 1; x + 1 < page.width(); ++x) {
      const QRgb a = page.pixel(x, y), b = scaled.pixel(x, y);
      ++total;
      if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 96)
        ++close;
      if (!Dark(b)) continue;
      ++ink;
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx) found = Dark(page.pixel(x + dx, y + dy));
      if (found) ++inkFound;
    }
  }
  if (close * 100 < total * 98 || ink == 0 || inkFound * 100 < ink * 95)
    return ::testing::AssertionFailure() << close << " of " << total << " pixels close, " << inkFound
                                         << " of " << ink << " ink pixels found";
  return ::testing::AssertionSuccess();
}

QImage Shot(const std::string& name) {
  const std::string path = qem::testing::TempPath(name + ".png");
  g_viewerSession->Screenshot(path);
  return QImage(QString::fromStdString(path));
}

QImage PdftoppmPage(const std::string& pdf, int page) {
  const std::string prefix = qem::testing::TempPath("ppm-" + std::to_string(page));
  const std::string n = std::to_string(page);
  PeerFile("ppm", {"pdftoppm", "-r", "96", "-f", n, "-l", n, "-png", "-singlefile", pdf, prefix});
  return QImage(QString::fromStdString(prefix + ".png"));
}

void SendPageCommand(HWND frame, UINT command) {
  ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, command, 0));
  PumpFor(800);
}

constexpr UINT kPreviousPage = 33101;
constexpr UINT kNextPage = 33102;
constexpr UINT kRotateRight = 32804;
constexpr UINT kRotateLeft = 32805;
constexpr UINT kRotateHalf = 32806;
constexpr UINT kUnprocessed = 32812;

}  // namespace

TEST(ViewerDesktop, VerifyRunsByKindOfDocument) {
  const std::string tiff = TwoPageTiff();
  const std::string tiffBytes = qem::testing::ReadFileOrEmpty(tiff);
  const std::string randomBytes = qem::testing::TempPath("random.bin");
  PeerFile("random.bin", {"sh", "-c", "head -c 4096 /dev/urandom > " + randomBytes});
  struct Case {
    const char* what;
    std::string path;
    DWORD code;
  };
  const std::vector<Case> cases = {
      {"tiff", tiff, kShown},
      {"text", DocumentFile("verify.txt", "Data to be signed\n"), kShown},
      {"pdf", TwoPagePdf("verify.pdf", false), kShown},
      {"missing", qem::testing::TempPath("gone.pdf"), kNotShown},
      {"random bytes", randomBytes, kNotShown},
      {"truncated tiff", DocumentFile("cut.tif", tiffBytes.substr(0, tiffBytes.size() / 2)), kNotShown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Viewer viewer({"/V", c.path});
    EXPECT_EQ(viewer.WaitExit(), c.code) << viewer.Errors();
    EXPECT_EQ(FindWindowA(kFrameClass, nullptr), nullptr) << "no window stays";
  }
}

// The page-image library and libtiff are bound when the first PDF or TIFF is opened: a viewer
// whose libraries are broken files still starts and shows a text, and refuses a PDF or a TIFF
// with the loader's reason.
TEST(ViewerDesktop, WithoutThePdfAndTiffLibrariesATextIsShownAndTheOthersRefusedWithTheReason) {
  const std::string tiff = TwoPageTiff();
  const std::string pdf = TwoPagePdf("without-kit.pdf", false);
  const std::string folder = qem::testing::TempPath("broken-libraries");
  fs::create_directories(folder);
  std::ofstream(folder + "/Pdf2ImgAPI.so") << "not a library\n";
  std::ofstream(folder + "/libtiff.so.6") << "not a library\n";
  Viewer::Options broken;
  broken.environment = {"LD_LIBRARY_PATH=" + folder};
  const std::string text = DocumentFile("without-kit.txt", "Data to be signed\n");
  {
    Viewer viewer({text}, broken);
    const HWND frame = viewer.Frame();
    ASSERT_NE(frame, nullptr) << viewer.Errors();
    ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
    EXPECT_EQ(viewer.WaitExit(), 0u);
    EXPECT_EQ(viewer.Errors().find("could not be loaded"), std::string::npos) << "a text asks for neither";
  }
  Viewer verifyText({"/V", text}, broken);
  EXPECT_EQ(verifyText.WaitExit(), kShown) << verifyText.Errors();
  struct Case {
    const char* what;
    std::string path;
    const char* reason;
  };
  for (const Case& c : {Case{"pdf", pdf, "quillbox: Pdf2ImgAPI.so could not be loaded: "},
                        Case{"tiff", tiff, "quillbox: libtiff.so.6 could not be loaded: "}}) {
    SCOPED_TRACE(c.what);
    Viewer viewer({"/V", c.path}, broken);
    EXPECT_EQ(viewer.WaitExit(), kNotShown);
    EXPECT_NE(viewer.Errors().find(c.reason), std::string::npos) << viewer.Errors();
  }
  fs::remove_all(folder);
}

TEST(ViewerDesktop, PdfPagesMatchPdftoppmAndPageCommandsStopAtTheEnds) {
  for (const bool objectStreams : {false, true}) {
    SCOPED_TRACE(objectStreams ? "object streams" : "classic");
    const std::string pdf = TwoPagePdf(objectStreams ? "packed.pdf" : "plain.pdf", objectStreams);
    const QImage first = PdftoppmPage(pdf, 1);
    const QImage second = PdftoppmPage(pdf, 2);
    ASSERT_FALSE(second.isNull());
    const double aspect = static_cast<double>(second.height()) / second.width();
    Viewer::Options options;
    options.environment = {OkScript()};
    Viewer viewer({pdf}, options);
    const HWND frame = viewer.Frame();
    ASSERT_NE(frame, nullptr) << viewer.Errors();
    PumpFor(1200);
    const QImage shot1 = Shot("pdf-page-1");
    const PageArea area = FindPageArea(shot1, aspect);
    EXPECT_TRUE(PageMatches(shot1, area, first));
    SendPageCommand(frame, kPreviousPage);
    EXPECT_TRUE(PageMatches(Shot("pdf-page-1-back"), area, first)) << "back on page 1 does nothing";
    SendPageCommand(frame, kNextPage);
    const QImage shot2 = Shot("pdf-page-2");
    EXPECT_TRUE(PageMatches(shot2, FindPageArea(shot2, aspect), second));
    EXPECT_FALSE(PageMatches(shot2, FindPageArea(shot2, aspect), first)) << "the picture changed";
    SendPageCommand(frame, kNextPage);
    EXPECT_TRUE(PageMatches(Shot("pdf-page-2-forward"), area, second)) << "forward on the last page";
    if (objectStreams) {
      // Turning acts on every page of a PDF: page 1 is upside down too until turned back.
      SendPageCommand(frame, kRotateHalf);
      EXPECT_TRUE(PageMatches(Shot("pdf-page-2-turned"), area, second.transformed(QTransform().rotate(180))));
      SendPageCommand(frame, kPreviousPage);
      const QImage turned = Shot("pdf-page-1-turned");
      EXPECT_TRUE(PageMatches(turned, area, first.transformed(QTransform().rotate(180))));
      EXPECT_FALSE(PageMatches(turned, area, first));
      // A quarter to the right lays the page on its side; a quarter to the left undoes it.
      SendPageCommand(frame, kRotateRight);
      EXPECT_FALSE(PageMatches(Shot("pdf-page-1-quarter"), area, first.transformed(QTransform().rotate(180))));
      SendPageCommand(frame, kRotateLeft);
      EXPECT_TRUE(PageMatches(Shot("pdf-page-1-quarter-back"), area, first.transformed(QTransform().rotate(180))));
      SendPageCommand(frame, kRotateHalf);
      EXPECT_TRUE(PageMatches(Shot("pdf-page-1-upright"), area, first));
    }
    ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
    EXPECT_NE(viewer.WaitExit(), 259u);
  }
}

TEST(ViewerDesktop, TiffPageMatchesImageMagickAndTextIsDrawn) {
  const std::string tiff = TwoPageTiff();
  const QImage reference(QString::fromStdString(
      PeerFile("tiff-page-2.png", {"convert", tiff + "[1]", qem::testing::TempPath("tiff-page-2.png")})));
  ASSERT_FALSE(reference.isNull());
  {
    Viewer::Options options;
    options.environment = {OkScript()};
    Viewer viewer({tiff}, options);
    const HWND frame = viewer.Frame();
    ASSERT_NE(frame, nullptr) << viewer.Errors();
    PumpFor(1000);
    SendPageCommand(frame, kNextPage);
    const QImage shot = Shot("tiff-page-2");
    const PageArea area = FindPageArea(shot, 400.0 / 300.0);
    EXPECT_TRUE(PageMatches(shot, area, reference));
    // Turned upside down the page shows ImageMagick's page turned; the unprocessed view brings it
    // back.
    SendPageCommand(frame, kRotateHalf);
    const QImage turned = Shot("tiff-page-2-turned");
    EXPECT_TRUE(PageMatches(turned, area, reference.transformed(QTransform().rotate(180))));
    EXPECT_FALSE(PageMatches(turned, area, reference)) << "the picture changed";
    SendPageCommand(frame, kUnprocessed);
    EXPECT_TRUE(PageMatches(Shot("tiff-page-2-back"), area, reference));
    ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
    EXPECT_NE(viewer.WaitExit(), 259u);
  }
  // A text document: black text on white in the page pane, where an empty frame is grey.
  Viewer::Options options;
  options.environment = {OkScript()};
  Viewer viewer({DocumentFile("lines.txt", "First line of the document\nSecond line\n")}, options);
  const HWND frame = viewer.Frame();
  ASSERT_NE(frame, nullptr) << viewer.Errors();
  PumpFor(1000);
  const QImage shot = Shot("text-page");
  int white = 0, dark = 0;
  for (int y = 100; y < 500; ++y) {
    for (int x = 300; x < 850; ++x) {
      const QRgb pixel = shot.pixel(x, y) & 0xFFFFFFu;
      if (pixel == 0xFFFFFFu) ++white;
      if (qGray(pixel) < 100) ++dark;
    }
  }
  EXPECT_GT(white, 550 * 400 * 8 / 10) << "a white page";
  EXPECT_GT(dark, 100) << "with text on it";
  ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
  EXPECT_NE(viewer.WaitExit(), 259u);
}

TEST(ViewerDesktop, OpeningWarnsAboutMixedUmlautsAndRefusesADamagedFile) {
  {
    Viewer::Options options;
    options.environment = {OkScript()};
    Viewer viewer({DocumentFile("mixed.txt", "Gr\x81\xE1" "e aus K\xF6ln\n")}, options);
    const HWND frame = viewer.Frame();
    ASSERT_NE(frame, nullptr) << viewer.Errors();
    EXPECT_TRUE(PumpUntil([&] { return viewer.Errors().find("umlauts") != std::string::npos; }, 10000))
        << viewer.Errors();
    ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
    EXPECT_NE(viewer.WaitExit(), 259u);
  }
  const std::string randomBytes = qem::testing::TempPath("damaged.bin");
  PeerFile("damaged.bin", {"sh", "-c", "head -c 4096 /dev/urandom > " + randomBytes});
  Viewer::Options options;
  options.environment = {OkScript()};
  Viewer viewer({"/X", randomBytes}, options);
  EXPECT_TRUE(PumpUntil([&] { return viewer.Errors().find("cannot be shown") != std::string::npos; }, 10000))
      << viewer.Errors();
  EXPECT_EQ(viewer.WaitExit(), kNotShown) << "X: the document could not be shown";
}

// The tab "Dokument" shows a thumbnail per page (white pages on grey); a click on the second
// makes it the page shown.
TEST(ViewerDesktop, ThumbnailsShowThePagesAndAClickSelectsOne) {
  const std::string pdf = TwoPagePdf("thumbs.pdf", false);
  const QImage second = PdftoppmPage(pdf, 2);
  ASSERT_FALSE(second.isNull());
  const double aspect = static_cast<double>(second.height()) / second.width();
  Viewer::Options options;
  options.environment = {OkScript()};
  Viewer viewer({pdf}, options);
  const HWND frame = viewer.Frame();
  ASSERT_NE(frame, nullptr) << viewer.Errors();
  PumpFor(2000);
  const QImage shot = Shot("thumbs");
  // The left pane's column with the most white: through the thumbnails beside their text (the
  // pane ends before x 200; the page view's white page lies right of it).
  int column = -1, most = 0;
  for (int x = 0; x < std::min(200, shot.width()); ++x) {
    int white = 0;
    for (int y = 0; y < shot.height(); ++y) white += (shot.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
    if (white > most) most = white, column = x;
  }
  ASSERT_GT(most, 100) << "no thumbnail in the left pane";
  std::vector<std::pair<int, int>> runs;
  for (int y = 0; y < shot.height();) {
    if ((shot.pixel(column, y) & 0xFFFFFFu) != 0xFFFFFFu) {
      ++y;
      continue;
    }
    const int start = y;
    while (y < shot.height() && (shot.pixel(column, y) & 0xFFFFFFu) == 0xFFFFFFu) ++y;
    if (y - start > 60) runs.emplace_back(start, y);
  }
  ASSERT_GE(runs.size(), 2u) << "a thumbnail per page";
  g_viewerSession->Click(column, (runs[1].first + runs[1].second) / 2, 1);
  PumpFor(1000);
  const QImage after = Shot("thumbs-clicked");
  EXPECT_TRUE(PageMatches(after, FindPageArea(after, aspect), second)) << "page 2 is shown";
  ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
  EXPECT_NE(viewer.WaitExit(), 259u);
}

// The detached signature beside the document shown is removed: the viewer says so and ends.
TEST(ViewerDesktop, VanishedSignatureFileEndsTheViewer) {
  const std::string tiff = TwoPageTiff();
  const std::string companion = tiff + ".p7s";
  qem::testing::WriteWholeFile(companion, std::string("a detached signature"));
  Viewer::Options options;
  options.environment = {OkScript()};
  Viewer viewer({tiff}, options);
  const HWND frame = viewer.Frame();
  ASSERT_NE(frame, nullptr) << viewer.Errors();
  PumpFor(1500);
  ASSERT_NE(FindWindowA(kFrameClass, nullptr), nullptr) << "shown while the signature is there";
  std::filesystem::remove(companion);
  EXPECT_NE(viewer.WaitExit(), 259u) << "the viewer ended after the alarm";
  EXPECT_EQ(FindWindowA(kFrameClass, nullptr), nullptr);
}

namespace {

// The window of that exact name on the test desktop, 0 when none.
unsigned long WindowNamed(const std::string& name) {
  const auto found = qem::testing::RunCommand({"xdotool", "search", "--name", "^" + name + "$"});
  return found.exitCode == 0 ? std::strtoul(found.output.c_str(), nullptr, 10) : 0;
}

}  // namespace

// VX runs the verify command once the frame is up: here, without a job server, its message.
TEST(ViewerDesktop, VerifySwitchRunsTheVerifyCommandAtStart) {
  const std::string tiff = TwoPageTiff();
  qem::testing::WriteWholeFile(tiff + ".p7s", std::string("a detached signature"));
  for (const bool verify : {true, false}) {
    SCOPED_TRACE(verify ? "VX" : "without VX");
    Viewer::Options options;
    options.environment = {OkScript()};
    std::vector<std::string> args = {tiff};
    if (verify) args.insert(args.begin(), "/VX");
    Viewer viewer(args, options);
    const HWND frame = viewer.Frame();
    ASSERT_NE(frame, nullptr) << viewer.Errors();
    PumpFor(2500);
    EXPECT_EQ(viewer.Errors().find("job server is not available") != std::string::npos, verify) << viewer.Errors();
    ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
    EXPECT_NE(viewer.WaitExit(), 259u);
  }
  std::filesystem::remove(tiff + ".p7s");
}

TEST(ViewerDesktop, PropertiesCommandShowsThePdfSheet) {
  const std::string pdf = TwoPagePdf("properties.pdf", false);
  Viewer viewer({pdf}, Viewer::Options{});
  const HWND frame = viewer.Frame();
  ASSERT_NE(frame, nullptr) << viewer.Errors();
  PumpFor(1200);
  const QImage before = Shot("properties-before");
  ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, 32777, 0));
  const std::string caption = "PDF document properties";
  unsigned long sheet = 0;
  EXPECT_TRUE(PumpUntil([&] { return (sheet = WindowNamed(caption)) != 0; }, 10000)) << viewer.Errors();
  PumpFor(600);
  const QImage after = Shot("properties-sheet");
  ASSERT_EQ(before.size(), after.size());
  long changed = 0;
  for (int y = 0; y < after.height(); y += 2)
    for (int x = 0; x < after.width(); x += 2) changed += before.pixel(x, y) != after.pixel(x, y);
  EXPECT_GT(changed, 2000) << "the sheet is drawn over the frame";
  if (sheet) {
    qem::testing::RunCommand({"xdotool", "windowactivate", "--sync", std::to_string(sheet)});
    qem::testing::RunCommand({"xdotool", "key", "--window", std::to_string(sheet), "Escape"});
    EXPECT_TRUE(PumpUntil([&] { return WindowNamed(caption) == 0; }, 5000)) << "Escape closes the sheet";
  }
  ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
  EXPECT_NE(viewer.WaitExit(), 259u);
}

int CountColourNear(const QImage& shot, QRgb colour, int distance) {
  int n = 0;
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width(); x += 2) {
      const QRgb p = shot.pixel(x, y);
      n += std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) + std::abs(qBlue(p) - qBlue(colour)) <
           distance;
    }
  return n;
}

// The sheet's pages are gone through with Ctrl+Tab as a user would, each time trying the
// button's shortcut of the English sheet (Alt+S for "&Show ..." of the images, Alt+T for
// "&Table ..." of a page's text) until the viewer is up.
// The table is drawn alike under the user's German locale and under the C locale: the page's
// text runs go to it as comma-separated numbers.
TEST(ViewerDesktop, ImageAndTableViewersOpenFromTheSheet) {
  const std::string images = qem::testing::TempPath("images.pdf");
  PeerFile("images.pdf",
           {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", images, "-c",
            "gsave 50 400 translate 200 200 scale 100 100 8 [100 0 0 100 0 0] {<FF0000>} false 3 colorimage grestore "
            "showpage gsave 50 400 translate 200 200 scale 100 100 8 [100 0 0 100 0 0] {<80>} image grestore showpage"});
  const std::string texts = qem::testing::TempPath("texts.pdf");
  PeerFile("texts.pdf", {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", texts, "-c",
                         "/Helvetica-Bold findfont 60 scalefont setfont 60 600 moveto (Angebot Los 3) show showpage"});
  const QRgb red = qRgb(255, 0, 0);  // the first image
  std::string locales = qem::testing::PrivateLocale("de_DE.UTF-8", qem::testing::TempPath("locales"));
  ASSERT_FALSE(locales.empty()) << "no German locale and localedef could not make one";
  if (locales == "system") locales.clear();
  struct Run {
    bool image;
    const char* locale;
  };
  QImage tableUnderC;
  for (const Run run : {Run{true, "C.UTF-8"}, Run{false, "C.UTF-8"}, Run{false, "de_DE.UTF-8"}}) {
    const bool image = run.image;
    SCOPED_TRACE(std::string(image ? "image viewer" : "table viewer") + " under " + run.locale);
    Viewer::Options options;
    options.environment = {std::string("LANG=") + run.locale, "LC_ALL=", "LC_NUMERIC=", "LANGUAGE=",
                           "LOCPATH=" + (std::string(run.locale) == "C.UTF-8" ? std::string() : locales)};
    Viewer viewer({image ? images : texts}, options);
    const HWND frame = viewer.Frame();
    ASSERT_NE(frame, nullptr) << viewer.Errors();
    PumpFor(1500);
    const QImage before = Shot("sheet-viewer-before");
    ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, 32777, 0));
    unsigned long sheet = 0;
    ASSERT_TRUE(PumpUntil([&] { return (sheet = WindowNamed("PDF document properties")) != 0; }, 10000));
    PumpFor(600);
    qem::testing::RunCommand({"xdotool", "windowactivate", "--sync", std::to_string(sheet)});
    bool up = false;
    for (int page = 0; page < 8 && !up; ++page) {
      qem::testing::RunCommand({"xdotool", "key", "ctrl+Tab"});
      PumpFor(300);
      qem::testing::RunCommand({"xdotool", "key", image ? "alt+s" : "alt+t"});
      PumpFor(1200);
      if (image) {
        // The image viewer's preview: a large grey area (the page view's grey is darker).
        const QImage shot = Shot("sheet-image-viewer");
        const QRgb preview = qRgb(0xA0, 0xA0, 0xA4);
        up = CountColourNear(shot, preview, 6) > CountColourNear(before, preview, 6) + 20000 &&
             CountColourNear(shot, red, 60) > 1500;
      } else {
        up = WindowNamed("Varentek Quillbox Text Extraction") != 0;
      }
    }
    EXPECT_TRUE(up) << viewer.Errors();
    if (!image && up) {
      const QImage table = Shot("sheet-table-viewer");
      long changed = 0;
      for (int y = 0; y < table.height(); y += 2)
        for (int x = 0; x < table.width(); x += 2) changed += table.pixel(x, y) != before.pixel(x, y);
      EXPECT_GT(changed, 5000) << "the table viewer is drawn";
      if (tableUnderC.isNull()) {
        tableUnderC = table;
      } else {
        long other = 0;
        for (int y = 0; y < table.height(); y += 2)
          for (int x = 0; x < table.width(); x += 2) other += table.pixel(x, y) != tableUnderC.pixel(x, y);
        EXPECT_LT(other, 200) << "the table as under the C locale";
      }
    }
    // Escape closes the viewer, then the sheet; the frame then closes as usual.
    for (int i = 0; i < 2; ++i) {
      qem::testing::RunCommand({"xdotool", "key", "Escape"});
      PumpFor(600);
    }
    EXPECT_TRUE(PumpUntil([&] { return WindowNamed("PDF document properties") == 0; }, 5000));
    ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
    EXPECT_NE(viewer.WaitExit(), 259u);
  }
}

TEST(ViewerDesktop, FileInformationCommandShowsItsDialog) {
  const std::string pdf = TwoPagePdf("information.pdf", false);
  Viewer viewer({pdf}, Viewer::Options{});
  const HWND frame = viewer.Frame();
  ASSERT_NE(frame, nullptr) << viewer.Errors();
  PumpFor(1200);
  const QImage before = Shot("information-before");
  ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, 32778, 0));
  unsigned long dialog = 0;
  EXPECT_TRUE(PumpUntil([&] { return (dialog = WindowNamed("File information")) != 0; }, 10000)) << viewer.Errors();
  PumpFor(600);
  const QImage after = Shot("information-dialog");
  long changed = 0;
  for (int y = 0; y < after.height(); y += 2)
    for (int x = 0; x < after.width(); x += 2) changed += before.pixel(x, y) != after.pixel(x, y);
  EXPECT_GT(changed, 500) << "the dialog is drawn over the frame";
  if (dialog) {
    qem::testing::RunCommand({"xdotool", "windowactivate", "--sync", std::to_string(dialog)});
    qem::testing::RunCommand({"xdotool", "key", "--window", std::to_string(dialog), "Escape"});
    EXPECT_TRUE(PumpUntil([&] { return WindowNamed("File information") == 0; }, 5000));
  }
  ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
  EXPECT_NE(viewer.WaitExit(), 259u);
}

namespace {

constexpr const char* kFrameTitle = "Varentek Quillbox Viewer";

// Viewer options with a dialog script of the test's own (each answer logged on stderr).
Viewer::Options ScriptOptions(const std::string& name, const std::string& script) {
  const std::string path = qem::testing::TempPath(name + "-script.txt");
  std::ofstream(path) << script;
  Viewer::Options options;
  options.environment = {"QEM_DIALOG_SCRIPT=" + path};
  return options;
}

// Clicks the button that shows image index of the strip (146 main bar, 149 pages and view, 147
// page images); false when no such button is on the screen.
bool ClickButton(UINT strip, int index) {
  const QPoint at = qem::testing::FindIcon(Shot("buttons"), qem::testing::StripIcon(strip, index));
  if (at.x() < 0) return false;
  g_viewerSession->Click(at.x(), at.y(), 1);
  PumpFor(900);
  return true;
}

// Opens a menu by its key (alt+letter) and takes the entry by its letter (the English texts,
// which the staged viewer shows here).
void ChooseMenu(const std::string& menu, const std::string& entry) {
  qem::testing::TypeKeys(kFrameTitle, {"alt+" + menu, entry});
  PumpFor(900);
}

// Dark pixels in the page pane (right of the left pane, below the bars, above the status bar).
int DarkInPagePane(const QImage& shot) {
  int dark = 0;
  for (int y = 130; y < 600; ++y)
    for (int x = 270; x < 870; ++x) dark += qGray(shot.pixel(x, y)) < 100;
  return dark;
}

int RedInPagePane(const QImage& shot) {
  int red = 0;
  for (int y = 130; y < 600; ++y)
    for (int x = 270; x < 870; ++x) {
      const QRgb p = shot.pixel(x, y);
      red += qRed(p) > 180 && qGreen(p) < 80 && qBlue(p) < 80;
    }
  return red;
}

long DifferingPixels(const QImage& a, const QImage& b, const QRect& area) {
  long differ = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) differ += (a.pixel(x, y) & 0xFFFFFFu) != (b.pixel(x, y) & 0xFFFFFFu);
  return differ;
}

// A file dragged from a source that proposes a move (a file manager with Shift held, which
// deletes the file once the drop answers Move): the viewer takes a copy and shows it; a source
// that offers no copy is refused. The source's file stays either way.
TEST(ViewerDesktop, ADroppedFileIsTakenAsACopyWhenTheSourceProposesAMove) {
  const std::string document = DocumentFile("dragged.txt", "Dragged onto the viewer\n");
  Viewer viewer({}, ScriptOptions("dragged", "[*]\nbutton=IDOK\n"));
  const HWND frame = viewer.Frame();
  ASSERT_NE(frame, nullptr) << viewer.Errors();
  ASSERT_NE(g_viewerSession->WaitForWindow(kFrameTitle), 0u);
  PumpFor(800);
  const struct {
    const char* name;
    qem::testing::DragOptions drag;
    const char* answer;
    bool shown;
  } kCases[] = {
      {"move only", {"move", "move"}, "ignore", false},
      {"move proposed, copy offered", {"copy,move", "move"}, "copy", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qem::testing::DragFilesOnto(QEM_DRAG_SOURCE, 570, 365, {document}, c.drag),
              c.answer);
    EXPECT_TRUE(fs::exists(document)) << "the dragged file is gone";
    PumpFor(1200);
    EXPECT_EQ(DarkInPagePane(Shot(std::string("dragged-") + c.answer)) > 100, c.shown)
        << viewer.Errors();
  }
  ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
  EXPECT_NE(viewer.WaitExit(), 259u);
}

}  // namespace

// The page commands reached from their buttons and from the menu, as a user does: page
// forward and back, turned upside down and back, fit width, actual size and zoom change the
// page shown.
TEST(ViewerDesktop, MenuEntriesAndButtonsChangeThePageShown) {
  const std::string tiff = TwoPageTiff();
  const QImage first(QString::fromStdString(
      PeerFile("tiff-ref-1.png", {"convert", tiff + "[0]", qem::testing::TempPath("tiff-ref-1.png")})));
  const QImage second(QString::fromStdString(
      PeerFile("tiff-ref-2.png", {"convert", tiff + "[1]", qem::testing::TempPath("tiff-ref-2.png")})));
  ASSERT_FALSE(second.isNull());
  Viewer viewer({tiff}, ScriptOptions("commands", "[130]\nbutton=IDOK\n[130]\nbutton=IDOK\n[166]\nbutton=IDOK\n"
                                                  "[138]\nbutton=IDOK\n[147]\nbutton=IDOK\n"));
  const HWND frame = viewer.Frame();
  ASSERT_NE(frame, nullptr) << viewer.Errors();
  ASSERT_NE(g_viewerSession->WaitForWindow(kFrameTitle), 0u);
  PumpFor(1200);
  const double aspect = 400.0 / 300.0;
  const QImage start = Shot("commands-start");
  const PageArea area = FindPageArea(start, aspect);
  ASSERT_TRUE(PageMatches(start, area, first));

  ASSERT_TRUE(ClickButton(149, 7)) << "the next-page button";
  EXPECT_TRUE(PageMatches(Shot("commands-next"), area, second));
  ChooseMenu("p", "p");  // Page, Previous Page
  EXPECT_TRUE(PageMatches(Shot("commands-previous"), area, first));
  ChooseMenu("p", "n");  // Page, Next Page
  EXPECT_TRUE(PageMatches(Shot("commands-next-menu"), area, second));
  ASSERT_TRUE(ClickButton(149, 6)) << "the previous-page button";
  EXPECT_TRUE(PageMatches(Shot("commands-previous-button"), area, first));

  ASSERT_TRUE(ClickButton(147, 4)) << "the upside-down button";
  EXPECT_TRUE(PageMatches(Shot("commands-turned"), area, first.transformed(QTransform().rotate(180))));
  ChooseMenu("p", "o");  // Page, Unprocessed
  EXPECT_TRUE(PageMatches(Shot("commands-unprocessed"), area, first));
  ChooseMenu("p", "u");  // Page, Upside Down
  EXPECT_TRUE(PageMatches(Shot("commands-turned-menu"), area, first.transformed(QTransform().rotate(180))));
  ASSERT_TRUE(ClickButton(147, 7)) << "the unprocessed button";
  EXPECT_TRUE(PageMatches(Shot("commands-unprocessed-button"), area, first));

  // Fit width: the page fills the pane's width (no grey beside it); the whole page again.
  ASSERT_TRUE(ClickButton(149, 3)) << "the fit-width button";
  EXPECT_FALSE(FindPageArea(Shot("commands-width"), aspect).found);
  ChooseMenu("v", "w");  // View, Whole Page
  EXPECT_TRUE(PageMatches(Shot("commands-page"), area, first));
  ChooseMenu("v", "d");  // View, Page Width
  EXPECT_FALSE(FindPageArea(Shot("commands-width-menu"), aspect).found);
  ASSERT_TRUE(ClickButton(149, 2)) << "the whole-page button";
  const QImage whole = Shot("commands-page-button");
  EXPECT_TRUE(PageMatches(whole, area, first));

  // Actual size and the zoom dialog (its answer taken as it stands) draw the page at its own size.
  const QRect pane(270, 130, 600, 470);
  ASSERT_TRUE(ClickButton(149, 4)) << "the actual-size button";
  EXPECT_GT(DifferingPixels(whole, Shot("commands-actual"), pane), 10000);
  ChooseMenu("v", "w");
  ASSERT_TRUE(ClickButton(149, 5)) << "the zoom button";
  EXPECT_GT(DifferingPixels(whole, Shot("commands-zoom"), pane), 10000);
  ChooseMenu("v", "w");
  ChooseMenu("v", "z");  // View, Zoom...
  EXPECT_GT(DifferingPixels(whole, Shot("commands-zoom-menu"), pane), 10000);
  ChooseMenu("v", "w");

  // The dialogs of go to page (166), document structure (138) and file information (147) open
  // from their buttons (each answered by the script, which logs the dialog's name).
  ASSERT_TRUE(ClickButton(149, 8)) << "the go-to-page button";
  ASSERT_TRUE(ClickButton(146, 10)) << "the properties button";
  ASSERT_TRUE(ClickButton(146, 11)) << "the file-information button";
  for (const char* dialog : {"'166'", "'138'", "'147'"})
    EXPECT_TRUE(PumpUntil([&] { return viewer.Errors().find(dialog) != std::string::npos; }, 5000))
        << dialog << " opened\n" << viewer.Errors();
  ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
  EXPECT_NE(viewer.WaitExit(), 259u);
}

// An 80-line text and a tall TIFF page scroll under the wheel and PgDn; at a page's end PgDn
// turns to the next page; the text's miniature marks the part in view.
TEST(ViewerDesktop, PagesScrollByWheelAndKeysAndTurnAtTheirEnds) {
  {
    // Only the last line has ink: the page pane is blank until it comes into view.
    std::string text;
    for (int i = 1; i < 80; ++i) text += "\n";
    text += "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\n";
    Viewer viewer({DocumentFile("eighty.txt", text)}, ScriptOptions("eighty", "[*]\nbutton=IDOK\n"));
    const HWND frame = viewer.Frame();
    ASSERT_NE(frame, nullptr) << viewer.Errors();
    ASSERT_NE(g_viewerSession->WaitForWindow(kFrameTitle), 0u);
    PumpFor(1200);
    const QImage top = Shot("eighty-top");
    EXPECT_LT(DarkInPagePane(top), 50) << "the last line is out of view";
    qem::testing::TypeKeys(kFrameTitle, {"Next", "Next", "Next", "Next"});
    PumpFor(800);
    const QImage bottom = Shot("eighty-pgdn");
    EXPECT_GT(DarkInPagePane(bottom), 300) << "PgDn brings the last line into view";
    // The marker beside the miniature (x 30 to 45 of the left pane) has moved.
    EXPECT_GT(DifferingPixels(top, bottom, QRect(32, 130, 16, 480)), 100) << "the marker follows";
    qem::testing::TypeKeys(kFrameTitle, {"Home"});
    PumpFor(600);
    EXPECT_LT(DarkInPagePane(Shot("eighty-home")), 50);
    g_viewerSession->MoveTo(560, 360);
    for (int i = 0; i < 40; ++i) qem::testing::RunCommand({"xdotool", "click", "5"});
    PumpFor(800);
    EXPECT_GT(DarkInPagePane(Shot("eighty-wheel")), 300) << "the wheel brings the last line into view";
    ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
    EXPECT_NE(viewer.WaitExit(), 259u);
  }
  // Two tall pages: the first white with a black bar at its bottom, the second red at its top.
  const std::string tiff = qem::testing::TempPath("tall.tif");
  PeerFile("tall.tif", {"convert", "(", "-size", "300x1500", "xc:white", "-fill", "black", "-draw",
                        "rectangle 20,1380 280,1480", ")", "(", "-size", "300x1500", "xc:white", "-fill",
                        "red", "-draw", "rectangle 20,20 280,200", ")", tiff});
  Viewer viewer({tiff}, ScriptOptions("tall", "[*]\nbutton=IDOK\n"));
  const HWND frame = viewer.Frame();
  ASSERT_NE(frame, nullptr) << viewer.Errors();
  ASSERT_NE(g_viewerSession->WaitForWindow(kFrameTitle), 0u);
  PumpFor(1200);
  ChooseMenu("v", "d");  // fit width: the page is five panes tall
  EXPECT_LT(DarkInPagePane(Shot("tall-top")), 50) << "the bottom is out of view";
  qem::testing::TypeKeys(kFrameTitle, {"End"});
  PumpFor(600);
  EXPECT_GT(DarkInPagePane(Shot("tall-end")), 2000) << "the bottom in view";
  qem::testing::TypeKeys(kFrameTitle, {"Home"});
  PumpFor(600);
  // PgDn a pane at a time: the bottom comes into view, then the next page's top.
  bool bottomSeen = false, turned = false;
  for (int i = 0; i < 14 && !turned; ++i) {
    qem::testing::TypeKeys(kFrameTitle, {"Next"});
    PumpFor(500);
    const QImage paged = Shot("tall-pgdn");
    turned = RedInPagePane(paged) > 2000;
    if (!turned && DarkInPagePane(paged) > 2000) bottomSeen = true;
  }
  EXPECT_TRUE(bottomSeen) << "PgDn reaches the bottom";
  EXPECT_TRUE(turned) << "PgDn at the end shows the next page's top";
  qem::testing::TypeKeys(kFrameTitle, {"Prior"});
  PumpFor(800);
  EXPECT_GT(DarkInPagePane(Shot("tall-back")), 2000) << "PgUp at the top shows the previous page's end";
  qem::testing::TypeKeys(kFrameTitle, {"Home"});
  PumpFor(600);
  g_viewerSession->MoveTo(560, 360);
  bool wheeledToTheEnd = false;
  for (int batch = 0; batch < 20 && !wheeledToTheEnd; ++batch) {
    for (int i = 0; i < 3; ++i) qem::testing::RunCommand({"xdotool", "click", "5"});
    PumpFor(300);
    wheeledToTheEnd = DarkInPagePane(Shot("tall-wheel")) > 2000;
  }
  EXPECT_TRUE(wheeledToTheEnd) << "the wheel brings the bottom into view";
  ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
  EXPECT_NE(viewer.WaitExit(), 259u);
}

// Print Direct (button and menu) and Print (menu, its dialog confirmed) send the text to the
// private cupsd's PDF printer, whose PDF pdftotext reads back; Print Preview opens its window.
TEST(ViewerDesktop, PrintsTheTextToTheCupsPdfPrinter) {
  if (!qem::testing::CupsAvailable()) GTEST_SKIP() << "cupsd is not installed";
  qem::testing::CupsServer cups;
  cups.AddPdfPrinter("ViewerPdf", true);
  const std::string text = "Angebot Nummer 4711\nZweite Zeile des Angebots\n";
  Viewer viewer({DocumentFile("print.txt", text)},
                ScriptOptions("print", "[qemPrintDialog]\nbutton=IDOK\n[qemPrintPreview]\nbutton=IDCANCEL\n"));
  const HWND frame = viewer.Frame();
  ASSERT_NE(frame, nullptr) << viewer.Errors();
  ASSERT_NE(g_viewerSession->WaitForWindow(kFrameTitle), 0u);
  PumpFor(1200);
  ASSERT_TRUE(ClickButton(146, 6)) << "the print-direct button";
  ASSERT_TRUE(cups.WaitForJobs(1)) << viewer.Errors();
  ChooseMenu("f", "p");  // File, Print...: the dialog confirmed by the script
  ASSERT_TRUE(cups.WaitForJobs(2)) << viewer.Errors();
  ChooseMenu("f", "d");  // File, Print Direct
  ASSERT_TRUE(cups.WaitForJobs(3)) << viewer.Errors();
  for (const std::string& job : cups.JobFiles()) {
    const auto read = qem::testing::RunCommand({"pdftotext", job, "-"});
    EXPECT_NE(read.output.find("Angebot Nummer 4711"), std::string::npos) << read.output;
    EXPECT_NE(read.output.find("Zweite Zeile des Angebots"), std::string::npos) << read.output;
  }
  ChooseMenu("f", "v");  // File, Print Preview
  EXPECT_TRUE(PumpUntil([&] { return viewer.Errors().find("qemPrintPreview") != std::string::npos; }, 10000))
      << viewer.Errors();
  ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
  EXPECT_NE(viewer.WaitExit(), 259u);
}

// A queue whose driver takes no PDF: CUPS refuses the job, and the viewer says so, naming the
// printer and CUPS's reason, where before the job just vanished.
TEST(ViewerDesktop, APrintJobTheCupsQueueRefusesIsSaid) {
  if (!qem::testing::CupsAvailable()) GTEST_SKIP() << "cupsd is not installed";
  qem::testing::CupsServer cups;
  cups.AddRefusingPrinter("ViewerRefusing", true);
  Viewer viewer({DocumentFile("refused.txt", "Angebot Nummer 4711\n")},
                ScriptOptions("refused", "[]\nbutton=IDOK\n"));
  const HWND frame = viewer.Frame();
  ASSERT_NE(frame, nullptr) << viewer.Errors();
  ASSERT_NE(g_viewerSession->WaitForWindow(kFrameTitle), 0u);
  PumpFor(1200);
  ChooseMenu("f", "d");  // File, Print Direct
  EXPECT_TRUE(PumpUntil([&] { return viewer.Errors().find("ViewerRefusing") != std::string::npos; },
                        15000))
      << viewer.Errors();
  const std::string errors = viewer.Errors();
  // The viewer's language here is English; CUPS names the format it refused.
  EXPECT_NE(errors.find("The printer ViewerRefusing refused the print job: "), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("document-format \"application/pdf\""), std::string::npos) << errors;
  EXPECT_TRUE(cups.JobFiles().empty());
  ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
  EXPECT_NE(viewer.WaitExit(), 259u);
}

// The start-up warning about bytes outside any TIFF structure belongs to the frame: under a
// window manager it stands above the frame, also after a click on the frame's title bar, and
// once it is closed the frame shows the page.
TEST(ViewerDesktop, TheStartWarningStandsAboveTheFrameUnderAWindowManager) {
  if (qem::testing::RunCommand({"sh", "-c", "command -v openbox"}).exitCode != 0)
    GTEST_SKIP() << "openbox missing";
  const std::string tiff = TwoPageTiff();
  const QImage reference(QString::fromStdString(
      PeerFile("tiff-page-1.png", {"convert", tiff + "[0]", qem::testing::TempPath("tiff-page-1.png")})));
  ASSERT_FALSE(reference.isNull());
  const std::string stray =
      DocumentFile("stray-bytes.tif", qem::testing::ReadFileOrEmpty(tiff) + std::string(3000, 'G'));
  g_viewerSession->StartWindowManager();
  struct WindowManagerStop {
    ~WindowManagerStop() { g_viewerSession->StopWindowManager(); }
  } stop;
  Viewer viewer({stray});
  const HWND frame = viewer.Frame();
  ASSERT_NE(frame, nullptr) << viewer.Errors();
  unsigned long frameWindow = 0, box = 0;
  ASSERT_TRUE(PumpUntil([&] {
    frameWindow = qem::testing::VisibleWindow(kFrameTitle);
    box = qem::testing::VisibleWindow("^Varentek Quillbox$");
    return frameWindow != 0 && box != 0;
  })) << viewer.Errors();
  EXPECT_TRUE(PumpUntil([&] { return g_viewerSession->StackedAbove(box, frameWindow); }, 5000))
      << "the warning lies under the frame";
  g_viewerSession->ClickTitleBar(frameWindow);
  PumpFor(800);
  EXPECT_TRUE(g_viewerSession->StackedAbove(box, frameWindow)) << "a click on the frame buried the warning";
  qem::testing::RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(box)});
  qem::testing::RunCommand({"xdotool", "key", "Return"});
  ASSERT_TRUE(PumpUntil([&] { return qem::testing::VisibleWindow("^Varentek Quillbox$") == 0; }, 5000));
  PumpFor(800);
  const QImage shot = Shot("stray-bytes-after-warning");
  EXPECT_TRUE(PageMatches(shot, FindPageArea(shot, 400.0 / 300.0), reference)) << "the page is drawn";
  ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
  EXPECT_NE(viewer.WaitExit(), 259u);
}

// Without any printer, Print Direct and Print (its dialog confirmed) say that no printer could
// be used and why, where the job used to vanish without a word.
TEST(ViewerDesktop, PrintingWithoutAPrinterIsSaid) {
  Viewer::Options options =
      ScriptOptions("no-printer", "[qemPrintDialog]\nbutton=IDOK\n[]\nbutton=IDOK\n[]\nbutton=IDOK\n");
  options.environment.push_back("CUPS_SERVER=" + qem::testing::TempPath("no-cupsd.sock"));
  Viewer viewer({DocumentFile("no-printer.txt", "Angebot Nummer 4711\n")}, options);
  const HWND frame = viewer.Frame();
  ASSERT_NE(frame, nullptr) << viewer.Errors();
  ASSERT_NE(g_viewerSession->WaitForWindow(kFrameTitle), 0u);
  PumpFor(1200);
  const std::string said = "No printer could be used: no printer is set up on this computer.";
  const auto count = [&] {
    const std::string errors = viewer.Errors();
    int n = 0;
    for (std::size_t at = errors.find(said); at != std::string::npos; at = errors.find(said, at + 1)) ++n;
    return n;
  };
  ChooseMenu("f", "d");  // File, Print Direct
  EXPECT_TRUE(PumpUntil([&] { return count() == 1; }, 10000)) << viewer.Errors();
  ChooseMenu("f", "p");  // File, Print...
  EXPECT_TRUE(PumpUntil([&] { return count() == 2; }, 10000)) << viewer.Errors();
  ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
  EXPECT_NE(viewer.WaitExit(), 259u);
}

// A German viewer: Qt's own open dialog reads German; UTF-8 umlauts show as the code page's do,
// without a warning.
// The status bar's idle text, "Ready" with English chosen and "Bereit" with German, drawn in its
// strip at the frame's bottom at start and again after a menu was opened and closed.
TEST(ViewerDesktop, TheStatusBarSaysReadyInTheLanguageChosen) {
  const struct {
    const char* name;
    const char* library;
    const char* code;
    const char* fileMenu;  // its key: "&File", "&Datei"
  } cases[] = {{"status-eng", "engView.so", "eng", "alt+f"},
               {"status-deu", "deuView.so", "deu", "alt+d"}};
  std::vector<QImage> strips;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnInstallation installation(c.name, {c.library}, c.code);
    Viewer::Options options = ScriptOptions(c.name, "[*]\nbutton=IDOK\n");
    options.program = installation.Program();
    Viewer viewer({DocumentFile(std::string(c.name) + ".txt", "Text\n")}, options);
    const HWND frame = viewer.Frame();
    ASSERT_NE(frame, nullptr) << viewer.Errors();
    const unsigned long window = g_viewerSession->WaitForWindow(kFrameTitle);
    ASSERT_NE(window, 0u);
    PumpFor(1200);
    const auto geometry = qem::testing::RunCommand(
        {"xdotool", "getwindowgeometry", "--shell", std::to_string(window)});
    int x = 0, y = 0, width = 0, height = 0;
    for (const QString& line : QString::fromStdString(geometry.output).split('\n')) {
      const int value = line.section('=', 1).toInt();
      if (line.startsWith("X=")) x = value;
      if (line.startsWith("Y=")) y = value;
      if (line.startsWith("WIDTH=")) width = value;
      if (line.startsWith("HEIGHT=")) height = value;
    }
    ASSERT_GT(width, 200) << geometry.output;
    const QRect strip(x + 2, y + height - 22, 200, 20);
    const auto dark = [&](const std::string& shot) {
      const QImage image = Shot(std::string(c.name) + "-" + shot).copy(strip);
      int n = 0;
      for (int i = 0; i < image.height(); ++i)
        for (int j = 0; j < image.width(); ++j) n += qGray(image.pixel(j, i)) < 100;
      return std::make_pair(n, image);
    };
    const auto [atStart, image] = dark("start");
    EXPECT_GT(atStart, 20) << "no text in the status bar";
    strips.push_back(image);
    qem::testing::TypeKeys(kFrameTitle, {c.fileMenu, "Down", "Escape", "Escape"});
    PumpFor(900);
    EXPECT_GT(dark("menu").first, 20) << "the text is gone after a menu";
    ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
    EXPECT_NE(viewer.WaitExit(), 259u);
  }
  ASSERT_EQ(strips.size(), 2u);
  EXPECT_NE(strips[0], strips[1]) << "\"Ready\" and \"Bereit\" look alike";
}

TEST(ViewerDesktop, GermanDialogsAndUtf8Texts) {
  {
    OwnInstallation installation("german-dialogs", {"deuView.so"}, "deu");
    Viewer viewer({}, [&] {
      Viewer::Options options;
      options.program = installation.Program();
      return options;
    }());
    const HWND frame = viewer.Frame();
    ASSERT_NE(frame, nullptr) << viewer.Errors();
    ASSERT_NE(g_viewerSession->WaitForWindow(kFrameTitle), 0u);
    PumpFor(800);
    ChooseMenu("d", "f");  // Datei, Öffnen...
    PumpUntil([] { return qem::testing::VisibleWindow("^\xC3\x96" "ffnen$") != 0; }, 10000);
    const unsigned long dialog = qem::testing::VisibleWindow("^\xC3\x96" "ffnen$");
    EXPECT_NE(dialog, 0u) << "Qt's open dialog is titled in German";
    if (dialog) {
      qem::testing::RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(dialog)});
      qem::testing::RunCommand({"xdotool", "key", "Escape"});
    }
    PumpFor(500);
    ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
    EXPECT_NE(viewer.WaitExit(), 259u);
  }
  // The same umlauts as UTF-8 (with and without its mark) and in the Windows code page draw the
  // same page; UTF-8 read byte by byte would draw two wrong letters for each.
  const auto shownText = [](const std::string& name, const std::string& bytes) {
    Viewer viewer({DocumentFile(name, bytes)}, ScriptOptions(name, "[*]\nbutton=IDOK\n"));
    const HWND frame = viewer.Frame();
    EXPECT_NE(frame, nullptr) << viewer.Errors();
    PumpFor(1200);
    const QImage shot = Shot(name);
    EXPECT_EQ(viewer.Errors().find("button"), std::string::npos) << "no warning: " << viewer.Errors();
    if (frame) PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_NE(viewer.WaitExit(), 259u);
    return shot;
  };
  const QImage codePage = shownText("ansi.txt", "Gr\xFC\xDF" "e aus K\xF6ln \xC4\xD6\xDC\n");
  const QImage utf8 = shownText("utf8.txt", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xC3\x84\xC3\x96\xC3\x9C\n");
  const QImage marked = shownText("utf8-mark.txt", "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xC3\x84\xC3\x96\xC3\x9C\n");
  const QRect pane(270, 130, 600, 470);
  EXPECT_GT(DarkInPagePane(utf8), 100) << "the text is drawn";
  EXPECT_EQ(DifferingPixels(codePage, utf8, pane), 0) << "UTF-8 shows the umlauts";
  EXPECT_EQ(DifferingPixels(codePage, marked, pane), 0) << "the mark is not shown";
}
