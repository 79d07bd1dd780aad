// The staged qemUpdTool -silent: the registry's endpoint refuses, the built-in fallback (HTTPS,
// openssl s_server under its real name through a loopback proxy) serves a signed package whose
// update.exe records its argv; and a run where both endpoints fail.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/base/byte_string.h"
#include "platform/net/internet.h"
#include "platform/os/registry.h"
#include "testing/http_file_server.h"
#include "testing/http_proxy_server.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"
#include "testing/command.h"
#include "tools/update/tests/package_fixture.h"
#include "tools/update/update_build_settings.h"
#include "tools/update/update_query.h"

namespace {

namespace fs = std::filesystem;
using namespace update::testing;
using qem::testing::HttpFileServer;
using qem::testing::HttpProxyOptions;
using qem::testing::HttpProxyServer;
using qem::testing::LoopbackServer;
using qem::testing::PkiFile;
using qem::testing::RunCommand;

constexpr const char* kInternetSettings =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A null name writes the key's default value, the form used for the service address. The stored
// size includes the terminating zero, as REG_SZ expects.
void SetText(HKEY root, const std::string& key, const char* name, const std::string& value) {
  HKEY handle = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
      ERROR_SUCCESS);
  RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(handle);
}

void SetNumber(HKEY root, const std::string& key, const char* name, DWORD value) {
  HKEY handle = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
      ERROR_SUCCESS);
  RegSetValueExA(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(handle);
}

// "host" of "https://host[:port]/path".
std::string HostOf(const std::string& url) {
  const auto start = url.find("://") + 3;
  const auto end = url.find_first_of(":/", start);
  return url.substr(start, end - start);
}
// "/path" of it.
std::string PathOf(const std::string& url) {
  return url.substr(url.find('/', url.find("://") + 3));
}

// Each test runs the staged program against registry values written here and judges it by exit
// code, by the request counts of the servers and by the record the packaged installer leaves.
// SetUp points the service address at a server that answers "not found"; a test that wants an
// answer from there overwrites that value.
class UpdateProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    m_work = FreshFolder("program");
    // QEM_STAGE_DIR has to be set in the environment, as a null pointer cannot become a
    // std::string.
    m_program = std::string(std::getenv("QEM_STAGE_DIR")) + "/qemUpdTool";
    m_record = m_work + "/installer-argv.txt";
    // The installed version (and so the product and registry key) is the staged kernel's.
    CqemString stage;
    stage.SetText((std::string(std::getenv("QEM_STAGE_DIR")) + "/").c_str());
    CqemString version;
    (void)CqemReadInstalledVersion(version, stage);
    // The program derives its generation from the version found in its own folder. Taking it from
    // the same staged files makes the test write under the very key the program will read.
    m_generation = &CqemUpdGenerationFor(version);
    m_install = FreshFolder("installation") + "/";
    // InstallDir must be present, or the program ignores the ProductUpdate key and its address.
    // The folder holds no module list, so the digest in the query is that of nothing.
    SetText(HKEY_LOCAL_MACHINE, m_generation->installKey, "InstallDir", m_install);
    SetText(HKEY_LOCAL_MACHINE, std::string(m_generation->installKey) + "\\ProductUpdate", nullptr,
            m_refusing.url() + "/update/update.php");
    m_refusing.set_behaviour(HttpFileServer::Behaviour::NotFound);
  }

  // Runs the staged program without any display: a window would end the run with an error.
  qem::testing::CommandResult RunSilent() {
    // The record's path travels in the environment: the installer started by the program inherits
    // it and needs no extra argument.
    return RunCommand({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb",
                       "QEM_UPDATE_TEST_RECORD=" + m_record, m_program, "-silent"});
  }

  // The signed package with an update.exe that writes its arguments, one a line.
  std::string MakePackage() {
    const std::string archive = m_work + "/update.zip";
    // The archive stays in the work folder under this name, since the test later compares it with
    // the file handed to the installer. Because update.exe is found and started, the text entry is
    // never shown.
    MakeArchive(archive,
                {{"update.exe", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$QEM_UPDATE_TEST_RECORD\"\n"},
                 {"engupd.txt", "unused"}},
                true);
    const std::string package = m_work + "/package.p7m";
    SignPackage(archive, package, PackageSigner());
    return package;
  }

  std::string m_work, m_program, m_record, m_install;
  const CqemUpdGeneration* m_generation = nullptr;
  // A server for each test, so its request count starts at zero. It is constructed before SetUp,
  // which needs its URL.
  HttpFileServer m_refusing{FreshFolder("refusing")};
};

