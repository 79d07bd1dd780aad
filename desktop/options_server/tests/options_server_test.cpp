// The options server: its registration, the store's load and save rules, and its idle end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/config/options_client.h"
#include "core/config/options_interface.h"
#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/proxy_interfaces.h"
#include "platform/automation/variant.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/sync.h"
#include "platform/os/text.h"
#include "platform/os/thread.h"
#include "testing/command.h"
#include "testing/other_user.h"
#include "testing/variants.h"

namespace {

using platform::ComPtr;
using platform::OwnedVariant;
namespace opt = qem::options;

// Results travel as signed VT_I4, so this success code stays positive while the 0xE100....
// failures arrive negative; the cases cast those to DWORD before comparing.
constexpr LONG kOk = 0x21000001;
// Preset in every result variable, so a call that succeeds without writing its result shows up as
// this value instead of passing for an answer.
constexpr LONG kUntouched = 0x5A5A5A5A;
constexpr char kMachine[] = "SOFTWARE\\Quillbox\\Options";

// Only the address is stored, so the target must outlive the call the variant is passed to.
VARIANT ByRef(LONG* target) {
  VARIANT v;
  v.vt = VT_BYREF | VT_I4;
  v.plVal = target;
  return v;
}
// Pointing at a whole VARIANT lets the server set the type as well as the value, which Get needs
// because options differ in type.
VARIANT ByRef(VARIANT* target) {
  VARIANT v;
  v.vt = VT_BYREF | VT_VARIANT;
  v.pvarVal = target;
  return v;
}
using qem::testing::I4;

// DISPPARAMS holds arguments last first, so the list, written in the method's own order, is turned
// round: id, value, result becomes result, value, id. The variants are copied bitwise, so a BSTR
// in one stays the caller's to free.
HRESULT Call(IDispatch* server, DISPID id, std::initializer_list<VARIANT> args) {
  std::vector<VARIANT> reversed(std::rbegin(args), std::rend(args));
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  return server->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

void SetDword(HKEY root, const std::string& key, const char* name, DWORD value) {
  HKEY handle = nullptr;
  // An ASSERT in a helper leaves only the helper: the failure is recorded, but the calling case
  // runs on.
  ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                            nullptr), ERROR_SUCCESS);
  RegSetValueExA(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(handle);
}

void SetText(HKEY root, const std::string& key, const char* name, const char* text) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                            nullptr), ERROR_SUCCESS);
  // The size counts the terminating null, as REG_SZ expects: "abc" is stored as 4 bytes.
  RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>(std::string(text).size() + 1));
  RegCloseKey(handle);
}

// False covers a missing key, a missing value, a value longer than four bytes and one that is not
// REG_DWORD. The value is meaningful only when the answer is true.
bool ReadDword(HKEY root, const std::string& key, const char* name, DWORD& value) {
  DWORD type = 0, size = sizeof value;
  HKEY handle = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  const LONG rv = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(handle);
  return rv == ERROR_SUCCESS && type == REG_DWORD;
}

// A key that does not exist counts as 0 values, the same as an empty one.
DWORD ValueCount(HKEY root, const std::string& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return 0;
  DWORD values = 0;
  RegQueryInfoKeyA(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                   nullptr, nullptr, nullptr);
  RegCloseKey(handle);
  return values;
}

