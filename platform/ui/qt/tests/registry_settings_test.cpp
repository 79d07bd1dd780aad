// QSettings over the registry: values land in the user's or the machine's hive, groups are
// subkeys, the machine's value stands in for a missing user value, and a write replaces the key.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/os/registry.h"
#include "platform/ui/qt/registry_settings.h"

namespace {

// Writes settings through QSettings and reads them back through the registry calls, so the stored
// form is checked and not just what QSettings remembers. RegistryText turns a value into text,
// with a marker for a missing key or value, and SetMachineText plants the machine's values before
// QSettings is opened. The test then writes in the user's scope, changes the machine's, and
// reopens the user's to see what lasted. The writing QSettings objects are destroyed before the
// raw reads that check them.
std::string RegistryText(HKEY root, const char* key, const char* value) {
  // Zeroed, so text stored without a terminator still ends, as long as it is under 256 bytes.
  char buffer[256] = {};
  DWORD size = sizeof buffer;
  DWORD type = 0;
  HKEY opened = nullptr;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return "<no key>";
  const LONG status =
      RegQueryValueExA(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS) return "<no value>";
  // Numbers are tagged, so a stored 3 gives "dword:3" and cannot pass for the text "3".
  if (type == REG_DWORD) return "dword:" + std::to_string(*reinterpret_cast<DWORD*>(buffer));
  return buffer;
}

// A failed ASSERT_EQ leaves only this helper, so the test goes on without the value.
void SetMachineText(const char* key, const char* value, const char* text) {
  HKEY opened = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &opened, nullptr),
            ERROR_SUCCESS);
  // The size counts the terminating zero, as REG_SZ data should.
  RegSetValueExA(opened, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>(std::strlen(text) + 1));
  RegCloseKey(opened);
}

// Member order matters: app is built last from argc and argv and destroyed first, since
// QCoreApplication keeps using them.
struct CoreApp {
  int argc = 1;
  char name[16] = "settings_test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
};

TEST(RegistrySettings, UserAndMachineScopesGroupsAndFallback) {
  CoreApp core;
  SetMachineText("Software\\pelmoware\\ten-mark", "releaseInfoUrl",
                 "https://machine.test/release.txt");
  SetMachineText("Software\\pelmoware\\ten-mark", "pdf_app", "viewer");
  {
    auto user = platform::ui::OpenRegistrySettings(QSettings::UserScope, "pelmoware", "ten-mark");
    EXPECT_EQ(user->value("releaseInfoUrl").toString(), "https://machine.test/release.txt")
        << "machine stands in";
    user->setValue("releaseInfoUrl", "https://user.test/release.txt");
    // The part before the slash becomes a subkey, so this is value file1 under the key "recent
    // files".
    user->setValue("recent files/file1", "/home/bid.tenmark");
    user->setValue("menu/count", 3);
    user->setValue("pdf_shellExec", true);
    user->sync();
    EXPECT_EQ(user->status(), QSettings::NoError);
    EXPECT_EQ(user->value("releaseInfoUrl").toString(), "https://user.test/release.txt");
  }
  EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, "Software\\pelmoware\\ten-mark", "releaseInfoUrl"),
            "https://user.test/release.txt");
  EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, "Software\\pelmoware\\ten-mark\\recent files", "file1"),
            "/home/bid.tenmark");
  EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, "Software\\pelmoware\\ten-mark\\menu", "count"),
            "dword:3");
  EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, "Software\\pelmoware\\ten-mark", "pdf_shellExec"),
            "dword:1");
  EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, "Software\\pelmoware\\ten-mark", "pdf_app"),
            "<no value>")
      << "the machine's values stay the machine's";
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, "Software\\pelmoware\\ten-mark", "releaseInfoUrl"),
            "https://machine.test/release.txt");

  {
    auto machine =
        platform::ui::OpenRegistrySettings(QSettings::SystemScope, "pelmoware", "ten-mark");
    EXPECT_EQ(machine->value("pdf_app").toString(), "viewer");
    machine->remove("pdf_app");
    // No sync() here: destroying the object writes the changes out.
    machine->setValue("pdf_shellExec", false);
  }
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, "Software\\pelmoware\\ten-mark", "pdf_app"),
            "<no value>");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, "Software\\pelmoware\\ten-mark", "pdf_shellExec"),
            "dword:0");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, "Software\\pelmoware\\ten-mark", "releaseInfoUrl"),
            "https://machine.test/release.txt");

  auto again = platform::ui::OpenRegistrySettings(QSettings::UserScope, "pelmoware", "ten-mark");
  EXPECT_EQ(again->value("menu/count").toInt(), 3);
  // The machine now holds 0, so true shows that the user's value wins.
  EXPECT_TRUE(again->value("pdf_shellExec").toBool());
  EXPECT_EQ(again->childGroups(), QStringList({"menu", "recent files"}));
}

}  // namespace
