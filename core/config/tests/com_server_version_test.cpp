// CqemGetComServerVersion: the registered path of the local server and its version record.
#include "core/config/com_server_version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/registry.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "CLSID\\{29DB58CC-317E-44B3-B673-7E327407444A}\\LocalServer32";

void Register(DWORD type, const std::string& path) {
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CLASSES_ROOT, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(path.c_str()),
                           static_cast<DWORD>(path.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(ComServerVersion, PacksTheRegisteredServersFileVersion) {
  const std::string fixtures = QEM_CONFIG_FIXTURES;
  const fs::path text = qem::testing::TestTempDir() / "server.txt";
  std::ofstream(text) << "no version record\n";

  RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{29DB58CC-317E-44B3-B673-7E327407444A}");
  EXPECT_EQ(CqemGetComServerVersion(), 0u) << "no registered server";

  struct Case {
    const char* name;
    DWORD type;
    std::string path;
    DWORD version;
  };
  const Case kCases[] = {
      {"2.5.1.1", REG_SZ, fixtures + "/qemtestserver2511.so", 0x02050101u},
      {"2.5.0.1", REG_SZ, fixtures + "/qemtestserver2501.so", 0x02050001u},
      {"expandable path", REG_EXPAND_SZ, fixtures + "/qemtestserver2511.so", 0},
      {"file without a record", REG_SZ, text.string(), 0},
      {"missing file", REG_SZ, fixtures + "/qemtestserverabsent.so", 0},
      {"path of 260 bytes", REG_SZ, std::string(259, 'a'), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Register(c.type, c.path);
    EXPECT_EQ(CqemGetComServerVersion(), c.version);
  }
  RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{29DB58CC-317E-44B3-B673-7E327407444A}");
}

}  // namespace
