// qem4CRL0 through the binder: the contract, CRL downloads over HTTP and LDAP, the update
// service, OCSP through a test host's kernel job, and lists that must not be taken.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/config/module_token.h"
#include "core/revocation/status_code.h"
#include "modules/crl_module/tests/crl_test_env.h"
#include "modules/support/tests/slapd_fixture.h"
#include "testing/bytes.h"
#include "testing/files.h"
#include "testing/http_file_server.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"
#include "platform/contract/verify_codes.h"

namespace {

using namespace crltest;
using qem::testing::HttpFileServer;
using qem::testing::PkiFile;

constexpr LONGLONG kDownloadOnly = 2;       // no OCSP-cache bit, no host: the CRL part alone
constexpr DWORD kDetailRevoked = 0x40000u;  // the detail word's bit of a recorded revocation

// Searches subfolders too, and a folder that was never created counts as empty, so tests can
// expect zero lists without making it first. Sorting puts files of one folder in time order,
// because their names begin with the 14 digits of thisUpdate; tests rely on this when they index
// the result.
std::vector<fs::path> CrlFiles(const fs::path& folder) {
  std::vector<fs::path> out;
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file() && e.path().extension() == ".crl") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string Pki(std::string_view name) { return ReadWholeFile(PkiFile(name)); }

// ---- the contract

TEST(CrlModuleContract, BindsFromStagingAndRefusesBadRecordsAndArguments) {
  CqemModule module;
  ASSERT_EQ(module.Load((fs::path(std::getenv("QEM_STAGE_DIR")) / "qem4CRL0.so").string().c_str()),
            QEM_S_OK);
  tagSqemModuleInfo info{};
  for (DWORD size : {19u, 21u}) {
    info.cbSize = size;
    EXPECT_EQ(module.initialize(&info), QEM_E_INVALID_PARAMETER) << size;
  }
  EXPECT_EQ(module.initialize(nullptr), 0xE100FFF9u);

  struct JobCase {
    const char* name;
    VARIANT type;
    LONG flags;
  };
  VARIANT i2;
  VariantInit(&i2);
  i2.vt = VT_I2;
  const JobCase jobs[] = {{"VT_I2 0", i2, 0}, {"VT_I4 3", I4(3), 0}, {"flags 1", I4(0), 1}};
  for (const auto& c : jobs) {
    LONG job = 0, status = 0;
    EXPECT_EQ(module.SetJob(c.type, c.flags, &job, &status), QEM_E_INVALID_PARAMETER) << c.name;
    EXPECT_EQ(static_cast<DWORD>(status), QEM_E_INVALID_PARAMETER) << c.name;
  }

  LONG job = 0, status = 0;
  ASSERT_EQ(module.SetJob(I4(0), 0, &job, &status), QEM_S_OK);
  VARIANT out;
  VariantInit(&out);
  // GetData refuses job 0 through its return value. The next call succeeds with a return of 0 and
  // reports its success in status instead.
  EXPECT_EQ(module.GetData(0, I4(0xC0000002), 0, &out, &status), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(module.GetData(job, I4(0xC0000002), 0, &out, &status), 0u);
  EXPECT_EQ(static_cast<DWORD>(status), QEM_S_OK);
  EXPECT_EQ(TextOf(out), "qem4CRL0.dll");
  VariantClear(&out);

  struct DataCase {
    const char* name;
    LONG id;
    VARIANT value;
    DWORD expected;
  };
  VARIANT nullText;
  VariantInit(&nullText);
  nullText.vt = VT_BSTR;
  nullText.bstrVal = nullptr;  // VariantInit sets the type only
  const DataCase data[] = {
      {"check time VT_I4", static_cast<LONG>(0x80000250), I4(5), QEM_E_INVALID_PARAMETER},
      {"check time null BSTR", static_cast<LONG>(0x80000250), nullText, QEM_S_OK},
      {"flags VT_I4", 1, I4(1), QEM_E_INVALID_PARAMETER},
      {"flags VT_I8", 1, I8(0x100), QEM_S_OK},
      {"unknown id", 0x12345, I4(1), QEM_E_INVALID_PARAMETER}};
  for (const auto& c : data)
    EXPECT_EQ(module.SetData(job, I4(c.id), c.value, 0, &status), c.expected) << c.name;

  // out and status get values beforehand that the call would not produce, so the checks can tell
  // what it writes: status must go from 5 to 0, while out keeps its type.
  out.vt = VT_I4;
  out.lVal = 77;
  status = 5;
  module.GetData(job, I4(0x80001030), 0, &out, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.vt, VT_I4);  // untouched before DoJob
  EXPECT_EQ(module.CloseJob(job, 0, &status), QEM_S_OK);
  module.Unload();
}

// ---- CRL downloads over HTTP

class CrlDownload : public testing::Test {
 protected:
  // Builds the fixture in the order the parts need each other: the served folder exists before the
  // server starts, and the server runs before the leaf is issued, because its port goes into the
  // leaf's distribution point. Work from an earlier run is deleted first.
  void SetUp() override {
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    m_work = qem::testing::TestTempDir() / ("work_" + name);
    fs::remove_all(m_work);
    fs::create_directories(m_work / "www");
    m_server = std::make_unique<HttpFileServer>((m_work / "www").string());
    m_ca = std::make_unique<TestCa>(m_work / "ca", "/C=DE/O=Quillbox Test/CN=CRL Module Test CA");
    m_cdp = m_server->url() + "/ca.crl";
    m_leaf = m_ca->Leaf("leaf", "0x1001", m_cdp);
  }

  // Replaces the bytes that later requests for this name receive; tests call it again between
  // lookups to let the CA publish another list.
  void Serve(const std::string& bytes, const std::string& name = "ca.crl") {
    WriteWholeFile(m_work / "www" / name, bytes);
  }

  fs::path m_work;
  std::unique_ptr<HttpFileServer> m_server;
  std::unique_ptr<TestCa> m_ca;
  std::string m_cdp;
  std::string m_leaf;
};

// With no settings section for the CA, the module has to write one itself, then store the list and
// name it in the answer.
TEST_F(CrlDownload, NewDistributionPointStoresTheListAndRespectsTheRefreshInterval) {
  const std::string crl = m_ca->Crl("240101000000Z", {{"1002", "240101000000Z"}});
  Serve(crl);
  Installation inst("http_new");
  inst.Bind();

  const auto first = inst.Lookup(m_leaf, m_ca->CertDer(), kDownloadOnly);
  EXPECT_EQ(static_cast<DWORD>(first.doJob), QEM_S_OK);
  const auto files = CrlFiles(inst.crlFolder());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename(), "20240101000000Z.crl");
  EXPECT_EQ(ReadWholeFile(files[0]), crl);
  EXPECT_EQ(fs::path(first.crlFile), files[0]);
  EXPECT_EQ(static_cast<DWORD>(first.crlStatus), QEM_S_OK);
  // The new section names the distribution point with the file's refresh of 10 minutes.
  const std::string ini = ReadWholeFile(inst.solIni());
  EXPECT_NE(ini.find("URL=" + m_cdp), std::string::npos) << ini;
  EXPECT_NE(ini.find("Refresh=10"), std::string::npos) << ini;
  EXPECT_NE(ini.find("CRL Module Test CA"), std::string::npos) << ini;

  const int requests = m_server->request_count();
  const auto second = inst.Lookup(m_leaf, m_ca->CertDer(), kDownloadOnly);
  EXPECT_EQ(m_server->request_count(), requests);
  EXPECT_EQ(second.crlFile, first.crlFile);
}

TEST_F(CrlDownload, TextAndPkcs7AnswersAreStoredAsDer) {
  // The list is made first because the call also leaves list.pem in the CA's folder, which both
  // answers below are built from.
  const std::string crl = m_ca->Crl("240301000000Z", {});
  const fs::path pem = m_ca->dir() / "list.pem";
  crltest::Run({"openssl", "crl2pkcs7", "-in", pem.string(), "-outform", "DER", "-out",
                (m_ca->dir() / "list.p7").string()});
  const struct {
    const char* name;
    std::string answer;
  } cases[] = {{"pem", ReadWholeFile(pem)}, {"pkcs7", ReadWholeFile(m_ca->dir() / "list.p7")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(c.answer);
    Installation inst(std::string("answer_") + c.name);
    inst.Bind();
    inst.Lookup(m_leaf, m_ca->CertDer(), kDownloadOnly);
    const auto files = CrlFiles(inst.crlFolder());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "20240301000000Z.crl");
    EXPECT_EQ(ReadWholeFile(files[0]), crl);
  }
}

TEST_F(CrlDownload, ForgedListIsNotStoredAndOldListsGoByTheirThisUpdate) {
  const std::string sol = "[Test CA]\nType=CRL\nURL=" + m_cdp + "\nFolder=TestCA\nRefresh=1\n";
  Installation inst("forged", sol);
  const fs::path folder = inst.crlFolder() / "TestCA";
  // Three genuine lists lie in the folder, one more than RemoveOldCrls keeps. They survive the
  // forged download because that is dropped before old lists are counted.
  for (const char* when : {"240101000000Z", "240201000000Z", "240301000000Z"})
    WriteWholeFile(folder / ("20" + std::string(when) + ".crl"), m_ca->Crl(when, {}));

  // Same name as the real CA but a key of its own, so only the signature tells the lists apart.
  // The date in 2038 would rank first and push genuine lists out if it were counted.
  TestCa forger(m_work / "forger", "/C=DE/O=Quillbox Test/CN=CRL Module Test CA");
  Serve(forger.Crl("380101000000Z", {}));
  inst.Bind();
  const auto first = inst.Lookup(m_leaf, m_ca->CertDer(), kDownloadOnly);
  EXPECT_EQ(m_server->request_count(), 1);  // the forged list was fetched, and dropped
  auto files = CrlFiles(folder);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(fs::path(first.crlFile).filename(), "20240301000000Z.crl");

  const std::string april = m_ca->Crl("240401000000Z", {});
  Serve(april);
  inst.Lookup(m_leaf, m_ca->CertDer(), kDownloadOnly);
  files = CrlFiles(folder);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].filename(), "20240301000000Z.crl");
  EXPECT_EQ(files[1].filename(), "20240401000000Z.crl");
  EXPECT_EQ(ReadWholeFile(files[1]), april);
}