TEST_F(UpdateProgram, FallbackServesThePackageAndTheInstallerStarts) {
  const std::string host = HostOf(update::kFallbackEndpoint);
  fs::create_directories(platform::TrustAnchorDir());
  // The program can verify the TLS chain only if this root is an anchor: the server certificate is
  // signed by the intermediate, which the server sends along, and the intermediate leads to the
  // root.
  fs::copy_file(PkiFile(qem::testing::kRootRsaCert), platform::TrustAnchorDir() + "root.pem",
                fs::copy_options::overwrite_existing);
  const std::string ext = m_work + "/server.ext";
  // The certificate must carry the fallback's real host name as a DNS entry, because the client
  // checks the name it asked for, not the loopback address it ends up on.
  WriteFile(ext,
            "basicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:" +
                host + "\n");
  const std::string key = m_work + "/server.key", csr = m_work + "/server.csr",
                    cert = m_work + "/server.pem";
  ASSERT_EQ(RunCommand({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                        "-subj", "/CN=" + host, "-out", csr})
                .exitCode,
            0);
  // The serial number is given directly, so openssl needs no serial file beside the shared
  // intermediate key.
  ASSERT_EQ(RunCommand({"openssl", "x509", "-req", "-in", csr, "-CA",
                        PkiFile(qem::testing::kIntermediateCert), "-CAkey",
                        PkiFile(qem::testing::kIntermediateKey), "-set_serial", "78", "-days", "2",
                        "-extfile", ext, "-out", cert})
                .exitCode,
            0);
  LoopbackServer tls({"openssl", "s_server", "-quiet", "-WWW", "-accept", "{port}", "-cert", cert,
                      "-key", key, "-cert_chain", PkiFile(qem::testing::kIntermediateCert)});
  // s_server -WWW serves the file named like the whole request target: only the exact query
  // gets the package.
  const CqemString digest =
      CqemUpdModuleListDigest(CqemString(m_install.c_str()), CqemString(), *m_generation);
  const CqemString request = CqemUpdRequestAddress(PathOf(update::kFallbackEndpoint).c_str(),
                                                   CqemString(), m_generation->product, digest);
  const std::string package = MakePackage();
  // The leading slash is dropped to get a file name inside the server's folder. Slashes in the
  // Base64 digest arrive as %2F and therefore do not split the name into folders.
  fs::copy_file(package, tls.work_dir() + "/" + std::string(request.GetText()).substr(1));

  HttpProxyOptions options;
  // The proxy sends a tunnel for the fallback's host to the local TLS port, so the program keeps
  // using the real name. The map must be filled before the proxy is constructed from it.
  options.hosts[host] = tls.port();
  HttpProxyServer proxy(options);
  SetNumber(HKEY_CURRENT_USER, kInternetSettings, "ProxyEnable", 1);
  SetText(HKEY_CURRENT_USER, kInternetSettings, "ProxyServer", proxy.address());

  const auto run = RunSilent();
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The registry's endpoint first; the download class tries a failed transfer once more itself.
  EXPECT_EQ(m_refusing.request_count(), 2);
  EXPECT_GE(proxy.tunnel_count(), 1);
  // The installer runs on its own; its record appears when it has.
  for (int i = 0; i < 100 && !fs::exists(m_record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The wait above lasts at most 100 times 50 ms, 5 seconds. If no record appeared by then, the
  // list stays empty and the size check below reports it.
  std::vector<std::string> argv;
  {
    const std::string text = fs::exists(m_record) ? ReadFile(m_record) : std::string();
    // Only text closed by a newline becomes an argument: "a\nb\n" gives "a" and "b", and the
    // search from position 4 ends the loop.
    for (std::size_t pos = 0, next; (next = text.find('\n', pos)) != std::string::npos;
         pos = next + 1)
      argv.push_back(text.substr(pos, next - pos));
  }
  // The entries up to index 3 are read below. The order is the one StartInstaller builds: the
  // silent switch, -deleteSelf, the archive, the package.
  ASSERT_EQ(argv.size(), 4u) << run.output;
  EXPECT_EQ(argv[0], "-silent");
  EXPECT_EQ(argv[1], "-deleteSelf");
  EXPECT_EQ(ReadFile(argv[2]), ReadFile(m_work + "/update.zip"));
  EXPECT_EQ(ReadFile(argv[3]), ReadFile(package));
  // Everything lies in one private folder of this user.
  const fs::path folder = fs::path(argv[2]).parent_path();
  EXPECT_EQ(fs::path(argv[3]).parent_path(), folder);
  // Masking with perms::all leaves the nine access bits and the special bits are ignored or not
  // per the mask; the folder must come out as 0700, with nothing for group and others.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  // The program leaves this folder to the installer, and the recording script does not act on
  // -deleteSelf, so the test clears it. The trust anchors go too, or later tests would accept this
  // root.
  fs::remove_all(folder);
  fs::remove_all(platform::TrustAnchorDir());
}

// The archive has no update.exe, so the installer pass finds nothing and the text pass takes over,
// ending with exit code 0.
TEST_F(UpdateProgram, AnInformationOnlyPackageWithoutADisplayEndsCleanly) {
  const std::string archive = m_work + "/info.zip";
  MakeArchive(archive, {{"engupd.txt", "Version 4.1 follows in May."}, {"deuupd.txt", "Version 4.1 kommt im Mai."},
                        {"engcap.txt", "Update Check"}, {"deucap.txt", "Update Check"}},
              true);
  const std::string served = FreshFolder("info_served");
  fs::create_directories(served + "/update");
  // The signed package is stored under the path of the service address, so the file server returns
  // it for the query.
  SignPackage(archive, served + "/update/update.php", PackageSigner());
  HttpFileServer service(served);
  SetText(HKEY_LOCAL_MACHINE, std::string(m_generation->installKey) + "\\ProductUpdate", nullptr,
          service.url() + "/update/update.php");
  const std::string temp = FreshFolder("info_temp");
  // LANG selects engupd.txt over deuupd.txt, and a TMPDIR of its own lets the last check see
  // whatever the run leaves behind.
  const auto run = RunCommand({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb",
                               "LANG=en_US.UTF-8", "TMPDIR=" + temp, m_program, "-silent"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Version 4.1 follows in May."), std::string::npos) << run.output;
  // One request is enough when the transfer succeeds; the count of 2 in the other tests comes from
  // the repeat after a failure.
  EXPECT_EQ(service.request_count(), 1);
  EXPECT_TRUE(fs::is_empty(temp)) << "the run's private folder is gone";
}

TEST_F(UpdateProgram, BothEndpointsFailingEndWithMinusOne) {
  // A proxy that knows no fallback host answers 502 for it.
  HttpProxyServer proxy;
  SetNumber(HKEY_CURRENT_USER, kInternetSettings, "ProxyEnable", 1);
  SetText(HKEY_CURRENT_USER, kInternetSettings, "ProxyServer", proxy.address());
  const auto run = RunSilent();
  // The exit code -1 keeps only its low eight bits, hence 255.
  EXPECT_EQ(run.exitCode, 255) << run.output;
  EXPECT_EQ(m_refusing.request_count(), 2);
  EXPECT_FALSE(fs::exists(m_record));
}

}  // namespace
