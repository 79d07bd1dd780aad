// qemTray as its clients meet it: its registration, the class served from a running server,
// what a bare create loads, the grace time after the last release and the break events.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/base/tray_interface.h"
#include "kernel/base/tray_proxy.h"
#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"
#include "platform/ui/window.h"
#include "testing/command.h"

namespace {

constexpr char kClsidKey[] = "CLSID\\{78633191-EC19-404f-B009-AAF6A6BB5DE3}";
constexpr char kAppIdKey[] = "AppID\\{BB40E1F5-1880-429b-BAB9-A8963480C629}";
constexpr char kTypeLibKey[] = "TypeLib\\{CB4BFB42-B6E2-4c85-9D42-7AD6188E6F71}";

// The default (empty name) or named value of an HKCR key; "<absent>" without key or value.
std::string Value(const std::string& key, const char* name = nullptr) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return "<absent>";
  char data[1024] = {};
  DWORD size = sizeof data;
  DWORD type = 0;
  const LONG status =
      RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(handle);
  return status == ERROR_SUCCESS ? std::string(data) : "<absent>";
}

bool KeyExists(const std::string& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return false;
  RegCloseKey(handle);
  return true;
}

bool WaitFor(const std::function<bool()>& condition, int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (condition()) return true;
    Sleep(20);
  }
  return condition();
}

bool MapsTrayLibrary(DWORD pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find("qemTrayLib") != std::string::npos;
}

class TrayServer : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The grace time is what the cases look at, not the pause after it.
    setenv("QEM_SERVER_PAUSE_MS", "100", 1);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(qem::tray::RegisterTrayInterface(), S_OK);
  }
  void TearDown() override {
    if (m_process) {
      platform::EndProcess(m_pid, 3000);
      CloseHandle(m_process);
    }
    CoUninitialize();
    for (const char* key : {"CLSID", "AppID", "TypeLib", "Quillbox.TrayO", "Quillbox.TrayO.1"})
      RegDeleteTreeA(HKEY_CLASSES_ROOT, key);
  }
  static qem::testing::CommandResult Tray(const std::vector<std::string>& args) {
    std::vector<std::string> line{QEM_TRAY_PATH};
    line.insert(line.end(), args.begin(), args.end());
    const auto result = qem::testing::RunCommand(line);
    platform::RegistryReset();
    return result;
  }
  // A server of this test's own, started by hand as COM would start it. COM itself cannot start
  // one (its program path leads nowhere), so a create made before the server has registered its
  // class fails and is tried again instead of starting a second server.
  void StartServer() {
    ASSERT_EQ(Tray({"-RegServer"}).exitCode, 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, (std::string(kClsidKey) + "\\LocalServer32").c_str(),
                            0, KEY_WRITE, &key),
              ERROR_SUCCESS);
    const char nowhere[] = "/nonexistent/qemTray";
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(nowhere), sizeof nowhere);
    RegCloseKey(key);
    platform::RegistryReset();
    m_process = platform::SpawnProcess({QEM_TRAY_PATH, "-Embedding"}, {}, &m_pid);
    ASSERT_NE(m_process, nullptr);
  }
  platform::ComPtr<IqemTraySvr> Create() {
    IqemTraySvr* tray = nullptr;
    HRESULT hr = E_FAIL;
    // The server registers its class shortly after it started.
    WaitFor([&] {
      hr = CoCreateInstance(CLSID_QuillboxTrayO, nullptr, CLSCTX_LOCAL_SERVER, IID_IqemTraySvr,
                            reinterpret_cast<void**>(&tray));
      return SUCCEEDED(hr);
    }, 10000);
    EXPECT_EQ(hr, S_OK);
    return platform::ComPtr<IqemTraySvr>::Adopt(tray);
  }
  // The server's exit code, -1 when it still runs after ms; the time it took.
  long WaitExit(int ms, long* tookMs = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    const DWORD wait = WaitForSingleObject(m_process, static_cast<DWORD>(ms));
    if (tookMs)
      *tookMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
    if (wait != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(m_process, &code);
    CloseHandle(m_process);
    m_process = nullptr;
    return static_cast<long>(code);
  }

  HANDLE m_process = nullptr;
  DWORD m_pid = 0;
};