TEST_F(CrlDownload, GenuineListsOfAnotherCaAreDroppedAndTheOwnListStaysNamed) {
  // Refresh 0: every lookup downloads, whatever the last one stored.
  const std::string sol = "[Test CA]\nType=CRL\nURL=" + m_cdp + "\nFolder=TestCA\nRefresh=0\n";
  Installation inst("other_ca", sol);
  const fs::path folder = inst.crlFolder() / "TestCA";
  const fs::path own = folder / "20240101000000Z.crl";
  // The own list revokes 1001, the serial of m_leaf. If a list of the other CA took its place, the
  // leaf would no longer be found revoked, which the check through the core would show.
  WriteWholeFile(own, m_ca->Crl("240101000000Z", {{"1001", "240101000000Z"}}));
  TestCa other(m_work / "other", "/C=DE/O=Quillbox Test/CN=CRL Module Other CA");
  WriteWholeFile(inst.certFolder() / "other.cer", other.CertDer());  // the pool knows the other CA
  inst.Bind();

  // Both lists are newer than the own one, genuine, and signed by a CA of the pool.
  Serve(other.Crl("240201000000Z", {}, "february"));
  const auto r = inst.Lookup(m_leaf, m_ca->CertDer(), kDownloadOnly);
  // The request count proves the foreign list was fetched; that the folder is unchanged shows it
  // was dropped afterwards, not merely skipped.
  EXPECT_EQ(m_server->request_count(), 1);
  EXPECT_EQ(fs::path(r.crlFile), own);
  EXPECT_EQ(CrlFiles(folder), std::vector<fs::path>{own});

  Serve(other.Crl("240301000000Z", {}, "march"));
  DWORD detail = 0;
  // Refresh 0 makes the core's lookup download again, so this verification meets the second
  // foreign list and still has to find the revocation in the own list.
  EXPECT_EQ(inst.VerifyThroughCore(m_leaf, m_ca->CertDer(), &detail),
            QEM_E_VERIFY_CERTIFICATE_FAILED);
  EXPECT_EQ(detail & kDetailRevoked, kDetailRevoked);
  EXPECT_EQ(m_server->request_count(), 2);
  EXPECT_EQ(CrlFiles(folder), std::vector<fs::path>{own});
}

