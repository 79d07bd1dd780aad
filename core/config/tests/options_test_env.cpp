// The options tests' folders, store script and connected clients.
#include "core/config/tests/options_test_env.h"

#include <cstdlib>
#include <filesystem>

#include "platform/automation/apartment.h"
#include "platform/os/registry.h"
#include "testing/files.h"
#ifdef QEM_OPTIONS_LOCAL_SERVER
#include "testing/command.h"
#endif

namespace options_test {
namespace {

// Builds the surroundings of each options test: its folders, the option store as registry text,
// the server object and the client. SetUp gives the test an apartment, fresh folders and an empty
// store. Prepared then writes the store as a script for file mode, or imports it and starts the
// server for server mode, and returns a client that has not yet chosen its mode; Connected also
// connects it. The store must be in place before Connect, and TearDown drops the server before it
// leaves the apartment.
std::string Section(const char* id) {
  return std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\") + id + "]\n";
}

using qem::testing::WriteWholeFile;

}  // namespace

// The text ends in a blank line so that callers can append sections. The root's Admin and User
// stand in for sections that lack their own. Option 0x12 has only a DefaultValue, so it reads 7.
// For 0x51 an administrator gets the user's 9 and others get 5; 0x52 gives 9 to both, and 0x53
// gives 5 to both.
std::string StoreScript() {
  return "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options]\n"
         "\"Admin\"=dword:00000004\n"
         "\"User\"=dword:00000008\n\n" +
         // numbers and booleans (one section in upper-case digits: the reader ignores case)
         Section("0x0000002A") + "\"Type\"=dword:00000003\n\"Value\"=dword:0000002a\n\n" +
         Section("0x00000010") + "\"Type\"=dword:0000000b\n\"Value\"=dword:00000001\n\n" +
         Section("0x00000011") + "\"Type\"=dword:0000000b\n\"Value\"=dword:00000000\n\n" +
         Section("0x00000012") + "\"Type\"=dword:00000003\n\"DefaultValue\"=dword:00000007\n\n" +
         // texts
         Section("0x00000002") + "\"Type\"=dword:00000008\n\"Value\"=\"deu\"\n\n" +
         Section("0x00000030") +
         "\"Type\"=dword:00000008\n\"Value\"=\"%INSTALLDIR%Data\\\\CRLs\\\\\"\n\n" +
         Section("0x00000040") + "\"Type\"=dword:00000008\n\"Value\"=\"%TEMP%x%INSTALLDIR%y\"\n\n" +
         Section("0x00000041") + "\"Type\"=dword:00000008\n\"Value\"=\"%TEMP%logs\"\n\n" +
         Section("0x00000042") + "\"Type\"=dword:00000008\n\"Value\"=\"\"\n\n" +
         Section("0x00000043") + "\"Type\"=dword:00000008\n\"Value\"=\"Data\\\\CRLs\\\\\"\n\n" +
         // eight characters of three UTF-8 bytes each: more bytes than twice the length plus 2
         Section("0x00000044") +
         "\"Type\"=dword:00000008\n\"Value\"="
         "\"\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\"\n\n" +
         // which value wins: Admin bit 0, User bit 0, neither
         Section("0x00000051") +
         "\"Type\"=dword:00000003\n\"Admin\"=dword:00000001\n\"User\"=dword:00000000\n"
         "\"Value\"=dword:00000005\n\n" +
         Section("0x00000052") +
         "\"Type\"=dword:00000003\n\"Admin\"=dword:00000000\n\"User\"=dword:00000001\n"
         "\"Value\"=dword:00000005\n\n" +
         Section("0x00000053") +
         "\"Type\"=dword:00000003\n\"Admin\"=dword:00000002\n\"User\"=dword:00000002\n"
         "\"Value\"=dword:00000005\n\n" +
         "[HKEY_CURRENT_USER\\SOFTWARE\\Quillbox\\Options]\n"
         "\"0x00000051\"=dword:00000009\n"
         "\"0x00000052\"=dword:00000009\n"
         "\"0x00000053\"=dword:00000009\n\n";
}

// The value goes in as it stands, so the caller writes its registry form, such as dword:00000001.
// The section has no "Type", which the test server requires of every section it loads, so it
// belongs in the script only.
std::string SwitchSection(const char* value) {
  return Section("0x80000000") + "\"Value\"=" + value + "\n\n";
}

