// Verification job 0x2100 as an SDK caller meets it on the staged road (connector, job server,
// kernel host, kernel) with the bundled soft token and a loopback time-stamp authority answered
// by `openssl ts -reply`: a signature time stamp proves its time only when it verified, each
// check of a signature is reported as it came out, and the texts a caller reads have no holes.
// The road's kernel host shows its dialogs on a private X server: the certificate viewer's tabs
// and the verification result with its signer tab and details are checked on screenshots, and
// under C.UTF-8 the report's save dialog in the kernel's German.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "connector/tests/staged_road.h"
#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"
#include "testing/bytes.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"
#include "testing/tsa_server.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;
using qem::testing::ReadWholeFile;
using qem::testing::RunCommand;
using qem::testing::StagedRoad;
using qem::testing::TempPath;
using qem::testing::Tlv;
using qem::testing::ToStd;
using qem::testing::TsaServer;
using qem::testing::WriteWholeFile;

constexpr DWORD kOk = 0x21000001u;
constexpr DWORD kJobSignFile = 0x2000;
constexpr DWORD kJobVerifyFile = 0x2100;
constexpr DWORD kItemInputFileName = 0x80001030u;
constexpr DWORD kItemSignatureFileName = 0x80001050u;
constexpr DWORD kItemFlags = 0x80001060u;
constexpr DWORD kItemFileType = 0x80001070u;
constexpr DWORD kItemSignatureFormat = 0x80001090u;
constexpr DWORD kItemContainer = 0x80001310u;
// No result dialog whatever the result: bit 31 for results from 1 up, bit 30 below.
constexpr LONG kNoDialogs = static_cast<LONG>(0xC0000000u);
constexpr LONG kDoJobNoDialogs = static_cast<LONG>(0x80000000u);
constexpr LONG kDetached = 1;
constexpr LONG kXmlEnveloping = 0x100;
constexpr LONG kWithTimeStamp = static_cast<LONG>(0x80000000u);

// Result items of the verification (n added per signature).
constexpr DWORD kDocumentText = 0x80002003u;
constexpr DWORD kOverallStatus = 0x80002004u;
constexpr DWORD kDigestResult = 0x80002210u;
constexpr DWORD kSignatureResult = 0x80002220u;
constexpr DWORD kSignatureText = 0x80002240u;
constexpr DWORD kHolder = 0x80002090u;
constexpr DWORD kSigningTime = 0x80002010u;
constexpr DWORD kStampFlags = 0x800022D0u;
constexpr DWORD kStampTime = 0x800022E0u;
constexpr DWORD kStatus = 0x800022F0u;

constexpr DWORD kImprintMismatch = 0x4;
constexpr DWORD kJobShowCertificate = 0x2601;

// The dialogs the screenshot test keeps open: each is closed by a click on its button, the
// script's answer after the delay only ends one that a failed test left open.
const char kDialogSteps[] =
    "[dialog401]\ndelay=60000\nbutton=IDCANCEL\n"
    "[dialog401]\ndelay=60000\nbutton=IDCANCEL\n"
    "[CqemReportSaveDialog]\ndelay=60000\nbutton=IDCANCEL\n"
    "[dialog501]\ndelay=60000\nbutton=IDCANCEL\n"
    "[dialog402]\ndelay=60000\nbutton=IDOK\n";

const char kOtherData[] = "Der Zeitstempel gehört nicht zu dieser Signatur";

// What a caller reads of one signature.
struct Read {
  DWORD result = 0;
  std::string overall, status, documentText, text, digest, signature, holder, stampFlags, stampTime, signingTime;
};