TEST_F(TrayServer, RegServerWritesAndUnregServerRemovesExactlyTheScriptsKeys) {
  for (const char* on : {"-RegServer", "/regserver"}) {
    SCOPED_TRACE(on);
    ASSERT_EQ(Tray({on}).exitCode, 0);
    EXPECT_EQ(Value(kClsidKey), "qemTraySvr ClassO");
    EXPECT_EQ(Value(std::string(kClsidKey) + "\\LocalServer32"), QEM_TRAY_PATH);
    EXPECT_TRUE(KeyExists(std::string(kClsidKey) + "\\Programmable"));
    EXPECT_EQ(Value(kClsidKey, "AppID"), "{BB40E1F5-1880-429b-BAB9-A8963480C629}");
    EXPECT_EQ(Value("Quillbox.TrayO\\CurVer"), "Quillbox.TrayO.1");
    EXPECT_EQ(Value("Quillbox.TrayO\\CLSID"), "{78633191-EC19-404f-B009-AAF6A6BB5DE3}");
    EXPECT_EQ(Value("Quillbox.TrayO.1\\CLSID"), "{78633191-EC19-404f-B009-AAF6A6BB5DE3}");
    EXPECT_EQ(Value(kAppIdKey), "qemTray");
    EXPECT_EQ(Value("AppID\\qemTray", "AppID"), "{BB40E1F5-1880-429b-BAB9-A8963480C629}");
    EXPECT_EQ(Value(std::string(kTypeLibKey) + "\\1.0"), "qemTray 1.0 Typbibliothek");
  }
  // Another product's key in the same folders stays.
  HKEY other = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "CLSID\\{00000000-1111-2222-3333-444444444444}", &other),
            ERROR_SUCCESS);
  RegCloseKey(other);
  ASSERT_EQ(Tray({"-UnregServer"}).exitCode, 0);
  for (const std::string& key : {std::string(kClsidKey), std::string(kAppIdKey),
                                std::string("AppID\\qemTray"), std::string(kTypeLibKey),
                                std::string("Quillbox.TrayO"), std::string("Quillbox.TrayO.1")})
    EXPECT_FALSE(KeyExists(key)) << key;
  EXPECT_TRUE(KeyExists("CLSID\\{00000000-1111-2222-3333-444444444444}"));
}

TEST_F(TrayServer, AWordAfterTheSwitchStartsTheServer) {
  m_process = platform::SpawnProcess({QEM_TRAY_PATH, "-RegServer", "x"}, {}, &m_pid);
  ASSERT_NE(m_process, nullptr);
  EXPECT_EQ(WaitExit(1500), -1) << "a registration run would have ended";
  EXPECT_FALSE(KeyExists(kClsidKey));
}

TEST_F(TrayServer, ABareCreateLoadsNothingAndTheServerEndsFiveSecondsAfterTheRelease) {
  StartServer();
  {
    auto tray = Create();
    ASSERT_TRUE(tray);
    Sleep(300);
    EXPECT_FALSE(MapsTrayLibrary(m_pid));
  }
  // During the grace time the same server answers a new client.
  Sleep(1500);
  {
    auto again = Create();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->qemSetDsgnColors(1, 2), S_OK);
    EXPECT_TRUE(MapsTrayLibrary(m_pid)) << "the first call binds the library";
  }
  long took = 0;
  EXPECT_EQ(WaitExit(12000, &took), 0);
  EXPECT_GE(took, 4500);
  EXPECT_LT(took, 9000);
}

// A server whose activating client never comes (killed while it started the tray) ends by
// itself, the start counting as its last client's release.
TEST_F(TrayServer, AServerNoClientReachesEndsAfterItsGraceTime) {
  StartServer();
  long took = 0;
  EXPECT_EQ(WaitExit(20000, &took), 0);
  EXPECT_GE(took, 4500);
}

// A stopped tray starts nothing again in its process: the server withdraws its class at once, so
// a client that comes in its grace time (a restarted kernel) would start a server of its own.
TEST_F(TrayServer, AStoppedTrayNoLongerServesNewClientsAndEndsAfterItsGraceTime) {
  StartServer();
  {
    auto tray = Create();
    ASSERT_TRUE(tray);
    EXPECT_EQ(tray->qemStartTrayApplication(0), S_OK);
    EXPECT_EQ(tray->qemStopTrayApplication(), S_OK);
    IqemTraySvr* other = nullptr;
    // Its program path leads nowhere: only this server could have answered.
    EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_QuillboxTrayO, nullptr, CLSCTX_LOCAL_SERVER,
                                        IID_IqemTraySvr, reinterpret_cast<void**>(&other))));
    EXPECT_EQ(other, nullptr);
    if (other) other->Release();
    EXPECT_EQ(WaitExit(500), -1) << "ended while its client holds it";
  }
  long took = 0;
  EXPECT_EQ(WaitExit(12000, &took), 0);
  EXPECT_GE(took, 4500);
}

TEST_F(TrayServer, TheBreakEventsEndTheServerWithExitCodeOneWhileAClientHoldsIt) {
  StartServer();
  auto tray = Create();
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->qemStartTrayApplication(0), S_OK);
  EXPECT_EQ(WaitExit(1000), -1) << "the start ended the server";
  for (const char* name : {"MonitorBreakEvent", "MonitorShutdown"}) {
    const HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    ASSERT_NE(event, nullptr) << name;
    SetEvent(event);
    CloseHandle(event);
  }
  long took = 0;
  EXPECT_EQ(WaitExit(12000, &took), 1);
  EXPECT_GE(took, 4500);
  tray.Reset();  // its server is gone: the release only frees the proxy
}

}  // namespace
