// The manager's sheets over the staged options server in the test's registry: the algorithm
// page with options of either usage, the installed components page over a folder of staged
// binaries, and both sheet commands answered by the dialog script.
#include "kernel/dialogs/manager_sheet.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/result_codes.h"
#include "core/config/options_client.h"
#include "kernel/dialogs/algorithm_page.h"
#include "kernel/dialogs/components_page.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "platform/automation/apartment.h"
#include "platform/os/registry.h"
#include "platform/os/version_record.h"
#include "platform/ui/qt/dialog_script.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::DialogScript;
using platform::ui::DialogStep;

constexpr char kOptionsKey[] = "SOFTWARE\\Quillbox\\Options";

void SetMachineDword(const std::string& key, const char* value, DWORD data) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, key.c_str(), &handle), ERROR_SUCCESS);
  RegSetValueExA(handle, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
  RegCloseKey(handle);
}

std::string OptionKey(DWORD id) {
  char name[16];
  std::snprintf(name, sizeof name, "0x%08X", static_cast<unsigned>(id));
  return std::string(kOptionsKey) + "\\" + name;
}

// A number option of the store: VT_I4, the value, the same usage for administrator and user.
void NumberOption(DWORD id, DWORD value, DWORD usage) {
  SetMachineDword(OptionKey(id), "Type", 3);
  SetMachineDword(OptionKey(id), "Value", value);
  SetMachineDword(OptionKey(id), "Admin", usage);
  SetMachineDword(OptionKey(id), "User", usage);
}

class ManagerSheet : public DialogTest {
 protected:
  static void SetUpTestSuite() {
    const auto run = qem::testing::RunCommand({QEM_OPTIONS_SERVER_PATH, "-RegServer"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    platform::RegistryReset();
  }
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kOptionsKey);
    RegDeleteTreeA(HKEY_CURRENT_USER, kOptionsKey);
    SetMachineDword(kOptionsKey, "Admin", 0);
    SetMachineDword(kOptionsKey, "User", 0);
    NumberOption(0x57, 1, 1);
    NumberOption(0x50, 1215, 1);     // MD5: no longer offered
    NumberOption(0x51, 1330, 0);     // locked by the administrator
    NumberOption(0x52, 1404, 1);
    fs::create_directories(m_clientFolder.path());
  }
  void TearDown() override {
    DialogScript::Deactivate();
    m_client.reset();
    CoUninitialize();
    DialogTest::TearDown();
  }
  // A client in server mode (no registry script in its folder); a fresh one asks anew.
  CqemOptionsClient& Client() {
    CqemOptionsPlaces places;
    places.libraryFolder.SetText((m_clientFolder.path().string() + "/").c_str());
    places.programFile.SetText("/nonexistent/manager_sheet_tests");
    m_client = std::make_unique<CqemOptionsClient>(places);
    return *m_client;
  }
  DWORD Read(DWORD id) {
    CqemOptionsClient& client = Client();
    DWORD value = 0;
    EXPECT_TRUE(CqemSucceeded(client.GetDword(id, value))) << std::hex << id;
    return value;
  }

  qem::testing::TempFolder m_clientFolder{"client"};
  std::unique_ptr<CqemOptionsClient> m_client;
};

TEST_F(ManagerSheet, TheAlgorithmPageShowsUsageAndWritesOnlyWhatTheUserMayChange) {
  CqemDlgPpPropAlgs page(nullptr, &Client());
  EXPECT_EQ(page.DigestCombo()->currentData().toUInt(), 1212u) << "MD5 shows as SHA-1";
  EXPECT_TRUE(page.DigestCombo()->isEnabled());
  EXPECT_EQ(page.CipherCombo()->currentData().toUInt(), 1330u);
  EXPECT_FALSE(page.CipherCombo()->isEnabled()) << "usage bit 0 clear";
  EXPECT_EQ(page.ModeCombo()->currentData().toUInt(), 1404u);
  EXPECT_TRUE(page.ModeCombo()->isEnabled());

  // The locked cipher's combo changed anyway (before a refresh): it is still not written.
  page.CipherCombo()->setCurrentIndex(2);  // AES-256
  page.ModeCombo()->setCurrentIndex(3);    // OFB
  page.OnApply();
  EXPECT_EQ(Read(0x50), 1212u) << "written back as SHA-1";
  EXPECT_EQ(Read(0x51), 1330u) << "the locked option is never written";
  EXPECT_EQ(Read(0x52), 1408u);
}