class StagedVerifyRoad : public testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpRoad(false); }
  // onScreen: the kernel host's dialogs on a private X server, held open for the test.
  static void SetUpRoad(bool onScreen) {
    // The test root in the current user's "Root" store, which the kernel host reads too: the
    // signer's and the time-stamping authority's chains end there.
    CqemString der, text;
    const std::string bytes = ReadWholeFile(PkiFile(qem::testing::kRootRsaCertDer));
    ASSERT_EQ(der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
    ASSERT_EQ(text.Base64Encode(der), 1u);
    const fs::path config = fs::path(std::getenv("XDG_CONFIG_HOME")) / "quillbox";
    fs::create_directories(config / "certstore");
    WriteWholeFile(config / "certstore/Root.store", "certificate " + ToStd(text) + "\n");
    s_tsa = std::make_unique<TsaServer>();
    // The user's own time-stamp settings in the road's configuration folder; the stage's file
    // is not this test's to change.
    const fs::path run = qem::testing::TestTempDir() / "road";
    fs::remove_all(run);
    fs::create_directories(run / "config/quillbox");
    WriteWholeFile(run / "config/quillbox/qem4TSP0.ini",
                   "[Default]\nURL=" + s_tsa->url() + "\n[" + s_tsa->url() + "]\nDigestAlgorithm=SHA256\n");
    if (onScreen) {
      s_session = std::make_unique<qem::testing::XSession>(1024, 768);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      // A locale of no language: what the dialogs say comes from the kernel's own choice.
      setenv("LANG", "C.UTF-8", 1);
      for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) unsetenv(name);
      // The report's save dialog opens in a documents folder of the test's own.
      setenv("XDG_DOCUMENTS_DIR", TempPath("documents").c_str(), 1);
    }
    s_road = std::make_unique<StagedRoad>(std::getenv("QEM_STAGE_DIR"), run.string(),
                                          std::vector<std::pair<DWORD, DWORD>>{},
                                          std::vector<qem::testing::PcscReaderLine>{},
                                          onScreen ? kDialogSteps : "");
    s_container = s_road->SoftTokenContainer();
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
    s_tsa.reset();
    s_session.reset();
  }

  // A new document signed by the soft token in the given format; the signature file's name.
  static std::string Sign(const std::string& name, LONG format) {
    const std::string folder = TempPath(name + "/");
    fs::create_directories(folder);
    const std::string document = folder + "Angebot Los 7.txt";
    WriteWholeFile(document, std::string("Angebot für Los 7, Rohbau.\r\n"));
    EXPECT_EQ(s_road->Run(kJobSignFile, {{kItemInputFileName, document}, {kItemContainer, s_container},
                                         {kItemSignatureFormat, format}}),
              kOk);
    return document + ((format & kXmlEnveloping) ? ".dsm.xml" : ".p7s");
  }

  // Job 0x2100 without dialogs (the DoJob flag: the connector keeps item 0x80001060 of this job
  // as its split flags and does not hand it on); the items of signature n.
  static Read Verify(const StagedRoad::Items& items, DWORD n = 0) {
    Read r;
    StagedRoad::Items all = items;
    all.emplace_back(kItemFlags, kNoDialogs);
    r.result = s_road->Run(kJobVerifyFile, all, kDoJobNoDialogs, [&] {
      r.overall = s_road->Item(kOverallStatus);
      r.status = s_road->Item(kStatus + n);
      r.documentText = s_road->Item(kDocumentText);
      r.text = s_road->Item(kSignatureText + n);
      r.digest = s_road->Item(kDigestResult + n);
      r.signature = s_road->Item(kSignatureResult + n);
      r.holder = s_road->Item(kHolder + n);
      r.stampFlags = s_road->Item(kStampFlags + n);
      r.stampTime = s_road->Item(kStampTime + n);
      r.signingTime = s_road->Item(kSigningTime + n);
    });
    return r;
  }
  static Read VerifyCms(const std::string& signature) {
    const std::string content = signature.substr(0, signature.size() - 4);
    return Verify({{kItemInputFileName, content}, {kItemSignatureFileName, signature}});
  }
  static Read VerifyXml(const std::string& file) {
    return Verify({{kItemInputFileName, file}, {kItemFileType, LONG{1}}, {kItemSignatureFormat, LONG{0x100}}});
  }

  // A genuine token of the loopback authority, over other data than any signature.
  static std::string TokenOverOtherData() {
    const std::string data = TempPath("other.bin"), query = TempPath("other.tsq"), token = TempPath("other.tst");
    WriteWholeFile(data, std::string("Etwas ganz anderes."));
    EXPECT_EQ(RunCommand({"openssl", "ts", "-query", "-data", data, "-sha256", "-cert", "-out", query}).exitCode, 0);
    const auto reply =
        RunCommand({"openssl", "ts", "-reply", "-config", s_tsa->config(), "-queryfile", query, "-token_out", "-out", token});
    EXPECT_EQ(reply.exitCode, 0) << reply.output;
    return ReadWholeFile(token);
  }

  static inline std::unique_ptr<qem::testing::XSession> s_session;
  static inline std::unique_ptr<TsaServer> s_tsa;
  static inline std::unique_ptr<StagedRoad> s_road;
  static inline std::string s_container;
};

std::string Bytes(const CqemString& s) { return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength()); }

// The first signer's unsigned attributes replaced; the signature file rewritten.
void ReplaceUnsignedAttributes(const std::string& file, const std::string& attributes) {
  CqemSignedData document;
  ASSERT_TRUE(CqemSucceeded(document.LoadPath(file.c_str())));
  CqemSignerInfo* signer = document.m_signerInfos.GetSigner(0);
  ASSERT_NE(signer, nullptr);
  ASSERT_EQ(signer->m_unsignedAttributes.SetBytes(attributes.data(), static_cast<DWORD>(attributes.size())), 1u);
  CqemString encoded;
  ASSERT_TRUE(CqemSucceeded(document.EncodeDer(encoded, FALSE)));
  WriteWholeFile(file, Bytes(encoded));
}

// The signatureTimeStampToken attribute (1.2.840.113549.1.9.16.2.14) around a token.
std::string TokenAttribute(const std::string& token) {
  return Tlv(0x30, qem::testing::Hex("060B2A864886F70D010910020E") + Tlv(0x31, token));
}

