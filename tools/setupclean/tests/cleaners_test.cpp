// The generation cleaners against fixture installations in the private root: exactly the listed
// entries go; trees outside, links and other users' files stay.
#include "tools/setupclean/generation_cleaners.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/folders.h"
#include "platform/os/ownership.h"
#include "platform/os/registry.h"
#include "tools/setupclean/autostart_entries.h"
#include "tools/setupclean/card_registrations.h"
#include "tools/setupclean/com_registration.h"
#include "tools/setupclean/folder_functions.h"
#include "tools/setupclean/removal_primitives.h"
#include "testing/command.h"
#include "tools/setupclean/tests/kavr_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace setupclean::testing;

// Plants files, links, autostart entries and registry keys, runs the removal code on them, and
// checks both what is gone and what is left. The fixture clears the ground first;
// PlantInstallations then fills it for the full clean, whose two tables pair paths and keys with
// whether they stay. The other tests plant smaller cases of their own. Tests that read keys back
// after a removal call RegistryReset between the two. Entries of other vendors stand beside the
// suite's, so a removal that reaches too far fails as surely as one that misses something.
constexpr const char* kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// The clearing is done before a test and not after it, so what a failed test left can still be
// looked at, and a run that broke off does not spoil the next one.
class CleanersTest : public ::testing::Test {
 protected:
  // The registry folder is deleted and made anew before RegistryReset is called, so the reset
  // meets an empty folder and no keys of an earlier test.
  void SetUp() override {
    std::error_code ignored;
    for (const char* folder :
         {"ProgramFiles", "ProgramData", "Users", "xdg", "elsewhere", "registry"})
      fs::remove_all(Root() + "/" + folder, ignored);
    fs::create_directories(Root() + "/registry");
    platform::RegistryReset();
    // The target of the link planted in alice's profile. If a removal followed that link instead
    // of deleting it, keep.txt would be lost.
    m_outside = FreshFolder("outside");
    WriteFile(m_outside + "/keep.txt", "keep");
  }
  std::string m_outside;
};

