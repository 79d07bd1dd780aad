// The desktop servers' one registration script, filled per server.
#include "desktop/server_support/server_registration.h"

#include <string>

#include "platform/automation/registry_script.h"
#include "platform/os/library.h"
#include "platform/os/win_errors.h"

namespace qem::desktop {
namespace {

// Run to register and, with the last argument of RunRegistryScript false, to remove. NoRemove
// keeps the AppID key itself, which all applications share, when this server's entries go.
constexpr char kApplicationScript[] = R"(HKCR
{
  NoRemove AppID
  {
    '%QEMREG_APPIDL%' = s '%QEMREG_APPNAMEL%'
    '%QEMREG_APPNAMEEXEL%'
    {
      val AppID = s '%QEMREG_APPIDL%'
    }
  }
}
)";

// Both ProgIDs lead to the same class, and CurVer names the versioned one. ForceRemove clears an
// existing class key before writing it, so no stale values remain. MODULE is not in ScriptTable
// and has to come from the script runner.
constexpr char kClassScript[] = R"(HKCR
{
  '%QEMREG_PROGIDL%.1' = s '%QEMREG_PROGNAME%'
  {
    CLSID = s '%QEMREG_CLSIDL%'
  }
  '%QEMREG_PROGIDL%' = s '%QEMREG_PROGNAME%'
  {
    CLSID = s '%QEMREG_CLSIDL%'
    CurVer = s '%QEMREG_PROGIDL%.1'
  }
  NoRemove CLSID
  {
    ForceRemove '%QEMREG_CLSIDL%' = s '%QEMREG_NAME%'
    {
      ProgID = s '%QEMREG_PROGIDL%.1'
      VersionIndependentProgID = s '%QEMREG_PROGIDL%'
      Programmable
      LocalServer32 = s '%MODULE%'
      val AppID = s '%QEMREG_APPIDL%'
      TypeLib = s '%QEMREG_TYPELIBL%'
    }
  }
}
)";

// One table serves both scripts in both directions, so removal names exactly the keys registration
// wrote.
platform::ScriptReplacements ScriptTable(const ServerRegistration& server) {
  return {
      {"QEMREG_CLSIDL", server.classId},
      {"QEMREG_PROGIDL", server.progId},
      {"QEMREG_TYPELIBL", server.typeLibId},
      {"QEMREG_APPIDL", server.appId},
      {"QEMREG_APPNAMEL", server.appName},
      {"QEMREG_APPNAMEEXEL", platform::ProgramFile(std::string(server.appName) + ".exe")},
      {"QEMREG_NAME", server.className},
      {"QEMREG_PROGNAME", server.progIdName},
  };
}

std::string ProgramPath() {
  char path[4096];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // A path too long for the buffer is cut and reported with the full buffer size, so a length of
  // 4096 counts as failure and gives an empty path, never a shortened one.
  return length && length < sizeof path ? std::string(path, length) : std::string();
}

}  // namespace

HRESULT RegisterServer(const ServerRegistration& server, RegistrationFailure onFailure) {
  const platform::ScriptReplacements table = ScriptTable(server);
  HRESULT first = S_OK;
  // Each step in turn; the first failure is the answer and, where asked, ends the rest.
  const auto step = [&](auto&& run) {
    // With Stop, a failed application script skips the class script and the type library; with
    // GoOn they still run, and the first failure remains the answer.
    if (FAILED(first) && onFailure == RegistrationFailure::Stop) return;
    const HRESULT hr = run();
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  };
  step([&] { return platform::RunRegistryScript(kApplicationScript, table, true); });
  step([&] { return platform::RunRegistryScript(kClassScript, table, true); });
  step([&] {
    return platform::RegisterTypeLibKey(server.typeLib, 1, 0, server.typeLibDescription,
                                        ProgramPath());
  });
  return first;
}

HRESULT UnregisterServer(const ServerRegistration& server) {
  const platform::ScriptReplacements table = ScriptTable(server);
  const HRESULT app = platform::RunRegistryScript(kApplicationScript, table, false);
  const HRESULT cls = platform::RunRegistryScript(kClassScript, table, false);
  const HRESULT lib = platform::UnregisterTypeLibKey(server.typeLib, 1, 0);
  // All three removals have run by now; this only picks the earliest failure.
  return FAILED(app) ? app : FAILED(cls) ? cls : lib;
}

}  // namespace qem::desktop
