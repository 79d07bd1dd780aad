// The kernel's report call end to end on the staged road: job 0x2100 through the connector,
// the job server, the kernel host and the kernel, which binds the staged qemVReport; the
// protocol comes back as item 0x8000800F and is checked by xmllint against the schema.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "connector/tests/staged_road.h"
#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"
#include "core/ident/oid_text.h"
#include "core/ocsp/ocsp_response.h"
#include "report/protocol_reader.h"
#include "report/tests/pdf_checks.h"
#include "testing/bytes.h"
#include "testing/command.h"
#include "testing/desktop/private_locale.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::ToStd;

namespace fs = std::filesystem;
using qem::testing::Tlv;
using qem::testing::PkiFile;
using qem::testing::RunCommand;
using qem::testing::StagedRoad;

constexpr DWORD kJobVerifyFile = 0x2100;
constexpr DWORD kItemInputFileName = 0x80001030u;
constexpr DWORD kItemOutputMode = 0x80008000u;
constexpr DWORD kItemSignatureFileName = 0x80001050u;
constexpr DWORD kItemFlags = 0x80001060u;
constexpr DWORD kItemFileType = 0x80001070u;
constexpr DWORD kItemSignatureFormat = 0x80001090u;
// The value is just the sign bit, so as a LONG it is negative. The cast gives the item a signed
// type, as LONG{1} does for the file type in the XML signature test.
constexpr LONG kNoDialogs = static_cast<LONG>(0x80000000u);
constexpr DWORD kItemProtocolXml = 0x8000800Fu;

// Takes the length from the object, not from a terminating zero, because DER and signature values
// may contain zero bytes.
std::string Bytes(const CqemString& s) { return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength()); }

// The result goes straight in front of a SET inside a SEQUENCE, so it has to be the complete
// encoded element with tag and length. A failed conversion is only recorded, because ASSERT macros
// need a function that returns void.
std::string Oid(const char* dotted) {
  CqemString oid;
  EXPECT_EQ(CqemOidFromText(CqemString(dotted), oid, 1), QEM_S_OK);
  return Bytes(oid);
}

