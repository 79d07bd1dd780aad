// The certificate manager's chain check through a private installation of pelmocs2.so whose
// built-in list holds the test PKI (each case a process of its own: the list is read once).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/certstore/cert_store.h"
#include "platform/os/registry.h"
#include "testing/attribute_certificate.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/http_proxy_server.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::PkiFile;
using qem::testing::ReadPkiText;
using qem::testing::RunCommand;
using qem::testing::TempFolder;
using qem::testing::WriteWholeFile;

std::string stageDir() {
  const char* stage = std::getenv("QEM_STAGE_DIR");
  return stage ? stage : ".";
}

std::string hexOf(const std::string& bytes) {
  std::string h;
  for (unsigned char c : bytes) h += "0123456789ABCDEF"[c >> 4], h += "0123456789ABCDEF"[c & 15];
  return h;
}

// An installation whose built-in list is the given (trust, certificate file) pairs.
struct Installation {
  TempFolder folder;
  explicit Installation(const std::string& name, const std::vector<std::pair<int, std::string>>& roots) : folder(name) {
    namespace fs = std::filesystem;
    for (const char* lib : {"pelmocs2.so", "qem_platform_os.so"})
      fs::copy_file(stageDir() + "/" + lib, folder.path() / lib);
    // The OCSP client it loads from its folder, and the staged libraries both need beyond those,
    // are linked in from the stage.
    fs::create_symlink(stageDir() + "/pelmoocsp2.so", folder.path() / "pelmoocsp2.so");
    for (const char* lib : {"pelmocs2.so", "pelmoocsp2.so"}) {
      const std::string needed = RunCommand({"ldd", stageDir() + "/" + lib}).output;
      for (std::size_t at = needed.find("=> "); at != std::string::npos; at = needed.find("=> ", at + 3)) {
        const fs::path path(needed.substr(at + 3, needed.find(' ', at + 3) - at - 3));
        if (path.parent_path() == fs::path(stageDir()) && !fs::exists(folder.path() / path.filename()))
          fs::create_symlink(path, folder.path() / path.filename());
      }
    }
    fs::create_directories(folder.path() / "Data");
    std::string list;
    for (const auto& [trust, file] : roots) list += std::to_string(trust) + " " + hexOf(qem::testing::ReadWholeFile(file)) + "\n";
    WriteWholeFile(folder.File("Data/pelmo_roots.txt"), list);
  }
  // Times are UTC: the client runs with TZ=UTC, so local and UTC agree.
  std::string run(const std::string& cert, const std::string& time, const std::string& crlDir = "",
                  const std::vector<std::string>& zipStores = {}) const {
    std::vector<std::string> args = {"env", "TZ=UTC", MANAGER_CLIENT, folder.File("pelmocs2.so"), time, cert};
    if (!crlDir.empty()) args.push_back(crlDir);
    for (const std::string& store : zipStores) args.push_back("--store=" + store);
    return RunCommand(args).output;
  }
};