// Generation 2 in ProgramFiles/Varentek (its own folder), generation 3 elsewhere with the
// marker, the Quorel edition's keys, shared data, profiles and registry entries of all three.
void PlantInstallations(const std::string& outside) {
  const std::string root = Root();
  WriteFile(root + "/ProgramFiles/Varentek/qemSEMx", "gen2");
  // This folder counts as the generation's own by its place below ProgramFiles; the marker file
  // alone is what qualifies elsewhere/gen3 on the next line.
  WriteFile(root + "/ProgramFiles/Varentek/Data/qemOID.ini", "[oid]");
  WriteFile(root + "/elsewhere/gen3/Data/qemOID.ini", "[oid]");
  WriteFile(root + "/elsewhere/gen3/exec/qemSHXx", "gen3");
  // Data is the only thing in this Varentek folder, so the full clean is expected to take the
  // parent too. SharedDataKeepsAMakerFolderThatHoldsMore covers the opposite case.
  WriteFile(root + "/ProgramData/Varentek/Data/CRLs/a.crl", "crl");
  WriteFile(root + "/ProgramData/Start Menu/Programs/Varentek/Tool.desktop", "menu");
  WriteFile(root + "/ProgramData/Start Menu/Programs/Other/Tool.desktop", "menu");
  // Profiles: a .kavr with a planted link out of the profile, and one profile without.
  WriteFile(root + "/Users/alice/.kavr/state", "state");
  // The link lies inside a folder that must go, while its target must stay: the removal has to
  // delete the link itself and never descend through it.
  fs::create_directory_symlink(outside, root + "/Users/alice/.kavr/escape");
  WriteFile(root + "/Users/bob/notes.txt", "bob");
  // Carol's profile (another user's, when the test is root) holds a file root planted in her .kavr.
  WriteFile(root + "/Users/carol/.kavr/mine", "mine");
  // The full clean test leaves this file out when it hands carol's files to another user, so as
  // root it ends up with an owner that differs from the profile's.
  WriteFile(root + "/Users/carol/.kavr/planted", "planted");
  // These become .desktop files in the machine's autostart folder, which is where the file table
  // looks for them. They are separate from the values and subkeys of the Run key imported below.
  for (const char* entry : {"Varentek_SEMr", "Varentek Zertifikatsregistrierung",
                            "Varentek RegCert", "Varentek Middleware Version 3", "Other Vendor"})
    setupclean::SetRunEntry(entry, "\"/opt/x/prog.exe\" -a");
  // Two escapings apply: C++ halves the backslashes first, then the .reg format halves those
  // inside quoted values, so CardLonger ends up with C:\x\qemSCMD.dll. Quillbox.Job1 leads to
  // class {11111111...}, which leads to AppID {22222222...} and TypeLib {33333333...}; all four
  // must go, while Other.Vendor and its class {44444444...} must stay. The InstallDir values name
  // the two installation folders, one of them outside ProgramFiles. Among the cards, CardCaps
  // differs from the listed module name only in its capitals and is expected to stay.
  ImportReg(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox]\n\"InstallDir\"=\"" + root +
      "/ProgramFiles/Varentek\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QuillboxUninstall]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varentek]\n\"InstallDir\"=\"" +
      root +
      "/elsewhere/gen3\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varentek "
      "Tessiro]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillbox]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other "
      "Vendor]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\n"
      "\"Varentek_SEMr\"=\"x\"\n\"Varentek RegCert\"=\"x\"\n\"Other Vendor\"=\"x\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\Varentek_SEMr]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\QuillboxCFGpdf]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\Quillbox CSP]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\Quorel Penwick "
      "CSP]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\Quorel Penwick "
      "Base CSP]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\Microsoft Base "
      "CSP]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider Types\\Type "
      "271]\n"
      "\"Name\"=\"The Quillbox Base CSP v2\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Applications\\qemView.exe]\n"
      "[HKEY_LOCAL_"
      "MACHINE\\SOFTWARE\\Classes\\Installer\\Products\\98860535668604F40A9E3E5595CAD233]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Quillbox.Job1\\CLSID]\n@=\"{11111111-0000-0000-0000-"
      "000000000001}\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000001}]\n"
      "\"AppID\"=\"{22222222-0000-0000-0000-000000000002}\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000001}"
      "\\TypeLib]\n"
      "@=\"{33333333-0000-0000-0000-000000000003}\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\AppID\\{22222222-0000-0000-0000-000000000002}]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\TypeLib\\{33333333-0000-0000-0000-000000000003}\\1."
      "0]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Varentek.FileHandlerO]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Other.Vendor\\CLSID]\n@=\"{44444444-0000-0000-0000-"
      "000000000004}\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{44444444-0000-0000-0000-000000000004}]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Card32]"
      "\n\"80000001\"=\"qemSCMD.dll\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Card64]"
      "\n\"80000001\"=\"qemSCMD64.dll\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\CardLonger]"
      "\n\"80000001\"=\"C:\\\\x\\\\qemSCMD.dll\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\CardOther]"
      "\n\"80000001\"=\"vendor.dll\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\CardCaps]"
      "\n\"80000001\"=\"QEMSCMD.DLL\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\Acrobat Reader\\11.0\\InstallPath]\n@=\"" +
      root +
      "/Reader\"\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Varentek]\n[HKEY_CURRENT_USER\\SOFTWARE\\Quillbox]\n[HKEY_"
      "CURRENT_USER\\SOFTWARE\\Other]\n");
  // Lies below the InstallPath given for Acrobat Reader 11.0 above. Only the Quillbox subfolder of
  // plug_ins is the suite's; the neighbour planted next must survive.
  WriteFile(root + "/Reader/plug_ins/Quillbox/Vellmark.api", "plugin");
  WriteFile(root + "/Reader/plug_ins/Other/other.api", "plugin");
}

