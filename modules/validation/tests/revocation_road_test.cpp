// The kernel's revocation checks through the staged road in a private installation (the stage's
// files linked, its Data folder and registry its own): job 0x2100 asks the revocation-list
// module, which asks `openssl ocsp` on loopback through the kernel's job 0x2021 and downloads
// the list from a loopback list server; job 0x2021 asked directly hands out only answers the
// suite's check accepts. Signatures are made with `openssl cms -sign` by leaves of CA 1 issued
// here, each case with its own leaf (the module keeps its answers for the process).
#include <gtest/gtest.h>

#include <openssl/ocsp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connector/tests/staged_road.h"
#include "core/base/byte_string.h"
#include "platform/os/registry.h"
#include "testing/bytes.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/http_file_server.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"
#include "testing/tsa_server.h"

// Named apart from the road test beside it: both are compiled into one unit.
namespace revocation_road {
namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;
using qem::testing::ReadWholeFile;
using qem::testing::RunCommand;
using qem::testing::StagedRoad;
using qem::testing::WriteWholeFile;

constexpr DWORD kGetOcsp = 0x2021, kVerifyFile = 0x2100;
constexpr DWORD kCertificate = 0x80000010u, kIssuer = 0x80000040u, kResponse = 0x80000110u,
                kRevokedEvidence = 0x80000111u, kTimeout = 0x80000400u, kResponder = 0x80000080u,
                kResponderStatus = 0x80000112u;
constexpr DWORD kInputFile = 0x80001030u, kSignatureFile = 0x80001050u, kCheckTime = 0x80002001u,
                kFileType = 0x80001070u, kSignatureFormat = 0x80001090u;
constexpr DWORD kSigOcspResponse = 0x800022B0u, kSigRevocationTime = 0x800020E0u,
                kSigRevocationReason = 0x800020F0u, kSigText = 0x80002240u;
constexpr DWORD kValid = 0x21002FFFu, kNotEstablished = 0xA1002005u, kNotValid = 0xE1002000u,
                kRevoked = 0xE1002004u;
constexpr char kDeadResponder[] = "http://127.0.0.1:1/";

std::string Base64(const std::string& bytes) {
  CqemString encoded;
  EXPECT_TRUE(CqemSucceeded(encoded.Base64Encode(qem::testing::Bytes(bytes))));
  return qem::testing::ToStd(encoded);
}

std::string UtcText(std::time_t at, const char* format = "%Y%m%d%H%M%SZ") {
  std::tm utc{};
  gmtime_r(&at, &utc);
  char text[20];
  std::strftime(text, sizeof text, format, &utc);
  return text;
}

void RunTool(const std::vector<std::string>& args) {
  const auto r = RunCommand(args);
  ASSERT_EQ(r.exitCode, 0) << args[0] << " " << args[1] << ": " << r.output;
}

// A private installation: every file of the stage hard-linked (the programs and modules then
// take this folder for theirs), the Data folder copied and the registry's paths moved here.
void MakeInstallation(const fs::path& stage, const fs::path& target) {
  fs::remove_all(target);
  fs::create_directories(target);
  for (auto it = fs::recursive_directory_iterator(stage); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path relative = fs::relative(it->path(), stage);
    const std::string top = relative.begin()->string();
    if (top == "Data" || top == "registry") {
      it.disable_recursion_pending();
      continue;
    }
    const fs::path to = target / relative;
    if (it->is_symlink()) {
      fs::copy_symlink(it->path(), to);
    } else if (it->is_directory()) {
      fs::create_directories(to);
    } else {
      std::error_code linked;
      fs::create_hard_link(it->path(), to, linked);
      if (linked) fs::copy_file(it->path(), to);
    }
  }
  fs::copy(stage / "Data", target / "Data", fs::copy_options::recursive);
  // The revocation lists as the build staged them: the earliest list of each CA folder (named by
  // its thisUpdate) and the CA's certificate. A run over the shared stage (the demo's) may have
  // placed later lists, and the revocation-list module folders of its own.
  fs::remove_all(target / "Data/CRLs");
  for (const char* ca : {"ca1", "root_rsa"}) {
    const fs::path from = stage / "Data/CRLs" / ca, to = target / "Data/CRLs" / ca;
    fs::create_directories(to);
    fs::path earliest;
    for (const auto& entry : fs::directory_iterator(from)) {
      if (entry.path().extension() == ".der") fs::copy_file(entry.path(), to / entry.path().filename());
      if (entry.path().extension() == ".crl" && (earliest.empty() || entry.path() < earliest))
        earliest = entry.path();
    }
    if (!earliest.empty()) fs::copy_file(earliest, to / earliest.filename());
  }
  fs::create_directories(target / "registry");
  // The stage's hive names its folder as %QEM_INSTALL_DIR% (an older one, whole): written out
  // as this folder, since this test program, which runs from the build, writes the hive too.
  std::string registry = ReadWholeFile(stage / "registry" / "hklm.reg");
  const std::string to = target.string();
  for (const std::string& from : {std::string("%QEM_INSTALL_DIR%"), stage.string()})
    for (std::size_t at = registry.find(from); at != std::string::npos;
         at = registry.find(from, at + to.size()))
      registry.replace(at, from.size(), to);
  WriteWholeFile(target / "registry" / "hklm.reg", registry);
}

// An OCSP answer "good" for the leaf whose nextUpdate passed a day ago, signed by the delegated
// responder of CA 1 (openssl ocsp makes none that old).
std::string StaleAnswer(const fs::path& leafPem) {
  auto readCert = [](const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    X509* x = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
    if (f) std::fclose(f);
    return x;
  };
  X509* leaf = readCert(leafPem.string());
  X509* issuer = readCert(PkiFile(qem::testing::kIntermediateCert));
  X509* signer = readCert(PkiFile(qem::testing::kOcspCert));
  FILE* k = std::fopen(PkiFile(qem::testing::kOcspKey).c_str(), "r");
  EVP_PKEY* key = k ? PEM_read_PrivateKey(k, nullptr, nullptr, nullptr) : nullptr;
  if (k) std::fclose(k);
  std::string der;
  if (leaf && issuer && signer && key) {
    OCSP_BASICRESP* basic = OCSP_BASICRESP_new();
    OCSP_CERTID* id = OCSP_cert_to_id(EVP_sha1(), leaf, issuer);
    ASN1_TIME* thisUpdate = X509_gmtime_adj(nullptr, -2 * 86400);
    ASN1_TIME* nextUpdate = X509_gmtime_adj(nullptr, -86400);
    OCSP_basic_add1_status(basic, id, V_OCSP_CERTSTATUS_GOOD, 0, nullptr, thisUpdate, nextUpdate);
    if (OCSP_basic_sign(basic, signer, key, EVP_sha256(), nullptr, 0) == 1) {
      OCSP_RESPONSE* response = OCSP_response_create(OCSP_RESPONSE_STATUS_SUCCESSFUL, basic);
      unsigned char* bytes = nullptr;
      const int length = i2d_OCSP_RESPONSE(response, &bytes);
      if (length > 0) der.assign(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(length));
      OPENSSL_free(bytes);
      OCSP_RESPONSE_free(response);
    }
    ASN1_TIME_free(thisUpdate);
    ASN1_TIME_free(nextUpdate);
    OCSP_CERTID_free(id);
    OCSP_BASICRESP_free(basic);
  }
  EVP_PKEY_free(key);
  X509_free(leaf);
  X509_free(issuer);
  X509_free(signer);
  return der;
}

// Answers every request with the bytes of one file, whatever was asked (shaped answers).
constexpr char kShapedResponder[] = R"(import sys, http.server
port, path = int(sys.argv[1]), sys.argv[2]
class Answer(http.server.BaseHTTPRequestHandler):
    def answer(self):
        length = int(self.headers.get('Content-Length') or 0)
        if length: self.rfile.read(length)
        body = open(path, 'rb').read()
        self.send_response(200)
        self.send_header('Content-Type', 'application/ocsp-response')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    do_POST = answer
    do_GET = answer
    def log_message(self, *args): pass
http.server.HTTPServer(('127.0.0.1', port), Answer).serve_forever()
)";