void OptionsTest::SetUp() {
  // A repeated CoInitialize on one thread answers S_FALSE, which is 1 and still a success, hence
  // the comparison with >=.
  ASSERT_GE(CoInitialize(nullptr), S_OK);
  std::string name = testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
  name += ".";
  name += testing::UnitTest::GetInstance()->current_test_info()->name();
  // Parameterised tests have '/' in their names, which would otherwise nest folders.
  for (char& ch : name)
    if (ch == '/') ch = '_';
  m_root = qem::testing::TempPath(name + "/");
  m_library = m_root + "lib/";
  m_temp = m_root + "tmp/";
  // Not created below, so a test can tell whether the client made something in it.
  m_documents = m_root + "docs";
  // Clears what an earlier run left; a missing folder is no error here.
  std::filesystem::remove_all(m_root);
  for (const std::string& dir : {m_library, m_root + "app/", m_temp})
    std::filesystem::create_directories(dir);
  setenv("TMPDIR", m_temp.c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", m_documents.c_str(), 1);
  // Each test starts from an empty store, also when all run in one process.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox");
  RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Quillbox");
  // These keys lie in another hive, so the two deletions above do not reach them. Left behind,
  // they would still name a class for a later test that starts no server.
  RegDeleteTreeA(HKEY_CLASSES_ROOT, "Quillbox.OptionsO");
  RegDeleteTreeA(HKEY_CLASSES_ROOT, "Quillbox.OptionsO.1");
}

void OptionsTest::TearDown() {
  // Revoking the class object needs COM, so the server goes before CoUninitialize.
  m_server.reset();
  CoUninitialize();
}

CqemOptionsPlaces OptionsTest::Places(const char* program) const {
  CqemOptionsPlaces places;
  places.libraryFolder.SetText(m_library.c_str());
  // Only the path is needed: nothing here creates the program file.
  places.programFile.SetText((m_root + "app/" + program).c_str());
  return places;
}

void OptionsTest::WriteScript(const std::string& text) const {
#ifndef QEM_CONNECTOR_BUILD
  WriteWholeFile(m_library + "qemOptions.reg", text);
#else
  WriteWholeFile(m_root + "app/HKLM_Options.reg", text);
#endif
}

void OptionsTest::ImportStore(const std::string& text) const {
  const std::string path = m_root + "store.reg";
  WriteWholeFile(path, text);
  // The import merges into what the registry already holds, so a second call adds to the first. A
  // failed assertion leaves only this function, and the caller runs on.
  ASSERT_TRUE(platform::RegImportFile(path));
}

void OptionsTest::SetInstallDir(const std::string& folder) const {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quillbox", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size of a REG_SZ value counts its terminator, hence the + 1.
  RegSetValueExA(key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>(folder.size() + 1));
  RegCloseKey(key);
}

void OptionsTest::StartServer(const ServerSettings& settings) {
  // A second call in one test replaces the server, so the old one's registration goes first.
  m_server.reset();
#ifdef QEM_OPTIONS_LOCAL_SERVER
  // The real options server instead, registered by its own -RegServer and started by COM: only
  // the cases that need no settings of the test object run this way.
  (void)settings;
  ASSERT_EQ(qem::testing::RunCommand({QEM_OPTIONS_LOCAL_SERVER, "-RegServer"}).exitCode, 0);
  platform::RegistryReset();
#else
  m_server.emplace(settings);
  // The constructor only keeps the registration's result, so it is checked here.
  ASSERT_EQ(m_server->Registration(), S_OK);
#endif
}

std::unique_ptr<CqemOptionsClient> OptionsTest::Prepared(Mode mode, const ServerSettings& settings,
                                                         const std::string& extra) {
  if (mode == Mode::File) {
#ifndef QEM_CONNECTOR_BUILD
    // The reader takes the first of two equal sections, so extra can add options but cannot
    // override those of the common store.
    WriteScript(StoreScript() + extra + SwitchSection("dword:00000001"));
#else
    WriteScript(StoreScript() +
                extra);  // no InstallDir: the connector runs from a folder of its own
#endif
  } else {
    // Here a later section does override an earlier one. The import comes before any client
    // connects, because the test object loads the store when its first instance is made.
    ImportStore(StoreScript() + extra);
    StartServer(settings);
#ifdef QEM_CONNECTOR_BUILD
    // With InstallDir set, the connector uses the server; the file branch leaves it unset.
    SetInstallDir(m_library);
#endif
  }
  return std::make_unique<CqemOptionsClient>(Places());
}

std::unique_ptr<CqemOptionsClient> OptionsTest::Connected(Mode mode, const ServerSettings& settings,
                                                          const std::string& extra) {
  auto client = Prepared(mode, settings, extra);
  // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT.
  EXPECT_EQ(client->Connect(), QEM_S_OK);
  return client;
}

std::string ModeName(const testing::TestParamInfo<Mode>& info) {
  // Test names may hold only letters, digits and underscores.
  return info.param == Mode::File ? "File" : "Server";
}

}  // namespace options_test