TEST_F(CleanersTest, FullCleanRemovesExactlyTheListedEntries) {
  PlantInstallations(m_outside);
  // Giving files to another user needs administrator rights. Without them every planted file has
  // the same owner, and the expectation for carol's planted file turns from staying to going.
  const bool otherUser = platform::IsAdministrator();
  if (otherUser) {
    // The profile, its .kavr and "mine" change owner, but "planted" does not. A failing chown ends
    // the test at once, because the table below would then expect the wrong result.
    for (const char* path : {"/Users/carol", "/Users/carol/.kavr", "/Users/carol/.kavr/mine"})
      ASSERT_EQ(qem::testing::RunCommand({"chown", "-h", std::to_string(kOtherUid), Root() + path})
                    .exitCode,
                0);
  }
  setupclean::CleanAllGenerations();
  platform::RegistryReset();
  const std::string root = Root();
  struct Entry {
    std::string path;
    bool stays;
  };
  // Most removed paths have a neighbour or parent that must stay: gen3 goes but elsewhere remains,
  // alice's .kavr goes but her profile remains. The keep.txt row proves that the link in .kavr was
  // not followed.
  const Entry kFiles[] = {
      {root + "/ProgramFiles/Varentek", false},
      {root + "/elsewhere/gen3", false},
      {root + "/elsewhere", true},
      {root + "/ProgramData/Varentek", false},  // empty once Data is gone
      {root + "/ProgramData/Start Menu/Programs/Varentek", false},
      {root + "/ProgramData/Start Menu/Programs/Other/Tool.desktop", true},
      {root + "/Users/alice/.kavr", false},
      {root + "/Users/alice", true},
      {root + "/Users/bob/notes.txt", true},
      {root + "/Users/carol/.kavr/mine", false},
      {root + "/Users/carol/.kavr/planted", otherUser},  // not carol's: it stays
      {root + "/Reader/plug_ins/Quillbox", false},
      {root + "/Reader/plug_ins/Other/other.api", true},
      {m_outside + "/keep.txt", true},
      {platform::MachineAutostartFolder() + "Varentek_SEMr.desktop", false},
      {platform::MachineAutostartFolder() + "Varentek Zertifikatsregistrierung.desktop", false},
      {platform::MachineAutostartFolder() + "Varentek RegCert.desktop", false},
      {platform::MachineAutostartFolder() + "Varentek Middleware Version 3.desktop", false},
      {platform::MachineAutostartFolder() + "Other Vendor.desktop", true},
  };
  // EXPECT and not ASSERT, so one run reports every wrong path, each by name.
  for (const auto& e : kFiles) EXPECT_EQ(Exists(e.path), e.stays) << e.path;

  // The root is part of each row because the suite has keys under both the machine and the current
  // user. When a key is added to PlantInstallations, it needs a row here, or nothing checks what
  // becomes of it.
  const struct {
    HKEY root;
    const char* key;
    bool stays;
  } kKeys[] = {
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox", false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\QuillboxUninstall", false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Varentek", false},
      {HKEY_LOCAL_MACHINE,
       "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varentek Tessiro", false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillbox",
       false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other Vendor",
       true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\Varentek_SEMr",
       false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\QuillboxCFGpdf",
       false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\Quillbox CSP",
       false},
      {HKEY_LOCAL_MACHINE,
       "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\Quorel Penwick CSP", false},
      {HKEY_LOCAL_MACHINE,
       "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\Quorel Penwick Base CSP", false},
      {HKEY_LOCAL_MACHINE,
       "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\Microsoft Base CSP", true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider Types\\Type 271",
       false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\Applications\\qemView.exe", false},
      {HKEY_LOCAL_MACHINE,
       "SOFTWARE\\Classes\\Installer\\Products\\98860535668604F40A9E3E5595CAD233", false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\Quillbox.Job1", false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000001}",
       false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\AppID\\{22222222-0000-0000-0000-000000000002}",
       false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\TypeLib\\{33333333-0000-0000-0000-000000000003}",
       false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\Varentek.FileHandlerO", false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\Other.Vendor", true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID\\{44444444-0000-0000-0000-000000000004}",
       true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Card32", false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Card64", false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\CardLonger",
       false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\CardOther",
       true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\CardCaps", true},
      {HKEY_CURRENT_USER, "SOFTWARE\\Varentek", false},
      {HKEY_CURRENT_USER, "SOFTWARE\\Quillbox", false},
      {HKEY_CURRENT_USER, "SOFTWARE\\Other", true},
  };
  for (const auto& k : kKeys) EXPECT_EQ(KeyExists(k.root, k.key), k.stays) << k.key;
  // KeyExists sees keys, not values, so the values of the Run key are checked on their own.
  // Varentek_SEMr was planted both as a value and as a subkey of Run, and both must go.
  for (const char* value : {"Varentek_SEMr", "Varentek RegCert"})
    EXPECT_FALSE(TextValue(HKEY_LOCAL_MACHINE, kRun, value).has_value()) << value;
  // Shows that single values were deleted and not the whole Run key.
  EXPECT_TRUE(TextValue(HKEY_LOCAL_MACHINE, kRun, "Other Vendor").has_value());
}

// The maker folder may go only when nothing but Data was in it; here Other/y must hold it in
// place.
TEST_F(CleanersTest, SharedDataKeepsAMakerFolderThatHoldsMore) {
  WriteFile(Root() + "/ProgramData/Varentek/Data/x", "x");
  WriteFile(Root() + "/ProgramData/Varentek/Other/y", "y");
  setupclean::KAVR2Cleaner().RemoveSharedDataFolder();
  EXPECT_FALSE(Exists(Root() + "/ProgramData/Varentek/Data"));
  EXPECT_TRUE(Exists(Root() + "/ProgramData/Varentek/Other/y"));
}

// Tries folders that must be refused as well as those that may be removed, each with a cleaner of
// its own. What decides is the generation's own place below the program files or the marker file,
// and the refused rows have neither.
TEST_F(CleanersTest, InstallFolderGoesOnlyWhenItIsAnInstallation) {
  // Falls back to /root when HOME is not set. The folder must exist, since it is also the survivor
  // of its own row.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/root";
  WriteFile(Root() + "/elsewhere/plain/file", "x");
  WriteFile(Root() + "/elsewhere/marked/Data/qemOID.ini", "x");
  // Has no marker on purpose: this folder must go by its place alone. The file is also the
  // survivor for the row that names ProgramFiles itself.
  WriteFile(Root() + "/ProgramFiles/Varentek/file", "x");
  fs::create_directory_symlink(Root() + "/elsewhere/marked", Root() + "/elsewhere/link-to-marked");
  struct Case {
    const char* name;
    std::string folder;
    std::string survivor;  // what must still be there afterwards
    bool removed;
  };
  // The order matters, as the rows share their folders. ProgramFiles is tried while Varentek/file
  // still exists, and the link before its target is removed; otherwise the survivors would be
  // missing for the wrong reason. The rows for /, /usr and /usr/lib name the machine's own
  // folders, not planted ones.
  const Case kCases[] = {
      {"empty: relative names must not start here", "", ".", false},
      {"the root", "/", "/etc", false},
      {"the home folder", home, home, false},
      {"a system folder", "/usr", "/usr/bin", false},
      {"below a system folder", "/usr/lib", "/usr/lib", false},
      {"the program files themselves", Root() + "/ProgramFiles",
       Root() + "/ProgramFiles/Varentek/file", false},
      {"a folder without the marker", Root() + "/elsewhere/plain", Root() + "/elsewhere/plain/file",
       false},
      {"the generation's own folder", Root() + "/ProgramFiles/Varentek", "", true},
      {"a marked folder through a link: only the link goes", Root() + "/elsewhere/link-to-marked",
       Root() + "/elsewhere/marked/Data/qemOID.ini", true},
      {"a marked folder", Root() + "/elsewhere/marked", "", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    setupclean::Cleaner cleaner(c.folder, setupclean::kKavr2FolderName);
    cleaner.RemoveInstallFolder();
    // An empty survivor means the whole folder is meant to go and nothing is left to look for.
    if (!c.survivor.empty()) {
      EXPECT_TRUE(Exists(c.survivor));
    }
    // The row with the empty folder has no path to test; its survivor ".", the working directory,
    // is the whole check.
    if (!c.folder.empty()) {
      EXPECT_EQ(Exists(c.folder), !c.removed);
    }
  }
}

// Covers the ways the chain can end early: no CLSID, a class without AppID or TypeLib, a CLSID
// that is no class id, and no ProgId key at all. The full chain is covered by the full clean.
TEST_F(CleanersTest, ComRemovalFollowsTheClassToItsAppIdAndTypeLib) {
  // The CLSID of C.Escape reads ..\..\Microsoft once unescaped. Appended to SOFTWARE\Classes\CLSID
  // and resolved as a path, it would lead to SOFTWARE\Microsoft and take the Keep key with it.
  ImportReg(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\A.NoClsid]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\B.Bare\\CLSID]\n@=\"{55555555-0000-0000-0000-"
      "000000000005}\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{55555555-0000-0000-0000-000000000005}"
      "\\InprocServer32]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\C.Escape\\CLSID]\n@=\"..\\\\..\\\\Microsoft\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Keep]\n");
  // Missing.ProgId was never planted; its call only has to return without disturbing the rest.
  for (const char* progId : {"A.NoClsid", "B.Bare", "C.Escape", "Missing.ProgId"})
    setupclean::RemoveComRegistration(progId);
  platform::RegistryReset();
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\A.NoClsid"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\B.Bare"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE,
                         "SOFTWARE\\Classes\\CLSID\\{55555555-0000-0000-0000-000000000005}"));
  // The ProgId itself still goes, although its class id is unusable.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\C.Escape"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Keep"))
      << "a class id is never a path";
}

