// The download tests' surroundings: a served folder, the library folder with its settings file,
// the user's proxy settings, captured reports.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ident/data_files.h"
#include "modules/support/download/download.h"
#include "platform/os/registry.h"
#include "testing/files.h"

namespace downloadtest {

using qem::testing::WriteWholeFile;

// Linear congruential generator: unsigned arithmetic wraps modulo 2^32 and each byte comes from
// bits 16 to 23 of the state. The same length and seed give the same bytes again, so a test can
// rebuild the content of a served file by calling this with the arguments used in SetUp, such as
// Sample(50, 3) for small.bin.
inline std::string Sample(std::size_t n, unsigned seed = 7) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
  return s;
}

// Built from pointer and length, so a zero byte inside the text does not end it.
inline std::string Text(const CqemString& s) { return std::string(s.GetText(), s.GetLength()); }

// Reports of the message function, formatted, as "level: text".
inline std::vector<std::string>& Reports() {
  // One list for the whole test program, because a static inside an inline function is shared by
  // the files that include it. SetUp empties it between tests.
  static std::vector<std::string> reports;
  return reports;
}

inline void Capture(int level, const char* format, va_list args) {
  char text[1024];
  // Text beyond 1023 characters is cut here, so Reported cannot find a fragment that lies past
  // that point.
  std::vsnprintf(text, sizeof text, format, args);
  Reports().push_back(std::to_string(level) + ": " + text);
}

inline bool Reported(const std::string& fragment) {
  for (const auto& r : Reports())
    if (r.find(fragment) != std::string::npos) return true;
  return false;
}

inline constexpr const char* kSettingsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The user's proxy settings in the registry.
inline void SetSystemProxy(DWORD enable, const std::string& server, const std::string& script) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                  nullptr);
  RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable),
                 sizeof enable);
  // A REG_SZ size counts the terminating zero, hence the + 1 here and for the script address.
  RegSetValueExA(key, "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                 static_cast<DWORD>(server.size() + 1));
  RegSetValueExA(key, "AutoConfigURL", 0, REG_SZ, reinterpret_cast<const BYTE*>(script.c_str()),
                 static_cast<DWORD>(script.size() + 1));
  RegCloseKey(key);
}

// Each test gets a served folder, an empty library folder (no settings file) and no system proxy.
class DownloadTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string base =
        qem::testing::TempPath(testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run goes first, so old downloads cannot satisfy a test.
    std::filesystem::remove_all(base);
    m_served = base + "/served";
    // The trailing slash matters: "Data" and the settings path are appended to this string
    // directly.
    m_library = base + "/lib/";
    m_work = base + "/work";
    for (const auto& folder : {m_served, m_library + "Data", m_work})
      std::filesystem::create_directories(folder);
    WriteWholeFile(m_served + "/data.bin", Sample(10000));
    WriteWholeFile(m_served + "/small.bin", Sample(50, 3));
    m_files = std::make_unique<CqemFixedDataFiles>(true, m_library.c_str());
    // Only a raw pointer is handed over while m_files keeps ownership, so TearDown has to
    // unregister it before the fixture's members are destroyed.
    CqemSetDataFiles(m_files.get());
    RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
    Reports().clear();
    m_download.m_pfnReport = Capture;
  }
  void TearDown() override {
    CqemSetDataFiles(nullptr);
    // Values written by SetSystemProxy live outside the fixture, so they are removed here as well
    // as in SetUp.
    RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
  }

  // Works once SetUp has created the Data folder; a test that does not call it runs without a
  // settings file.
  void WriteSettings(const std::string& text) {
    WriteWholeFile(m_library + "Data/qemSOL.ini", text);
  }

  std::string m_served;
  std::string m_library;
  std::string m_work;
  std::unique_ptr<CqemFixedDataFiles> m_files;
  CqemDownload m_download;
};

}  // namespace downloadtest