class RevocationRoad : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_work = qem::testing::TestTempDir() / "revocation_road";
    fs::remove_all(s_work);
    fs::create_directories(s_work / "lists");
    s_lists = std::make_unique<qem::testing::HttpFileServer>((s_work / "lists").string());
    // The leaves: CA 1 issues them with the list server as their distribution point; the
    // responders answer from this database (revoked ones a minute before their signature).
    std::string index;
    const std::time_t revokedAt = std::time(nullptr) - 60;
    for (const Leaf& leaf : kLeaves) {
      const fs::path base = s_work / leaf.name;
      WriteWholeFile(
          base.string() + ".ext",
          "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,nonRepudiation\n"
          "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n" +
              (leaf.distributionPoint ? "crlDistributionPoints=URI:" + s_lists->url() + "/ca1.crl\n"
                                      : std::string()));
      RunTool({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj",
               std::string("/C=DE/O=Quillbox Test/CN=") + leaf.name, "-keyout",
               base.string() + ".key", "-out", base.string() + ".csr"});
      RunTool({"openssl", "x509", "-req", "-in", base.string() + ".csr", "-CA",
               PkiFile(qem::testing::kIntermediateCert), "-CAkey",
               PkiFile(qem::testing::kIntermediateKey), "-set_serial",
               std::string("0x") + leaf.serial, "-days", "30", "-sha256", "-extfile",
               base.string() + ".ext", "-out", base.string() + ".pem"});
      RunTool({"openssl", "x509", "-in", base.string() + ".pem", "-outform", "DER", "-out",
               base.string() + ".der"});
      index +=
          std::string(leaf.revoked ? "R" : "V") + "\t400101000000Z\t" +
          (leaf.revoked ? UtcText(revokedAt, "%y%m%d%H%M%SZ") + ",keyCompromise" : std::string()) +
          "\t" + leaf.serial + "\tunknown\t/C=DE/O=Quillbox Test/CN=" + leaf.name + "\n";
    }
    WriteWholeFile(s_work / "index.txt", index);
    // A responder of another root: issued by Root EC with id-kp-OCSPSigning.
    const fs::path other = s_work / "other_root_responder";
    WriteWholeFile(other.string() + ".ext",
                   "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                   "extendedKeyUsage=OCSPSigning\n");
    RunTool({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj",
             "/CN=Other Root Responder", "-keyout", other.string() + ".key", "-out",
             other.string() + ".csr"});
    RunTool({"openssl", "x509", "-req", "-in", other.string() + ".csr", "-CA",
             PkiFile(qem::testing::kRootEcCert), "-CAkey", PkiFile(qem::testing::kRootEcKey),
             "-set_serial", "0x5101", "-days", "30", "-extfile", other.string() + ".ext", "-out",
             other.string() + ".pem"});
    auto responder = [&](const std::string& cert, const std::string& key) {
      return std::make_unique<qem::testing::LoopbackServer>(std::vector<std::string>{
          "openssl", "ocsp", "-port", "{port}", "-index", (s_work / "index.txt").string(), "-CA",
          PkiFile(qem::testing::kIntermediateCert), "-rsigner", cert, "-rkey", key, "-nmin", "60"});
    };
    s_delegated = responder(PkiFile(qem::testing::kOcspCert), PkiFile(qem::testing::kOcspKey));
    s_caItself = responder(PkiFile(qem::testing::kIntermediateCert),
                           PkiFile(qem::testing::kIntermediateKey));
    s_otherRoot = responder(other.string() + ".pem", other.string() + ".key");
    s_shapedAnswer = s_work / "shaped.der";
    WriteWholeFile(s_shapedAnswer, std::string("\x30\x03\x0A\x01\x03", 5));
    s_shaped = std::make_unique<qem::testing::LoopbackServer>(std::vector<std::string>{
        "python3", "-c", kShapedResponder, "{port}", s_shapedAnswer.string()});

    s_install = s_work / "install";
    MakeInstallation(std::getenv("QEM_STAGE_DIR"), s_install);
    // No list of CA 1 installed (the root's is published after each signature).
    for (const auto& entry : fs::directory_iterator(s_install / "Data/CRLs/ca1"))
      if (entry.path().extension() == ".crl") fs::remove(entry.path());

    const fs::path run = s_work / "run";
    fs::create_directories(run / "config" / "quillbox");
    s_run = run;
    UseResponder(s_delegated->url());
  }
  static void TearDownTestSuite() {
    if (s_road) {
      EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    }
    s_road.reset();
    s_delegated.reset();
    s_caItself.reset();
    s_otherRoot.reset();
    s_shaped.reset();
    s_lists.reset();
  }

  struct Leaf {
    const char* name;
    const char* serial;
    bool revoked;
    bool distributionPoint;
  };
  static constexpr Leaf kLeaves[] = {
      {"Gerda Gut", "5001", false, true},       {"Rolf Widerrufen", "5002", true, true},
      {"Rita Widerrufen", "5003", true, true},  {"Otto Ohnenetz", "5004", false, true},
      {"Lisa Liste", "5005", false, true},      {"Anna Anfrage", "5006", false, true},
      {"Rudi Widerrufen", "5007", true, true},  {"Olga Offline", "5008", false, false},
      {"Ina Installiert", "5009", false, true}, {"Igor Installiert", "500A", true, true},
      {"Vera Vorne", "500B", false, true},      {"Viktor Vorne", "500C", true, true},
      {"Karl Kept", "500D", false, true},       {"Resi Kept", "500E", true, true},
      {"Hans Haenger", "500F", false, true},    {"Hilde Haenger", "5010", false, true},
      {"Theo Spaeter", "5011", false, true},    {"Sina Stale", "5012", false, true},
      {"Xaver Xml", "5013", false, true},       {"Paula Pause", "5014", false, true},
  };

  // The road, started on first use with the number options given then.
  static StagedRoad& Road(const std::vector<std::pair<DWORD, DWORD>>& options = {}) {
    if (!s_road) s_road = std::make_unique<StagedRoad>(s_install.string(), s_run.string(), options);
    return *s_road;
  }

  // The kernel's OCSP front asks this responder, whatever the certificate names.
  static void UseResponder(const std::string& url) {
    const fs::path file = s_run / "config" / "quillbox" / "qem4OCSP0.ini";
    WriteWholeFile(file, "[Default]\nURL=" + url + "\nFlags=;IgnoreCertResponderURL;\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
  }

  // Only the leaves of CA 1 go to the responder; OCSP is off for every other certificate.
  static void UseResponderForLeaves(const std::string& url) {
    const fs::path file = s_run / "config" / "quillbox" / "qem4OCSP0.ini";
    WriteWholeFile(file, "[C=DE,O=Quillbox Test,CN=Quillbox Test Qualified CA 1]\nURL=" + url +
                             "\nFlags=;IgnoreCertResponderURL;\n[Default]\nURL=ignore\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
  }

  // The CA's list with the entries of index, issued now, as <thisUpdate>.crl into folder.
  static fs::path PublishList(const std::string& name, std::string_view cert, std::string_view key,
                              const std::string& index, const fs::path& folder) {
    const fs::path db = s_work / ("ca_" + name);
    fs::create_directories(db);
    WriteWholeFile(db / "index.txt", index);
    WriteWholeFile(db / "crlnumber", "2000\n");
    WriteWholeFile(db / "ca.cnf",
                   "[ca]\ndefault_ca = c\n[c]\ndatabase = " + (db / "index.txt").string() +
                       "\ncrlnumber = " + (db / "crlnumber").string() +
                       "\ndefault_md = sha256\ndefault_crl_days = 30\ncrl_extensions = e\n"
                       "[e]\nauthorityKeyIdentifier = keyid:always\n");
    const fs::path target = folder / (UtcText(std::time(nullptr)) + ".crl");
    fs::create_directories(folder);
    RunTool({"openssl", "ca", "-batch", "-config", (db / "ca.cnf").string(), "-gencrl", "-cert",
             PkiFile(cert), "-keyfile", PkiFile(key), "-out", (db / "list.pem").string()});
    RunTool({"openssl", "crl", "-in", (db / "list.pem").string(), "-outform", "DER", "-out",
             target.string()});
    return target;
  }

  // The leaf signs a document (openssl cms, detached, with CA 1 beside it); 0x2100 verifies it
  // as of the signing second. The job's result, the signer's OCSP answer and revocation items.
  struct Verified {
    DWORD result = 0;
    std::string ocsp, revocationTime, reason;
    std::string text;  // the signature's verification text
  };
  // A second name adds its leaf as a second signer of the same document.
  Verified SignAndVerify(const std::string& name, const std::function<void()>& beforeCheck = {},
                         const std::string& second = {}) {
    const fs::path document = s_work / (name + ".txt");
    WriteWholeFile(document, "Angebot von " + name + "\n");
    const std::time_t signedAt = std::time(nullptr);
    std::vector<std::string> sign = {"openssl", "cms", "-sign", "-binary", "-in",
                                     document.string()};
    for (const std::string& signer : {name, second}) {
      if (signer.empty()) continue;
      const fs::path base = s_work / signer;
      sign.insert(sign.end(), {"-signer", base.string() + ".pem", "-inkey", base.string() + ".key"});
    }
    sign.insert(sign.end(), {"-certfile", PkiFile(qem::testing::kIntermediateCert), "-outform",
                             "DER", "-out", document.string() + ".p7s"});
    RunTool(sign);
    // The answers and lists of the check are all produced after the signing second.
    while (std::time(nullptr) <= signedAt)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // CA 1's own status comes from the root's list: one issued after the signature.
    PublishList("root_rsa", qem::testing::kRootRsaCert, qem::testing::kRootRsaKey,
                "V\t400101000000Z\t\t1001\tunknown\t/C=DE/O=Quillbox Test/CN=Quillbox Test "
                "Qualified CA 1\n",
                s_install / "Data/CRLs/root_rsa");
    if (beforeCheck) beforeCheck();
    Verified v;
    v.result = Road().Run(kVerifyFile,
                          {{kInputFile, document.string()},
                           {kSignatureFile, document.string() + ".p7s"},
                           {kCheckTime, UtcText(signedAt)}},
                          [&] {
                            v.ocsp = s_road->Item(kSigOcspResponse);
                            v.revocationTime = s_road->Item(kSigRevocationTime);
                            v.reason = s_road->Item(kSigRevocationReason);
                            v.text = s_road->Item(kSigText);
                          });
    return v;
  }

  // Job 0x2021 for the leaf under CA 1: the result, the answer handed out and the evidence.
  struct Asked {
    DWORD result = 0;
    std::string answer, evidence, revocationTime, reason;
    std::string responder, responderStatus;  // the responder asked and what it did
  };
  Asked AskOcsp(const std::string& name) {
    Asked a;
    a.result =
        Road().Run(kGetOcsp,
                   {{kCertificate, Base64(ReadWholeFile(s_work / (name + ".der")))},
                    {kIssuer, Base64(ReadWholeFile(PkiFile(qem::testing::kIntermediateCertDer)))},
                    {kTimeout, 10}},
                   [&] {
                     a.answer = s_road->Item(kResponse);
                     a.evidence = s_road->Item(kRevokedEvidence);
                     a.revocationTime = s_road->Item(kSigRevocationTime);
                     a.reason = s_road->Item(kSigRevocationReason);
                     a.responder = s_road->Item(kResponder);
                     a.responderStatus = s_road->Item(kResponderStatus);
                   });
    return a;
  }

  static inline fs::path s_work, s_install, s_run, s_shapedAnswer;
  static inline std::unique_ptr<qem::testing::HttpFileServer> s_lists;
  static inline std::unique_ptr<qem::testing::LoopbackServer> s_delegated, s_caItself, s_otherRoot,
      s_shaped;
  static inline std::unique_ptr<StagedRoad> s_road;
};

// The chain check of 0x2100 runs the module's job per certificate: its OCSP answer through
// 0x2021, else the list of the distribution point, downloaded and stored; nothing else is taken.
// The signature's text says why a status is not established, and a revocation is no expiry.
TEST_F(RevocationRoad, VerificationAsksTheResponderAndTheDistributionPoint) {
  {
    SCOPED_TRACE("good by OCSP, no list installed");
    UseResponder(s_delegated->url());
    const Verified v = SignAndVerify("Gerda Gut");
    EXPECT_EQ(v.result, kValid);
    ASSERT_FALSE(v.ocsp.empty()) << "the OCSP items are filled";
    CqemString der, text = qem::testing::Bytes(v.ocsp);
    ASSERT_TRUE(CqemSucceeded(der.Base64Decode(text)));
    const fs::path file = s_work / "gerda.ors";
    WriteWholeFile(file, qem::testing::ToStd(der));
    const auto read = RunCommand({"openssl", "ocsp", "-respin", file.string(), "-issuer",
                                  PkiFile(qem::testing::kIntermediateCert), "-cert",
                                  (s_work / "Gerda Gut.pem").string(), "-VAfile",
                                  PkiFile(qem::testing::kOcspCert), "-no_nonce"});
    EXPECT_NE(read.output.find("Response verify OK"), std::string::npos) << read.output;
    EXPECT_NE(read.output.find(": good"), std::string::npos) << read.output;
  }
  {
    SCOPED_TRACE("revoked by OCSP, no list");
    const Verified v = SignAndVerify("Rolf Widerrufen");
    EXPECT_EQ(v.result, kRevoked);
    EXPECT_NE(v.text.find("zurückgezogen"), std::string::npos) << v.text;
    EXPECT_NE(v.text.find("Sperrgrund: Schlüssel kompromittiert (keyCompromise)."), std::string::npos)
        << "the responder's reason in words: " << v.text;
    EXPECT_EQ(v.text.find("abgelaufen"), std::string::npos) << "valid until it was revoked: "
                                                             << v.text;
    EXPECT_FALSE(v.revocationTime.empty()) << "the revocation date";
    EXPECT_EQ(v.reason, "1") << "keyCompromise";
  }
  {
    SCOPED_TRACE("responder down, no list");
    UseResponder(kDeadResponder);
    s_lists->set_behaviour(qem::testing::HttpFileServer::Behaviour::NotFound);
    const int before = s_lists->request_count();
    const Verified v = SignAndVerify("Otto Ohnenetz");
    EXPECT_EQ(v.result, kNotEstablished);
    // The text names the certificate, the issuer without a list and the silent sources: the
    // distribution point and the responder the front asked.
    for (const std::string& named :
         {std::string("\"Otto Ohnenetz\""), std::string("\"Quillbox Test Qualified CA 1\""),
          s_lists->url() + "/ca1.crl",
          "Der OCSP-Responder " + std::string(kDeadResponder) + " gab keine Antwort."})
      EXPECT_NE(v.text.find(named), std::string::npos) << named << " in " << v.text;
    EXPECT_GT(s_lists->request_count(), before) << "the distribution point was asked";
    s_lists->set_behaviour(qem::testing::HttpFileServer::Behaviour::Serve);
  }
  {
    SCOPED_TRACE("the list of the distribution point, downloaded and stored");
    // Issued after the signing second, the list establishes the status at the signing time.
    fs::path published;
    const int before = s_lists->request_count();
    const Verified v = SignAndVerify("Lisa Liste", [&] {
      published = PublishList("ca1", qem::testing::kIntermediateCert,
                              qem::testing::kIntermediateKey, "", s_work / "published");
      fs::copy_file(published, s_work / "lists" / "ca1.crl", fs::copy_options::overwrite_existing);
    });
    EXPECT_EQ(v.result, kValid) << std::hex << v.result;
    ASSERT_GT(s_lists->request_count(), before) << "the server logs the request";
    EXPECT_NE(s_lists->request_targets().back().find("/ca1.crl"), std::string::npos);
    bool stored = false;
    for (const auto& entry : fs::recursive_directory_iterator(s_install / "Data/CRLs"))
      stored = stored || (entry.path().extension() == ".crl" &&
                          ReadWholeFile(entry.path()) == ReadWholeFile(published));
    EXPECT_TRUE(stored) << "the downloaded list lies in the installation's list folder";
  }
  {
    SCOPED_TRACE("revoked by OCSP, older lists without its entry installed and downloaded");
    UseResponder(s_delegated->url());
    const fs::path older = s_install / "Data/CRLs/ca1/20240101000000Z.crl";
    fs::copy_file(PkiFile(qem::testing::kCrlEmpty), older);
    const Verified v = SignAndVerify("Rita Widerrufen");
    fs::remove(older);
    EXPECT_EQ(v.result, kRevoked) << "the older list does not make it valid";
  }
}

// A current list an administrator placed beside CA 1's certificate, no download entry for it,
// the responder and the distribution point down: the list decides, whether the folder the
// module makes for the distribution point is listed before or after the installed one.
TEST_F(RevocationRoad, AnInstalledListDecidesBesideTheModulesFolder) {
  UseResponder(kDeadResponder);
  s_lists->set_behaviour(qem::testing::HttpFileServer::Behaviour::NotFound);
  struct Case {
    const char* what;
    const char* folder;  // the installed folder's name ("C=DE, ..." is the module's)
    const char* good;
    const char* revoked;
  } const cases[] = {
      {"installed folder sorting after the module's", "ca1", "Ina Installiert", "Igor Installiert"},
      {"installed folder sorting before the module's", "0-ca1", "Vera Vorne", "Viktor Vorne"},
  };
  fs::path installed = s_install / "Data/CRLs/ca1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path renamed = s_install / "Data/CRLs" / c.folder;
    if (renamed != installed) fs::rename(installed, renamed);
    installed = renamed;
    // The list the responder's database gives, issued after each signing second.
    const auto place = [&] {
      PublishList("ca1", qem::testing::kIntermediateCert, qem::testing::kIntermediateKey,
                  ReadWholeFile(s_work / "index.txt"), installed);
    };
    EXPECT_EQ(SignAndVerify(c.good, place).result, kValid);
    const Verified v = SignAndVerify(c.revoked, place);
    EXPECT_EQ(v.result, kRevoked) << std::hex << v.result;
    EXPECT_FALSE(v.revocationTime.empty()) << "the revocation date";
    EXPECT_EQ(v.reason, "1") << "keyCompromise";
  }
  int folders = 0;
  for (const auto& entry : fs::directory_iterator(s_install / "Data/CRLs"))
    folders += entry.is_directory() && fs::exists(entry.path()) ? 1 : 0;
  EXPECT_GE(folders, 3) << "the module made a folder of its own beside the installed ones";
  s_lists->set_behaviour(qem::testing::HttpFileServer::Behaviour::Serve);
}