std::string Base64(const std::string& bytes) {
  CqemString in, out;
  EXPECT_EQ(in.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
  EXPECT_EQ(out.Base64Encode(in), 1u);
  return ToStd(out);
}

// No placeholder of a missing text and no line made only of the labels' punctuation.
void ExpectWholeText(const std::string& what, const std::string& text) {
  SCOPED_TRACE(what);
  EXPECT_FALSE(text.empty());
  EXPECT_FALSE(std::regex_search(text, std::regex("Text [0-9]+"))) << text;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const bool onlyPunctuation = line.find_first_not_of(" \t\r") != std::string::npos &&
                                 line.find_first_not_of(" \t\r:;,()") == std::string::npos;
    EXPECT_FALSE(onlyPunctuation) << "a line of labels without their texts: \"" << line << "\" in\n" << text;
    const std::size_t first = line.find_first_not_of(" \t\r");
    EXPECT_FALSE(first != std::string::npos && (line[first] == ':' || line[first] == ';'))
        << "a line that starts where its label is missing: \"" << line << "\" in\n" << text;
    start = end + 1;
  }
}

// The signature's time-stamp lines judge the certificate at the stamp's time.
void ExpectStampLine(const std::string& text, const std::string& time) {
  const std::size_t heading = text.find("Zeitstempel:\r\n\t");
  ASSERT_NE(heading, std::string::npos) << text;
  EXPECT_NE(text.find("Zeitpunkt " + time, heading), std::string::npos) << text;
  EXPECT_EQ(text.find(kOtherData), std::string::npos) << text;
}

DWORD Number(const std::string& item) { return static_cast<DWORD>(std::stoul(item.empty() ? "0" : item, nullptr, 0)); }

// A CMS signature of the suite with its signature time stamp: the stamp's time and its flag
// word (verified, every check passed) are reported. The same signature with the token swapped
// for a genuine token over other data reports the stamp as not belonging to it, never its time,
// and is judged as if it had none.
TEST_F(StagedVerifyRoad, ACmsSignatureStampCountsOnlyWhenItVerified) {
  ASSERT_FALSE(s_container.empty()) << "the soft token's key never appeared";
  const std::string stamped = Sign("cms", kDetached | kWithTimeStamp);
  ASSERT_TRUE(fs::exists(stamped));
  const Read genuine = VerifyCms(stamped);
  EXPECT_EQ(Number(genuine.stampFlags), 1u) << "verified, no finding";
  ASSERT_FALSE(genuine.stampTime.empty());
  ExpectStampLine(genuine.text, genuine.stampTime);
  ExpectWholeText("document text", genuine.documentText);
  ExpectWholeText("signature text", genuine.text);

  // Without any stamp, then with one over other data.
  const std::string bare = TempPath("cms/bare.p7s"), swapped = TempPath("cms/swapped.p7s");
  fs::copy_file(stamped, bare, fs::copy_options::overwrite_existing);
  fs::copy_file(stamped, swapped, fs::copy_options::overwrite_existing);
  ReplaceUnsignedAttributes(bare, "");
  const std::string other = TokenOverOtherData();
  ReplaceUnsignedAttributes(swapped, TokenAttribute(other));
  for (const std::string& file : {bare, swapped})
    fs::copy_file(stamped.substr(0, stamped.size() - 4), file.substr(0, file.size() - 4),
                  fs::copy_options::overwrite_existing);
  const Read none = VerifyCms(bare);
  const Read forged = VerifyCms(swapped);
  EXPECT_TRUE(none.stampFlags.empty());
  EXPECT_TRUE(Number(forged.stampFlags) & kImprintMismatch) << forged.stampFlags;
  EXPECT_TRUE(forged.stampTime.empty()) << "a time the stamp does not prove: " << forged.stampTime;
  EXPECT_NE(forged.text.find(kOtherData), std::string::npos) << forged.text;
  ASSERT_NE(forged.text.find("Zeitstempel:"), std::string::npos) << forged.text;
  EXPECT_EQ(forged.text.find("Zeitpunkt", forged.text.find("Zeitstempel:")), std::string::npos)
      << "no line judges the certificate at the stamp's time\n" << forged.text;
  EXPECT_EQ(forged.overall, none.overall) << "judged as without a stamp";
  EXPECT_EQ(forged.status, none.status);
  ExpectWholeText("signature text over other data", forged.text);
}