// The counterpart to the test before: here too the signer is not the leaf's CA, but the
// distribution point names it as CRLissuer, so it belongs to the accepted issuers and its list is
// stored.
TEST_F(CrlDownload, ListOfTheCrlIssuerTheDistributionPointNamesIsStored) {
  TestCa crlIssuer(m_work / "crl_issuer", "/C=DE/O=Quillbox Test/CN=CRL Module List Signer");
  const std::string url = m_server->url() + "/indirect.crl";
  // The openssl extension text refers to sections by name: points describes the distribution
  // point, and its dirName refers to signer, which spells out the subject of crlIssuer. Both names
  // must match for the list to be accepted.
  const std::string leaf =
      m_ca->Issue("indirect", "0x1101",
                  "basicConstraints=critical,CA:FALSE\ncrlDistributionPoints=points\n"
                  "[points]\nfullname=URI:" +
                      url +
                      "\nCRLissuer=dirName:signer\n"
                      "[signer]\nC=DE\nO=Quillbox Test\nCN=CRL Module List Signer\n");
  const std::string list = crlIssuer.Crl("240201000000Z", {{"1101", "240101000000Z"}});
  Serve(list, "indirect.crl");
  Installation inst("crl_issuer");
  // The leaf carries only the signer's name. Its certificate, and with it the key for the
  // signature check, has to come from the certificate folder.
  WriteWholeFile(inst.certFolder() / "signer.cer", crlIssuer.CertDer());
  inst.Bind();
  const auto r = inst.Lookup(leaf, m_ca->CertDer(), kDownloadOnly);
  const auto files = CrlFiles(inst.crlFolder());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(ReadWholeFile(files[0]), list);
  EXPECT_EQ(fs::path(r.crlFile), files[0]);
}

// ---- the issuer's folder, without a distribution point

// The core hands the issuer as Base64 text; a caller may hand DER bytes: both find the list the
// issuer's folder holds.
TEST(CrlModuleLocalList, IssuerFolderListIsNamedWhateverFormTheIssuerCameIn) {
  const fs::path dir = fs::path(std::getenv("QEM_TEST_TMP")) / "local_list";
  fs::remove_all(dir);
  TestCa ca(dir / "ca", "/C=DE/O=Quillbox Test/CN=CRL Module Local CA");
  // An empty address gives a leaf without a distribution point, so nothing can be downloaded and
  // only the list in the folder can answer.
  const std::string leaf = ca.Leaf("leaf", "0x5001", "");
  const std::string list = ca.Crl("240101000000Z", {{"5001", "240101000000Z"}});
  for (const bool asBytes : {false, true}) {
    SCOPED_TRACE(asBytes ? "DER bytes" : "Base64 text");
    Installation inst(asBytes ? "local_der" : "local_base64");
    WriteWholeFile(inst.crlFolder() / "LocalCA" / "ca.cer", ca.CertDer());
    const fs::path held = inst.crlFolder() / "LocalCA" / "20240101000000Z.crl";
    WriteWholeFile(held, list);
    inst.Bind();
    const auto r = inst.Lookup(leaf, ca.CertDer(), kDownloadOnly, asBytes);
    EXPECT_EQ(static_cast<DWORD>(r.doJob), QEM_S_OK);
    EXPECT_EQ(fs::path(r.crlFile), held);
    EXPECT_EQ(static_cast<DWORD>(r.crlStatus), QEM_S_OK);
    // The core passes the issuer as Base64 text, so checking through it once, in that pass, is
    // enough.
    if (!asBytes) {
      DWORD detail = 0;
      EXPECT_EQ(inst.VerifyThroughCore(leaf, ca.CertDer(), &detail),
                QEM_E_VERIFY_CERTIFICATE_FAILED);
      EXPECT_EQ(detail & kDetailRevoked, kDetailRevoked);
    }
  }
}

// ---- the update service

using qem::testing::Tlv;

// Offsets into the text, not copies: start is the tag byte, contentStart the first byte after the
// length, end one past the content, where the next sibling begins.
struct Element {
  size_t start, contentStart, end;
  unsigned char tag;
};