// The requests a responder's log names (openssl ocsp notes each one it receives).
int RequestsLogged(const std::string& log) {
  int n = 0;
  for (std::size_t at = log.find("Received request"); at != std::string::npos;
       at = log.find("Received request", at + 1))
    ++n;
  return n;
}

// A kept answer speaks while it is current: a good one for the check times of its window (the
// responder answers with a nextUpdate an hour on) without asking again, a revoked one from its
// revocation on, also with the responder down and, from the saved answer file, after the
// kernel has started again.
TEST_F(RevocationRoad, KeptAnswersServeWhileTheyAreCurrent) {
  const auto ResponderRequests = [] { return RequestsLogged(s_delegated->error_output()); };
  UseResponderForLeaves(s_delegated->url());
  const int first = ResponderRequests();
  EXPECT_EQ(SignAndVerify("Karl Kept").result, kValid);
  EXPECT_EQ(ResponderRequests(), first + 1);
  EXPECT_EQ(SignAndVerify("Karl Kept").result, kValid) << "a second later, inside the window";
  EXPECT_EQ(ResponderRequests(), first + 1) << "no second request while the window lasts";
  const Verified revoked = SignAndVerify("Resi Kept");
  EXPECT_EQ(revoked.result, kRevoked);
  const int asked = ResponderRequests();

  UseResponder(kDeadResponder);
  s_lists->set_behaviour(qem::testing::HttpFileServer::Behaviour::NotFound);
  struct Case {
    const char* what;
    bool restart;
  } const cases[] = {{"kept in the process", false}, {"kept in the answer file", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.restart) {
      EXPECT_TRUE(s_road->Shutdown());
      s_road.reset();
    }
    EXPECT_EQ(SignAndVerify("Karl Kept").result, kValid);
    const Verified v = SignAndVerify("Resi Kept");
    EXPECT_EQ(v.result, kRevoked) << std::hex << v.result;
    EXPECT_EQ(v.revocationTime, revoked.revocationTime) << "the date of the kept answer";
    EXPECT_EQ(v.reason, "1") << "keyCompromise";
  }
  EXPECT_EQ(ResponderRequests(), asked);
  s_lists->set_behaviour(qem::testing::HttpFileServer::Behaviour::Serve);
}

