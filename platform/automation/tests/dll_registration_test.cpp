// The registration helper: the call and the qemregsvr program against a real self-registering library.
#include "platform/automation/dll_registration.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/registry.h"
#include "testing/command.h"

namespace {

using qem::testing::RunCommand;

// Opening the key is the whole check: success means the ProgID's CLSID key exists. The handle is
// closed at once, so repeated checks leak none.
bool ClassRegistered() {
  HKEY key = nullptr;
  const LONG rc = RegOpenKeyExA(HKEY_CLASSES_ROOT, "Test.SelfRegistered\\CLSID", 0, KEY_READ, &key);
  if (rc == ERROR_SUCCESS) RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

TEST(DllRegistration, CallsTheLibrarysOwnExports) {
  ASSERT_FALSE(ClassRegistered());
  EXPECT_EQ(platform::CallDllRegistration(QEM_SELFREG_SERVER_PATH, false), S_OK);
  EXPECT_TRUE(ClassRegistered());
  EXPECT_EQ(platform::CallDllRegistration(QEM_SELFREG_SERVER_PATH, true), S_OK);
  EXPECT_FALSE(ClassRegistered());
}

TEST(DllRegistration, FailuresAnswerRegsvrCodes) {
  struct Case {
    const char* name;
    std::string library;
    HRESULT hr;
    int exitCode;
  };
  const Case kCases[] = {
      {"empty path", "", E_INVALIDARG, platform::kRegsvrBadArguments},
      {"missing library", "/nonexistent/qemJob.dll", CO_E_DLLNOTFOUND, platform::kRegsvrLoadFailed},
      {"not a library", QEM_REGSVR_PATH, CO_E_DLLNOTFOUND, platform::kRegsvrLoadFailed},
      {"no registration exports", QEM_TEST_SERVER_PATH, CO_E_ERRORINDLL,
       platform::kRegsvrNoEntryPoint},
  };
  // One row checks three things: the HRESULT of the call, its mapping by RegsvrExitCode, and the
  // exit code of the real program. The program is skipped for the empty path, which goes through
  // the call alone.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::CallDllRegistration(c.library, false), c.hr);
    EXPECT_EQ(platform::RegsvrExitCode(c.hr), c.exitCode);
    if (!c.library.empty()) {
      EXPECT_EQ(RunCommand({QEM_REGSVR_PATH, "/s", c.library}).exitCode, c.exitCode);
    }
  }
}

TEST(DllRegistration, ProgramRegistersAndUnregistersLikeRegsvr32) {
  auto run = RunCommand({QEM_REGSVR_PATH, "/s", QEM_SELFREG_SERVER_PATH});
  EXPECT_EQ(run.exitCode, platform::kRegsvrOk) << run.output;
  // The program changed the registry from its own process, so this process resets its view before
  // asking. Without that, the check could rest on what was read earlier.
  platform::RegistryReset();
  EXPECT_TRUE(ClassRegistered());
  run = RunCommand({QEM_REGSVR_PATH, "/u", "/s", QEM_SELFREG_SERVER_PATH});
  EXPECT_EQ(run.exitCode, platform::kRegsvrOk) << run.output;
  platform::RegistryReset();
  EXPECT_FALSE(ClassRegistered());
  // Two names without a switch are refused as bad arguments.
  EXPECT_EQ(RunCommand({QEM_REGSVR_PATH, "a", "b"}).exitCode, platform::kRegsvrBadArguments);
}

}  // namespace