// The options servers of this test's session: other test programs run servers of their own.
std::vector<DWORD> OwnServers() {
  std::vector<DWORD> found;
  const std::string session = std::string("XDG_RUNTIME_DIR=") + std::getenv("XDG_RUNTIME_DIR");
  // The environ file holds the environment a process was started with, as entries ended by null
  // bytes. A server inherits XDG_RUNTIME_DIR from the session that started it, so an exact match
  // of that entry tells this test's servers from others. XDG_RUNTIME_DIR must be set here.
  for (DWORD pid : platform::FindProcesses("qemCFGo", true)) {
    std::ifstream environ("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    for (std::string entry; std::getline(environ, entry, '\0');)
      if (entry == session) found.push_back(pid);
  }
  return found;
}

// Builds the option's machine subkey: 0x10 gives "0x00000010" below the Options key. The name
// always takes ten characters and a null, which fits the buffer.
std::string Option(DWORD id) {
  char name[16];
  std::snprintf(name, sizeof name, "0x%08X", static_cast<unsigned>(id));
  return std::string(kMachine) + "\\" + name;
}

// Gives each case a freshly written store and a connection to a server that is made on first use.
// As a server loads the store once, registry changes made before the first Get, Set or Plain are
// what it starts with; later ones need kLoadOptions to reach it.
class OptionsServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Registration runs in a process of its own and writes the class entries CoCreateInstance
    // looks up later, hence the reset of this process's registry state afterwards.
    const auto run = qem::testing::RunCommand({QEM_OPTIONS_SERVER_PATH, "-RegServer"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    platform::RegistryReset();
  }
  void SetUp() override {
    // The idle end is what a case looks at, not the pause after it.
    setenv("QEM_SERVER_PAUSE_MS", "100", 1);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(platform::RegisterProxyInterface(IID_IqemOptions), S_OK);
    // Both trees go first, so values saved by an earlier case cannot reach this one.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kMachine);
    RegDeleteTreeA(HKEY_CURRENT_USER, kMachine);
    // The store every case reads; 0x14 has no Type and is skipped.
    SetDword(HKEY_LOCAL_MACHINE, kMachine, "User", 0);
    // Usage decides between 0x10 and 0x11, which have the same machine value 5 and user value 7:
    // 0x10 sets User to 1 and reads 7, while 0x11 has no User, takes the 0 written at the Options
    // key above and reads 5.
    SetDword(HKEY_LOCAL_MACHINE, Option(0x10), "Type", VT_I4);
    SetDword(HKEY_LOCAL_MACHINE, Option(0x10), "User", 1);
    SetDword(HKEY_LOCAL_MACHINE, Option(0x10), "Value", 5);
    SetDword(HKEY_LOCAL_MACHINE, Option(0x11), "Type", VT_I4);
    SetDword(HKEY_LOCAL_MACHINE, Option(0x11), "Value", 5);
    SetDword(HKEY_LOCAL_MACHINE, Option(0x12), "Type", VT_I4);
    SetDword(HKEY_LOCAL_MACHINE, Option(0x12), "DefaultValue", 9);
    SetDword(HKEY_LOCAL_MACHINE, Option(0x13), "Type", VT_BSTR);
    SetText(HKEY_LOCAL_MACHINE, Option(0x13), "Value", "abc");
    SetDword(HKEY_LOCAL_MACHINE, Option(0x14), "Admin", 0);
    SetDword(HKEY_LOCAL_MACHINE, Option(0x15), "Type", VT_BOOL);
    SetDword(HKEY_LOCAL_MACHINE, Option(0x15), "Value", 1);
    SetDword(HKEY_CURRENT_USER, kMachine, "0x00000010", 7);
    SetDword(HKEY_CURRENT_USER, kMachine, "0x00000011", 7);
  }
  void TearDown() override {
    // The proxy must be released while COM is still initialized on this thread, so this comes
    // before CoUninitialize. Its release also lets the server's idle time begin.
    m_server = nullptr;
    CoUninitialize();
  }
  // A fresh server process (the last one stops serving when its objects went).
  IDispatch* Server() {
    if (!m_server) {
      // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
      // returns a value.
      EXPECT_EQ(CoCreateInstance(CLSID_qemOptions, nullptr, CLSCTX_LOCAL_SERVER, IID_IqemOptions,
                                 m_server.PutVoid()), S_OK);
    }
    return m_server.Get();
  }
  // Two answers are kept apart: the HRESULT says whether the call went through, the returned LONG
  // what the store made of it. An unknown id is S_OK with the result 0.
  LONG Get(DWORD id, OwnedVariant& value) {
    LONG result = kUntouched;
    EXPECT_EQ(Call(Server(), opt::kGetOption, {I4(static_cast<LONG>(id)), ByRef(value.Ptr()), ByRef(&result)}), S_OK);
    return result;
  }
  LONG Set(DWORD id, const VARIANT& value) {
    LONG result = kUntouched;
    EXPECT_EQ(Call(Server(), opt::kSetOption, {I4(static_cast<LONG>(id)), value, ByRef(&result)}), S_OK);
    return result;
  }
  // For the methods whose single argument is the result.
  LONG Plain(DISPID method) {
    LONG result = kUntouched;
    EXPECT_EQ(Call(Server(), method, {ByRef(&result)}), S_OK);
    return result;
  }

  ComPtr<IDispatch> m_server;
};

TEST_F(OptionsServer, RegServerWritesBothProgIdsWithCurVer) {
  CLSID clsid{};
  for (const char* progId : {opt::kProgId, opt::kVersionedProgId}) {
    SCOPED_TRACE(progId);
    ASSERT_EQ(CLSIDFromProgID(platform::Utf8ToUtf16(progId).c_str(), &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_qemOptions);
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Quillbox.OptionsO\\CurVer", 0, KEY_READ, &key), ERROR_SUCCESS);
  char text[64];
  DWORD size = sizeof text, type = 0;
  ASSERT_EQ(RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_STREQ(text, "Quillbox.OptionsO.1");
}

TEST_F(OptionsServer, TheLoadReadsByUsageFallsBackToDefaultValueAndSkipsABrokenOption) {
  struct Case {
    DWORD id;
    VARTYPE vt;
    LONG number;  // for numbers and booleans
  };
  const Case kCases[] = {
      {0x10, VT_I4, 7},              // usage bit 0: the user's value
      {0x11, VT_I4, 5},              // bit clear: the machine value despite a user value
      {0x12, VT_I4, 9},              // no Value: DefaultValue
      {0x15, VT_BOOL, VARIANT_TRUE},  // after the skipped 0x14
      {0xFFFFFFFFu, VT_BOOL, VARIANT_TRUE},  // the machine hive is writable for this user
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    OwnedVariant value;
    EXPECT_EQ(Get(c.id, value), kOk);
    ASSERT_EQ(value->vt, c.vt);
    // The registry holds 1 for option 0x15, but the variant must carry VARIANT_TRUE, which is -1;
    // handing the stored number through unconverted would fail here.
    EXPECT_EQ(c.vt == VT_BOOL ? value->boolVal : value->lVal, c.number);
  }
  OwnedVariant text;
  EXPECT_EQ(Get(0x13, text), kOk);
  ASSERT_EQ(text->vt, VT_BSTR);
  EXPECT_EQ(std::u16string(text->bstrVal), u"abc");
  // The preset 42 makes it visible that a failed lookup writes nothing into the caller's variant.
  OwnedVariant unknown(LONG{42});
  EXPECT_EQ(Get(0x14, unknown), 0) << "never loaded";
  EXPECT_EQ(unknown->lVal, 42) << "left untouched";
  // Option 0x14 has no Type, so the load reports it although every other option was loaded; a
  // failure code here does not mean an empty store.
  EXPECT_EQ(static_cast<DWORD>(Plain(opt::kLoadOptions)), 0xE100FFF3u) << "the first failure";

  // The options client of the core library reads the same store.
  CqemOptionsClient client;
  client.ConnectWithMode(0);
  DWORD number = 0;
  EXPECT_EQ(client.GetDword(0x10, number), 0x21000001u);
  EXPECT_EQ(number, 7u);
}

TEST_F(OptionsServer, SetOptionConvertsAndSaveWritesChangedEntriesOnce) {
  OwnedVariant twelve;
  twelve->vt = VT_BSTR;
  twelve->bstrVal = SysAllocString(u"12");
  // The entry keeps its own type: the text "12" becomes the VT_I4 12, as the read below confirms.
  EXPECT_EQ(Set(0x11, twelve.Get()), kOk);
  OwnedVariant word;
  word->vt = VT_BSTR;
  word->bstrVal = SysAllocString(u"zwölf");
  // A text that is no number is refused, and the entry is not marked as changed: the save below
  // leaves one value behind, not two.
  EXPECT_EQ(static_cast<DWORD>(Set(0x12, word.Get())), 0xE100FFFCu);
  OwnedVariant value;
  EXPECT_EQ(Get(0x11, value), kOk);
  EXPECT_EQ(value->vt, VT_I4);
  EXPECT_EQ(value->lVal, 12);

  // Removes the user values 0x10 and 0x11 written by SetUp, so that the count after the save shows
  // only what the save itself wrote.
  RegDeleteTreeA(HKEY_CURRENT_USER, kMachine);
  EXPECT_EQ(Plain(opt::kSaveOptions), kOk);
  platform::RegistryReset();
  DWORD stored = 0;
  EXPECT_TRUE(ReadDword(HKEY_CURRENT_USER, kMachine, "0x00000011", stored));
  EXPECT_EQ(stored, 12u);
  EXPECT_EQ(ValueCount(HKEY_CURRENT_USER, kMachine), 1u) << "only the changed option";
  // The store still holds 12 in memory. If the first save had left the changed flag set, the
  // second would put 12 back over this 99.
  SetDword(HKEY_CURRENT_USER, kMachine, "0x00000011", 99);
  EXPECT_EQ(Plain(opt::kSaveOptions), kOk);
  platform::RegistryReset();
  EXPECT_TRUE(ReadDword(HKEY_CURRENT_USER, kMachine, "0x00000011", stored));
  EXPECT_EQ(stored, 99u) << "a second save writes nothing";

  LONG preset = kUntouched;
  // This method reports S_OK but leaves its result argument alone, so the preset must survive.
  EXPECT_EQ(Call(Server(), opt::kLoadDefaultOptions, {ByRef(&preset)}), S_OK);
  EXPECT_EQ(preset, kUntouched);
}

TEST_F(OptionsServer, AClientsKeptAnswersGiveWayToAChangeMadeAnywhere) {
  CqemOptionsClient reader;
  CqemOptionsClient writer;
  ASSERT_EQ(reader.ConnectWithMode(0), 0x21000001u);
  ASSERT_EQ(writer.ConnectWithMode(0), 0x21000001u);
  DWORD number = 0, usage = 0;
  EXPECT_EQ(reader.GetDwordAndScope(0x10, number, usage), 0x21000001u);
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(reader.GetDword(0x10, number), 0x21000001u) << "kept";
  EXPECT_EQ(number, 7u);

  // The reader has already read 7 and may keep it, so the next read proves that a write through
  // another client makes it ask again.
  EXPECT_EQ(writer.SetOption(0x10, 8), 0x21000001u);
  EXPECT_EQ(reader.GetDword(0x10, number), 0x21000001u);
  EXPECT_EQ(number, 8u) << "another client's write";
  EXPECT_EQ(reader.SetOption(0x10, 9), 0x21000001u);
  EXPECT_EQ(reader.GetDwordAndScope(0x10, number, usage), 0x21000001u);
  EXPECT_EQ(number, 9u) << "its own write";

  EXPECT_EQ(Set(0x11, I4(3)), kOk);
  EXPECT_EQ(reader.GetDword(0x11, number), 0x21000001u);
  EXPECT_EQ(number, 3u) << "a write by a caller without the client";
  // Changing the registry alone does not touch the loaded store, where 0x10 is 9 by now; the
  // reload drops that and reads 4. Its result is ignored because 0x14 makes every load of this
  // store report a failure.
  SetDword(HKEY_CURRENT_USER, kMachine, "0x00000010", 4);
  platform::RegistryReset();
  static_cast<void>(Plain(opt::kLoadOptions));
  EXPECT_EQ(reader.GetDword(0x10, number), 0x21000001u);
  EXPECT_EQ(number, 4u) << "a reload";
  CqemString text;
  EXPECT_EQ(reader.GetString(0x13, text), 0x21000001u);
  EXPECT_STREQ(text.GetText(), "abc");
  EXPECT_EQ(reader.GetDword(0x13, number), 0xE100FFF3u) << "a kept text is still no number";
}

TEST_F(OptionsServer, SaveDefaultOptionsWritesMachineValuesAndGoesOnPastAMissingSubkey) {
  EXPECT_EQ(Set(0x10, I4(21)), kOk);
  EXPECT_EQ(Set(0x12, I4(22)), kOk);
  // The entry for 0x10 is loaded and changed, but its subkey is gone when the save reaches it. The
  // save must report that and still write 0x12, whose number goes to Value although it was loaded
  // from DefaultValue.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, Option(0x10).c_str());
  EXPECT_EQ(static_cast<DWORD>(Plain(opt::kSaveDefaultOptions)), 0xE100FFF3u);
  platform::RegistryReset();
  DWORD stored = 0;
  EXPECT_TRUE(ReadDword(HKEY_LOCAL_MACHINE, Option(0x12), "Value", stored));
  EXPECT_EQ(stored, 22u);
}

// A user who cannot write the machine hive: the administrator flag is clear and machine values
// are refused, while the user's own values are written. Needs root to run the client as nobody.
// The client and the server it starts run from copies the other user can read, wherever the
// build lies.
TEST_F(OptionsServer, AUserWithoutWriteAccessToTheMachineHiveCannotSaveDefaults) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "runs the client as nobody, which needs root";
  constexpr unsigned kNobody = 65534;
  const fs::path base = fs::path(std::getenv("QEM_TEST_TMP")) / "nobody";
  fs::create_directories(base / "root" / "registry");
  for (const char* owned : {"config", "runtime", "out"}) fs::create_directories(base / owned);
  const std::string programs = (base / "programs").string();
  const std::string probe = qem::testing::CopyForOtherUser(QEM_OPTIONS_PROBE_PATH, programs);
  const std::string server = qem::testing::CopyForOtherUser(QEM_OPTIONS_SERVER_PATH, programs);
  const std::string libraries = "LD_LIBRARY_PATH=" + qem::testing::OtherUserLibraryFolder(programs);
  // The machine hive as this test wrote it (the store), with the server's copy registered in
  // it by the copy itself; the user's folders owned by nobody; every folder on the way readable
  // for nobody.
  fs::copy_file(fs::path(std::getenv("QEM_ROOT")) / "registry" / "hklm.reg",
                base / "root" / "registry" / "hklm.reg");
  // Run from the copy, so that LocalServer32 in the copied hive names a program the other user can
  // start. The env prefix points QEM_ROOT at the copied hive, leaving the test's own untouched.
  const auto registered = qem::testing::RunCommand(
      {"env", "QEM_ROOT=" + (base / "root").string(), libraries, server, "-RegServer"});
  ASSERT_EQ(registered.exitCode, 0) << registered.output;
  // Entering a folder needs the execute bit on each folder above it, so the loop climbs from base
  // and stops before the root. It only adds rights.
  for (fs::path p = base; p != p.root_path(); p = p.parent_path())
    fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  // A runtime folder is expected to be open to its owner alone, so its mode is replaced, not added
  // to.
  fs::permissions(base / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  for (const std::string& program : {probe, server}) {
    const std::string why = qem::testing::WhyUserCannotRun(kNobody, program);
    ASSERT_TRUE(why.empty()) << why;
  }
  // The root folder is left out on purpose: its registry stays owned by root, which is what makes
  // the machine hive unwritable for the probe.
  ASSERT_EQ(qem::testing::RunCommand({"chown", "-R", "nobody:nogroup", (base / "config").string(),
                                      (base / "runtime").string(), (base / "out").string()})
                .exitCode, 0);
  const std::string out = (base / "out" / "probe.txt").string();
  const auto run = qem::testing::RunCommand(
      {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "env",
       "QEM_ROOT=" + (base / "root").string(), "XDG_CONFIG_HOME=" + (base / "config").string(),
       "XDG_RUNTIME_DIR=" + (base / "runtime").string(), libraries, probe, out});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  // In order: the administrator entry is false, saving machine values is refused with 0xE100FFF1,
  // and saving user values succeeds.
  EXPECT_EQ(line, "admin 0 machine e100fff1 user 21000001");
}

TEST_F(OptionsServer, TheServerEndsAboutFiveSecondsAfterItsLastRelease) {
  OwnedVariant value;
  EXPECT_EQ(Get(0x10, value), kOk);
  // Taken after the Get, which guarantees that a server is running.
  const auto servers = OwnServers();
  ASSERT_FALSE(servers.empty());
  const DWORD pid = servers.back();
  // Drops the case's only reference, so the server's idle time starts about when the clock below
  // does.
  m_server = nullptr;
  const auto released = std::chrono::steady_clock::now();
  while (!platform::ProcessHasEnded(pid) &&
         std::chrono::steady_clock::now() - released < std::chrono::seconds(15))
    Sleep(50);
  const auto after = std::chrono::steady_clock::now() - released;
  EXPECT_TRUE(platform::ProcessHasEnded(pid));
  // The lower bound allows half a second of timer slack below the 5 s. The upper one leaves 3.4 s
  // beyond 5 s and the 100 ms pause for a busy machine.
  EXPECT_GE(after, std::chrono::milliseconds(4500));
  EXPECT_LE(after, std::chrono::milliseconds(8500));  // 5 s, then the pause
}

// A server whose activating client never came (killed while it started the server) ends by
// itself, the start counting as a last client gone: after the standard 5 s, then its idle time.
TEST_F(OptionsServer, AServerNoClientReachesEndsAfterItsGraceTime) {
  // Set only around the spawn: the child takes it over, while servers started later by this
  // process keep the standard time.
  setenv("QEM_SERVER_IDLE_MS", "500", 1);
  DWORD pid = 0;
  const HANDLE server = platform::SpawnProcess({QEM_OPTIONS_SERVER_PATH, "-Embedding"}, {}, &pid);
  unsetenv("QEM_SERVER_IDLE_MS");
  ASSERT_NE(server, nullptr);
  const auto started = std::chrono::steady_clock::now();
  const DWORD wait = WaitForSingleObject(server, 20000);
  const auto took = std::chrono::steady_clock::now() - started;
  // A server that failed to end is stopped here, before the assertion leaves the case, so it does
  // not outlive the test.
  if (wait != WAIT_OBJECT_0) platform::EndProcess(pid, 3000);
  CloseHandle(server);
  ASSERT_EQ(wait, WAIT_OBJECT_0) << "the server runs on without a client";
  // About 5.6 s are expected: 5 s of grace, 500 ms idle and the 100 ms pause. Ending before 4.5 s
  // would mean that the short idle time had replaced the grace time.
  EXPECT_GE(took, std::chrono::milliseconds(4500)) << "a late client must still find it";
  EXPECT_LE(took, std::chrono::milliseconds(9000));
}

}  // namespace