class ReportRoad : public ::testing::Test {
 protected:
  // Runs once for the suite, so its tests share one road. XDG_CONFIG_HOME and QEM_STAGE_DIR have
  // to be set in the environment beforehand.
  static void SetUpTestSuite() {
    // The test roots in the current user's "Root" store, which the kernel host reads too.
    std::string store;
    // Each root becomes one line of the store text: the word "certificate", a space and the Base64
    // of its DER bytes.
    for (std::string_view root : {qem::testing::kRootRsaCertDer, qem::testing::kRootEcCertDer}) {
      CqemString der, text;
      const std::string bytes = qem::testing::ReadWholeFile(PkiFile(root));
      ASSERT_EQ(der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
      ASSERT_EQ(text.Base64Encode(der), 1u);
      store += "certificate " + ToStd(text) + "\n";
    }
    // The store is written before the road object exists, so nothing the road starts can find it
    // without the test roots.
    qem::testing::WriteWholeFile(fs::path(std::getenv("XDG_CONFIG_HOME")) / "quillbox/certstore/Root.store", store);
    s_road = std::make_unique<StagedRoad>(std::getenv("QEM_STAGE_DIR"), (qem::testing::TestTempDir() / "road").string());
  }
  static void TearDownTestSuite() {
    // EXPECT rather than ASSERT, so the road is released even when the shutdown reports failure.
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
  }

  // openssl cms -sign (detached) by Erika and Eva (EC) over a document whose name holds markup;
  // Erika's signer gets a signature time stamp (openssl ts -reply over her signature value) and
  // her OCSP answer as revocation values.
  std::string SignedDocument(std::string& data) {
    return Signed("signed/", data, {qem::testing::kSignerCert, qem::testing::kSignerKey}, true,
                  qem::testing::kOcspResponseGood);
  }

  // A detached signature over a new document; with second, Eva (EC) signs too. The RSA signer
  // gets the time stamp and the OCSP answer given (none for an empty name).
  std::string Signed(const std::string& name, std::string& data, std::pair<std::string_view, std::string_view> rsa,
                     bool second, std::string_view ocsp) {
    // The name has to end with a slash, because the file names below are appended by plain
    // concatenation. Calls whose files must exist side by side need different names, since the
    // document's file name is fixed.
    const std::string folder = qem::testing::TempPath(name);
    fs::create_directories(folder);
    // The brackets, the ampersand and the umlaut make the path itself a test of XML escaping and
    // UTF-8 handling. The caller's variable is set here, before anything can fail.
    data = folder + "Los A<B & C> ä.txt";
    const std::string plain = folder + "plain.p7s";
    qem::testing::WriteWholeFile(data, std::string("Angebot fuer Los 7\r\n"));
    // Without -nodetach the signature leaves the content out, and -binary keeps openssl from
    // translating line ends, so the digest covers the file's exact bytes. The intermediate
    // certificate travels along for building the chain.
    const auto made = RunCommand({"openssl", "cms", "-sign", "-binary", "-outform", "DER", "-md", "sha256",
                                  "-in", data, "-out", plain, "-certfile", PkiFile(qem::testing::kIntermediateCert),
                                  "-signer", PkiFile(rsa.first), "-inkey", PkiFile(rsa.second)});
    EXPECT_EQ(made.exitCode, 0) << made.output;
    if (second) {
      // -resign adds a signer and keeps the existing one. The detached signature has no content of
      // its own, so -content supplies it. The output goes to a second file, which then replaces
      // the input, so openssl never writes the file it is reading.
      const auto added = RunCommand({"openssl", "cms", "-resign", "-binary", "-inform", "DER", "-outform", "DER",
                                     "-md", "sha256", "-in", plain, "-content", data, "-out", plain + ".2", "-signer",
                                     PkiFile(qem::testing::kEcSignerCert), "-inkey", PkiFile(qem::testing::kEcSignerKey)});
      EXPECT_EQ(added.exitCode, 0) << added.output;
      fs::rename(plain + ".2", plain);
    }
    CqemSignedData document;
    EXPECT_TRUE(CqemSucceeded(document.LoadPath(plain.c_str())));
    // The signer infos are a SET (DER order): Erika's is the one with the RSA signature.
    CqemSignerInfo* erika = nullptr;
    // A 2048-bit RSA signature has 2048 / 8 = 256 bytes, while an ECDSA signature on the usual
    // curves is much shorter. The choice therefore depends on the RSA test keys having 2048 bits;
    // with another size no signer is found. If several matched, the last would win.
    for (DWORD n = 0; n < document.m_signerInfos.GetCount(); ++n)
      if (CqemSignerInfo* signer = document.m_signerInfos.GetSigner(n); signer && signer->m_signature.GetLength() == 256)
        erika = signer;
    EXPECT_NE(erika, nullptr);
    // The failure is already recorded, and an empty path tells the caller that there is no
    // signature file.
    if (!erika) return {};
    // The time stamp over the signature value.
    const std::string value = folder + "signature.bin", query = folder + "q.tsq", token = folder + "token.tst",
                      config = folder + "tsa.cnf";
    // A signature time stamp covers the signature value, not the document, so these bytes are what
    // the query hashes.
    qem::testing::WriteWholeFile(value, Bytes(erika->m_signature));
    qem::testing::WriteWholeFile(folder + "tsa_serial", std::string("01\n"));
    // default_tsa names the section [t] that holds the settings. The query below names no policy,
    // so default_policy applies, and its hash has to appear under digests or the request is
    // refused.
    qem::testing::WriteWholeFile(config, "[tsa]\ndefault_tsa = t\n[t]\nserial = " + folder + "tsa_serial\nsigner_cert = " +
                                             PkiFile(qem::testing::kTsaCert) + "\ncerts = " +
                                             PkiFile(qem::testing::kIntermediateCert) + "\nsigner_key = " +
                                             PkiFile(qem::testing::kTsaKey) +
                                             "\nsigner_digest = sha256\ndefault_policy = 2.999.2.1\n"
                                             "digests = sha256\ness_cert_id_alg = sha256\n");
    // -cert asks for the authority's certificate inside the token, so that the token can be
    // checked without fetching it elsewhere.
    EXPECT_EQ(RunCommand({"openssl", "ts", "-query", "-data", value, "-sha256", "-cert", "-out", query}).exitCode, 0);
    // -token_out writes the bare token without the response's status wrapper; the attribute value
    // has to be the token alone.
    const auto reply =
        RunCommand({"openssl", "ts", "-reply", "-config", config, "-queryfile", query, "-token_out", "-out", token});
    EXPECT_EQ(reply.exitCode, 0) << reply.output;
    // An attribute is a SEQUENCE (0x30) of its OID and a SET (0x31) of values, here with the token
    // as the single value.
    std::string evidence =
        Tlv(0x30, Oid("1.2.840.113549.1.9.16.2.14") + Tlv(0x31, qem::testing::ReadWholeFile(token)));
    // The OCSP answer's BasicOCSPResponse as RevocationValues { ocspVals [1] }.
    if (!ocsp.empty()) {
      // The file holds a complete OCSP response, but RevocationValues takes only the basic
      // response inside it, so the answer is parsed and its outer layer dropped.
      CqemOcspResponse response;
      CqemString der;
      const std::string answer = qem::testing::ReadWholeFile(PkiFile(ocsp));
      EXPECT_EQ(der.SetBytes(answer.data(), static_cast<DWORD>(answer.size())), 1u);
      EXPECT_EQ(response.SetImage(der), QEM_S_OK);
      EXPECT_TRUE(CqemSucceeded(response.Parse()));
      // From the outside in: the attribute SEQUENCE, the SET of values, RevocationValues (0x30),
      // the explicit tag [1] (0xA1) and the SEQUENCE OF (0x30), whose single element is the basic
      // response.
      evidence += Tlv(0x30, Oid("1.2.840.113549.1.9.16.2.24") +
                                Tlv(0x31, Tlv(0x30, Tlv(0xA1, Tlv(0x30, Bytes(response.m_basicResponse))))));
    }
    // The new attributes are appended to the encoded ones already there. Unsigned attributes are
    // not covered by the signer's signature, so it stays valid after this change.
    const std::string unsignedAttributes = Bytes(erika->m_unsignedAttributes) + evidence;
    EXPECT_EQ(erika->m_unsignedAttributes.SetBytes(unsignedAttributes.data(),
                                                   static_cast<DWORD>(unsignedAttributes.size())),
              1u);
    CqemString encoded;
    EXPECT_TRUE(CqemSucceeded(document.EncodeDer(encoded, FALSE)));
    const std::string signedFile = data + ".p7s";
    qem::testing::WriteWholeFile(signedFile, Bytes(encoded));
    return signedFile;
  }

  // Static, so the tests of a suite use the same road. ReportRoadGerman inherits this very pointer
  // and fills it again for its own suite, after the earlier suite has released it.
  static inline std::unique_ptr<StagedRoad> s_road;
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST_F(ReportRoad, TwoSignersWithEvidenceGiveTheWholeProtocol) {
  std::string data;
  const std::string signedFile = SignedDocument(data);
  ASSERT_FALSE(signedFile.empty());
  std::string xml;
  // The result code is checked only in its top four bits: 0xE1234567 >> 28 gives 0xE, whatever the
  // lower bits say.
  const DWORD verified = s_road->Run(kJobVerifyFile, {{kItemInputFileName, data}, {kItemSignatureFileName, signedFile}, {kItemFlags, kNoDialogs}, {kItemOutputMode, std::string("XMLTXT")}},
                                     [&] {
                                       // The protocol is fetched inside the callback; if Run never
                                       // calls it, xml stays empty and the assertion below stops
                                       // the test.
                                       xml = s_road->Item(kItemProtocolXml);
                                                                      });
  // The road's installation trusts no test root: whatever the verification found, the report runs.
  EXPECT_EQ(verified >> 28, 0xEu) << std::hex << verified;
  ASSERT_FALSE(xml.empty()) << "no protocol came back";
  // An XML declaration has no end tag, so this text would show that the declaration had been
  // closed like an ordinary element.
  EXPECT_EQ(xml.find("</?xml>"), std::string::npos);
  const std::string path = qem::testing::TempPath("road_protocol.xml");
  qem::testing::WriteWholeFile(path, xml);
  const auto checked = RunCommand({"xmllint", "--noout", "--schema", QEM_REPORT_SCHEMA, path});
  EXPECT_EQ(checked.exitCode, 0) << checked.output << xml;

  CqemProtocolReader reader;
  ASSERT_TRUE(reader.SetText(xml.c_str()));
  // The reader is expected to return decoded text: the path is compared with plain "<", "&" and
  // ">", which the XML itself has to carry escaped. Positions count from 0, so caption 1 is the
  // second one.
  const std::string document = ToStd(reader.GetElementAt("<protocol><chapter><text>", 0));
  EXPECT_NE(document.find("Los A<B & C> ä.txt"), std::string::npos) << document;
  EXPECT_EQ(ToStd(reader.GetElementAt("<protocol><chapter><caption>", 1)), "Prüfumgebung: ");
  EXPECT_EQ(ToStd(reader.GetElementAt("<protocol><chapter><caption>", 2)), "Zusammenfassung der Prüfergebnisse:");
  EXPECT_EQ(Count(xml, "<caption>Informationen zur Signatur("), 2u) << "two numbered signature chapters";
  // Just one time stamp and one OCSP answer were embedded, so the 2 in these captions is not a
  // count of them.
  EXPECT_NE(xml.find("<caption>Informationen zum enthaltenen Zeitstempel(2):</caption>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<caption>Online-Status Informationen (OCSP)(2):</caption>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<label>marke0</label>"), std::string::npos);
  EXPECT_NE(xml.find("<label>marke1</label>"), std::string::npos);
  EXPECT_NE(xml.find("- #LINK#marke"), std::string::npos) << "the links to the evidence";
}

// 0x2100 (output mode "PDF", the kernel calls the report only with a mode) with a ".pdf" path
// in 0x80008282: the PDF report goes there without a question, a valid PDF/A-1b file that shows
// the document's letters and the signatory.
void ExpectAPdfReport(StagedRoad& road, const std::string& data, const std::string& signedFile) {
  const std::string pdf = qem::testing::TempPath("road report.pdf");
  // A file already at the target makes replacement part of the test: if the report is not written,
  // the checks below meet the text "earlier" instead of a PDF.
  qem::testing::WriteWholeFile(pdf, "earlier");
  // The result code is dropped because the written file is what counts here, and the callback is
  // empty because no item is read back.
  static_cast<void>(road.Run(kJobVerifyFile,
                             {{kItemInputFileName, data},
                              {kItemSignatureFileName, signedFile},
                              {kItemFlags, kNoDialogs},
                              {kItemOutputMode, std::string("PDF")},
                              {0x80008282u, pdf}},
                             [] {}));
  const auto preflight = report_test::RunPreflight(pdf);
  EXPECT_EQ(preflight.exitCode, 0) << preflight.output;
  const auto check = RunCommand({"qpdf", "--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const auto text = RunCommand({"pdftotext", "-enc", "UTF-8", pdf, "-"});
  // Only the tail of the file name is searched, which still matches if the extracted text breaks
  // the long path across lines.
  EXPECT_NE(text.output.find("ä.txt"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("Erika"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("Prüfumgebung"), std::string::npos) << text.output;
  const auto dests = RunCommand({"pdfinfo", "-dests", pdf});
  EXPECT_NE(dests.output.find("section.1"), std::string::npos) << dests.output;
}

TEST_F(ReportRoad, APdfPathGivesAValidPdfA1bReport) {
  std::string data;
  const std::string signedFile = SignedDocument(data);
  ASSERT_FALSE(signedFile.empty());
  ExpectAPdfReport(*s_road, data, signedFile);
}

// The road started under the German locale, as a user's desktop starts it: the kernel host
// sets its locale from the environment, and the report module it binds writes the report's
// numbers with points all the same (poppler read only the heading of a report with commas).
class ReportRoadGerman : public ReportRoad {
 protected:
  // Hides the base version, so googletest calls this one for the German suite, while the teardown
  // is inherited. The locale has to be set before the road is created, because started programs
  // take over the environment as it is at that moment.
  static void SetUpTestSuite() {
    const std::string locales = qem::testing::PrivateLocale(
        "de_DE.UTF-8", (qem::testing::TestTempDir() / "locales").string());
    // A failed ASSERT returns from this function at once, so no road is started without the
    // locale.
    ASSERT_FALSE(locales.empty()) << "no German locale, nor localedef to make one";
    qem::testing::UseLocaleForPrograms("de_DE.UTF-8", locales);
    ReportRoad::SetUpTestSuite();
  }
};

TEST_F(ReportRoadGerman, APdfPathGivesAValidPdfA1bReport) {
  std::string data;
  const std::string signedFile = SignedDocument(data);
  ASSERT_FALSE(signedFile.empty());
  ExpectAPdfReport(*s_road, data, signedFile);
}

// The report's letter and summary line for the verification's outcome.
std::string Report(StagedRoad& road, const std::string& data, const std::string& signature) {
  std::string xml;
  // The result code is ignored, since tampered and revoked signatures are expected to yield a
  // protocol as well. The whole protocol text is returned, and it is empty if the callback never
  // ran.
  static_cast<void>(road.Run(kJobVerifyFile, {{kItemInputFileName, data}, {kItemSignatureFileName, signature},
                                              {kItemFlags, kNoDialogs}, {kItemOutputMode, std::string("XMLTXT")}},
                             [&] { xml = road.Item(kItemProtocolXml); }));
  return xml;
}

TEST_F(ReportRoad, ValidTamperedAndRevokedSignaturesGiveTheirLetters) {
  std::string data, revokedData;
  // The two signatures live in separate folders, so changing the first document later leaves the
  // revoked signer's document intact.
  const std::string valid = Signed("valid/", data, {qem::testing::kSignerCert, qem::testing::kSignerKey}, false,
                                   qem::testing::kOcspResponseGood);
  const std::string revoked = Signed("revoked/", revokedData,
                                     {qem::testing::kRevokedSignerCert, qem::testing::kRevokedSignerKey}, false,
                                     qem::testing::kOcspResponseRevoked);
  const std::string validXml = Report(*s_road, data, valid);
  // One digit changes and the length stays the same, so only the digest can reveal it. This has to
  // come after the valid run, which needs the original content; the signature file is not touched.
  qem::testing::WriteWholeFile(data, std::string("Angebot fuer Los 8\r\n"));
  const std::string tamperedXml = Report(*s_road, data, valid);
  const std::string revokedXml = Report(*s_road, revokedData, revoked);
  CqemProtocolReader reader;
  // The revoked case separates the two statements: the letter is "n" although the data line says
  // the data is unchanged. The xml members are references to the strings above, not copies.
  const struct { const char* what; const std::string& xml; const char* letter; const char* data; } cases[] = {
      {"valid", validXml, "y", "- Die Daten sind unverändert.\r\n"},
      {"tampered", tamperedXml, "n", "- Die Daten, auf die sich die Signatur bezieht, wurden verändert!\r\n"},
      {"revoked", revokedXml, "n", "- Die Daten sind unverändert.\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(reader.SetText(c.xml.c_str())) << c.xml;
    EXPECT_EQ(ToStd(reader.GetElement("<protocol><result>")), c.letter) << c.xml;
    // Text 2 belongs to the summary, in line with caption 2 in the first test. A find result of 0
    // means that the summary begins with the data line.
    const std::string summary = ToStd(reader.GetElementAt("<protocol><chapter><text>", 2));
    EXPECT_EQ(summary.find(c.data), 0u) << summary;
    // A dash followed directly by the line end would be a bullet whose text is missing.
    EXPECT_EQ(summary.find("- \r\n"), std::string::npos) << "a summary line for the status: " << summary;
  }
}

// An XML signature made by xmlsec1: the kernel hands its XML result (0x80008004), and the
// records come from the job object's properties.
TEST_F(ReportRoad, AnXmlSignatureIsReportedFromTheJobProperties) {
  const std::string folder = qem::testing::TempPath("xml/");
  fs::create_directories(folder);
  const std::string in = folder + "angebot.tmpl.xml", out = folder + "angebot.xml";
  qem::testing::WriteWholeFile(
      in, std::string("<?xml version=\"1.0\"?>\n<Angebot xmlns=\"urn:test:angebot\">\n  <Daten Id=\"daten\">Los 7</Daten>\n"
                      "  <Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"s1\">\n    <SignedInfo>\n"
                      "      <CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>\n"
                      "      <SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>\n"
                      "      <Reference URI=\"#daten\">\n"
                      "        <DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>\n"
                      "        <DigestValue/>\n      </Reference>\n    </SignedInfo>\n    <SignatureValue/>\n"
                      "    <KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo>\n  </Signature>\n</Angebot>\n"));
  // Without a DTD, xmlsec1 does not know which attributes are IDs. The two --id-attr options
  // declare them, so that "#daten" resolves to the signed element and --node-id finds the
  // signature "s1". The certificate after the comma is loaded with the key and fills the empty
  // X509Certificate element.
  const auto made = RunCommand({"xmlsec1", "--sign", "--id-attr:Id", "Daten", "--id-attr:Id",
                                "http://www.w3.org/2000/09/xmldsig#:Signature", "--node-id", "s1", "--privkey-pem",
                                PkiFile(qem::testing::kSignerKey) + "," + PkiFile(qem::testing::kSignerCert), "--output",
                                out, in});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  std::string xml;
  // No signature file name is passed, because the signature sits inside the input document.
  static_cast<void>(s_road->Run(kJobVerifyFile,
                                {{kItemInputFileName, out}, {kItemFileType, LONG{1}}, {kItemSignatureFormat, LONG{0x100}},
                                 {kItemFlags, kNoDialogs}, {kItemOutputMode, std::string("XMLTXT")}},
                                [&] { xml = s_road->Item(kItemProtocolXml); }));
  ASSERT_FALSE(xml.empty()) << "no protocol came back";
  const std::string path = qem::testing::TempPath("road_xml_protocol.xml");
  qem::testing::WriteWholeFile(path, xml);
  const auto checked = RunCommand({"xmllint", "--noout", "--schema", QEM_REPORT_SCHEMA, path});
  EXPECT_EQ(checked.exitCode, 0) << checked.output << xml;
  EXPECT_NE(xml.find("- Unterzeichner: Erika Mustermann"), std::string::npos) << xml;
  // Searched without the opening bracket that the two-signer test uses, so a chapter caption
  // counts whether or not it is numbered.
  EXPECT_EQ(Count(xml, "<caption>Informationen zur Signatur"), 1u) << xml;
}

}  // namespace