std::string plusSeconds(const std::string& when, int seconds) {
  std::tm tm{};
  tm.tm_year = std::stoi(when.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(when.substr(4, 2)) - 1;
  tm.tm_mday = std::stoi(when.substr(6, 2));
  tm.tm_hour = std::stoi(when.substr(8, 2));
  tm.tm_min = std::stoi(when.substr(10, 2));
  tm.tm_sec = std::stoi(when.substr(12, 2));
  const std::time_t t = timegm(&tm) + seconds;
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y%m%d%H%M%S", &tm);
  return out;
}

std::string notBefore(const std::string& pem) {
  // "notBefore=Jan  2 03:04:05 2026 GMT" as YYYYMMDDhhmmss
  const std::string out = RunCommand({"openssl", "x509", "-noout", "-startdate", "-dateopt", "iso_8601", "-in", pem}).output;
  std::string digits;
  for (char c : out.substr(out.find('=') + 1))
    if (c >= '0' && c <= '9') digits += c;
  return digits.substr(0, 14);
}

TEST(PelmoCertManager, ChainsOfTheTestPkiUnderBuiltInRoots) {
  const std::string erika = PkiFile("erika.der"), ca1 = PkiFile("ca1.der"), root = PkiFile("root_rsa.der");
  const std::string now = "20260601120000";
  {
    // An accredited root (trust 7): the chain model.
    Installation inst("accredited", {{7, root}, {0, ca1}});
    EXPECT_EQ(inst.run(erika, now),
              "stores=1 trust=0\nErika Mustermann nv=0 rnt=0 weak=0\n"
              "Quillbox Test Qualified CA 1 nv=0 rnt=0 weak=0\nQuillbox Test Root RSA nv=0 rnt=0 weak=0\nmodel=1\n");
  }
  {
    // A trusted root that is not accredited (trust 3): the shell model.
    Installation inst("trusted", {{3, root}, {0, ca1}});
    const std::string out = inst.run(erika, now);
    EXPECT_NE(out.find("model=2\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("rnt=1"), std::string::npos) << out;
  }
  {
    // No root in the list: the chain ends at ca1, which no one trusts.
    Installation inst("rootless", {{0, ca1}});
    EXPECT_EQ(inst.run(erika, now),
              "stores=1 trust=0\nErika Mustermann nv=0 rnt=0 weak=0\nQuillbox Test Qualified CA 1 nv=0 rnt=1 weak=0\nmodel=2\n");
  }
}

// A ZIP store made by Python alone: the entries' folders decide category and trust.
std::string zipStore(const TempFolder& dir, const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
  std::vector<std::string> args = {"python3", dir.File("make.py"), dir.File("store.zip")};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    script += "z.write(sys.argv[" + std::to_string(i + 2) + "], '" + entries[i].first + "')\n";
    args.push_back(entries[i].second);
  }
  WriteWholeFile(dir.File("make.py"), script + "z.close()\n");
  EXPECT_EQ(RunCommand(args).exitCode, 0);
  return dir.File("store.zip");
}

TEST(PelmoCertManager, ChainsInAZipStore) {
  const std::string erika = PkiFile("erika.der"), now = "20260601120000";
  {
    // The whole PKI in the ZIP store: its root has trust 3, so the shell model.
    TempFolder dir("zipchain");
    const std::string store = zipStore(dir, {{"root/r.crt", PkiFile("root_rsa.der")}, {"inter/i.crt", PkiFile("ca1.der")},
                                             {"user/e.crt", erika}});
    Installation inst("zipchain_inst", {});
    EXPECT_EQ(inst.run(erika, now, "", {store}),
              "stores=2 trust=0\nErika Mustermann nv=0 rnt=0 weak=0\n"
              "Quillbox Test Qualified CA 1 nv=0 rnt=0 weak=0\nQuillbox Test Root RSA nv=0 rnt=0 weak=0\nmodel=2\n");
  }
  {
    // The intermediate from the ZIP store under the built-in accredited root: the chain model.
    TempFolder dir("zipchain2");
    const std::string store = zipStore(dir, {{"inter/i.crt", PkiFile("ca1.der")}});
    Installation inst("zipchain2_inst", {{7, PkiFile("root_rsa.der")}});
    const std::string out = inst.run(erika, now, "", {store});
    EXPECT_NE(out.find("Quillbox Test Root RSA nv=0 rnt=0 weak=0\nmodel=1\n"), std::string::npos) << out;
  }
  {
    // No root anywhere, and a root only in "misc/" (never a search hit): ca1 ends the chain untrusted.
    TempFolder dir("zipchain3");
    const std::string store = zipStore(dir, {{"misc/r.crt", PkiFile("root_rsa.der")}, {"inter/i.crt", PkiFile("ca1.der")}});
    Installation inst("zipchain3_inst", {});
    EXPECT_EQ(inst.run(erika, now, "", {store}),
              "stores=2 trust=0\nErika Mustermann nv=0 rnt=0 weak=0\nQuillbox Test Qualified CA 1 nv=0 rnt=1 weak=0\nmodel=2\n");
  }
}

TEST(PelmoCertManager, OnlyCaCertificatesIssueAndNotBeforeCounts) {
  // A certificate "issued" by Erika's key under her name: she is no CA (cA=FALSE), so it has no
  // issuer even though her key verifies its signature.
  TempFolder work("forged");
  const std::string key = work.File("x.key"), csr = work.File("x.csr"), pem = work.File("x.pem"), der = work.File("x.der");
  ASSERT_EQ(RunCommand({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-subj",
                        "/CN=Forged Subordinate", "-out", csr})
                .exitCode,
            0);
  ASSERT_EQ(RunCommand({"openssl", "x509", "-req", "-in", csr, "-CA", PkiFile("erika.pem"), "-CAkey", PkiFile("erika.key"),
                        "-set_serial", "77", "-days", "30", "-out", pem})
                .exitCode,
            0);
  ASSERT_EQ(RunCommand({"openssl", "x509", "-in", pem, "-outform", "DER", "-out", der}).exitCode, 0);
  Installation inst("cafalse", {{7, PkiFile("root_rsa.der")}, {0, PkiFile("ca1.der")}, {0, PkiFile("erika.der")}});
  EXPECT_EQ(inst.run(der, "0"), "stores=1 trust=0\nForged Subordinate nv=0 rnt=1 weak=0\nmodel=2\n");

  // The end entity at exactly its notBefore is valid; one second earlier it is not.
  const std::string start = notBefore(PkiFile("erika.pem"));
  ASSERT_EQ(start.size(), 14u);
  const std::string at = inst.run(PkiFile("erika.der"), start);
  EXPECT_NE(at.find("Erika Mustermann nv=0"), std::string::npos) << at;
  std::tm tm{};
  tm.tm_year = std::stoi(start.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(start.substr(4, 2)) - 1;
  tm.tm_mday = std::stoi(start.substr(6, 2));
  tm.tm_hour = std::stoi(start.substr(8, 2));
  tm.tm_min = std::stoi(start.substr(10, 2));
  tm.tm_sec = std::stoi(start.substr(12, 2));
  const std::time_t second = timegm(&tm) - 1;
  gmtime_r(&second, &tm);
  char before[32];
  std::strftime(before, sizeof before, "%Y%m%d%H%M%S", &tm);
  const std::string early = inst.run(PkiFile("erika.der"), before);
  EXPECT_NE(early.find("Erika Mustermann nv=1"), std::string::npos) << early;
}

TEST(PelmoCertManager, RevocationListsOfTheIssuer) {
  TempFolder crls("crls");
  std::filesystem::copy_file(PkiFile("ca1_revoked.crl"), crls.path() / "ca1.crl");
  // A list of another issuer, and a file that is no list, are passed over.
  std::filesystem::copy_file(PkiFile("root_rsa.crl"), crls.path() / "root.crl");
  WriteWholeFile(crls.File("junk.crl"), "not a list");
  // The fixture list's fixed dates (testing/pki/make_pki.sh): max revoked 2024-06-01 00:00:00,
  // next update 2040-01-01 00:00:00.
  const std::string revoked = "20240601000000", nextUpdate = "20400101000000";
  Installation inst("crl", {{7, PkiFile("root_rsa.der")}, {0, PkiFile("ca1.der")}});
  // The list fields of the first chain element.
  auto first = [](const std::string& out) {
    const std::size_t line = out.find('\n') + 1;
    const std::size_t at = out.find(" nocrl=", line);
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
  };
  struct Case {
    const char* cert;
    std::string time;
    std::string line;
  };
  const Case cases[] = {
      {"max.der", plusSeconds(revoked, 1), " nocrl=0 out=0 rev=" + revoked},
      {"max.der", revoked, " nocrl=0 out=0 rev=" + revoked},
      {"max.der", plusSeconds(revoked, -1), " nocrl=0 out=0 rev=00000000000000"},
      {"erika.der", nextUpdate, " nocrl=0 out=0 rev=00000000000000"},
      {"erika.der", plusSeconds(nextUpdate, 1), " nocrl=0 out=1 rev=00000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cert) + " at " + c.time);
    EXPECT_EQ(first(inst.run(PkiFile(c.cert), c.time, crls.path().string())), c.line);
  }
  // No list of the issuer: no usable list.
  TempFolder empty("nocrls");
  EXPECT_EQ(first(inst.run(PkiFile("erika.der"), plusSeconds(revoked, 1), empty.path().string())),
            " nocrl=1 out=0 rev=00000000000000");
}

// Python's reading of "map.zip" alone: each entry's name, the list issuer it holds (the Name in
// the list file's DER) and whether its time is the file's modification time.
constexpr const char* kCrlMapScript = R"(
import os, sys, time, zipfile
def tlv(b, i):
    tag = b[i]; i += 1; n = b[i]; i += 1
    if n & 0x80:
        k = n & 0x7f; n = int.from_bytes(b[i:i + k], 'big'); i += k
    return tag, i, i + n
def issuer(der):
    _, c, _ = tlv(der, 0)
    _, t, _ = tlv(der, c)
    tag, s, e = tlv(der, t)
    if tag == 0x02: tag, s, e = tlv(der, e)
    start = e
    _, _, end = tlv(der, start)
    return der[start:end]
for info in zipfile.ZipFile(os.path.join(sys.argv[1], 'map.zip')).infolist():
    path = os.path.join(sys.argv[1], info.filename)
    data = zipfile.ZipFile(os.path.join(sys.argv[1], 'map.zip')).read(info)
    mtime = time.localtime(os.stat(path).st_mtime)[:6]
    same_time = abs(time.mktime(info.date_time + (0, 0, -1)) - time.mktime(mtime + (0, 0, -1))) < 2
    print(info.filename, data == issuer(open(path, 'rb').read()), same_time)
)";

TEST(PelmoCertManager, ListsNameMap) {
  TempFolder crls("crls_map");
  std::filesystem::copy_file(PkiFile("ca1_revoked.crl"), crls.path() / "ca1.crl");
  std::filesystem::copy_file(PkiFile("root_rsa.crl"), crls.path() / "root.crl");
  WriteWholeFile(crls.File("lists.py"), std::string(kCrlMapScript));
  Installation inst("crl_map", {{7, PkiFile("root_rsa.der")}, {0, PkiFile("ca1.der")}});
  const auto mapOf = [&] { return RunCommand({"env", "TZ=UTC", "python3", crls.File("lists.py"), crls.path().string()}).output; };
  const auto mapBytes = [&] { return std::filesystem::exists(crls.path() / "map.zip") ? qem::testing::ReadWholeFile(crls.File("map.zip")) : ""; };
  const std::string revoked = " nocrl=0 out=0 rev=20240601000000";
  // The first run reads every list and writes the map.
  EXPECT_NE(inst.run(PkiFile("max.der"), "20240601000001", crls.path().string()).find(revoked), std::string::npos);
  EXPECT_EQ(mapOf(), "ca1.crl True True\nroot.crl True True\n");
  // The next run takes the issuers from the map and leaves it as it is.
  const std::string before = mapBytes();
  struct stat first {};
  ASSERT_EQ(stat(crls.File("map.zip").c_str(), &first), 0);
  EXPECT_NE(inst.run(PkiFile("max.der"), "20240601000001", crls.path().string()).find(revoked), std::string::npos);
  struct stat second {};
  ASSERT_EQ(stat(crls.File("map.zip").c_str(), &second), 0);
  EXPECT_EQ(first.st_ino, second.st_ino);
  EXPECT_EQ(mapBytes(), before);
  // A file the map does not cover: every list is read again and the map is written anew.
  std::filesystem::copy_file(PkiFile("root_rsa.crl"), crls.path() / "new.crl");
  EXPECT_NE(inst.run(PkiFile("max.der"), "20240601000001", crls.path().string()).find(revoked), std::string::npos);
  EXPECT_EQ(mapOf(), "ca1.crl True True\nnew.crl True True\nroot.crl True True\n");
}

// A list made by `openssl ca -gencrl` with the given key and certificate, revoking max (serial
// 3002) at 2024-06-01 00:00:00, with an issuingDistributionPoint when idp is set.
std::string genCrl(const TempFolder& dir, const std::string& key, const std::string& cert, bool idp) {
  WriteWholeFile(dir.File("index.txt"), "R\t400101000000Z\t240601000000Z\t3002\tunknown\t/CN=Max Mustermann\n");
  WriteWholeFile(dir.File("crlnumber"), "10\n");
  std::string cnf = "[ca]\ndefault_ca = x\n[x]\ndatabase = " + dir.File("index.txt") + "\ncrlnumber = " +
                    dir.File("crlnumber") + "\ndefault_md = sha256\ndefault_crl_days = 30\n";
  if (idp) cnf += "crl_extensions = ext\n[ext]\nissuingDistributionPoint = critical, @idp\n[idp]\nfullname = URI:http://crl.test/ca1.crl\n";
  WriteWholeFile(dir.File("ca.cnf"), cnf);
  const std::string out = dir.File("made.pem");
  const auto r = RunCommand({"openssl", "ca", "-gencrl", "-config", dir.File("ca.cnf"), "-keyfile", key, "-cert", cert, "-out", out});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return out;
}

TEST(PelmoCertManager, ListsWithDistributionPointsAndForeignSigners) {
  Installation inst("crl2", {{7, PkiFile("root_rsa.der")}, {0, PkiFile("ca1.der")}});
  auto flags = [](const std::string& out) {
    const std::size_t at = out.find(" nocrl=");
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
  };
  {
    // ca1's own key, with an issuingDistributionPoint (not indirect): its entries are ca1's.
    TempFolder work("gencrl_idp");
    TempFolder crls("crls_idp");
    std::filesystem::copy_file(genCrl(work, PkiFile("ca1.key"), PkiFile("ca1.pem"), true), crls.path() / "ca1.crl");
    EXPECT_EQ(flags(inst.run(PkiFile("max.der"), "20240601000001", crls.path().string())),
              " nocrl=0 out=0 rev=20240601000000");
  }
  {
    // The same name under another key: not ca1's list, so there is none.
    TempFolder work("gencrl_foreign");
    TempFolder crls("crls_foreign");
    ASSERT_EQ(RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", work.File("k.pem"), "-out",
                          work.File("c.pem"), "-days", "30", "-subj", "/C=DE/O=Quillbox Test/CN=Quillbox Test Qualified CA 1"})
                  .exitCode,
              0);
    std::filesystem::copy_file(genCrl(work, work.File("k.pem"), work.File("c.pem"), false), crls.path() / "fake.crl");
    EXPECT_EQ(flags(inst.run(PkiFile("max.der"), "20240601000001", crls.path().string())),
              " nocrl=1 out=0 rev=00000000000000");
  }
}

// The user's proxy settings lead the OCSP client's requests for the test row's address to a
// proxy on loopback that counts them and passes them to `openssl ocsp` for ca1.
class OcspRoute {
 public:
  static constexpr const char* kSettingsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  explicit OcspRoute(std::vector<std::string> responderArgs = {})
      : m_responder(qem::testing::StartOcspResponder(std::move(responderArgs))),
        m_proxy(qem::testing::HttpProxyOptions{qem::testing::HttpProxyOptions::Mode::Forward, "", "",
                                               {{"127.0.0.1", m_responder.port()}}}) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD enable = 1;
    RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable);
    const std::string server = m_proxy.address();
    RegSetValueExA(key, "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                   static_cast<DWORD>(server.size() + 1));
    RegCloseKey(key);
  }
  ~OcspRoute() { RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey); }
  int requests() const { return m_proxy.request_count(); }
  std::string log() const { return m_responder.error_output(); }

 private:
  qem::testing::LoopbackServer m_responder;
  qem::testing::HttpProxyServer m_proxy;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

