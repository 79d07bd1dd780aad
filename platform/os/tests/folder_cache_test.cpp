// The platform folders at a thread's end: registry and profile reads in destructors that run
// after the thread's folder cache has ended (objects made before it, static objects on the main
// thread) still find their files.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/os/profile.h"
#include "platform/os/registry.h"

namespace {

constexpr char kLateKey[] = "Software\\QemFolderCacheTest";
constexpr char kLateIni[] = "qemfoldercache.ini";

struct LateReads {
  std::string machine, user, profile;
};

std::string LateRegistryValue(HKEY root) {
  char value[64] = {};
  DWORD size = sizeof value;
  if (RegGetValueA(root, kLateKey, "late", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return "(unreadable)";
  return value;
}

void WriteLateRegistryValue(HKEY root, const char* text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, kLateKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "late", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                           static_cast<DWORD>(std::string(text).size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// Made before the thread's folder cache, so destroyed after it.
struct LateReader {
  LateReads* out = nullptr;
  ~LateReader() {
    if (!out) return;
    out->machine = LateRegistryValue(HKEY_LOCAL_MACHINE);
    out->user = LateRegistryValue(HKEY_CURRENT_USER);
    char buffer[64] = {};
    GetPrivateProfileStringA("late", "value", "(missing)", buffer, sizeof buffer, kLateIni);
    out->profile = buffer;
  }
};

TEST(FolderCache, ReadsInADestructorAfterTheThreadsCacheEndedFindTheirFiles) {
  LateReads late;
  std::thread([&late] {
    thread_local LateReader reader;
    reader.out = &late;
    WriteLateRegistryValue(HKEY_LOCAL_MACHINE, "machine");
    WriteLateRegistryValue(HKEY_CURRENT_USER, "user");
    EXPECT_TRUE(WritePrivateProfileStringA("late", "value", "profile", kLateIni));
  }).join();
  EXPECT_EQ(late.machine, "machine");
  EXPECT_EQ(late.user, "user");
  EXPECT_EQ(late.profile, "profile");
}

}  // namespace
