// The registrar: scripts written forwards and back, their marks, replacements and refusals.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/automation/registry_script.h"
#include "platform/os/registry.h"

namespace {

std::optional<std::string> Text(const char* key, const char* name = nullptr) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return std::nullopt;
  char data[256];
  DWORD size = sizeof data, type = 0;
  const LONG rv = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(handle);
  if (rv != ERROR_SUCCESS) return std::string("<none>");
  // Numbers come back in decimal, so the script's '0x10' is compared as "16".
  if (type == REG_DWORD) return std::to_string(*reinterpret_cast<DWORD*>(data));
  return std::string(data);
}

// Inside quotes, '' stands for one quote and %% for one percent sign, so 'it''s %%100' is stored
// as "it's %100".
constexpr char kScript[] = R"(HKCR
{
  NoRemove Scripted
  {
    ForceRemove '%NAME%' = s 'it''s %%100'
    {
      Empty
      Server = s '%MODULE%'
      val Number = d '0x10'
    }
    Delete Stale
  }
})";

TEST(RegistryScript, WritesForwardsRemovesBackAndKeepsNoRemoveKeys) {
  const platform::ScriptReplacements table{{"NAME", "{Class}"}};
  // A NoRemove key outlives unregistration, so a run that stopped early could have left this tree
  // behind.
  RegDeleteTreeA(HKEY_CLASSES_ROOT, "Scripted");
  HKEY stale = nullptr;
  // Old and Stale must exist before the script runs, or their absence afterwards would prove
  // nothing.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Scripted\\{Class}\\Old", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &stale, nullptr), ERROR_SUCCESS);
  RegCloseKey(stale);
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Scripted\\Stale", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &stale, nullptr), ERROR_SUCCESS);
  RegCloseKey(stale);

  ASSERT_EQ(platform::RunRegistryScript(kScript, table, true), S_OK);
  EXPECT_EQ(Text("Scripted\\{Class}"), "it's %100");
  EXPECT_EQ(Text("Scripted\\{Class}\\Empty"), "<none>");
  EXPECT_EQ(Text("Scripted\\{Class}", "Number"), "16");
  EXPECT_FALSE(Text("Scripted\\{Class}\\Old")) << "ForceRemove drops the old copy";
  EXPECT_FALSE(Text("Scripted\\Stale")) << "Delete removes on registration";
  const auto server = Text("Scripted\\{Class}\\Server");
  ASSERT_TRUE(server);
  // The table has no MODULE entry, so the path comes from the script runner. Just part of it is
  // matched, because the directory depends on the build.
  EXPECT_NE(server->find("platform_automation_registration_tests"), std::string::npos) << *server;

  ASSERT_EQ(platform::RunRegistryScript(kScript, table, false), S_OK);
  EXPECT_FALSE(Text("Scripted\\{Class}"));
  EXPECT_TRUE(Text("Scripted")) << "NoRemove keys stay";
  RegDeleteTreeA(HKEY_CLASSES_ROOT, "Scripted");
}

// In the open brace case the name Refused comes before the error, so a runner that wrote keys
// while still parsing would leave it behind.
TEST(RegistryScript, RefusesMalformedScriptsWithoutWriting) {
  struct Case {
    const char* name;
    const char* script;
  };
  const Case kCases[] = {
      {"unknown replacement", "HKCR { Refused = s '%UNKNOWN%' }"},
      {"unknown hive", "HKXX { Refused }"},
      {"open brace", "HKCR { Refused { }"},
      {"unknown data type", "HKCR { Refused = q 'x' }"},
      {"unterminated text", "HKCR { Refused = s 'x }"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::RunRegistryScript(c.script, {}, true), DISP_E_EXCEPTION);
    EXPECT_FALSE(Text("Refused"));
  }
}

// Version 1, 0 becomes the subkey "1.0", and HELPDIR is the library path without its last part:
// "/opt/q/prog" gives "/opt/q". Removing the sole version must take the GUID key with it.
TEST(RegistryScript, TypeLibKeyGoesWithItsLastVersion) {
  constexpr GUID kLib = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
  const char* key = "TypeLib\\{11111111-2222-3333-4444-555555555555}";
  ASSERT_EQ(platform::RegisterTypeLibKey(kLib, 1, 0, "Test 1.0 Type Library", "/opt/q/prog"), S_OK);
  EXPECT_EQ(Text((std::string(key) + "\\1.0").c_str()), "Test 1.0 Type Library");
  EXPECT_EQ(Text((std::string(key) + "\\1.0\\0\\linux64").c_str()), "/opt/q/prog");
  EXPECT_EQ(Text((std::string(key) + "\\1.0\\HELPDIR").c_str()), "/opt/q");
  ASSERT_EQ(platform::UnregisterTypeLibKey(kLib, 1, 0), S_OK);
  EXPECT_FALSE(Text(key));
}

}  // namespace
