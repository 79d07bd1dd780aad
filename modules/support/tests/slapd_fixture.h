// A slapd on a loopback port for the LDAP tests: a folder with its config and an mdb database
// loaded with revocation-list entries below kSuffix, plain or with a TLS server certificate.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"
#include "testing/command.h"
#include "testing/files.h"

namespace slapdtest {

namespace fs = std::filesystem;
using qem::testing::LoopbackServer;
using qem::testing::PkiFile;
using qem::testing::ReadPkiFile;
using qem::testing::ReadWholeFile;
using qem::testing::RunCommand;
using qem::testing::WriteWholeFile;

// Builds a slapd folder from nothing, loads its database offline with slapadd and then starts the
// server on it. The configuration file written in the first step serves both programs, so they
// agree on the database and its suffix. The steps can be called separately, which callers with
// their own schema or entries need, or together for the standard entries. Failures come back as an
// empty path or a null pointer, with the reason in problem. This suffix goes into the
// configuration and into each built-in entry's DN, which must lie below it.
inline constexpr const char* kSuffix = "dc=test,dc=quillbox";

inline std::string AsString(const std::vector<unsigned char>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A slapd folder: config, an mdb database loaded with the test entries, and for TLS a server
// certificate for 127.0.0.1 issued by the test PKI's intermediate. A caller's own entries come
// with extraConfig (configuration lines after the core schema: more schema) and extraEntries
// (LDIF after the test entries).
inline fs::path MakeDirectory(const std::string& name, bool tls, std::string& problem,
                              const std::string& extraConfig = {},
                              const std::string& extraEntries = {}) {
  const fs::path dir = qem::testing::TestTempDir() / name;
  // Leftovers of an earlier run under the same name would make slapadd fail on entries that
  // already exist. The db folder is created here because slapd does not create its database
  // directory itself.
  fs::remove_all(dir);
  fs::create_directories(dir / "db");
  // Order matters in slapd.conf: extraConfig follows the core schema so that it can build on its
  // definitions, the back_mdb module is loaded before a database uses it, and global lines stand
  // before the database section. That is why the TLS lines are added before that section too.
  std::string conf =
      "include /etc/ldap/schema/core.schema\n" +
      extraConfig +
      "modulepath /usr/lib/ldap\nmoduleload back_mdb\n"
      "pidfile " +
      (dir / "slapd.pid").string() + "\n";
  if (tls) {
    WriteWholeFile(dir / "ext.cnf", "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
    // Makes the key and the signing request in one go. With -nodes the key is not encrypted, so
    // slapd can read it without a passphrase.
    auto r = RunCommand({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj",
                         "/CN=127.0.0.1", "-keyout", (dir / "server.key").string(), "-out",
                         (dir / "server.csr").string()});
    if (r.exitCode == 0)
      r = RunCommand({"openssl", "x509", "-req", "-in", (dir / "server.csr").string(), "-CA",
                      PkiFile(qem::testing::kIntermediateCert), "-CAkey",
                      PkiFile(qem::testing::kIntermediateKey), "-set_serial", "4242", "-days", "30",
                      "-extfile", (dir / "ext.cnf").string(), "-out",
                      (dir / "server.pem").string()});
    if (r.exitCode != 0) {
      problem = r.output;
      return {};
    }
    // The server's own certificate has to come first in the file, followed by its issuer, so that
    // a client that knows only the root can build the chain.
    WriteWholeFile(dir / "chain.pem", ReadWholeFile(dir / "server.pem") +
                                          ReadWholeFile(PkiFile(qem::testing::kIntermediateCert)));
    conf += "TLSCertificateFile " + (dir / "chain.pem").string() + "\nTLSCertificateKeyFile " +
            (dir / "server.key").string() + "\n";
  }
  // The database section ends the file. The maxsize is in bytes, 10 * 1024 * 1024.
  conf += std::string("database mdb\nsuffix \"") + kSuffix + "\"\nrootdn \"cn=admin," + kSuffix +
          "\"\nmaxsize 10485760\ndirectory " + (dir / "db").string() + "\n";
  WriteWholeFile(dir / "slapd.conf", conf);

  WriteWholeFile(dir / "crl.der", AsString(ReadPkiFile(qem::testing::kCrlEmpty)));
  WriteWholeFile(dir / "arl.der", AsString(ReadPkiFile(qem::testing::kRootRsaCrl)));
  // LDIF loads a value from a file with ":<" and a file URL, which keeps the binary lists out of
  // the text. The path has to be absolute for the URL to be valid.
  const std::string crl = "file://" + (dir / "crl.der").string();
  const std::string arl = "file://" + (dir / "arl.der").string();
  // The suffix entry comes first because a parent must exist before its children. The entries
  // below it cover the combinations: both lists, only the authority list, only the certificate
  // list, and none. Blank lines separate records, so extraEntries gets a newline in front to end
  // the last one. The third name is not plain ASCII: its DN uses hex escapes and "cn::" marks a
  // base64 value.
  WriteWholeFile(dir / "entries.ldif",
                 std::string("dn: ") + kSuffix +
                     "\nobjectClass: dcObject\nobjectClass: organization\ndc: test\no: test\n\n"
                     "dn: cn=Test CA," +
                     kSuffix +
                     "\nobjectClass: cRLDistributionPoint\ncn: Test CA\n"
                     "authorityRevocationList;binary:< " +
                     arl + "\ncertificateRevocationList;binary:< " + crl +
                     "\n\n"
                     "dn: cn=Root Only," +
                     kSuffix +
                     "\nobjectClass: cRLDistributionPoint\ncn: Root Only\n"
                     "authorityRevocationList;binary:< " +
                     arl +
                     "\n\n"
                     "dn: cn=Pr\\C3\\BCf CA," +
                     kSuffix +
                     "\nobjectClass: cRLDistributionPoint\ncn:: UHLDvGYgQ0E=\n"
                     "certificateRevocationList;binary:< " +
                     crl +
                     "\n\n"
                     "dn: cn=Empty," +
                     kSuffix + "\nobjectClass: cRLDistributionPoint\ncn: Empty\n" +
                     (extraEntries.empty() ? "" : "\n" + extraEntries));
  // Writes straight into the database files, so it has to run before slapd is started on them.
  const auto added = RunCommand(
      {"slapadd", "-f", (dir / "slapd.conf").string(), "-l", (dir / "entries.ldif").string()});
  if (added.exitCode != 0) {
    problem = "slapadd: " + added.output;
    return {};
  }
  return dir;
}

// Expects a folder from MakeDirectory made with the same tls value, since ldaps needs the TLS
// lines in its configuration. A server that fails to start throws, which is turned into null and a
// text here. The option -d keeps slapd in the foreground, as a child the test can stop, and level
// 0 keeps it quiet.
inline std::unique_ptr<LoopbackServer> StartSlapd(const fs::path& dir, bool tls,
                                                  std::string& problem) {
  try {
    return std::make_unique<LoopbackServer>(std::vector<std::string>{
        "slapd", "-h", std::string(tls ? "ldaps" : "ldap") + "://127.0.0.1:{port}/", "-f",
        (dir / "slapd.conf").string(), "-d", "0"});
  } catch (const std::exception& e) {
    problem = e.what();
    return nullptr;
  }
}

// The folder and the running server in one step; null with the problem when either fails.
inline std::unique_ptr<LoopbackServer> StartLoadedSlapd(const std::string& name, bool tls,
                                                        std::string& problem) {
  // Whichever step fails has already filled problem, so an empty folder only needs to become null.
  const fs::path dir = MakeDirectory(name, tls, problem);
  return dir.empty() ? nullptr : StartSlapd(dir, tls, problem);
}

}  // namespace slapdtest