TEST(PelmoCertManager, OcspAnswersAreCachedForTenMinutes) {
  OcspRoute route;
  Installation inst("ocsp", {{7, PkiFile("root_rsa.der")}, {0, PkiFile("ca1.der")}});
  // Checks at 0, 600 and 601 seconds: the second copies the first's answer (checked at 0), the
  // third finds it stale and asks again.
  const auto out = linesOf(inst.run(PkiFile("erika.der"), "ocsp", "0,600,601"));
  ASSERT_GE(out.size(), 4u) << route.log();
  const std::string good = " rc=1 decoded=1 response=0 status=0 untrusted=0 ";
  EXPECT_EQ(out[0], "at=0" + good + "checked=0 revoked=00000000000000 responder=Quillbox Test OCSP Responder");
  EXPECT_EQ(out[1], "at=600" + good + "checked=0 revoked=00000000000000 responder=Quillbox Test OCSP Responder");
  EXPECT_EQ(out[2], "at=601" + good + "checked=601 revoked=00000000000000 responder=Quillbox Test OCSP Responder");
  // The chain check reports the cached answer and its responder beside the end entity.
  EXPECT_NE(out[3].find("Erika Mustermann nv=0 rnt=0 weak=0 ocsp=1/0/0 "
                        "responder=Quillbox Test OCSP Responder"),
            std::string::npos)
      << out[3];
  EXPECT_EQ(route.requests(), 2);
}