TEST_F(CleanersTest, UnregisterDllReachesTheLibraryAndWaitsForIt) {
  // Register through the helper, then unregister as a cleaner does; the library takes its time.
  setupclean::RegisterDll("/system/", QEM_SELFREG_SERVER_PATH);
  platform::RegistryReset();
  // Without this check the final expectation would also pass if the registration had never worked.
  ASSERT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Test.SelfRegistered\\CLSID"));
  // Set only after the registration, so the delay falls on the unregistering.
  setenv("QEM_TEST_SELFREG_DELAY_MS", "500", 1);
  setupclean::Cleaner cleaner("", setupclean::kKavr2FolderName);
  cleaner.UnregisterDll(QEM_SELFREG_SERVER_PATH, false);
  // Cleared again so that later tests in this process do not inherit the delay.
  unsetenv("QEM_TEST_SELFREG_DELAY_MS");
  platform::RegistryReset();
  // A call that only started the work and returned would still find the key here, since the
  // library is held up for half a second.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Test.SelfRegistered\\CLSID"))
      << "done before UnregisterDll returned";
}

// 9.0 stores its path without a closing slash and 10.0 with one, and both must give the same
// folder. 11.0 has the key but no default value and 7.0 has no key; both must give an empty
// string.
TEST(ReaderPlugins, FolderOfOneVersionKey) {
  ImportReg(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\Acrobat Reader\\9.0\\InstallPath]\n@=\"/opt/reader\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\Acrobat "
      "Reader\\10.0\\InstallPath]\n@=\"/opt/reader/\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\Acrobat Reader\\11.0\\InstallPath]\n");
  struct Case {
    const char* key;
    const char* folder;
  };
  const Case kCases[] = {{"9.0", "/opt/reader/plug_ins/Quillbox/"},
                         {"10.0", "/opt/reader/plug_ins/Quillbox/"},
                         {"11.0", ""},
                         {"7.0", ""}};
  for (const auto& c : kCases) {
    // Starts with text in it, so the empty results prove that the function clears its output when
    // it finds nothing and does not just leave it alone.
    std::string folder = "stale";
    setupclean::GetReaderPluginFolder(
        std::string("SOFTWARE\\Adobe\\Acrobat Reader\\") + c.key + "\\InstallPath", folder);
    EXPECT_EQ(folder, c.folder) << c.key;
  }
}

}  // namespace