// A responder that takes the request and never answers costs one time-out in a verification:
// the second signer's certificate goes on to its list at once.
TEST_F(RevocationRoad, AHangingResponderIsWaitedForOnce) {
  qem::testing::TsaServer hanging;  // reads each request, answers none
  hanging.set_mode(qem::testing::TsaServer::Mode::Silent);
  UseResponderForLeaves(hanging.url());
  // Both leaves are in the list the distribution point serves: it decides at once.
  const Verified v = SignAndVerify(
      "Hans Haenger",
      [&] {
        PublishList("ca1", qem::testing::kIntermediateCert, qem::testing::kIntermediateKey, "",
                    s_work / "hanging");
        for (const auto& entry : fs::directory_iterator(s_work / "hanging"))
          fs::copy_file(entry.path(), s_work / "lists" / "ca1.crl",
                        fs::copy_options::overwrite_existing);
      },
      "Hilde Haenger");
  EXPECT_EQ(v.result, kValid) << std::hex << v.result;
  EXPECT_EQ(hanging.requests().size(), 1u) << "one request, one time-out, for two signers";

  // While the pause lasts a certificate without a list is not established, and its text
  // names the responder that timed out, though it was not asked again.
  s_lists->set_behaviour(qem::testing::HttpFileServer::Behaviour::NotFound);
  const Verified paused = SignAndVerify("Paula Pause", [&] {
    std::vector<fs::path> lists;  // CA 1's lists, the downloaded one among them
    for (const auto& entry : fs::recursive_directory_iterator(s_install / "Data/CRLs"))
      if (entry.path().extension() == ".crl" && entry.path().parent_path().filename() != "root_rsa")
        lists.push_back(entry.path());
    for (const fs::path& list : lists) fs::remove(list);
  });
  EXPECT_EQ(paused.result, kNotEstablished) << std::hex << paused.result;
  EXPECT_NE(paused.text.find("Der OCSP-Responder " + hanging.url() + " gab keine Antwort."),
            std::string::npos)
      << paused.text;
  EXPECT_EQ(hanging.requests().size(), 1u) << "not asked again during the pause";
  s_lists->set_behaviour(qem::testing::HttpFileServer::Behaviour::Serve);
}