// The same for an XML signature (XAdES, enveloping) of the suite: its stamp over the canonical
// SignatureValue, then a genuine token over other data in its place.
TEST_F(StagedVerifyRoad, AnXmlSignatureStampCountsOnlyWhenItVerified) {
  ASSERT_FALSE(s_container.empty()) << "the soft token's key never appeared";
  const std::string stamped = Sign("xml", kXmlEnveloping | kWithTimeStamp);
  ASSERT_TRUE(fs::exists(stamped));
  const Read genuine = VerifyXml(stamped);
  EXPECT_EQ(Number(genuine.stampFlags), 1u) << genuine.text;
  ASSERT_FALSE(genuine.stampTime.empty());
  ExpectStampLine(genuine.text, genuine.stampTime);
  ExpectWholeText("document text", genuine.documentText);
  ExpectWholeText("signature text", genuine.text);

  // The EncapsulatedTimeStamp's text replaced; the unsigned properties are not signed.
  std::string xml = ReadWholeFile(stamped);
  const std::size_t open = xml.find("EncapsulatedTimeStamp");
  ASSERT_NE(open, std::string::npos) << xml;
  const std::size_t from = xml.find('>', open) + 1, to = xml.find('<', from);
  xml.replace(from, to - from, Base64(TokenOverOtherData()));
  const std::string swapped = TempPath("xml/swapped.dsm.xml");
  WriteWholeFile(swapped, xml);
  const Read forged = VerifyXml(swapped);
  EXPECT_TRUE(Number(forged.stampFlags) & kImprintMismatch) << forged.stampFlags;
  EXPECT_TRUE(forged.stampTime.empty()) << forged.stampTime;
  EXPECT_NE(forged.text.find(kOtherData), std::string::npos) << forged.text;
  ASSERT_NE(forged.text.find("Zeitstempel:"), std::string::npos) << forged.text;
  EXPECT_EQ(forged.text.find("Zeitpunkt", forged.text.find("Zeitstempel:")), std::string::npos)
      << "no line judges the certificate at the stamp's time\n" << forged.text;
  EXPECT_EQ(forged.overall, genuine.overall) << "the XAdES signing time decides the check time either way";
  EXPECT_EQ(forged.digest, "1");
  EXPECT_EQ(forged.signature, "1");
  ExpectWholeText("signature text over other data", forged.text);
}

