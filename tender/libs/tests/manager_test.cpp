// The certificate manager's chain check through a private installation of pelmocs2.so whose
// built-in list holds the test PKI (each case a process of its own: the list is read once).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/files.h"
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
    fs::create_directories(folder.path() / "Data");
    std::string list;
    for (const auto& [trust, file] : roots) list += std::to_string(trust) + " " + hexOf(qem::testing::ReadWholeFile(file)) + "\n";
    WriteWholeFile(folder.File("Data/pelmo_roots.txt"), list);
  }
  // Times are UTC: the client runs with TZ=UTC, so local and UTC agree.
  std::string run(const std::string& cert, const std::string& time, const std::string& crlDir = "") const {
    std::vector<std::string> args = {"env", "TZ=UTC", MANAGER_CLIENT, folder.File("pelmocs2.so"), time, cert};
    if (!crlDir.empty()) args.push_back(crlDir);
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

}  // namespace