// Handles one-byte tags and both length forms. For 30 82 01 0A at offset 0 the second byte says
// that two length bytes follow: 0x010A is 266, so contentStart is 4 and end is 270. at() throws
// when the header runs past the text; whether the content fits is not checked.
Element ReadElement(const std::string& der, size_t at) {
  Element e{at, 0, 0, static_cast<unsigned char>(der.at(at))};
  size_t pos = at + 1;
  size_t length = static_cast<unsigned char>(der.at(pos++));
  if (length & 0x80) {
    const size_t count = length & 0x7F;
    length = 0;
    for (size_t i = 0; i < count; ++i)
      length = (length << 8) | static_cast<unsigned char>(der.at(pos++));
  }
  e.contentStart = pos;
  e.end = pos + length;
  return e;
}

std::string Deflate(const std::string& bytes) {
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 9),
            Z_OK);
  out.resize(size);
  return out;
}

// The package that turns `old` (entries 1001 to 1003) into `fresh` (1001 to 1004): list A is
// the first entry, list B the entries from old's last one on.
std::string Package(const std::string& fresh) {
  const Element list = ReadElement(fresh, 0);
  const Element tbs = ReadElement(fresh, list.contentStart);
  size_t at = tbs.contentStart;
  Element e = ReadElement(fresh, at);
  // A version is optional and would be the only INTEGER at this place; if there is one, e moves on
  // to the algorithm. The four steps below then pass the issuer, thisUpdate and nextUpdate and end
  // on the entry list.
  if (e.tag == 0x02) e = ReadElement(fresh, at = e.end);           // version
  for (int i = 0; i < 4; ++i) e = ReadElement(fresh, at = e.end);  // algorithm, issuer, two times
  // Guards the fixed count of steps: without a nextUpdate, for example, e would stand on a later
  // field and the entries below would be cut wrongly.
  EXPECT_EQ(e.tag, 0x30);
  std::vector<std::string> entries;
  for (size_t p = e.contentStart; p < e.end;) {
    const Element entry = ReadElement(fresh, p);
    entries.push_back(fresh.substr(entry.start, entry.end - entry.start));
    p = entry.end;
  }
  EXPECT_EQ(entries.size(), 4u);
  // head, the four entries and tail together make up fresh without a gap. head includes the tag
  // and length of the entry list, and tail everything behind it, with the signature, so the
  // rebuilt list can be equal to the last byte.
  const std::string head = fresh.substr(0, e.contentStart);
  const std::string tail = fresh.substr(e.end);
  const std::string times = Tlv(0x18, "20240201000000Z") + Tlv(0x18, "20240202000000Z");
  // The second INTEGER is built with std::string(1, '\0') because a plain literal "\0" would
  // become an empty text.
  return Tlv(0x30, Tlv(0x02, "\x01") + Tlv(0x02, std::string(1, '\0')) + times +
                       Tlv(0x04, Deflate(head)) + Tlv(0x04, Deflate(tail)) +
                       Tlv(0x04, Deflate(entries[0])) +
                       Tlv(0x04, Deflate(entries[2] + entries[3])) +
                       Tlv(0x04, Deflate("\xC0\xC1\xC1\xC1")));
}

TEST_F(CrlDownload, UpdatePackageRebuildsTheNewerListByteForByte) {
  const std::vector<std::pair<std::string, std::string>> revoked = {
      {"1001", "240101000000Z"}, {"1002", "240102000000Z"}, {"1003", "240103000000Z"}};
  const std::string old = m_ca->Crl("240105000000Z", revoked, "old");
  auto more = revoked;
  more.push_back({"1004", "240104000000Z"});
  const std::string fresh = m_ca->Crl("240201000000Z", more, "fresh");
  Serve(Package(fresh), "update.der");
  Serve(old);  // the CA's own address would only give the old list again

  // With "only" the CA's URL is not probed first. An update request goes straight to the service,
  // which needs a local list with a readable head; the file written below provides it.
  const std::string sol = "[SOLSettings]\nURLSpecial=" + m_server->url() +
                          "/update.der\nURLSpecialOnly=only\n"
                          "[Test CA]\nType=CRL\nURL=" +
                          m_cdp + "\nFolder=TestCA\nRefresh=1\n";
  Installation inst("update", sol);
  WriteWholeFile(inst.crlFolder() / "TestCA" / "20240105000000Z.crl", old);
  inst.Bind();
  const auto r = inst.Lookup(m_leaf, m_ca->CertDer(), kDownloadOnly);
  // A package that could not be applied would lead on to the CA's URL and thus to the old list, so
  // the name with the February date shows that the update road was taken.
  EXPECT_EQ(fs::path(r.crlFile).filename(), "20240201000000Z.crl");
  EXPECT_EQ(ReadWholeFile(inst.crlFolder() / "TestCA" / "20240201000000Z.crl"), fresh);
}

// ---- LDAP