// An enveloped signature of xmlsec1 over an element, then the element's content changed, or
// its Id taken away (SignedInfo untouched either way): the reference fails by its URI, the
// signature value over SignedInfo still verifies and names its signer, as `xmlsec1` says.
TEST_F(StagedVerifyRoad, AChangedXmlsec1DocumentFailsItsReferenceOnly) {
  const std::string folder = TempPath("xmlsec1/");
  fs::create_directories(folder);
  const std::string templ = folder + "template.xml", signedFile = folder + "signed.xml";
  WriteWholeFile(templ, std::string(
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Angebot>\n  <Daten Id=\"d1\">Los 7: 60.88 EUR</Daten>\n"
                            "  <Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"s1\">\n    <SignedInfo>\n"
                            "      <CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>\n"
                            "      <SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>\n"
                            "      <Reference URI=\"#d1\">\n"
                            "        <DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>\n"
                            "        <DigestValue/>\n      </Reference>\n    </SignedInfo>\n    <SignatureValue/>\n"
                            "    <KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo>\n  </Signature>\n</Angebot>\n"));
  const auto made = RunCommand({"xmlsec1", "--sign", "--id-attr:Id", "Daten", "--privkey-pem",
                                PkiFile(qem::testing::kSignerKey) + "," + PkiFile(qem::testing::kSignerCert), "--output",
                                signedFile, templ});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const Read intact = VerifyXml(signedFile);
  EXPECT_EQ(intact.digest, "1");
  EXPECT_EQ(intact.signature, "1");
  ASSERT_FALSE(intact.holder.empty());
  const std::string original = ReadWholeFile(signedFile);
  struct Case {
    const char* name;
    const char* from;
    const char* to;
  } cases[] = {
      {"content changed", "60.88 EUR", "75.05 EUR"},
      {"reference to a missing Id", "<Daten Id=\"d1\">", "<Daten>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string xml = original;
    ASSERT_NE(xml.find(c.from), std::string::npos);
    xml.replace(xml.find(c.from), std::string(c.from).size(), c.to);
    const std::string changed = folder + "changed.xml";
    WriteWholeFile(changed, xml);
    const auto peer = RunCommand({"xmlsec1", "--verify", "--id-attr:Id", "Daten", "--trusted-pem",
                                  PkiFile(qem::testing::kRootRsaCert), "--untrusted-pem",
                                  PkiFile(qem::testing::kIntermediateCert), changed});
    EXPECT_NE(peer.exitCode, 0) << "xmlsec1 refuses it too";
    const Read r = VerifyXml(changed);
    EXPECT_EQ(Number(r.overall), 0xE1002002u);
    EXPECT_EQ(r.digest, "-1");
    EXPECT_EQ(r.signature, "1") << "the signature value over SignedInfo verifies";
    EXPECT_EQ(r.holder, intact.holder) << "the signer is named";
    EXPECT_NE(r.text.find("Referenz \"#d1\""), std::string::npos) << r.text;
    ExpectWholeText("document text", r.documentText);
    ExpectWholeText("signature text", r.text);
  }
}

// A XAdES signature of xmlsec1 with three references (two data elements and the signed
// properties with the signing time), one of them changed at a time: exactly that reference is
// negative, the others positive, the signer named, as `xmlsec1 --verify` finds the one
// changed; a changed signing time is no signing time.
TEST_F(StagedVerifyRoad, EachXmlReferenceIsJudgedByItsOwnDigest) {
  const std::string folder = TempPath("xmlsec1-three/");
  fs::create_directories(folder);
  const std::string templ = folder + "template.xml", signedFile = folder + "signed.xml";
  const std::string reference = "        <DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>\n"
                                "        <DigestValue/>\n      </Reference>\n";
  WriteWholeFile(templ, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Angebot>\n"
                        "  <Daten Id=\"d1\">Los 7: 60.88 EUR</Daten>\n  <Daten Id=\"d2\">Los 8: 12.50 EUR</Daten>\n"
                        "  <Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"s1\">\n    <SignedInfo>\n"
                        "      <CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>\n"
                        "      <SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>\n"
                        "      <Reference URI=\"#d1\">\n" + reference + "      <Reference URI=\"#d2\">\n" + reference +
                        "      <Reference URI=\"#sp\" Type=\"http://uri.etsi.org/01903#SignedProperties\">\n" +
                        reference + "    </SignedInfo>\n    <SignatureValue/>\n"
                        "    <KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo>\n"
                        "    <Object><QualifyingProperties xmlns=\"http://uri.etsi.org/01903/v1.3.2#\" Target=\"#s1\">"
                        "<SignedProperties Id=\"sp\"><SignedSignatureProperties><SigningTime>2026-12-20T10:00:00Z"
                        "</SigningTime></SignedSignatureProperties></SignedProperties></QualifyingProperties></Object>\n"
                        "  </Signature>\n</Angebot>\n");
  const std::vector<std::string> ids = {"--id-attr:Id", "Daten", "--id-attr:Id",
                                        "http://uri.etsi.org/01903/v1.3.2#:SignedProperties"};
  std::vector<std::string> sign = {"xmlsec1", "--sign"};
  sign.insert(sign.end(), ids.begin(), ids.end());
  sign.insert(sign.end(), {"--privkey-pem", PkiFile(qem::testing::kSignerKey) + "," + PkiFile(qem::testing::kSignerCert),
                           "--output", signedFile, templ});
  const auto made = RunCommand(sign);
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const Read intact = VerifyXml(signedFile);
  EXPECT_EQ(intact.digest, "1");
  EXPECT_EQ(intact.signature, "1");
  ASSERT_FALSE(intact.holder.empty());
  ASSERT_FALSE(intact.signingTime.empty()) << "the signed properties' time";
  for (const char* uri : {"#d1", "#d2", "#sp"})
    EXPECT_NE(intact.text.find(std::string("Referenz \"") + uri + "\": Die Prüfung war positiv."), std::string::npos)
        << intact.text;
  const std::string original = ReadWholeFile(signedFile);
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    const char* changedUri;
  } cases[] = {
      {"the first data element changed", "60.88 EUR", "75.05 EUR", "#d1"},
      {"the second data element changed", "12.50 EUR", "99.50 EUR", "#d2"},
      {"the signing time changed", "2026-12-20T10:00:00Z", "2020-01-01T10:00:00Z", "#sp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string xml = original;
    ASSERT_NE(xml.find(c.from), std::string::npos);
    xml.replace(xml.find(c.from), std::string(c.from).size(), c.to);
    const std::string changed = folder + "changed.xml";
    WriteWholeFile(changed, xml);
    std::vector<std::string> verify = {"xmlsec1", "--verify"};
    verify.insert(verify.end(), ids.begin(), ids.end());
    verify.insert(verify.end(), {"--trusted-pem", PkiFile(qem::testing::kRootRsaCert), "--untrusted-pem",
                                 PkiFile(qem::testing::kIntermediateCert), changed});
    const auto peer = RunCommand(verify);
    EXPECT_NE(peer.exitCode, 0) << "xmlsec1 refuses it too";
    const Read r = VerifyXml(changed);
    EXPECT_EQ(Number(r.overall), 0xE1002002u);
    EXPECT_EQ(r.digest, "-1");
    EXPECT_EQ(r.signature, "1") << "the signature value over SignedInfo verifies";
    EXPECT_EQ(r.holder, intact.holder) << "the signer is named";
    for (const char* uri : {"#d1", "#d2", "#sp"}) {
      SCOPED_TRACE(uri);
      const bool failed = std::string(uri) == c.changedUri;
      const std::string line = std::string("Referenz \"") + uri + "\": Die Prüfung war ";
      EXPECT_NE(r.text.find(line + (failed ? "negativ." : "positiv.")), std::string::npos) << r.text;
      EXPECT_EQ(r.text.find(line + (failed ? "positiv." : "negativ.")), std::string::npos) << r.text;
    }
    const bool timeChanged = std::string(c.changedUri) == "#sp";
    EXPECT_EQ(r.signingTime, timeChanged ? std::string() : intact.signingTime);
    EXPECT_EQ(r.text.find("2020"), std::string::npos) << "the changed time is never the signature's\n" << r.text;
    EXPECT_EQ(r.documentText.find("2020"), std::string::npos) << r.documentText;
    ExpectWholeText("signature text", r.text);
  }
}

}  // namespace

