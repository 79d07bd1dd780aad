// The staged tenmark signing the bid as a person does it on a private X display, on the staged
// road from a private installation (job server, kernel host, the soft token; the kernel's dialogs
// answered by the road's dialog script): Extras, Sign contract documents, Continue in the signing
// dialog. The new signature entry shows the valid icon in a kept screenshot, and the saved
// package holds it under the bid's signature folder.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"
#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/sync.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"
#include "testing/pki/revocation_lists.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::RunCommand;

// The kernel's certificate choice takes the soft token's single certificate without showing it.
constexpr DWORD kOptionTakeSingleCertificate = 0x3;

bool WaitFor(const std::function<bool()>& condition, int ms) {
  const auto start = std::chrono::steady_clock::now();
  while (!condition()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

bool WindowShown(const std::string& pattern) {
  return RunCommand({"xdotool", "search", "--onlyvisible", "--name", pattern}).exitCode == 0;
}

// Pixels of the valid signature icon's green plate, also as tinted for a selected row (the tree's
// other icons are of other colours) in the window's part below the toolbar.
int ValidIconPixels(const QImage& image) {
  int count = 0;
  for (int y = 60; y < image.height() - 30; ++y)
    for (int x = 0; x < 500 && x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      count += qGreen(p) > 130 && qGreen(p) - qRed(p) > 90 && qGreen(p) - qBlue(p) > 90;
    }
  return count;
}

// The signature entries' names in the package, from unzip's listing.
std::vector<std::string> SignatureEntries(const std::string& package) {
  std::vector<std::string> names;
  const std::string listing = RunCommand({"unzip", "-Z1", package}).output;
  const std::regex entry("^signature/heftung2/([0-9A-Fa-f]{40}\\.[0-9]+)$");
  std::smatch match;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    const std::string line = listing.substr(start, end - start);
    if (std::regex_match(line, match, entry)) names.push_back(match[1]);
    start = end + 1;
  }
  return names;
}

class TenmarkSignDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_session = std::make_unique<qem::testing::XSession>(1024, 768);
    s_installation = std::make_unique<qem::testing::PrivateInstallation>(
        QEM_STAGE, (qem::testing::TestTempDir() / "sign-installation").string());
    s_road = std::make_unique<qem::testing::StagedRoad>(
        s_installation->Folder(), (qem::testing::TestTempDir() / "road").string(),
        std::vector<std::pair<DWORD, DWORD>>{{kOptionTakeSingleCertificate, 1}});
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    s_container = s_road->SoftTokenContainer();
    // The CAs' next lists, issued after the signing, so the check right after it establishes
    // every status.
    s_lists = !qem::testing::PublishNextRevocationLists(qem::testing::PkiDir(), s_installation->Folder() + "/Data/CRLs",
                                                        (qem::testing::TestTempDir() / "ca-work").string(),
                                                        std::time(nullptr) + 120)
                   .empty();
  }
  static void TearDownTestSuite() {
    if (s_road) {
      EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    }
    s_road.reset();
    s_installation.reset();
    s_session.reset();
  }

  void SetUp() override {
    ASSERT_FALSE(s_container.empty()) << "the soft token's key never appeared";
    ASSERT_TRUE(s_lists) << "no revocation lists";
    // No update check against the network.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\pelmoware\\ten-mark", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char url[] = "https://127.0.0.1:1/release.txt";
    RegSetValueExA(key, "releaseInfoUrl", 0, REG_SZ, reinterpret_cast<const BYTE*>(url), sizeof url);
    RegCloseKey(key);
  }
  void TearDown() override {
    if (!m_program) return;
    if (WaitForSingleObject(m_program, 0) != WAIT_OBJECT_0) platform::EndProcess(m_pid, 1000);
    CloseHandle(m_program);
  }

  // The bid: a form with the bid's total as its text, a price sheet, a note in the award part.
  void MakePackage() {
    const std::string form = m_files.File("Angebot.pdf");
    const auto made = RunCommand({"python3", MAKE_FIELD_FORM_SCRIPT, form, "an_summe_angebot=1.234,56"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string table = m_files.File("content.xml");
    std::ofstream(table, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content>"
           "<verfahren><flag>2</flag></verfahren>"  // the contract documents may be signed
           "<formulartext><destination>heftung2/Angebot.pdf</destination></formulartext>"
           "<ausschreibung><massnahme_nr>M-17</massnahme_nr><lv_nr>4711</lv_nr></ausschreibung>"
           "<structure><file><name>heftung1</name><file><name>note.txt</name><dattyp>0</dattyp></file></file>"
           "<file><name>heftung2</name><file><name>Angebot.pdf</name><dattyp>13</dattyp></file>"
           "<file><name>Preise.pdf</name><dattyp>0</dattyp></file></file></structure></content>\n";
    const auto packed = RunCommand({"python3", MAKE_PACKAGE_SCRIPT, m_package, "--content", table, "heftung1/note.txt=n",
                                    "heftung2/Angebot.pdf=@" + form, "heftung2/Preise.pdf=%PDF-1.4 P"});
    ASSERT_EQ(packed.exitCode, 0) << packed.output;
  }
  void Start() {
    HANDLE errors = CreateFileA(m_errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    platform::SpawnOptions options;
    options.standardError = errors;
    // The program's own dialogs are the person's; the kernel's stay with the road's script.
    options.environment = {"QEM_DIALOG_SCRIPT="};
    m_program = platform::SpawnProcess({s_installation->Folder() + "/tenmark", m_package}, options, &m_pid);
    CloseHandle(errors);
    ASSERT_NE(m_program, nullptr);
    ASSERT_NE(s_session->WaitForWindow("^ten-mark \\[", 20000), 0u) << Errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
  }
  QImage Shot(const std::string& name) {
    const std::string shot = qem::testing::TempPath(name);
    s_session->Screenshot(shot);
    const fs::path kept = fs::path(QEM_SCREENSHOT_DIR) / name;
    fs::create_directories(kept.parent_path());
    fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
    return QImage(QString::fromStdString(shot));
  }
  std::string Errors() const { return qem::testing::ReadFileOrEmpty(m_errors); }

  static inline std::unique_ptr<qem::testing::XSession> s_session;
  static inline std::unique_ptr<qem::testing::PrivateInstallation> s_installation;
  static inline std::unique_ptr<qem::testing::StagedRoad> s_road;
  static inline std::string s_container;
  static inline bool s_lists = false;
  qem::testing::TempFolder m_files{"sign-files"};
  std::string m_package = m_files.File("Bid.tenmark");
  std::string m_errors = qem::testing::TempPath("tenmark_sign.err");
  HANDLE m_program = nullptr;
  DWORD m_pid = 0;
};

TEST_F(TenmarkSignDesktop, SignContractDocumentsAddsAValidSignatureEntry) {
  MakePackage();
  Start();
  ASSERT_EQ(ValidIconPixels(Shot("tenmark_sign_before.png")), 0) << "no signature before";

  // The Extras menu title sits right of File and Edit in the menu bar; S is the signing's key.
  s_session->Click(101, 8, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  Shot("tenmark_sign_extras.png");
  s_session->Key("s");
  // The signing dialog is captioned with the package's path.
  ASSERT_NE(s_session->WaitForWindow("^/.*Bid\\.tenmark$", 10000), 0u) << Errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Shot("tenmark_sign_dialog.png");
  s_session->Key("Return");  // Continue is the dialog's default button

  QImage signedShot;
  const bool shown = WaitFor(
      [&] {
        signedShot = Shot("tenmark_signed.png");
        return ValidIconPixels(signedShot) > 40;
      },
      60000);
  ASSERT_TRUE(shown) << "the new entry with the valid icon; " << Errors();
  EXPECT_FALSE(WindowShown("^/.*Bid\\.tenmark$")) << "the dialog closed";
  EXPECT_FALSE(WindowShown("^Sign$")) << "no warning box";

  // Saved (the toolbar's Save, second from the left), the package holds the entry named after
  // the signer's certificate.
  s_session->Click(96, 45, 1);
  std::vector<std::string> entries;
  EXPECT_TRUE(WaitFor(
      [&] {
        entries = SignatureEntries(m_package);
        return !entries.empty();
      },
      20000))
      << RunCommand({"unzip", "-Z1", m_package}).output << Errors();
  Shot("tenmark_sign_saved.png");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].ends_with(".1")) << entries[0];
}

}  // namespace