TEST(CrlModuleLdap, LdapOnlyDistributionPointAddsTheSectionAndStoresTheList) {
  std::string problem;
  auto slapd = slapdtest::StartLoadedSlapd("crl_module_slapd", false, problem);
  ASSERT_TRUE(slapd) << problem;
  const fs::path dir = qem::testing::TestTempDir() / "ldap_leaf";
  fs::create_directories(dir);
  // The address escapes the space as %20 and names an attribute after the question mark. Both are
  // missing from the URL expected in the settings file further down.
  const std::string cdp = "ldap://127.0.0.1:" + std::to_string(slapd->port()) +
                          "/cn=Test%20CA,dc=test,dc=quillbox?certificateRevocationList;binary";
  // The URL holds commas, which the openssl configuration would split: the extension as DER.
  const std::string points = Tlv(0x30, Tlv(0x30, Tlv(0xA0, Tlv(0xA0, Tlv(0x86, cdp)))));
  std::string hex;
  for (unsigned char ch : points)
    hex += "0123456789ABCDEF"[ch >> 4], hex += "0123456789ABCDEF"[ch & 15];
  WriteWholeFile(dir / "ext",
                 "basicConstraints=critical,CA:FALSE\ncrlDistributionPoints=DER:" + hex + "\n");
  crltest::Run({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Ldap Leaf",
                "-keyout", (dir / "leaf.key").string(), "-out", (dir / "leaf.csr").string()});
  crltest::Run({"openssl", "x509", "-req", "-in", (dir / "leaf.csr").string(), "-CA",
                PkiFile(qem::testing::kIntermediateCert), "-CAkey",
                PkiFile(qem::testing::kIntermediateKey), "-set_serial", "0x7001", "-days", "30",
                "-extfile", (dir / "ext").string(), "-outform", "DER", "-out",
                (dir / "leaf.der").string()});

  Installation inst("ldap");
  inst.Bind();
  const auto r = inst.Lookup(ReadWholeFile(dir / "leaf.der"),
                             Pki(qem::testing::kIntermediateCertDer), kDownloadOnly);
  const std::string ini = ReadWholeFile(inst.solIni());
  EXPECT_NE(ini.find("Quillbox Test Qualified CA 1"), std::string::npos) << ini;
  EXPECT_NE(ini.find("URL=ldap://127.0.0.1:" + std::to_string(slapd->port()) +
                     "/cn=Test CA,dc=test,dc=quillbox\n"),
            std::string::npos)
      << ini;
  EXPECT_NE(ini.find("Refresh=10"), std::string::npos) << ini;
  const auto files = CrlFiles(inst.crlFolder());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename(), "20240101000000Z.crl");
  EXPECT_EQ(ReadWholeFile(files[0]), Pki(qem::testing::kCrlEmpty));
  EXPECT_EQ(fs::path(r.crlFile), files[0]);
}

// ---- OCSP through the host's kernel job

// The test host: its job 0x2021 asks an openssl ocsp responder, or answers tryLater; like the
// kernel it names the responder and, for tryLater, the status the answer carried.
struct OcspHost {
  // The module table holds plain function pointers that get no object, so the host's state is
  // static. It outlives a test, hence the reset in SetUp and at the start of each case.
  static inline std::string responderUrl;
  static inline bool tryLater = false;
  static inline int jobs = 0;
  static inline std::string cert, issuer, answer;
  static inline LONG timeout = 0;

  static std::string Pem(const std::string& base64) {
    std::string pem = "-----BEGIN CERTIFICATE-----\n";
    for (size_t i = 0; i < base64.size(); i += 64) pem += base64.substr(i, 64) + "\n";
    return pem + "-----END CERTIFICATE-----\n";
  }
  // Only job 0x2021 is accepted, and only accepted jobs are counted, so jobs tells how often the
  // module asked for an OCSP answer. The return is 0 in both cases; the outcome is in *plResult.
  static DWORD SetJob(VARIANT vJob, LONG, LONG* plJob, LONG* plResult) {
    *plResult = vJob.vt == VT_I4 && vJob.lVal == 0x2021
                    ? 0x21000001
                    : static_cast<LONG>(QEM_E_INVALID_PARAMETER);
    *plJob = 1;
    if (*plResult > 0) ++jobs;
    return 0;
  }
  static DWORD SetData(LONG, VARIANT vKey, VARIANT vValue, LONG, LONG* plResult) {
    if (vKey.lVal == static_cast<LONG>(0x80000010)) cert = TextOf(vValue);
    if (vKey.lVal == static_cast<LONG>(0x80000040)) issuer = TextOf(vValue);
    if (vKey.lVal == static_cast<LONG>(0x80000400)) timeout = vValue.lVal;
    *plResult = 0x21000001;
    return 0;
  }
  static DWORD DoJob(LONG, VARIANT, LONG, LONG* plResult) {
    *plResult = 0x21000001;
    if (tryLater) {
      // An OCSPResponse with just its status, ENUMERATED 3, and no word on the certificate. The
      // length 5 is given explicitly so the bytes do not depend on a terminator.
      answer = Base64(std::string("\x30\x03\x0A\x01\x03", 5));
      return 0;
    }
    const fs::path dir = qem::testing::TestTempDir() / "ocsp_host";
    fs::create_directories(dir);
    WriteWholeFile(dir / "cert.pem", Pem(cert));
    WriteWholeFile(dir / "issuer.pem", Pem(issuer));
    // -noverify makes openssl hand the answer over without judging the responder, which leaves
    // that judgement to the module under test. Without a nonce the answer is not tied to this
    // request.
    const auto r = qem::testing::RunCommand(
        {"openssl", "ocsp", "-issuer", (dir / "issuer.pem").string(), "-cert",
         (dir / "cert.pem").string(), "-url", responderUrl, "-no_nonce", "-noverify", "-respout",
         (dir / "resp.der").string()});
    // A run that fails leaves an empty answer, which is turned into a failure status below.
    // resp.der stays in the folder, and a later test reads it there.
    answer = r.exitCode == 0 ? Base64(ReadWholeFile(dir / "resp.der")) : "";
    if (answer.empty()) *plResult = static_cast<LONG>(0xE100FFFFu);
    return 0;
  }
  static DWORD GetData(LONG, VARIANT vKey, LONG, VARIANT* out, LONG* plResult) {
    VariantClear(out);
    *plResult = 0x21000001;
    switch (static_cast<DWORD>(vKey.lVal)) {
      case 0x80000110u:
      case 0x80000111u:
        *out = Text(answer);
        return 0;
      case 0x80000080u:
        *out = Text(responderUrl);
        return 0;
      case 0x80000112u:
        if (!tryLater) break;
        *out = I4(3);
        return 0;
      default:
        break;
    }
    *plResult = static_cast<LONG>(QEM_E_INVALID_PARAMETER);
    return 0;
  }
  static DWORD CloseJob(LONG, LONG, LONG* plResult) {
    *plResult = 0x21000001;
    return 0;
  }
};