TEST_F(ManagerSheet, TheAlgorithmPagesRulesForChoicesNotOfferedAndTripleDes) {
  NumberOption(0x57, 0, 1);
  NumberOption(0x51, 1304, 1);
  CqemDlgPpPropAlgs page(nullptr, &Client());
  EXPECT_EQ(page.DigestCombo()->count(), 1) << "only the entry that offers no choice";
  EXPECT_FALSE(page.DigestCombo()->isEnabled());
  EXPECT_EQ(page.ModeCombo()->currentData().toUInt(), 1402u) << "triple DES forces CBC";
  EXPECT_FALSE(page.ModeCombo()->isEnabled());
  page.CipherCombo()->setCurrentIndex(0);
  page.OnCipherChanged();
  EXPECT_TRUE(page.ModeCombo()->isEnabled());
  page.OnApply();
  EXPECT_EQ(Read(0x50), 1215u) << "no digest is written when the choice is not offered";
  EXPECT_EQ(Read(0x51), 1330u);
}

TEST_F(ManagerSheet, TheComponentsPageListsEveryFileWithAVersionRecord) {
  qem::testing::TempFolder folder("installation");
  fs::create_directories(folder.path());
  for (const char* file : {"qemSEMk.so", "qemTray", "qemTrayLib.so"})
    fs::copy_file(std::string(QEM_STAGE) + "/" + file, folder.path() / file);
  std::ofstream(folder.File("readme.txt")) << "not a component\n";
  fs::copy_file("/bin/true", folder.path() / "foreign");  // an ELF file without a record
  CqemDlgPpPropQem page(nullptr, folder.path().string());
  ASSERT_EQ(page.List()->topLevelItemCount(), 3);
  const char* names[] = {"qemSEMk.so", "qemTray", "qemTrayLib.so"};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(names[row]);
    const QTreeWidgetItem* item = page.List()->topLevelItem(row);
    EXPECT_EQ(item->text(0).toStdString(), names[row]);
    const auto record = platform::ReadVersionRecord(folder.File(names[row]));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(item->text(1).toStdString(), record->values.at("FileVersion"));
  }
  EXPECT_EQ(page.List()->currentItem(), page.List()->topLevelItem(0));
  qem::testing::TempFolder empty("empty");
  fs::create_directories(empty.path());
  CqemDlgPpPropQem none(nullptr, empty.path().string());
  EXPECT_EQ(none.List()->topLevelItemCount(), 0);
  EXPECT_EQ(none.List()->currentItem(), nullptr);
}

TEST_F(ManagerSheet, TheSheetCommandsRunTheirSheetsAndOkApplies) {
  DialogScript::Activate(DialogScript({DialogStep{"", {}, "IDOK"}}));
  EXPECT_EQ(CqemShowManagerSheet(nullptr, 0x1700, &Client()), 1);
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(Read(0x50), 1212u) << "OK applied the algorithm page";

  // The product information sheet: its components page over the kernel's folder.
  DialogScript::Activate(DialogScript({DialogStep{"", {}, "IDOK"}}));
  EXPECT_EQ(CqemShowManagerSheet(nullptr, 0x1600, &Client()), 1);
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(CqemShowManagerSheet(nullptr, 0x1900, &Client()), 0) << "no sheet";
}

}  // namespace
