// Registry settings, registry keys, running processes, libraries and the string file, against
// the test program's private registry and a child process.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/sync.h"
#include "tender/libs/util/console.h"
#include "tender/signer/lib/util/dynamic_library.h"
#include "tender/signer/lib/util/process_list.h"
#include "tender/signer/lib/util/registry_key.h"
#include "tender/signer/lib/util/save_key.h"
#include "tender/signer/lib/util/string_file.h"
#include "tender/signer/lib/util/vsettings.h"
#include "testing/files.h"

namespace tenmark {
namespace {

// Prepares state with plain platform calls and then checks it through the classes under test.
// SetText and KeyExists bypass SaveKey, so a mistake in it cannot cancel itself out between
// writing and reading. Keys are not removed afterwards; each registry test therefore works under
// paths of its own. The process test starts a real child and kills it, and the file test works in
// a temporary folder.
void SetText(HKEY root, const char* path, const char* name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(root, path, &key), ERROR_SUCCESS);
  // The size counts the terminating zero, as is usual for REG_SZ, so readers of these values have
  // to cut it off.
  ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// Opens without creating. SaveKey::setPath would make the missing key and so could not tell
// whether it had been there.
bool KeyExists(HKEY root, const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

TEST(VSettings, UserBeforeMachineAndTheDefaultValue) {
  const char* path = "Software\\pelmoware\\ten-mark";
  SetText(HKEY_LOCAL_MACHINE, path, "language", "en");
  SetText(HKEY_LOCAL_MACHINE, path, "pdf_app", "evince");
  SetText(HKEY_CURRENT_USER, path, "language", "de");
  SetText(HKEY_CURRENT_USER, path, "", "unnamed");
  const VSettings machine("pelmoware", "ten-mark", 1);
  // "language" exists in both hives and the user's value wins; "pdf_app" exists only in the
  // machine's and is found second.
  EXPECT_EQ(machine.readEntry("language"), "de");
  EXPECT_EQ(machine.readEntry("pdf_app"), "evince");
  EXPECT_EQ(machine.readEntry("Default"), "unnamed");
  EXPECT_EQ(machine.readEntry("missing"), "");
  const VSettings user("pelmoware", "ten-mark", 0);
  EXPECT_EQ(user.readEntry("pdf_app"), "");
  EXPECT_EQ(user.entryList(""), (QStringList{"language", "Default"}));
  // Listing does not merge the hives: machine scope shows the machine's names only, so the user's
  // unnamed value is absent.
  EXPECT_EQ(machine.entryList(""), (QStringList{"language", "pdf_app"}));

  // A missing entry leaves the (empty) key made under the user's hive.
  const VSettings cut("Org.x", "App", 0);
  // "Org.x" is cut to "Org", and the key text splits into group, sub and value. The last part
  // names the value, so the key opened is Software\Org\App\group\sub.
  EXPECT_EQ(cut.readEntry("group\\sub/value"), "");
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Org\\App\\group\\sub"));
  EXPECT_TRUE(cut.writeEntry("language", "fr"));
  EXPECT_EQ(cut.readEntry("language"), "fr");
  EXPECT_TRUE(machine.writeEntry("written", "m\u00e4"));
  // A new object finds the value, so it was stored in the registry and not just kept in the
  // writing object.
  EXPECT_EQ(VSettings("pelmoware", "ten-mark", 1).readEntry("written"), "m\u00e4");
  EXPECT_EQ(user.readEntry("written"), "");  // it went to the machine's key
}

TEST(VSettings, FailedKeysGoToTheTraceStream) {
  std::ostringstream trace;
  pelmo::setTraceStream(&trace);
  SaveKey key;
  EXPECT_FALSE(key.setPath(HKEY_USERS, {"Software", "x"}, false));
  // The stream is a local of this test, so the global pointer to it is reset before it goes out of
  // scope.
  pelmo::setTraceStream(nullptr);
  EXPECT_NE(trace.str().find("SaveKey::setPath : Software\\x : "), std::string::npos)
      << trace.str();
  std::string value;
  // After a failed setPath both calls report false. VSettings relies on this, as it does not look
  // at setPath's result.
  EXPECT_FALSE(key.readValue("a", value));
  EXPECT_FALSE(key.writeValue("a", "b"));
}

TEST(RegistryKey, ReadsTextValues) {
  SetText(HKEY_CLASSES_ROOT, "pdffile\\shell\\open\\command", "", "\"/usr/bin/evince\" \"%1\"");
  RegistryKey key(HKEY_CLASSES_ROOT, "pdffile\\shell\\open\\command");
  EXPECT_EQ(key.readString(""), "");  // not open yet
  ASSERT_TRUE(key.open());
  EXPECT_EQ(key.readString(""), "\"/usr/bin/evince\" \"%1\"");
  EXPECT_EQ(key.readString("missing"), "");
  // A missing value and an empty one both read as ""; the last result tells them apart.
  EXPECT_EQ(key.lastResult(), ERROR_FILE_NOT_FOUND);

  HKEY raw = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\sizes", &raw), ERROR_SUCCESS);
  // 4096 bytes is the longest value returned. One byte more yields "" and not a shortened text.
  const std::string full(4096, 'x');
  RegSetValueExA(raw, "full", 0, REG_BINARY, reinterpret_cast<const BYTE*>(full.data()), 4096);
  RegSetValueExA(raw, "over", 0, REG_BINARY, reinterpret_cast<const BYTE*>((full + "y").data()),
                 4097);
  RegSetValueExA(raw, "empty", 0, REG_BINARY, nullptr, 0);
  RegCloseKey(raw);
  RegistryKey sizes(HKEY_CURRENT_USER, "Software\\sizes");
  ASSERT_TRUE(sizes.open());
  EXPECT_EQ(sizes.readString("full"), full);
  EXPECT_EQ(sizes.readString("over"), "");
  EXPECT_EQ(sizes.readString("empty"), "");
  RegistryKey missing(HKEY_CURRENT_USER, "Software\\nothing");
  // Unlike SaveKey::setPath, opening here does not create the key.
  EXPECT_FALSE(missing.open());
  EXPECT_EQ(missing.lastResult(), ERROR_FILE_NOT_FOUND);
}

TEST(RunningProcesses, FindsAChildByItsExactName) {
  // A name of this run's own (the private folder's), so parallel runs never see each other.
  const std::string name = "sleeper-" + qem::testing::TestTempDir().filename().string();
  const std::string program = qem::testing::TempPath(name);
  // The copy gives the child a process name that nothing else uses, which the lookup by name
  // depends on.
  std::filesystem::copy_file(SLEEPING_CHILD, program);
  EXPECT_FALSE(RunningProcesses().isRunning(program));
  DWORD pid = 0;
  HANDLE child = platform::SpawnProcess({program}, {}, &pid);
  ASSERT_NE(child, nullptr);
  struct Case {
    std::string command;
    bool running;
  };
  // Only the last path component is compared, without quotes, arguments or ".exe", so the Tools
  // path matches although the child runs from the temporary folder. The last two cases, one letter
  // short and with a capital first letter, show that the comparison is exact.
  const Case cases[] = {
      {program, true},
      {"\"C:\\Program Files\\Tools\\" + name + ".exe\" \"%1\"", true},
      {"\"" + program + "\" \"%1\"", true},
      {name, true},
      {"\"" + name + "\"", false},  // without a separator the command is compared as it stands
      {name + " /p", false},
      {"/opt/" + name.substr(0, name.size() - 1), false},
      {"C:\\bin\\" + std::string(name).replace(0, 1, 1, char(std::toupper(name[0]))), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(RunningProcesses().isRunning(c.command), c.running);
  }
  TerminateProcess(child, 9);
  WaitForSingleObject(child, 10000);
  CloseHandle(child);
  // A snapshot shows the processes of its moment.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The process may stay listed for a moment after the kill, so a new snapshot is taken every 20
  // ms for up to 5 seconds. Together with the 10-second wait this stays below the child's own
  // minute, so its disappearance is due to the kill.
  while (RunningProcesses().isRunning(program) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(RunningProcesses().isRunning(program));
}

TEST(DynamicLibrary, LoadsAndLooksUp) {
  const DynamicLibrary zlib("libz.so.1");
  ASSERT_FALSE(zlib.loadFailed());
  EXPECT_NE(zlib.entryPoint("zlibVersion"), nullptr);
  EXPECT_EQ(zlib.entryPoint("noSuchFunction"), nullptr);
  const DynamicLibrary none("no-such-library-here");
  EXPECT_TRUE(none.loadFailed());
  // zlib is still loaded at this point, so the null shows that a failed library does not fall back
  // to symbols found elsewhere in the process.
  EXPECT_EQ(none.entryPoint("zlibVersion"), nullptr);
  EXPECT_TRUE(DynamicLibrary(nullptr).loadFailed());
}

TEST(StringFile, ReplacesTheFileAsAWhole) {
  qem::testing::TempFolder folder("string_file");
  const std::string path = folder.File("print.bat");
  // The old content is longer than the new, so bytes left behind by writing in place would show
  // up.
  qem::testing::WriteWholeFile(path, "an older and longer content");
  EXPECT_EQ(writeStringToFile("@echo off\r\n", path.c_str()), 11u);
  EXPECT_EQ(qem::testing::ReadWholeFile(path), "@echo off\r\n");
  EXPECT_EQ(writeStringToFile("x", folder.File("missing/print.bat").c_str()), 0u);
  // The path is the folder itself, which a file cannot replace.
  EXPECT_EQ(writeStringToFile("x", folder.path().c_str()), 0u);
}

}  // namespace
}  // namespace tenmark
