// The version dialog's texts over the test's registry: the staged kernel's record, fixture
// libraries with the certified versions, the catalogue file, the four languages.
#include "desktop/version_dialog/version_info.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "desktop/version_dialog/version_dialog.h"
#include "platform/os/registry.h"
#include "platform/os/version_record.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::version_dialog::Language;

// Writes the value the dialog's reader looks up, with its terminating null counted in the size. A
// failed ASSERT leaves only this helper, not the calling test.
void SetInstallDir(const std::string& folder) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox", &key), ERROR_SUCCESS);
  RegSetValueExA(key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>(folder.size() + 1));
  RegCloseKey(key);
}

// Each test gets its own installation folder and starts without the Quillbox key, so a test that
// wants an installation found must call SetInstallDir itself.
class VersionInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_install.path() / "Data");
    // The result is ignored because the key may not exist yet.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox");
  }
  void Kernel(const char* fixture) {
    // Overwriting is needed because one test swaps the kernel between two reads.
    fs::copy_file(fixture, m_install.File("qemSEMk.so"), fs::copy_options::overwrite_existing);
  }
  CqemKernelVersionInfo Read(Language language = Language::German) {
    CqemKernelVersionInfo info;
    info.Read(language);
    return info;
  }
  qem::testing::TempFolder m_install{"installation"};
};

TEST_F(VersionInfoTest, TheStagedKernelsFourPartVersionAndTheCatalogue) {
  Kernel(QEM_STAGED_KERNEL);
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // Read opens it.
  std::ofstream(m_install.File("Data/qemAlgCat.ini"))
      << "[General]\nDescription=Algorithmenkatalog 2024\nVersion=1.7\n";
  // The slash is added on purpose: the folder expected below has none, so Read must drop it.
  SetInstallDir(m_install.path().string() + "/");
  const auto info = Read();
  EXPECT_TRUE(info.m_bInstalled);
  EXPECT_EQ(info.m_installFolder, m_install.path().string());
  // The expected version comes from the staged file's own record, so the test holds for whatever
  // version is staged.
  const auto record = platform::ReadVersionRecord(QEM_STAGED_KERNEL);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(info.m_versionText, record->values.at("FileVersion"));
  // Description and version are joined with CR LF; the dialog later turns this into a plain line
  // break.
  EXPECT_EQ(info.m_catalogueText, "Algorithmenkatalog 2024\r\n1.7");
  EXPECT_EQ(info.m_installLabel, "Der Installationspfad zu Varentek Quillbox lautet:");
}

TEST_F(VersionInfoTest, FailuresBecomeTheDialogsTexts) {
  struct Case {
    const char* name;
    std::string installDir;  // empty: none
    bool kernel;
    std::string catalogue;
    std::string folder, version, catalogueText;
  };
  const std::string dir = m_install.path().string();
  // The failures are independent: without a kernel file the catalogue is still read, and a
  // catalogue lacking its version counts as not found as a whole. The long path has 1 + 257 = 258
  // characters, 259 bytes with the null, and is treated like no installation at all.
  const Case cases[] = {
      {"no installation", "", false, "", "Kein Installationspfad zu Varentek Quillbox gefunden!",
       "invalid version", "nicht gefunden"},
      {"a value of 259 bytes", "/" + std::string(257, 'x'), false, "",
       "Kein Installationspfad zu Varentek Quillbox gefunden!", "invalid version",
       "nicht gefunden"},
      {"no kernel file", dir, false, "[General]\nDescription=D\nVersion=1\n", dir,
       "invalid version", "D\r\n1"},
      {"a catalogue without its version", dir, true, "[General]\nDescription=D\n", dir, "",
       "nicht gefunden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left behind, since all cases share one folder and one registry
    // key. fs::remove accepts a file that is not there.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox");
    fs::remove(m_install.File("qemSEMk.so"));
    fs::remove(m_install.File("Data/qemAlgCat.ini"));
    if (!c.installDir.empty()) SetInstallDir(c.installDir);
    if (c.kernel) Kernel(QEM_KERNEL_2512);
    if (!c.catalogue.empty()) std::ofstream(m_install.File("Data/qemAlgCat.ini")) << c.catalogue;
    const auto info = Read();
    EXPECT_EQ(info.m_installFolder, c.folder);
    // An empty expectation means that the version is not checked in this case.
    if (!c.version.empty()) {
      EXPECT_EQ(info.m_versionText, c.version);
    }
    EXPECT_EQ(info.m_catalogueText, c.catalogueText);
  }
}

TEST_F(VersionInfoTest, TheCertifiedVersionGetsItsStatementAndABuildTextNone) {
  SetInstallDir(m_install.path().string());
  fs::copy_file(QEM_DS3_2514, m_install.File("qem2ds3.so"));
  Kernel(QEM_KERNEL_2512);
  const std::string statement = qem::version_dialog::kStatementB;
  EXPECT_EQ(Read().m_versionText, "2.5.1.2" + statement);
  Kernel(QEM_KERNEL_2512_BUILD);
  EXPECT_EQ(Read().m_versionText, "2.5.1.2 Build 77");
}

TEST_F(VersionInfoTest, TheLanguagesTablesAndTheDialogsControls) {
  SetInstallDir(m_install.path().string());
  Kernel(QEM_KERNEL_2512);
  setenv("LANG", "en_GB.UTF-8", 1);
  // LC_ALL and LC_MESSAGES take precedence over LANG, so values from the caller's environment
  // could hide the ones set here.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  EXPECT_EQ(InterfaceLanguage(), Language::English);
  setenv("LANG", "it_IT.UTF-8", 1);
  EXPECT_EQ(InterfaceLanguage(), Language::Italian);
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(InterfaceLanguage(), Language::German);
  // A locale that names no language falls back to German.
  setenv("LANG", "C", 1);
  EXPECT_EQ(InterfaceLanguage(), Language::German);

  // Must be set before the QApplication is constructed, which chooses its platform then; this way
  // the test needs no display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QApplication keeps references to argc and argv, so they must live at least as long as it does.
  static int argc = 1;
  static char name[] = "version_dialog_tests";
  static char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  const auto info = Read(Language::English);
  CqemVersionDialog dialog(info, Language::English);
  EXPECT_EQ(dialog.windowTitle(), "Varentek Quillbox: Version");
  // Finds a control by its id, whichever of the three widget types it has; an absent one yields
  // "missing", which shows up in the failed comparison instead of a null access.
  auto text = [&](const char* id) {
    if (auto* edit = dialog.findChild<QPlainTextEdit*>(id)) return edit->toPlainText();
    if (auto* label = dialog.findChild<QLabel*>(id)) return label->text();
    if (auto* button = dialog.findChild<QPushButton*>(id)) return button->text();
    return QString("missing");
  };
  EXPECT_EQ(text("1003"), "The installation path for Varentek Quillbox is:");
  EXPECT_EQ(text("1000"), QString::fromStdString(m_install.path().string()));
  EXPECT_EQ(text("1002"), "The version number of the base components is:");
  EXPECT_EQ(text("1001"), "2.5.1.2");
  EXPECT_EQ(text("1004"), "Description of the catalog file:");
  // No catalogue file was written in this test.
  EXPECT_EQ(text("1007"), "not found");
  EXPECT_EQ(text("1"), "&Quit");
}

}  // namespace