TEST(PelmoCertManager, OcspAnswersOfAnUnacceptedSignerAreNotKept) {
  // Signed by Erika, whom ca1 never made a responder: reported untrusted, asked again each time.
  OcspRoute route({"-rsigner", PkiFile("erika.pem"), "-rkey", PkiFile("erika.key")});
  Installation inst("ocsp_untrusted", {{7, PkiFile("root_rsa.der")}, {0, PkiFile("ca1.der")}});
  const auto out = linesOf(inst.run(PkiFile("erika.der"), "ocsp", "0,10"));
  ASSERT_GE(out.size(), 3u) << route.log();
  EXPECT_EQ(out[0], "at=0 rc=1 decoded=1 response=0 status=0 untrusted=1 checked=0 revoked=00000000000000 responder=");
  EXPECT_EQ(out[1], "at=10 rc=1 decoded=1 response=0 status=0 untrusted=1 checked=10 revoked=00000000000000 responder=");
  EXPECT_EQ(out[2].find("ocsp=0/0/0"), out[2].find("ocsp=")) << out[2];
  EXPECT_EQ(route.requests(), 2);
}

TEST(PelmoCertManager, OcspWithoutResultBlockAndWithoutResponder) {
  OcspRoute route;
  Installation inst("ocsp2", {{7, PkiFile("root_rsa.der")}, {0, PkiFile("ca1.der")}});
  // A revoked certificate: the revocation time as ca1's database holds it (2024-06-01).
  const auto max = linesOf(inst.run(PkiFile("max.der"), "ocsp", "p0,0"));
  ASSERT_GE(max.size(), 2u) << route.log();
  // Without a result block: a responder is known, nothing is sent.
  EXPECT_EQ(max[0], "at=0 rc=1 decoded=0 response=0 status=0 untrusted=0 checked=-1 revoked=00000000000000 responder=");
  EXPECT_NE(max[1].find(" rc=1 decoded=1 response=0 status=1 untrusted=0 checked=0 revoked=20240601000000 "), std::string::npos)
      << max[1];
  EXPECT_EQ(route.requests(), 1);
  // ca1's issuer (the root) has no responder in the table; a certificate without an issuer in
  // the stores has none either. Neither reaches the responder.
  for (const char* who : {"ca1.der", "root_rsa.der"}) {
    const auto out = linesOf(inst.run(PkiFile(who), "ocsp", "p0,0"));
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0].substr(0, 10), "at=0 rc=0 ") << who;
    EXPECT_EQ(out[1].substr(0, 10), "at=0 rc=0 ") << who;
  }
  EXPECT_EQ(route.requests(), 1);
}