// Puts the static functions into a module object without loading a library. m_bLoaded makes it
// count as loaded; it is cleared again so that the base destructor finds it not loaded.
class OcspHostModule final : public CqemModule {
 public:
  OcspHostModule() {
    SetJob = OcspHost::SetJob;
    SetData = OcspHost::SetData;
    DoJob = OcspHost::DoJob;
    GetData = OcspHost::GetData;
    CloseJob = OcspHost::CloseJob;
    m_bLoaded = 1;
  }
  ~OcspHostModule() override { m_bLoaded = 0; }
};

class CrlModuleOcsp : public testing::Test {
 protected:
  // The statics may hold values of an earlier test. The responder has to run before its address is
  // read, and the host object exists as a member before the token is made from it.
  void SetUp() override {
    OcspHost::jobs = 0;
    OcspHost::tryLater = false;
    m_responder =
        std::make_unique<qem::testing::LoopbackServer>(qem::testing::StartOcspResponder());
    OcspHost::responderUrl = m_responder->url();
    m_token = std::make_unique<CqemModuleToken>(m_host);
  }

  // The module receives the host as a number, the token's value, under the job number 0, since the
  // setting concerns no single job. It has to come after Bind and before the first lookup that
  // asks for OCSP.
  void GiveHost(Installation& inst) {
    VARIANT token;
    VariantInit(&token);
    token.vt = VT_UI4;
    token.ulVal = m_token->Get();
    LONG status = 0;
    ASSERT_EQ(inst.module.SetData(0, I4(static_cast<LONG>(0xF0010001)), token, 0, &status),
              QEM_S_OK);
  }

  // Declared before m_token so that it is destroyed after it; the token was made from this object.
  OcspHostModule m_host;
  std::unique_ptr<CqemModuleToken> m_token;
  std::unique_ptr<qem::testing::LoopbackServer> m_responder;
};

TEST_F(CrlModuleOcsp, AnswerIsSavedBesideTheCertificateAndServedFromTheCache) {
  Installation inst("ocsp");
  inst.Bind();
  GiveHost(inst);
  const std::string erika = Pki(qem::testing::kSignerCertDer);
  const std::string ca1 = Pki(qem::testing::kIntermediateCertDer);

  const auto first = inst.Lookup(erika, ca1, 1);
  EXPECT_EQ(OcspHost::jobs, 1);
  EXPECT_EQ(OcspHost::timeout, 60);
  ASSERT_FALSE(first.ocsp.empty());
  bool cer = false, ors = false;
  for (const auto& e : fs::directory_iterator(inst.certFolder())) {
    const std::string name = e.path().filename().string();
    // A name ending in ".cer.ors" does not end in ".cer", so the two tests never take the same
    // file. Each compares content as well: the DER certificate, and the answer after Base64
    // coding.
    if (name.ends_with(".cer")) cer = ReadWholeFile(e.path()) == erika;
    if (name.ends_with(".cer.ors")) ors = Base64(ReadWholeFile(e.path())) == first.ocsp;
  }
  EXPECT_TRUE(cer);
  EXPECT_TRUE(ors);

  // ocsp.pem is delegated by the intermediate, not by a self-signed issuer: not verified.
  EXPECT_EQ(static_cast<DWORD>(first.ocspStatus), QEM_S_OK);

  // The responder is named; with its answer taken there is nothing more to say of it.
  EXPECT_EQ(first.responder, OcspHost::responderUrl);
  EXPECT_FALSE(CqemSucceeded(static_cast<DWORD>(first.responderDidStatus)));

  // The same lookup again: an unchanged job count shows that the first answer was reused, and with
  // no one asked there is no responder to name.
  const auto second = inst.Lookup(erika, ca1, 1);
  EXPECT_EQ(OcspHost::jobs, 1);  // the cached answer, no second request
  EXPECT_EQ(second.ocsp, first.ocsp);
  EXPECT_EQ(second.responder, "") << "no responder asked";
  EXPECT_FALSE(CqemSucceeded(static_cast<DWORD>(second.responderStatus)));
}

