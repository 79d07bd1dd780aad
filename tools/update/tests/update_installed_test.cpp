// qemUpdTool -silent in an installation as scripts/install lays it out, on its own registry (no
// test root): the query names the product of the installed generation and the digest of the
// installation's module list, and a proxy script in the user's settings is fetched and the
// proxy it names carries the query, with no registration made by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "platform/os/registry.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/http_file_server.h"
#include "testing/http_proxy_server.h"
#include "tools/update/tests/package_fixture.h"
#include "tools/update/update_query.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::HttpFileServer;
using qem::testing::HttpProxyServer;
using qem::testing::RunCommand;
using update::testing::FreshFolder;
using update::testing::WriteFile;

// Sits under HKEY_CURRENT_USER, outside the installation's own hive, so it outlives one test: the
// fixture deletes it both before and after every test.
constexpr const char* kUserInternetSettings =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The installation is built once for the suite; the temp folder and the user's settings are
// renewed for each test. The service address stays in the installation's hive between tests, so a
// test must call SetServiceAddress before RunSilent or it would query the previous test's server.
class InstalledUpdate : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_install = (qem::testing::TestTempDir() / "installed").string();
    fs::remove_all(s_install);
    const auto made = RunCommand({"env", std::string("QEM_BUILD_DIR=") + QEM_TEST_BUILD_DIR,
                                  std::string(QEM_TEST_SOURCE_DIR) + "/scripts/install", s_install});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // The script got the bare folder name. From here on the closing slash is needed, because file
    // names such as "qemregedit" are appended directly.
    s_install += "/";
    CqemString version;
    (void)CqemReadInstalledVersion(version, CqemString(s_install.c_str()));
    // Keeps the address of the returned reference, so the generation entry has to outlive the
    // suite.
    s_generation = &CqemUpdGenerationFor(version);
  }
  static void TearDownTestSuite() { fs::remove_all(s_install); }

  void SetUp() override {
    m_temp = FreshFolder("installed_temp");
    // A proxy setting left by another test would steer the query away from the loopback service.
    RegDeleteTreeA(HKEY_CURRENT_USER, kUserInternetSettings);
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kUserInternetSettings); }

  // Writes the service address into the installation's own hive, as an administrator would.
  void SetServiceAddress(const std::string& url) {
    const std::string reg = m_temp + "/service.reg";
    std::string key = s_generation->installKey;
    // "@" stands for the key's default value, which is where the program looks for its service
    // address. The URL goes in unescaped, so it may contain neither a quote nor a backslash.
    WriteFile(reg, "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\" + key +
                       "\\ProductUpdate]\r\n@=\"" + url + "\"\r\n");
    // With QEM_ROOT removed, qemregedit works on the installation's registry instead of the test
    // root; RunSilent removes it too, so both see the same hive.
    const auto imported = RunCommand({"env", "-u", "QEM_ROOT", s_install + "qemregedit", reg});
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
  }
  // The installed program, on the installation's registry, without any display.
  qem::testing::CommandResult RunSilent() {
    return RunCommand({"env", "-u", "QEM_ROOT", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                       "QT_QPA_PLATFORM=xcb", "TMPDIR=" + m_temp, s_install + "qemUpdTool",
                       "-silent"});
  }
  std::vector<std::string> LeftInTemp() const {
    std::vector<std::string> left;
    // Only names that begin with "qemUpd" count: "qemUpd-001" would be reported, while the
    // service.reg that SetServiceAddress puts in the same folder is not.
    for (const auto& entry : fs::directory_iterator(m_temp))
      if (entry.path().filename().string().rfind("qemUpd", 0) == 0)
        left.push_back(entry.path().string());
    return left;
  }

  static inline std::string s_install;
  static inline const CqemUpdGeneration* s_generation = nullptr;
  std::string m_temp;
};

TEST_F(InstalledUpdate, TheQueryNamesTheGenerationAndTheInstallationsModuleList) {
  HttpFileServer service(FreshFolder("installed_service"));
  // The answer "not found" still records the query but delivers no package, so the run ends with
  // -1, which the shell side sees as 255.
  service.set_behaviour(HttpFileServer::Behaviour::NotFound);
  SetServiceAddress(service.url() + "/update/update.php");
  const auto run = RunSilent();
  EXPECT_EQ(run.exitCode, 255) << run.output;
  ASSERT_GE(service.request_count(), 1) << "the installation's service address was read";

  const CqemString digest =
      CqemUpdModuleListDigest(CqemString(s_install.c_str()), CqemString(), *s_generation);
  ASSERT_TRUE(fs::exists(s_install + s_generation->moduleList)) << "the module list is shipped";
  // The temp folder has no module list, so this is the digest of nothing. If the installed list
  // were not read, the expected and the sent digest could both be that value and still agree; the
  // inequality rules this out.
  const CqemString empty =
      CqemUpdModuleListDigest(CqemString(m_temp.c_str()), CqemString(), *s_generation);
  EXPECT_NE(std::string(digest.GetText()), std::string(empty.GetText()));
  const CqemString expected = CqemUpdRequestAddress("/update/update.php", CqemString(),
                                                    s_generation->product, digest);
  EXPECT_EQ(service.request_targets()[0], std::string(expected.GetText()));
  // The streamed element is evaluated only when the expectation fails, and then the list has at
  // least one entry.
  EXPECT_TRUE(LeftInTemp().empty()) << LeftInTemp()[0];
}

TEST_F(InstalledUpdate, TheProxyScriptOfTheUsersSettingsCarriesTheQuery) {
  HttpProxyServer proxy;
  const std::string served = FreshFolder("installed_script");
  // The proxy must already be running, since its address, port included, becomes part of the
  // script. The function ignores its arguments and names this proxy for every host.
  WriteFile(served + "/proxy.pac",
            "function FindProxyForURL(url, host) { return 'PROXY " + proxy.address() + "'; }");
  HttpFileServer scripts(served);
  HttpFileServer service(FreshFolder("installed_service_behind"));
  service.set_behaviour(HttpFileServer::Behaviour::NotFound);
  SetServiceAddress(service.url() + "/update/update.php");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kUserInternetSettings, 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The fixed proxy is switched off, so the script is the only setting that can lead the query to
  // the proxy.
  const DWORD off = 0;
  const std::string script = scripts.url() + "/proxy.pac";
  RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off);
  RegSetValueExA(key, "AutoConfigURL", 0, REG_SZ, reinterpret_cast<const BYTE*>(script.c_str()),
                 static_cast<DWORD>(script.size() + 1));
  RegCloseKey(key);

  const auto run = RunSilent();
  EXPECT_EQ(run.exitCode, 255) << run.output;
  EXPECT_GE(scripts.request_count(), 1) << "the script was fetched";
  EXPECT_GE(proxy.request_count(), 1) << "the script's proxy carried the query";
  // With no query at the service the comparison below would hold for any proxy count, 0 >= 0
  // included, and prove nothing.
  ASSERT_GE(service.request_count(), 1);
  // Through the proxy only: every query the service saw was one the proxy forwarded.
  EXPECT_GE(proxy.request_count(), service.request_count());
}

}  // namespace