namespace {

// ---------------------------------------------------------------- the dialogs on screenshots
//
// Texts are found on a screenshot by their rendering: this process draws the text with the
// application font on the same X server (the kernel host's dialogs use that font) and looks for
// its dark pixels. A label whose text is missing, or a line that is only its colon, shows there.

// This process's QApplication on the test's X server, for the renderings.
QApplication& RenderingApplication() {
  static int argc = 1;
  static char name[] = "kernel_verify_road_tests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// The grey levels of an image, row by row. Glyphs stand at fractional positions, so a
// rendering and the screen agree only within a tolerance: a pixel the rendering inks fully
// must be inked at least lightly on the screen, one it leaves blank must not be inked at all.
struct Ink {
  int width = 0, height = 0;
  std::vector<unsigned char> grey;
  int Grey(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? grey[static_cast<size_t>(y * width + x)] : 255;
  }
  bool Full(int x, int y) const { return Grey(x, y) < 90; }
  bool Light(int x, int y) const { return Grey(x, y) < 170; }
  bool Blank(int x, int y) const { return Grey(x, y) > 235; }
};

Ink InkOf(const QImage& image) {
  Ink ink;
  ink.width = image.width();
  ink.height = image.height();
  ink.grey.resize(static_cast<size_t>(ink.width * ink.height));
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x) ink.grey[static_cast<size_t>(y * ink.width + x)] = static_cast<unsigned char>(qGray(image.pixel(x, y)));
  return ink;
}

// The text as the dialogs draw it, cut to its inked pixels.
Ink Rendered(const QString& text) {
  RenderingApplication();
  const QFont font = QApplication::font();
  const QFontMetrics metrics(font);
  QImage image(metrics.horizontalAdvance(text) + 8, metrics.height() + 8, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(4, 4 + metrics.ascent(), text);
  }
  const Ink all = InkOf(image);
  int left = all.width, right = -1, top = all.height, bottom = -1;
  for (int y = 0; y < all.height; ++y)
    for (int x = 0; x < all.width; ++x)
      if (all.Light(x, y)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  Ink cut;
  if (right < 0) return cut;
  cut.width = right - left + 1;
  cut.height = bottom - top + 1;
  cut.grey.resize(static_cast<size_t>(cut.width * cut.height));
  for (int y = 0; y < cut.height; ++y)
    for (int x = 0; x < cut.width; ++x)
      cut.grey[static_cast<size_t>(y * cut.width + x)] = static_cast<unsigned char>(all.Grey(left + x, top + y));
  return cut;
}

// Where the rendering stands on the screen (its top left corner), within the tolerance (one
// pixel in twelve may disagree). `ring`: a single glyph, exactly: inked fully as text is (not
// the grey of a frame) with nothing inked one pixel all around, so it does not match inside
// larger glyphs or lines.
std::vector<std::pair<int, int>> Find(const Ink& screen, const Ink& text, bool ring = false) {
  std::vector<std::pair<int, int>> found;
  if (text.width == 0) return found;
  std::vector<std::pair<int, int>> inked, blank;
  for (int y = 0; y < text.height; ++y)
    for (int x = 0; x < text.width; ++x) {
      if (text.Full(x, y)) inked.emplace_back(x, y);
      else if (text.Blank(x, y)) blank.emplace_back(x, y);
    }
  if (inked.empty()) return found;
  const std::pair<int, int> first = inked.front();
  const size_t missAllowed = ring ? 0 : inked.size() / 12;
  const size_t extraAllowed = ring ? 0 : blank.size() / 12;
  for (int y = 0; y + text.height <= screen.height; ++y)
    for (int x = 0; x + text.width <= screen.width; ++x) {
      if (!screen.Light(x + first.first, y + first.second)) continue;
      size_t missed = 0, extra = 0;
      for (const auto& [dx, dy] : inked)
        if (!(ring ? screen.Full(x + dx, y + dy) : screen.Light(x + dx, y + dy)) && ++missed > missAllowed) break;
      if (missed > missAllowed) continue;
      for (const auto& [dx, dy] : blank)
        if (screen.Light(x + dx, y + dy) && ++extra > extraAllowed) break;
      if (extra > extraAllowed) continue;
      if (ring) {
        bool clear = true;
        for (int rx = -1; rx <= text.width && clear; ++rx)
          clear = !screen.Light(x + rx, y - 1) && !screen.Light(x + rx, y + text.height);
        for (int ry = 0; ry < text.height && clear; ++ry)
          clear = !screen.Light(x - 1, y + ry) && !screen.Light(x + text.width, y + ry);
        if (!clear) continue;
      }
      found.emplace_back(x, y);
    }
  return found;
}

// One screenshot of the test's X server, kept beside the build's other screenshots.
struct Shot {
  std::string name;
  Ink ink;
};

Shot TakeShot(const qem::testing::XSession& session, const std::string& name) {
  const std::string path = TempPath(name);
  session.Screenshot(path);
  const fs::path kept = fs::path(QEM_SCREENSHOT_DIR) / name;
  std::error_code ignored;
  fs::create_directories(kept.parent_path(), ignored);
  fs::copy_file(path, kept, fs::copy_options::overwrite_existing, ignored);
  RenderingApplication();
  return {name, InkOf(QImage(QString::fromStdString(path)))};
}

// Each label on the screenshot, and no ":" or ";" that begins a text (nothing written within 6
// pixels left of it: the label before it is missing, a line of bare separators among them).
void ExpectLabels(const Shot& shot, const std::vector<std::string>& labels) {
  SCOPED_TRACE(shot.name);
  for (const std::string& label : labels)
    EXPECT_FALSE(Find(shot.ink, Rendered(QString::fromStdString(label))).empty()) << "\"" << label << "\" is not shown";
  for (const char* separator : {":", ";"}) {
    const Ink glyph = Rendered(QString::fromLatin1(separator));
    for (const auto& [x, y] : Find(shot.ink, glyph, true)) {
      bool labelled = false;
      for (int dy = -4; dy < glyph.height && !labelled; ++dy)
        for (int dx = 2; dx <= 6 && !labelled; ++dx) labelled = shot.ink.Full(x - dx, y + dy);
      EXPECT_TRUE(labelled) << "a \"" << separator << "\" without its label at " << x << "," << y;
    }
  }
}

// The middle of the text's first place on the screen that `before` did not show; false when
// there is none.
bool PlaceOf(const Shot& shot, const std::string& text, int& x, int& y, const Shot* before = nullptr) {
  const Ink rendered = Rendered(QString::fromStdString(text));
  const auto earlier = before ? Find(before->ink, rendered) : std::vector<std::pair<int, int>>{};
  for (const auto& place : Find(shot.ink, rendered)) {
    if (std::find(earlier.begin(), earlier.end(), place) != earlier.end()) continue;
    x = place.first + rendered.width / 2;
    y = place.second + rendered.height / 2;
    return true;
  }
  return false;
}

bool WaitForShown(const qem::testing::XSession& session, const std::string& title) {
  if (!session.WaitForWindow(title, 60000)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // drawn
  return true;
}

bool WaitForGone(const qem::testing::XSession& session, const std::string& title) {
  for (int i = 0; i < 100; ++i) {
    if (!session.WaitForWindow(title, 1)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void ClickText(const qem::testing::XSession& session, const Shot& shot, const std::string& text,
               const Shot* before = nullptr) {
  int x = 0, y = 0;
  ASSERT_TRUE(PlaceOf(shot, text, x, y, before)) << "\"" << text << "\" is not shown on " << shot.name;
  session.Click(x, y, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
}

// A job that shows a dialog, on its own thread; joined however the test ends.
class DialogJob {
 public:
  explicit DialogJob(std::function<DWORD()> run) : m_thread([this, run] { m_result = run(); }) {}
  ~DialogJob() { Join(); }
  DWORD Join() {
    if (m_thread.joinable()) m_thread.join();
    return m_result;
  }

 private:
  DWORD m_result = 0;
  std::thread m_thread;
};

// The labels a text of the job puts before its values: each line's part up to its first colon.
std::vector<std::string> LabelsOf(const std::string& text, std::size_t most) {
  std::vector<std::string> labels;
  std::size_t start = 0;
  while (start < text.size() && labels.size() < most) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t first = line.find_first_not_of(" \t\r");
    const std::size_t colon = line.find(':');
    if (first == std::string::npos || colon == std::string::npos || colon <= first || colon - first > 40) continue;
    labels.push_back(line.substr(first, colon - first + 1));
  }
  return labels;
}

// The same road with the kernel host's dialogs on a private X server.
class StagedVerifyDesktop : public StagedVerifyRoad {
 protected:
  static void SetUpTestSuite() { SetUpRoad(true); }
};

// The certificate viewer (all tabs) and the verification result (summary, signer, details) as
// the kernel host shows them: every label on the screen, no line that is only its separator.
TEST_F(StagedVerifyDesktop, TheViewerAndTheVerificationResultShowTheirLabels) {
  ASSERT_FALSE(s_container.empty()) << "the soft token's key never appeared";
  const qem::testing::XSession& session = *s_session;
  {
    // The signer's certificate in the viewer, job 0x2601: each tab.
    DialogJob viewer([] {
      return s_road->Run(kJobShowCertificate, {{kItemInputFileName, PkiFile(qem::testing::kSignerCertDer)}});
    });
    ASSERT_TRUE(WaitForShown(session, "Zertifikat")) << "the certificate viewer did not appear";
    const Shot general = TakeShot(session, "kernel_viewer_general.png");
    ExpectLabels(general, {"Allgemein", "Details", "Zertifizierungspfad", "Ausgestellt für", "Erika Mustermann",
                           "Ausgestellt von", "Gültig ab", "bis", "Schlüsselverwendung (kritisch):",
                           "Nichtabstreitbarkeit", "1.1.2024 00:00:00"});
    ClickText(session, general, "Details");
    const Shot details = TakeShot(session, "kernel_viewer_details.png");
    ExpectLabels(details, {"Feld", "Wert", "Seriennummer", "Signaturalgorithmus", "Herausgeber", "Gültig ab",
                           "Gültig bis", "Basiseinschränkungen", "Schlüsselverwendung", "Zertifikatsrichtlinien"});
    ClickText(session, details, "Zertifizierungspfad");
    const Shot path = TakeShot(session, "kernel_viewer_path.png");
    ExpectLabels(path, {"Zertifikat: Erika Mustermann", "Selbst ausgestelltes Zertifikat:"});
    ClickText(session, path, "OK");
    EXPECT_TRUE(WaitForGone(session, "Zertifikat"));
    EXPECT_EQ(viewer.Join(), kOk);
  }

  // A signed document verified with the result dialog; its texts as the job reports them are
  // read once the dialog has closed, and looked for on the screenshots taken meanwhile.
  const std::string signature = Sign("shown", kDetached);
  Read read;
  DialogJob verify([&] {
    return s_road->Run(kJobVerifyFile, {{kItemInputFileName, signature.substr(0, signature.size() - 4)},
                                        {kItemSignatureFileName, signature}},
                       [&] {
                         read.documentText = s_road->Item(kDocumentText);
                         read.text = s_road->Item(kSignatureText);
                       });
  });
  // Found by its summary tab: a title with umlauts is no name xdotool matches in this locale.
  Shot summary = TakeShot(session, "kernel_verify_summary.png");
  for (int i = 0; i < 120 && Find(summary.ink, Rendered(QStringLiteral("Zusammenfassung"))).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    summary = TakeShot(session, "kernel_verify_summary.png");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // drawn whole
  summary = TakeShot(session, "kernel_verify_summary.png");
  // The signer's tab is titled with the signer's name, above the summary's lines.
  int x = 0, y = 0;
  ASSERT_TRUE(PlaceOf(summary, "Zusammenfassung", x, y)) << "the verification result did not appear";
  ClickText(session, summary, "Erika Mustermann");
  const Shot signer = TakeShot(session, "kernel_verify_signer.png");
  ClickText(session, signer, "Details");
  const Shot detail = TakeShot(session, "kernel_verify_details.png");
  ClickText(session, detail, "Schließen", &signer);
  const Shot back = TakeShot(session, "kernel_verify_closed_details.png");
  ClickText(session, back, "OK");
  // The verification's own result: positive for a signature that verified.
  EXPECT_LT(verify.Join(), 0x80000000u);

  ExpectWholeText("document text", read.documentText);
  ExpectWholeText("signature text", read.text);
  ExpectLabels(summary, {"Zusammenfassung", "Die Signaturen sind gültig.", "Signatur", "Erika Mustermann"});
  ExpectLabels(signer, LabelsOf(read.text, 6));
  ExpectLabels(detail, {"Feld", "Wert", "Erika", "Signaturzertifikat"});
}

// Under C.UTF-8 the kernel speaks its own language, German, and so does Qt's save dialog of the
// report that "Bericht" of the verification result opens: its title and its cancel button; its
// cancel leaves the result open, whose OK ends the job.
TEST_F(StagedVerifyDesktop, TheReportsSaveDialogSpeaksTheKernelsLanguage) {
  ASSERT_FALSE(s_container.empty()) << "the soft token's key never appeared";
  const qem::testing::XSession& session = *s_session;
  const std::string signature = Sign("report", kDetached);
  DialogJob verify([&] {
    return s_road->Run(kJobVerifyFile, {{kItemInputFileName, signature.substr(0, signature.size() - 4)},
                                        {kItemSignatureFileName, signature}});
  });
  // Found by its summary tab, as the result's own test finds it.
  Shot summary = TakeShot(session, "kernel_report_result.png");
  for (int i = 0; i < 120 && Find(summary.ink, Rendered(QStringLiteral("Zusammenfassung"))).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    summary = TakeShot(session, "kernel_report_result.png");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // drawn whole
  summary = TakeShot(session, "kernel_report_result.png");
  int x = 0, y = 0;
  ASSERT_TRUE(PlaceOf(summary, "Zusammenfassung", x, y)) << "the verification result did not appear";
  // "Bericht" by the keyboard (its centred label sits between pixels, where the rendering the
  // test compares does not): from the text over "Daten anzeigen" to it.
  for (const char* key : {"Tab", "Tab", "Tab", "space"}) session.Key(key);
  ASSERT_TRUE(WaitForShown(session, "^Speichern unter$")) << "no German save dialog (\"Save As\" in English)";
  const Shot dialog = TakeShot(session, "kernel_report_save.png");
  ExpectLabels(dialog, {"Abbrechen"});
  EXPECT_TRUE(Find(dialog.ink, Rendered(QStringLiteral("Cancel"))).empty()) << "an English button";
  ClickText(session, dialog, "Abbrechen", &summary);
  EXPECT_TRUE(WaitForGone(session, "^Speichern unter$"));
  const Shot back = TakeShot(session, "kernel_report_closed.png");
  ClickText(session, back, "OK");
  EXPECT_LT(verify.Join(), 0x80000000u);
}

}  // namespace