TEST_F(CrlModuleOcsp, AnswerOfAVerifiedResponderNeedsNoList) {
  const fs::path dir = qem::testing::TestTempDir() / "verified_responder";
  fs::remove_all(dir);
  TestCa ca(dir / "ca", "/C=DE/O=Quillbox Test/CN=CRL Module Responder Root");
  // The address leads to a port where nothing is expected to answer, so no list can be fetched and
  // the OCSP answer alone has to do.
  const std::string leaf = ca.Leaf("leaf", "0x4001", "http://127.0.0.1:9/none.crl");
  WriteWholeFile(dir / "resp.ext",
                 "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                 "extendedKeyUsage=OCSPSigning\n");
  crltest::Run({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj",
                "/CN=Root Responder", "-keyout", (dir / "resp.key").string(), "-out",
                (dir / "resp.csr").string()});
  crltest::Run({"openssl", "x509", "-req", "-in", (dir / "resp.csr").string(), "-CA",
                (ca.dir() / "ca.pem").string(), "-CAkey", (ca.dir() / "ca.key").string(),
                "-set_serial", "0x4002", "-days", "365", "-extfile", (dir / "resp.ext").string(),
                "-out", (dir / "resp.pem").string()});
  // One line of an openssl CA database, separated by tabs: V for valid, the expiry, an empty
  // revocation date, the serial, the file and the subject. The responder answers "good" for 4001
  // from it.
  WriteWholeFile(dir / "index.txt", "V\t400101000000Z\t\t4001\tunknown\t/CN=leaf\n");
  // Replaces the responder SetUp started, and responderUrl has to follow it, as the host would
  // otherwise ask the old port. The {port} text stands for the port the server object picks.
  m_responder = std::make_unique<qem::testing::LoopbackServer>(std::vector<std::string>{
      "openssl", "ocsp", "-port", "{port}", "-index", (dir / "index.txt").string(), "-CA",
      (ca.dir() / "ca.pem").string(), "-rsigner", (dir / "resp.pem").string(), "-rkey",
      (dir / "resp.key").string()});
  OcspHost::responderUrl = m_responder->url();

  Installation inst("ocsp_verified");
  WriteWholeFile(inst.certFolder() / "root.cer", ca.CertDer());  // the pool knows the root
  inst.Bind();
  GiveHost(inst);
  const auto r = inst.Lookup(leaf, ca.CertDer(), 1);
  EXPECT_FALSE(r.ocsp.empty());
  EXPECT_EQ(static_cast<DWORD>(r.ocspStatus), 0x21002FFFu);
}

TEST_F(CrlModuleOcsp, TryLaterIsNotTaken) {
  OcspHost::tryLater = true;
  Installation inst("ocsp_trylater");
  inst.Bind();
  GiveHost(inst);
  const auto r =
      inst.Lookup(Pki(qem::testing::kSignerCertDer), Pki(qem::testing::kIntermediateCertDer), 1);
  EXPECT_EQ(OcspHost::jobs, 1);
  EXPECT_TRUE(r.ocsp.empty());
  EXPECT_NE(static_cast<DWORD>(r.ocspStatus), 0x21002FFFu);
  // The responder and the status it answered, for the certificate's text.
  EXPECT_EQ(r.responder, OcspHost::responderUrl);
  EXPECT_EQ(static_cast<DWORD>(r.responderDidStatus), QEM_S_OK);
  EXPECT_EQ(r.responderDid, 3) << "tryLater";
  for (const auto& e : fs::directory_iterator(inst.certFolder()))
    EXPECT_FALSE(e.path().filename().string().ends_with(".ors")) << e.path();
}

// The module judges the responder as the core does: only the issuer itself, a certificate the
// issuer issued directly with id-kp-OCSPSigning, or a locally trusted responder may answer.
// Another answer is neither taken, cached nor saved, and a saved one is not used.
TEST_F(CrlModuleOcsp, OnlyAResponderTheIssuerAuthorisedIsTaken) {
  const fs::path dir = fs::path(std::getenv("QEM_TEST_TMP")) / "responders";
  fs::remove_all(dir);
  TestCa ca(dir / "ca", "/C=DE/O=Quillbox Test/CN=CRL Module Branch CA");
  TestCa other(dir / "other", "/C=DE/O=Quillbox Test/CN=CRL Module Other Root");
  const std::string leaf = ca.Leaf("leaf", "0x6001", "");  // no distribution point: OCSP is asked
  // The list revokes 6001 while the responder's index below calls it valid. The two sources
  // disagree, so the result shows which one the module went by.
  const std::string list = ca.Crl("240101000000Z", {{"6001", "240101000000Z"}});
  const std::string responderUsage =
      "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n";
  // Two near misses: a responder with the OCSP usage but from another root, and one from the right
  // issuer without that usage. Each lacks exactly one of the two conditions.
  other.Issue("other_responder", "0x6101", responderUsage + "extendedKeyUsage=OCSPSigning\n");
  ca.Issue("plain_responder", "0x6102", responderUsage);
  WriteWholeFile(dir / "index.txt", "V\t400101000000Z\t\t6001\tunknown\t/CN=leaf\n");

  struct Case {
    const char* name;
    fs::path signer;
    bool taken;
  };
  const Case cases[] = {
      {"the issuer itself", ca.dir() / "ca", true},
      {"delegated by another root of the pool", other.dir() / "other_responder", false},
      {"issued by the issuer without id-kp-OCSPSigning", ca.dir() / "plain_responder", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OcspHost::jobs = 0;
    OcspHost::tryLater = false;
    const std::string signer = c.signer.string();
    m_responder = std::make_unique<qem::testing::LoopbackServer>(std::vector<std::string>{
        "openssl", "ocsp", "-port", "{port}", "-index", (dir / "index.txt").string(), "-CA",
        (ca.dir() / "ca.pem").string(), "-rsigner", signer + ".pem", "-rkey", signer + ".key"});
    OcspHost::responderUrl = m_responder->url();

    Installation inst("responder_" + std::to_string(n++));
    // The other root is known to the pool, so its responder's chain can be built; the refusal must
    // rest on who issued it, not on a missing certificate.
    WriteWholeFile(inst.certFolder() / "other_root.cer", other.CertDer());
    WriteWholeFile(inst.crlFolder() / "BranchCA" / "ca.cer", ca.CertDer());
    const fs::path held = inst.crlFolder() / "BranchCA" / "20240101000000Z.crl";
    WriteWholeFile(held, list);
    inst.Bind();
    GiveHost(inst);
    // The file name is not fixed in this test, so the saved certificate is found by its content.
    // An empty path means that it has not been saved.
    const auto saved = [&] {
      for (const auto& e : fs::directory_iterator(inst.certFolder()))
        if (e.path().filename().string().ends_with(".cer") && ReadWholeFile(e.path()) == leaf)
          return e.path();
      return fs::path();
    };
    const auto first = inst.Lookup(leaf, ca.CertDer(), 1);
    ASSERT_FALSE(saved().empty());
    EXPECT_EQ(OcspHost::jobs, 1);
    EXPECT_EQ(first.ocsp.empty(), !c.taken);
    EXPECT_EQ(fs::exists(saved().string() + ".ors"), c.taken);
    // The rest concerns refused answers only: the issuer's list has to decide, and neither a cache
    // nor a file may bring the answer back.
    if (c.taken) continue;
    EXPECT_NE(static_cast<DWORD>(first.ocspStatus), 0x21002FFFu);
    EXPECT_EQ(fs::path(first.crlFile), held);

    inst.Lookup(leaf, ca.CertDer(), 1);
    EXPECT_EQ(OcspHost::jobs, 2);  // nothing was cached

    // The answer saved beside the certificate by hand is judged the same before it is used.
    WriteWholeFile(saved().string() + ".ors",
                   ReadWholeFile(fs::path(std::getenv("QEM_TEST_TMP")) / "ocsp_host" / "resp.der"));
    // With tryLater the host cannot deliver a new answer, so one that came back here could only be
    // from the file written above.
    OcspHost::tryLater = true;
    const auto fromFile = inst.Lookup(leaf, ca.CertDer(), 1);
    EXPECT_TRUE(fromFile.ocsp.empty());
    EXPECT_NE(static_cast<DWORD>(fromFile.ocspStatus), 0x21002FFFu);
    OcspHost::tryLater = false;

    // The core asks the module, gets no answer but the issuer's list, and finds the leaf revoked.
    DWORD detail = 0;
    EXPECT_EQ(inst.VerifyThroughCore(leaf, ca.CertDer(), &detail), QEM_E_VERIFY_CERTIFICATE_FAILED);
    EXPECT_EQ(detail & kDetailRevoked, kDetailRevoked);
  }
}

}  // namespace

namespace {

// A responder the CA never issued, self-signed and placed in the installation's trust-list
// folder, answers for that CA: its answer is taken only when it is placed there.
TEST_F(CrlModuleOcsp, ALocallyTrustedResponderIsTakenOnlyWhenTheInstallationTrustsIt) {
  const fs::path dir = fs::path(std::getenv("QEM_TEST_TMP")) / "local_responder";
  fs::remove_all(dir);
  TestCa ca(dir / "ca", "/C=DE/O=Quillbox Test/CN=CRL Module Local CA");
  const std::string leaf = ca.Leaf("leaf", "0x7001", "");
  const std::string list = ca.Crl("240101000000Z", {{"7001", "240101000000Z"}});
  // -x509 makes the certificate self-signed: no CA vouches for it, and only its place in the trust
  // folder can give it authority.
  crltest::Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "365", "-subj",
                "/C=DE/O=Quillbox Test/CN=Local OCSP Responder", "-addext",
                "keyUsage=critical,digitalSignature", "-addext", "extendedKeyUsage=OCSPSigning",
                "-keyout", (dir / "local.key").string(), "-out", (dir / "local.pem").string()});
  crltest::Run({"openssl", "x509", "-in", (dir / "local.pem").string(), "-outform", "DER", "-out",
                (dir / "local.der").string()});
  WriteWholeFile(dir / "index.txt", "V\t400101000000Z\t\t7001\tunknown\t/CN=leaf\n");
  m_responder = std::make_unique<qem::testing::LoopbackServer>(std::vector<std::string>{
      "openssl", "ocsp", "-port", "{port}", "-index", (dir / "index.txt").string(), "-CA",
      (ca.dir() / "ca.pem").string(), "-rsigner", (dir / "local.pem").string(), "-rkey",
      (dir / "local.key").string()});
  OcspHost::responderUrl = m_responder->url();

  for (const bool trusted : {false, true}) {
    SCOPED_TRACE(trusted ? "placed as trusted" : "not placed");
    OcspHost::jobs = 0;
    OcspHost::tryLater = false;
    const std::string name = trusted ? "local_trusted" : "local_untrusted";
    const fs::path trustFolder = qem::testing::TestTempDir() / ("crl_" + name + "_trust");
    fs::remove_all(trustFolder);
    fs::create_directories(trustFolder);
    // The copy of this certificate is the difference that matters between the two passes; both
    // settings name an existing trust folder, which is empty in the first.
    if (trusted) fs::copy_file(dir / "local.der", trustFolder / "local.cer");
    Installation inst(name, "",
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000032]\n"
                      "\"Type\"=dword:00000008\n\"Value\"=\"" + trustFolder.string() + "/\"\n\n");
    WriteWholeFile(inst.crlFolder() / "LocalCA" / "ca.cer", ca.CertDer());
    const fs::path held = inst.crlFolder() / "LocalCA" / "20240101000000Z.crl";
    WriteWholeFile(held, list);
    inst.Bind();
    GiveHost(inst);
    const auto first = inst.Lookup(leaf, ca.CertDer(), 1);
    EXPECT_EQ(OcspHost::jobs, 1);
    // The answer is taken exactly when the responder's certificate was placed. After that the
    // trusted pass ends, as the list matters only where the answer was refused.
    EXPECT_EQ(first.ocsp.empty(), !trusted);
    if (trusted) continue;
    EXPECT_NE(static_cast<DWORD>(first.ocspStatus), 0x21002FFFu);
    EXPECT_EQ(fs::path(first.crlFile), held) << "the issuer's own list decides";
  }
}

}  // namespace