// 0x2021 hands out only an answer the suite's check accepts; otherwise its code and no answer.
TEST_F(RevocationRoad, OcspJobRefusesWhatTheCheckRefuses) {
  struct Case {
    const char* what;
    std::string responder;
    std::string shaped;  // bytes the shaped responder answers, when it is asked
    const char* leaf;
    DWORD result;
    const char* responderStatus;  // item 0x80000112, "" when not written
  };
  const std::string stale = StaleAnswer(s_work / "Anna Anfrage.pem");
  ASSERT_FALSE(stale.empty());
  // The job names the responder the front asked and, without an answer handed out or a
  // revocation, what it did: -1 no answer, 0 an answer refused, else its error status.
  const Case cases[] = {
      {"the CA itself", s_caItself->url(), "", "Anna Anfrage", 0x21000001u, ""},
      {"a responder of another root", s_otherRoot->url(), "", "Anna Anfrage", kNotValid, "0"},
      {"a stale answer", s_shaped->url(), stale, "Anna Anfrage", kNotEstablished, "0"},
      {"tryLater", s_shaped->url(), std::string("\x30\x03\x0A\x01\x03", 5), "Anna Anfrage",
       kNotEstablished, "3"},
      {"unauthorized", s_shaped->url(), std::string("\x30\x03\x0A\x01\x06", 5), "Anna Anfrage",
       kNotEstablished, "6"},
      {"not an OCSP response", s_shaped->url(), "no answer", "Anna Anfrage", 0xE100FFFFu, "-1"},
      {"responder down", kDeadResponder, "", "Anna Anfrage", 0xE100FFFFu, "-1"},
      {"revoked", s_delegated->url(), "", "Rudi Widerrufen", kRevoked, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseResponder(c.responder);
    if (!c.shaped.empty()) WriteWholeFile(s_shapedAnswer, c.shaped);
    const Asked a = AskOcsp(c.leaf);
    EXPECT_EQ(a.result, c.result) << std::hex << a.result;
    EXPECT_EQ(a.answer.empty(), c.result != 0x21000001u) << "an answer only when accepted";
    EXPECT_EQ(a.responder, c.responder);
    EXPECT_EQ(a.responderStatus, c.responderStatus);
    if (c.result == kRevoked) {
      EXPECT_FALSE(a.revocationTime.empty());
      EXPECT_EQ(a.reason, "1") << "keyCompromise";
      EXPECT_FALSE(a.evidence.empty()) << "the checked answer, as evidence";
    }
  }
}

// A responder that answers an error status, or an answer the kernel refuses, with no list to
// fall back on: the signature's text names the responder the front asked and what it did.
TEST_F(RevocationRoad, NotEstablishedNamesTheResponderAndWhatItDid) {
  s_lists->set_behaviour(qem::testing::HttpFileServer::Behaviour::NotFound);
  UseResponderForLeaves(s_shaped->url());
  struct Case {
    const char* what;
    const char* leaf;
    std::string shaped;  // what the responder answers
    std::string sentence;
  };
  const Case cases[] = {
      {"tryLater", "Theo Spaeter", std::string("\x30\x03\x0A\x01\x03", 5),
       "Der OCSP-Responder " + s_shaped->url() + " lehnte die Anfrage ab (tryLater)."},
      {"a stale answer", "Sina Stale", StaleAnswer(s_work / "Sina Stale.pem"),
       "Die OCSP-Antwort des Responders " + s_shaped->url() + " wurde nicht angenommen."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.shaped.empty());
    WriteWholeFile(s_shapedAnswer, c.shaped);
    const Verified v = SignAndVerify(c.leaf);
    EXPECT_EQ(v.result, kNotEstablished) << std::hex << v.result;
    EXPECT_NE(v.text.find(c.sentence), std::string::npos) << v.text;
    EXPECT_EQ(v.text.find("keine verwendbare OCSP-Antwort"), std::string::npos)
        << "the responder is named instead: " << v.text;
  }
  s_lists->set_behaviour(qem::testing::HttpFileServer::Behaviour::Serve);
}

// An XML signature's text, made by the same status text, names the silent responder the
// same way (an enveloped xmlsec1 signature, the leaf and CA 1 in its key information).
TEST_F(RevocationRoad, AnXmlSignatureNamesTheSilentResponderToo) {
  UseResponderForLeaves(kDeadResponder);
  s_lists->set_behaviour(qem::testing::HttpFileServer::Behaviour::NotFound);
  const fs::path base = s_work / "Xaver Xml", templ = s_work / "xml_template.xml",
                 signedFile = s_work / "xml_signed.xml";
  WriteWholeFile(
      templ,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Angebot>\n  <Daten Id=\"d1\">Los 7</Daten>\n"
      "  <Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">\n    <SignedInfo>\n"
      "      <CanonicalizationMethod "
      "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>\n"
      "      <SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>\n"
      "      <Reference URI=\"#d1\">\n"
      "        <DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>\n"
      "        <DigestValue/>\n      </Reference>\n    </SignedInfo>\n    <SignatureValue/>\n"
      "    <KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo>\n  </Signature>\n"
      "</Angebot>\n");
  RunTool(
      {"xmlsec1", "--sign", "--id-attr:Id", "Daten", "--privkey-pem",
       base.string() + ".key," + base.string() + ".pem," + PkiFile(qem::testing::kIntermediateCert),
       "--output", signedFile.string(), templ.string()});
  PublishList("root_rsa", qem::testing::kRootRsaCert, qem::testing::kRootRsaKey,
              "V\t400101000000Z\t\t1001\tunknown\t/C=DE/O=Quillbox Test/CN=Quillbox Test "
              "Qualified CA 1\n",
              s_install / "Data/CRLs/root_rsa");
  std::string text;
  const DWORD result = Road().Run(
      kVerifyFile, {{kInputFile, signedFile.string()}, {kFileType, 1}, {kSignatureFormat, 0x100}},
      [&] { text = s_road->Item(kSigText); });
  EXPECT_EQ(result, kNotEstablished) << std::hex << result;
  for (const std::string& named :
       {std::string("\"Xaver Xml\""),
        "Der OCSP-Responder " + std::string(kDeadResponder) + " gab keine Antwort."})
    EXPECT_NE(text.find(named), std::string::npos) << named << " in " << text;
  s_lists->set_behaviour(qem::testing::HttpFileServer::Behaviour::Serve);
}

// With the online checks switched off (option 0x60 alone set: both masks 0) nothing is asked
// and an older list alone does not make a certificate valid.
TEST_F(RevocationRoad, SettingsWithoutOnlineChecksLeaveAnOlderListNotEstablished) {
  Road({{0x60, 1}});
  // Without a distribution point the module still tries OCSP (it has nothing else to ask): the
  // responder is down. Her CA's installed list, issued long before, is all there is.
  UseResponder(kDeadResponder);
  const fs::path older = s_install / "Data/CRLs/ca1/20240101000000Z.crl";
  fs::copy_file(PkiFile(qem::testing::kCrlEmpty), older);
  const int before = s_lists->request_count();
  const Verified v = SignAndVerify("Olga Offline");
  EXPECT_EQ(v.result, kNotEstablished) << std::hex << v.result;
  EXPECT_TRUE(v.ocsp.empty());
  EXPECT_EQ(s_lists->request_count(), before) << "no download";
  EXPECT_NE(v.text.find("\"Olga Offline\""), std::string::npos) << v.text;
  EXPECT_NE(v.text.find("Die Einstellungen schalten die Online-Prüfung"), std::string::npos)
      << v.text;
}

}  // namespace
}  // namespace revocation_road
