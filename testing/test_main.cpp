// Test main: every test program runs with its own QEM_ROOT and XDG_CONFIG_HOME.
//
// A private temporary root keeps tests away from the developer's registry, profile files and
// runtime sockets, and lets parallel test programs run side by side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include "lsan_suppressions.h"

// LeakSanitizer's suppressions of this program (testing/lsan.supp).
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return kLeakSuppressions;
}
#endif

int main(int argc, char** argv) {
#if defined(__SANITIZE_ADDRESS__)
  // The processes the tests start (the private pcscd) read the same file.
  setenv("LSAN_OPTIONS", "suppressions=" QEM_LSAN_SUPPRESSIONS, 0);
#endif
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "qemtest-XXXXXX").string();
  const char* root = mkdtemp(pattern.data());
  if (!root) return 2;
  const fs::path base(root);
  fs::create_directories(base / "root" / "registry");
  fs::create_directories(base / "root" / "windows");
  fs::create_directories(base / "config");
  fs::create_directories(base / "runtime");
  fs::permissions(base / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  setenv("QEM_ROOT", (base / "root").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (base / "runtime").c_str(), 1);
  setenv("QEM_TEST_TMP", base.c_str(), 1);
  setenv("QEM_STAGE_DIR", QEM_DEFAULT_STAGE_DIR, 0);
  setenv("QEM_TEST_PKI", QEM_DEFAULT_TEST_PKI, 0);

  testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();

  std::error_code ignored;
  if (!std::getenv("QEM_KEEP_TEST_TMP")) fs::remove_all(base, ignored);
  return rc;
}