// A certificate under ca1's name with a key of its own, issued by the given CA with the key usage
// given: a would-be list signer for ca1. DER path.
std::string listSigner(const TempFolder& dir, const std::string& name, const std::string& caPem, const std::string& caKey,
                       const std::string& usage, const std::string& serial) {
  WriteWholeFile(dir.File(name + ".ext"), "keyUsage = critical, " + usage + "\n");
  EXPECT_EQ(RunCommand({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", dir.File(name + ".key"), "-subj",
                        "/C=DE/O=Quillbox Test/CN=Quillbox Test Qualified CA 1", "-out", dir.File(name + ".csr")})
                .exitCode,
            0);
  EXPECT_EQ(RunCommand({"openssl", "x509", "-req", "-in", dir.File(name + ".csr"), "-CA", caPem, "-CAkey", caKey, "-set_serial",
                        serial, "-days", "30", "-extfile", dir.File(name + ".ext"), "-out", dir.File(name + ".pem")})
                .exitCode,
            0);
  EXPECT_EQ(RunCommand({"openssl", "x509", "-in", dir.File(name + ".pem"), "-outform", "DER", "-out", dir.File(name + ".der")})
                .exitCode,
            0);
  return dir.File(name);
}

TEST(PelmoCertManager, DelegatedListSigners) {
  auto flags = [](const std::string& out) {
    const std::size_t at = out.find(" nocrl=");
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
  };
  {
    // ca1's own list: ca1 (serial 0x1001) is reported as its signer.
    TempFolder crls("crls_own");
    std::filesystem::copy_file(PkiFile("ca1_revoked.crl"), crls.path() / "ca1.crl");
    Installation inst("signer_own", {{7, PkiFile("root_rsa.der")}, {0, PkiFile("ca1.der")}});
    EXPECT_EQ(flags(inst.run(PkiFile("max.der"), "20240601000001", "+" + crls.path().string())),
              " nocrl=0 out=0 rev=20240601000000 signer=1001");
  }
  struct Case {
    const char* what;
    bool byCa1;
    const char* usage;
    const char* expected;
  };
  const Case cases[] = {
      {"issued by ca1 for lists", true, "cRLSign", " nocrl=0 out=0 rev=20240601000000 signer=04D2"},
      {"issued by ca1, not for lists", true, "digitalSignature", " nocrl=1 out=0 rev=00000000000000 signer="},
      {"issued by the root for lists", false, "cRLSign", " nocrl=1 out=0 rev=00000000000000 signer="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder work("signer_work");
    TempFolder crls("signer_crls");
    const std::string signer = c.byCa1 ? listSigner(work, "s", PkiFile("ca1.pem"), PkiFile("ca1.key"), c.usage, "1234")
                                       : listSigner(work, "s", PkiFile("root_rsa.pem"), PkiFile("root_rsa.key"), c.usage, "1234");
    std::filesystem::copy_file(genCrl(work, signer + ".key", signer + ".pem", false), crls.path() / "ca1.crl");
    Installation inst("signer_inst", {{7, PkiFile("root_rsa.der")}, {0, PkiFile("ca1.der")}, {0, signer + ".der"}});
    EXPECT_EQ(flags(inst.run(PkiFile("max.der"), "20240601000001", "+" + crls.path().string())), c.expected);
  }
}

// The list without its nextUpdate, signed again with ca1's key.
constexpr const char* kWithoutNextUpdate = R"(
import subprocess, sys
def tlv(b, i):
    start = i; tag = b[i]; i += 1; n = b[i]; i += 1
    if n & 0x80:
        k = n & 0x7f; n = int.from_bytes(b[i:i + k], 'big'); i += k
    return tag, start, i, i + n
def enc(tag, content):
    n = len(content)
    if n < 128: head = bytes([n])
    else:
        l = n.to_bytes((n.bit_length() + 7) // 8, 'big'); head = bytes([0x80 | len(l)]) + l
    return bytes([tag]) + head + content
der = subprocess.run(['openssl', 'crl', '-in', sys.argv[1], '-outform', 'DER'], capture_output=True, check=True).stdout
_, _, c, _ = tlv(der, 0)
_, _, t, tend = tlv(der, c)
parts, times = [], 0
while t < tend:
    tag, s, _, e = tlv(der, t); t = e
    if tag in (0x17, 0x18):
        times += 1
        if times == 2: continue
    parts.append(der[s:e])
tbs = enc(0x30, b''.join(parts))
open(sys.argv[3] + '.tbs', 'wb').write(tbs)
sig = subprocess.run(['openssl', 'dgst', '-sha256', '-sign', sys.argv[2], sys.argv[3] + '.tbs'], capture_output=True, check=True).stdout
alg = bytes.fromhex('300d06092a864886f70d01010b0500')
open(sys.argv[3], 'wb').write(enc(0x30, tbs + alg + enc(0x03, b'\0' + sig)))
)";

TEST(PelmoCertManager, ListsWithoutNextUpdateCountForADay) {
  TempFolder work("nonext_work");
  TempFolder crls("nonext_crls");
  WriteWholeFile(work.File("strip.py"), std::string(kWithoutNextUpdate));
  const std::string made = genCrl(work, PkiFile("ca1.key"), PkiFile("ca1.pem"), false);
  const auto r = RunCommand({"python3", work.File("strip.py"), made, PkiFile("ca1.key"), crls.File("ca1.crl")});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string text = RunCommand({"openssl", "crl", "-inform", "DER", "-in", crls.File("ca1.crl"), "-noout", "-text"}).output;
  ASSERT_NE(text.find("Next Update: NONE"), std::string::npos) << text;
  const std::string dates =
      RunCommand({"openssl", "crl", "-inform", "DER", "-in", crls.File("ca1.crl"), "-noout", "-lastupdate", "-dateopt", "iso_8601"}).output;
  std::string thisUpdate;
  for (char ch : dates.substr(dates.find('=') + 1))
    if (ch >= '0' && ch <= '9') thisUpdate += ch;
  thisUpdate = thisUpdate.substr(0, 14);
  Installation inst("nonext", {{7, PkiFile("root_rsa.der")}, {0, PkiFile("ca1.der")}});
  auto flags = [](const std::string& out) {
    const std::size_t at = out.find(" nocrl=");
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
  };
  EXPECT_EQ(flags(inst.run(PkiFile("erika.der"), plusSeconds(thisUpdate, 86400), crls.path().string())),
            " nocrl=0 out=0 rev=00000000000000");
  EXPECT_EQ(flags(inst.run(PkiFile("erika.der"), plusSeconds(thisUpdate, 86401), crls.path().string())),
            " nocrl=0 out=1 rev=00000000000000");
  // A revocation in it is reported whatever its age.
  EXPECT_EQ(flags(inst.run(PkiFile("max.der"), plusSeconds(thisUpdate, 864000), crls.path().string())),
            " nocrl=0 out=0 rev=20240601000000");
}

// An attribute certificate for the holder serial (INTEGER content), signed with the key given.
std::string signedAttributeCertificate(const TempFolder& dir, const std::string& name, const std::string& serial,
                                       const std::string& key) {
  // Only the holder's serial counts for the lookup; its issuer name is left empty.
  const std::string unsignedCert = qem::testing::AttributeCertificate(qem::testing::Tlv(0x30, ""), qem::testing::Tlv(0x02, serial), "\x07");
  // The info is the first element inside the outer SEQUENCE.
  auto lengthAt = [](const std::string& b, std::size_t at, std::size_t& header) {
    std::size_t n = static_cast<unsigned char>(b[at + 1]);
    header = 2;
    if (n & 0x80) {
      const std::size_t k = n & 0x7F;
      n = 0;
      for (std::size_t i = 0; i < k; ++i) n = n * 256 + static_cast<unsigned char>(b[at + 2 + i]);
      header += k;
    }
    return n;
  };
  std::size_t outerHeader = 0, infoHeader = 0;
  lengthAt(unsignedCert, 0, outerHeader);
  const std::size_t infoLength = lengthAt(unsignedCert, outerHeader, infoHeader);
  const std::string info = unsignedCert.substr(outerHeader, infoHeader + infoLength);
  WriteWholeFile(dir.File(name + ".info"), info);
  const auto sig = RunCommand({"openssl", "dgst", "-sha256", "-sign", key, "-out", dir.File(name + ".sig"), dir.File(name + ".info")});
  EXPECT_EQ(sig.exitCode, 0) << sig.output;
  const std::string alg = qem::testing::Tlv(0x30, qem::testing::Tlv(0x06, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0B") + std::string("\x05\x00", 2));
  const std::string whole = qem::testing::Tlv(
      0x30, info + alg + qem::testing::Tlv(0x03, std::string(1, '\0') + qem::testing::ReadWholeFile(dir.File(name + ".sig"))));
  WriteWholeFile(dir.File(name), whole);
  return dir.File(name);
}

TEST(PelmoCertManager, AttributeCertificatesSignedByTheIssuer) {
  TempFolder dir("attr_work");
  const std::string good = signedAttributeCertificate(dir, "good.atz", std::string("\x00\x30\x01", 3), PkiFile("ca1.key"));
  const std::string foreign = signedAttributeCertificate(dir, "foreign.atz", "\x30\x01", PkiFile("root_rsa.key"));
  const std::string other = signedAttributeCertificate(dir, "other.atz", "\x30\x02", PkiFile("ca1.key"));
  const std::string goodBytes = qem::testing::ReadWholeFile(good);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string expected;
  };
  const std::string found = "attr type=12 value=Prokurist calls=1/1 bytes=" + std::to_string(goodBytes.size()) + "\n";
  const std::string none = "attr type=0 value= calls=0/0 bytes=0\n";
  const Case cases[] = {
      {"signed by ca1, the holder serial with a leading zero", {{"attr/12289.atz", good}}, found},
      {"signed by another CA", {{"attr/12289.atz", foreign}}, none},
      {"another holder", {{"attr/12290.atz", other}}, none},
      {"the foreign one first, then ca1's", {{"attr/12289.atz", foreign}, {"attr/12289_0.atz", good}}, found},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder storeDir("attr_store" + std::to_string(n));
    const std::string store = zipStore(storeDir, c.entries);
    Installation inst("attr_inst" + std::to_string(n++), {{7, PkiFile("root_rsa.der")}, {0, PkiFile("ca1.der")}});
    EXPECT_EQ(inst.run(PkiFile("erika.der"), "attr", "", {store}), c.expected);
  }
  // Erika's issuer is unknown: nothing, whatever the store holds.
  TempFolder storeDir("attr_store_noissuer");
  const std::string store = zipStore(storeDir, {{"attr/12289.atz", good}});
  Installation inst("attr_noissuer", {});
  EXPECT_EQ(inst.run(PkiFile("erika.der"), "attr", "", {store}), none);
}

TEST(PelmoCertManager, ChainsUnderTheWindowsRootStore) {
  // The user's "Root" and "CA" stores (the client shares the test's configuration folder).
  for (const auto& [name, file] : {std::pair{L"Root", "root_rsa.der"}, std::pair{L"CA", "ca1.der"}}) {
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, name);
    ASSERT_NE(store, nullptr);
    const std::string der = qem::testing::ReadWholeFile(PkiFile(file));
    EXPECT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                 static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
    CertCloseStore(store, 0);
  }
  Installation inst("msstore", {});
  const std::vector<std::string> args = {"env", "TZ=UTC", MANAGER_CLIENT, inst.folder.File("pelmocs2.so"), "20260601120000",
                                         PkiFile("erika.der"), "--ms"};
  // A root of trust 3: trusted, the shell model.
  EXPECT_EQ(RunCommand(args).output,
            "stores=2 trust=0\nErika Mustermann nv=0 rnt=0 weak=0\n"
            "Quillbox Test Qualified CA 1 nv=0 rnt=0 weak=0\nQuillbox Test Root RSA nv=0 rnt=0 weak=0\nmodel=2\n");
  for (const wchar_t* name : {L"Root", L"CA"})
    CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_DELETE_FLAG, name);
}

}  // namespace
