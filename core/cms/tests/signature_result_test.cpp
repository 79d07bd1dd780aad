// The report text of a signature result: two signers made by openssl cms, one valid and one
// whose signature failed, and a qualified signer without signing time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <memory>
#include <string>

#include "core/base/result_codes.h"
#include "core/der/time_value.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/base/string_list.h"
#include "core/base/string_table.h"
#include "core/cms/revocation_values.h"
#include "core/signer/signature_result.h"
#include "core/signer/trust_basis_text.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"
#include "core/ident/data_files.h"
#include "core/ident/oid_names.h"
#include "core/base/language_texts.h"
#include "core/timestamp/time_stamp_token_list.h"
#include "core/validation/chain_validation.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"
#include "testing/language_sources.h"

namespace {

// Single quotes keep the shell from splitting or expanding a path; the path must not hold a single
// quote itself.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

using qem::testing::ReadWholeFile;

// Builds the string from pointer and length, so zero octets inside do not end it early. The empty
// string is handled apart and its data pointer is not used.
std::string Std(const CqemString& s) {
  return s.GetLength() ? std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength())
                       : "";
}

// Answers a report number with "T" and the number, so the expectations show which text was chosen
// and where, whatever its wording.
class ReportNumberTexts final : public CqemLanguageTexts {
 public:
  // Only the report's own numbers: the certificate texts keep their German defaults; texts
  // set by Set answer as they are.
  DWORD FindText(DWORD number, CqemString& out) const noexcept override {
    // Texts given through Set are looked up before the number ranges, so they can replace a report
    // number or add one outside the ranges, such as 10010.
    if (const auto it = m_texts.find(number); it != m_texts.end()) {
      out.SetText(it->second.c_str());
      return QEM_S_OK;
    }
    // For example 5107 closes the second range and yields "T5107", while 10010 lies outside and
    // gets 0 with the output left alone.
    const bool report = (number >= 4098 && number <= 4158) || number == 845 ||
                        (number >= 5088 && number <= 5107) || (number >= 5450 && number <= 5506);
    if (!report) return 0;
    out.SetText(("T" + std::to_string(number)).c_str());
    return QEM_S_OK;
  }
  void Set(DWORD number, std::string text) { m_texts[number] = std::move(text); }
  DWORD GetLanguageCode(CqemString&) const noexcept override { return 0; }

 private:
  std::map<DWORD, std::string> m_texts;
};

// Reads a DER file of the test PKI and hands the decoded certificate to the caller. The decode
// check is not fatal, so a pointer comes back even when decoding failed.
std::unique_ptr<CqemCertificate> Load(std::string_view name) {
  auto certificate = std::make_unique<CqemCertificate>();
  const std::string der = ReadWholeFile(qem::testing::PkiFile(name));
  (void)certificate->m_der.SetBytes(der.data(), static_cast<DWORD>(der.size()));
  EXPECT_EQ(certificate->Decode(), 1u);
  return certificate;
}

// A complete OID element: tag, length 0x0A and ten content octets. The arc 32473 is 81 FD 59, that
// is 1 * 16384 + 125 * 128 + 89. The array also holds the literal's closing zero, which users must
// subtract from sizeof.
const char kQualifiedOid[] =
    "\x06\x0A\x2B\x06\x01\x04\x01\x81\xFD\x59\x02\x31";  // ...32473.2.49, .1 below

// Each test gets a freshly signed document whose signers are moved into m_result. The check
// results are then written by hand instead of being computed, so a test can change one field and
// see what the report makes of it.
class SignatureReport : public ::testing::Test {
 protected:
  // The language texts are set once for the suite through a bare pointer, so the object behind it
  // is static and the pointer is taken back at the end. A test that sets other texts has to put
  // s_texts back.
  static void SetUpTestSuite() { CqemSetLanguageTexts(&s_texts); }
  static void TearDownTestSuite() { CqemSetLanguageTexts(nullptr); }

  void SetUp() override {
    m_dir = qem::testing::TempPath("signature_report");
    // Makes the working folder and its Data subfolder in one step. The shell command changes into
    // the first, and a later test writes its OID name file into the second.
    std::filesystem::create_directories(m_dir + "/Data");
    using qem::testing::PkiFile;
    // Two pairs of -signer and -inkey make openssl put two signer records into one message, and
    // each key has to follow its own certificate. With -nodetach the content is embedded, so
    // loading two.p7m needs no second file.
    const std::string command = "cd " + Quoted(m_dir) +
                                " && printf 'Los 1\\n' > data.txt && openssl cms -sign -binary "
                                "-outform DER -nodetach -in data.txt -out two.p7m -signer " +
                                Quoted(PkiFile(qem::testing::kSignerCert)) + " -inkey " +
                                Quoted(PkiFile(qem::testing::kSignerKey)) + " -signer " +
                                Quoted(PkiFile(qem::testing::kEcSignerCert)) + " -inkey " +
                                Quoted(PkiFile(qem::testing::kEcSignerKey)) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_EQ(m_document.LoadPath((m_dir + "/two.p7m").c_str()), QEM_S_OK);
    // The result takes the document's signer records over.
    while (m_document.m_signerInfos.GetCount() > 0) {
      // RemoveAt passes ownership out through the unique_ptr. Taking from the front and adding at
      // the back keeps the signers' order, and the shrinking count ends the loop.
      std::unique_ptr<CqemSignerInfo> signer;
      m_document.m_signerInfos.RemoveAt(0, &signer);
      ASSERT_EQ(m_result.signers.Add(std::move(signer)), QEM_S_OK);
    }
    ASSERT_EQ(m_result.GetSignerCount(), 2u);
    ASSERT_EQ(m_result.certificates.Add(Load(qem::testing::kSignerCertDer)), QEM_S_OK);
    ASSERT_EQ(m_result.certificates.Add(Load(qem::testing::kEcSignerCertDer)), QEM_S_OK);
    for (DWORD i = 0; i < 2; ++i) {
      CqemSignerInfo* signer = m_result.GetSignerAt(i);
      // Start state for the tests: digest and signature both verified. A suitability of 0 adds no
      // line to the details, whereas -1 does, as a test below shows.
      signer->m_lDigestResult = 1;
      signer->m_lSignatureResult = 1;
      signer->m_lDigestAlgorithmSuitability = 0;
      signer->m_lSignatureAlgorithmSuitability = 0;
      signer->m_digestAlgorithmText.SetText("SHA-256");
      signer->m_signatureAlgorithmText.SetText(i == 0 ? "RSA" : "ECDSA");
    }
  }

  // Takes the name from the certificate itself, so the expectations need no fixed subject. The
  // number counts signers from 0, unlike the one Report takes.
  std::string Subject(DWORD n) {
    CqemString text;
    (void)m_result.GetSignerCertificate(n)->BuildStatusText(102, text);
    return Std(text);
  }
  // Asks the result for the time because the signature is made anew in each SetUp, so no fixed
  // time could be expected. It fails for a signer without a signing time.
  std::string SigningTime(DWORD n) {
    CqemTime time;
    EXPECT_EQ(m_result.GetSigningTime(n, time), QEM_S_OK);
    CqemString text;
    (void)time.Format(text, "");
    return Std(text);
  }
  // Number 0 is the overview of all signers and number n the details of signer n - 1, so Report(1)
  // belongs to Subject(0).
  std::string Report(DWORD n) {
    CqemString text;
    EXPECT_EQ(m_result.BuildReportText(n, text), QEM_S_OK);
    return Std(text);
  }

  static ReportNumberTexts s_texts;
  std::string m_dir;
  CqemSignedData m_document;
  CqemSignatureResult m_result;
};

ReportNumberTexts SignatureReport::s_texts;

// A result without signers still gives a successful report, made of a single text. Asking for
// signer 0 gives null or 0 instead of reading past the list.
TEST_F(SignatureReport, NoSignerGivesTheOneText) {
  CqemSignatureResult empty;
  CqemString text;
  ASSERT_EQ(empty.BuildReportText(0, text), QEM_S_OK);
  EXPECT_EQ(Std(text), "T4098");
  EXPECT_EQ(empty.GetSignerCertificate(0), nullptr);
  BYTE level = 7;
  EXPECT_EQ(empty.GetTrustLevel(0, level), 0u);
}

TEST_F(SignatureReport, OneValidAndOneFailingSigner) {
  CqemSignerInfo* valid = m_result.GetSignerAt(0);
  CqemSignerInfo* failing = m_result.GetSignerAt(1);
  // Trust level 2 leads to T5089 in the details below. The other signer keeps the level it was
  // loaded with, and its report ends without the T5107 block.
  valid->m_bTrustLevel = 2;
  failing->m_lSignatureResult = -1;
  // This overall word makes the overview open with T4102. It is set by hand, as BuildReportText
  // does not get it from the signers' fields here.
  m_result.overallResult = 0xE1002003;
  ASSERT_NE(m_result.GetSignerCertificate(1), nullptr);

  EXPECT_EQ(Report(0), "T4102\r\nT4105\r\n    " + Subject(0) + "\r\n        " + SigningTime(0) +
                           "\r\n    " + Subject(1) + "\r\n        " + SigningTime(1));
  EXPECT_EQ(Report(1), "T4151:\r\n\tT4153\r\nT4155:\r\n\tT4153\r\nT4157:\r\n\t" + SigningTime(0) +
                           "\r\nT5107:\r\n\tT5089\r\n\tSHA-256;RSA\r\n\r\n");
  EXPECT_EQ(Report(2),
            "T4151:\r\n\tT4153\r\nT4155:\r\n\tT4154\r\nT4157:\r\n\t" + SigningTime(1) + "\r\n\r\n");

  // Unsuitable and weak algorithms, an unknown result and a trust level out of range.
  valid->m_lDigestAlgorithmSuitability = -1;
  // The levels with a text of their own end at 6; 9 lies beyond and falls back to T5094, which is
  // looked for below.
  valid->m_bTrustLevel = 9;
  // 5 is none of the results 1, 0 and -1, so the digest line becomes T845. The weak signature
  // algorithm set next turns the failure line from T4154 into T5504.
  failing->m_lDigestResult = 5;
  failing->m_lSignatureAlgorithmSuitability = -1;
  // 32 is the exact length of the expected start: four lines of 8 characters, with tab, colon and
  // line end counted. The 37 below is 8 + 7 + 8 + 8 and the 6 of "T4157:".
  EXPECT_EQ(Report(1).substr(0, 32), "T4151:\r\n\tT4153\r\n\tT5450\r\nT4155:\r\n");
  EXPECT_NE(Report(1).find("\r\n\tT5094\r\n"), std::string::npos);
  EXPECT_EQ(Report(2).substr(0, 37), "T4151:\r\n\tT845\r\nT4155:\r\n\tT5504\r\nT4157:");
  // A signature that failed with a weak algorithm does not mark the signer: no signer marked.
  EXPECT_EQ(Report(0).substr(0, 7), "T5502\r\n");
}

TEST_F(SignatureReport, TheOverviewGivesAVerdictForEverySuccessWord) {
  m_result.GetSignerAt(0)->m_bTrustLevel = 2;
  struct Case {
    DWORD overall;
    const char* opening;
  };
  // The first three words are positive as a LONG and open with T4099 and a blank line. 0xA1002005
  // has the top bit set and opens with T4103 directly above the signers' heading.
  for (const Case& c : {Case{1, "T4099\r\n\r\nT4105"}, Case{0x61002FF0, "T4099\r\n\r\nT4105"},
                        Case{0x21002FFF, "T4099\r\n\r\nT4105"}, Case{0xA1002005, "T4103\r\nT4105"}}) {
    m_result.overallResult = c.overall;
    const std::string overview = Report(0);
    // Compares only as many characters as the opening has, since names and times follow.
    EXPECT_EQ(overview.substr(0, std::string(c.opening).size()), c.opening) << std::hex << c.overall;
  }
}

TEST_F(SignatureReport, QualifiedSignerWithoutSigningTime) {
  // The qualified-policy trust attribute, a signer without signed attributes, a checked
  // certificate whose status text has its heading.
  CqemCertificate* certificate = m_result.GetSignerCertificate(0);
  // Extends the base OID by the arc 1. One more content octet means the length octet must go from
  // 0x0A to 0x0B; the result is 1.3.6.1.4.1.32473.2.49.1, the section name written to the name
  // file below.
  std::string oid(kQualifiedOid, sizeof kQualifiedOid - 1);
  oid[1] = 0x0B;
  oid += '\x01';
  CqemString element;
  (void)element.SetBytes(oid.data(), static_cast<DWORD>(oid.size()));
  ASSERT_EQ(certificate->m_trustAttributes.AddUnique(element), QEM_S_OK);
  // The intermediate is offered as a candidate and the root as the anchor. The return value is not
  // looked at: the call is made for what it leaves in the certificate, from which the status text
  // is then built.
  CqemCertList candidates;
  ASSERT_EQ(candidates.Add(Load(qem::testing::kIntermediateCertDer)), QEM_S_OK);
  CqemCertList anchors;
  ASSERT_EQ(anchors.Add(Load(qem::testing::kRootRsaCertDer)), QEM_S_OK);
  CqemTime now;
  (void)qem::validation::VerifyCertificate(*certificate, &now, &candidates, &anchors, 0, nullptr,
                                           0);
  CqemString status;
  (void)certificate->BuildStatusText(112, status);
  const std::string statusText = Std(status);
  // The details insert the paragraph right behind the first colon of the status text, so this
  // position is needed to build the expected text.
  const size_t colon = statusText.find(':');
  ASSERT_NE(colon, std::string::npos) << statusText;

  CqemSignerInfo* signer = m_result.GetSignerAt(0);
  // The signing time is one of the signed attributes, so freeing them takes it away. From here on
  // SigningTime(0) would fail.
  signer->m_signedAttributes.Free();
  signer->m_bTrustLevel = 6;
  m_result.overallResult = 1;

  // Without the OID name file the overview cannot describe the attribute.
  CqemFixedDataFiles refused(false, m_dir.c_str());
  CqemSetDataFiles(&refused);
  CqemString text;
  EXPECT_EQ(m_result.BuildReportText(0, text), 0xE100F000u);

  // The stream is a temporary, destroyed at the end of the statement. That flushes and closes the
  // file before the reports below read it.
  std::ofstream(m_dir + "/Data/qemOID.ini")
      << "[1.3.6.1.4.1.32473.2.49.1]\r\ndeuSignatureDescription=Qualifiziert\r\n";
  CqemFixedDataFiles files(true, m_dir.c_str());
  CqemSetDataFiles(&files);
  const std::string overview = Report(0);
  const std::string details = Report(1);
  // The data files object is a local set by bare pointer, so null has to be set again before the
  // test returns. The reports are taken first and compared afterwards, ahead of the fatal check
  // further down.
  CqemSetDataFiles(nullptr);

  // Cuts the overview where the second signer's name begins, so only the opening and the first
  // signer's block are compared.
  EXPECT_EQ(
      overview.substr(0, overview.find("\r\n    " + Subject(1))),
      "T4099\r\n\r\nT4105\r\n    " + Subject(0) +
          "\r\n        Qualifiziert\r\n"
          "        Es ist unklar, ob das Signaturzertifikat zum Zeitpunkt der Signaturerzeugung\r\n"
          "        gültig war, da kein Signaturerstellungszeitpunkt enthalten ist.\r\n"
          "        Daher erfolgt die Prüfung gegen die aktuelle Systemzeit.\r\n"
          "        Weitere Informationen hierzu entnehmen Sie bitte dem Handbuch.");
  const std::string paragraph =
      "\r\n\tEs ist unklar, ob das Signaturzertifikat zum Zeitpunkt der Signaturerzeugung\r\n"
      "\tgültig war, da kein Signaturerstellungszeitpunkt enthalten ist.\r\n"
      "\tDaher erfolgt die Prüfung gegen die aktuelle Systemzeit.\r\n"
      "\tWeitere Informationen hierzu entnehmen Sie bitte dem Handbuch.\r\n";
  EXPECT_NE(details.find("T4157:\r\n\tT4158\r\n"), std::string::npos);
  // Expected end of the details: the status heading up to its colon, the paragraph, the rest of
  // the status text and a line end.
  const std::string withParagraph =
      statusText.substr(0, colon + 1) + paragraph + statusText.substr(colon + 1) + "\r\n";
  // Guards the subtraction in the next line: sizes are unsigned, and shorter details would make it
  // wrap to a huge offset.
  ASSERT_GE(details.size(), withParagraph.size());
  EXPECT_EQ(details.substr(details.size() - withParagraph.size()), withParagraph);
  // The trust attribute appears as a line of its own, a tab and then the name form in parentheses.
  EXPECT_NE(details.find("\t("), std::string::npos);

  // With the English module the paragraph is English, indented alike in both places.
  ReportNumberTexts english;
  // 10010 lies outside the report ranges, so without this entry the built-in German paragraph
  // would be used. The wording comes from the language source file, and at() throws if the number
  // is missing there.
  english.Set(10010,
              qem::testing::LanguageSourceTexts(std::string(QEM_LANGUAGE_TEXTS) + "/engSEMk.txt")
                  .at(10010));
  CqemSetLanguageTexts(&english);
  CqemSetDataFiles(&files);
  const std::string englishOverview = Report(0);
  const std::string englishDetails = Report(1);
  CqemSetDataFiles(nullptr);
  // The English object dies with this test, and the suite's remaining tests expect the shared
  // texts.
  CqemSetLanguageTexts(&s_texts);
  const char* kLines[] = {
      "It is unclear whether the signing certificate was valid when the signature was made,",
      "as the signature holds no signing time.",
      "The check is therefore made against the current system time.",
      "For more information, please see the manual."};
  // Builds both expected forms from the same lines. The overview form has 8 blanks before each
  // line and line ends only between them; the details form starts with a line end, has a tab
  // before each line and a line end after it.
  std::string blanks, tabs = "\r\n";
  for (const char* line : kLines) {
    blanks += (blanks.empty() ? "        " : "\r\n        ") + std::string(line);
    tabs += "\t" + std::string(line) + "\r\n";
  }
  EXPECT_NE(englishOverview.find("\r\n        Qualifiziert\r\n" + blanks), std::string::npos)
      << englishOverview;
  EXPECT_NE(englishDetails.find(statusText.substr(0, colon + 1) + tabs), std::string::npos)
      << englishDetails;
  EXPECT_EQ(englishDetails.find("Es ist unklar"), std::string::npos);
}

TEST_F(SignatureReport, SignerListsByNumber) {
  // Attribute certificates the signer carries restrict it in the overview, once.
  CqemSignerInfo* signer = m_result.GetSignerAt(0);
  // The list has to be created first, as the signer holds it by pointer. An ordinary signer
  // certificate in it is enough to bring out the restriction line T5493.
  signer->m_attributeCertificates = std::make_unique<CqemCertList>();
  ASSERT_EQ(signer->m_attributeCertificates->Add(Load(qem::testing::kEcSignerCertDer)), QEM_S_OK);
  m_result.overallResult = 1;
  const std::string overview = Report(0);
  const size_t first = overview.find("\r\n        T5493");
  ASSERT_NE(first, std::string::npos) << overview;
  // 15 is the length of the text found: line end 2, blanks 8, "T5493" 5. The second search
  // therefore starts right behind the first hit.
  EXPECT_EQ(overview.find("T5493", first + 15), std::string::npos);
  EXPECT_LT(first, overview.find(Subject(1)));
  ASSERT_NE(m_result.GetSignerCertList(0), nullptr);
  // A signer without attribute certificates still gives a list, an empty one, whereas missing
  // revocation values below give null. Callers have to treat the two differently.
  EXPECT_EQ(m_result.GetSignerCertList(0)->GetCount(), 1u);
  EXPECT_EQ(m_result.GetSignerCertList(1)->GetCount(), 0u);

  // Revocation values: the last list holds the other values; none carried gives null.
  EXPECT_EQ(m_result.GetSignerRevocationList(1), nullptr);
  // Nested lengths 9, 7 and 5: a SEQUENCE, the field [2], and one SEQUENCE with the OID 1.2 and a
  // NULL. The last octet is a real zero, so the size is sizeof less the literal's own closing
  // zero, not a string length.
  const char otherValues[] = "\x30\x09\xA2\x07\x30\x05\x06\x01\x2A\x05\x00";
  ASSERT_EQ(signer->m_revocationValues.SetBytes(otherValues, sizeof otherValues - 1), 1u);
  ASSERT_NE(m_result.GetSignerRevocationList(0), nullptr);
  EXPECT_EQ(m_result.GetSignerRevocationList(0)->GetCount(), 1u);

  // The record is the signer's own member and not a copy, so the pointer is good only as long as
  // the signer is.
  EXPECT_EQ(m_result.GetSignerCertificateRecord(0), &signer->m_signerCertificate);
  ASSERT_NE(m_result.GetSignerEvidence(0), nullptr);
  EXPECT_EQ(m_result.GetSignerEvidence(0)->GetCount(), 0u);
  // 2 is the first number past the two signers and 1000 lies far beyond; the four getters answer
  // both with null.
  for (DWORD n : {2u, 1000u}) {
    EXPECT_EQ(m_result.GetSignerCertificateRecord(n), nullptr);
    EXPECT_EQ(m_result.GetSignerCertList(n), nullptr);
    EXPECT_EQ(m_result.GetSignerEvidence(n), nullptr);
    EXPECT_EQ(m_result.GetSignerRevocationList(n), nullptr);
  }
}

// The trust-basis lines the CMS and XML details share: the level's text, the trust attributes
// from the last to the first in the asked name form, the two algorithm texts and the
// suitability line.
TEST(TrustBasisLines, LevelAttributesAlgorithmsAndSuitability) {
  const std::string dir = qem::testing::TempPath("trust_basis");
  std::filesystem::create_directories(dir + "/Data");
  std::ofstream(dir + "/Data/qemOID.ini") << "[1.2.3.4]\r\ndeuSN=kurz\r\ndeuNN=normal\r\n";
  CqemFixedDataFiles files(true, dir.c_str());
  CqemSetDataFiles(&files);
  CqemStringList attributes;
  for (const char* oid : {"\x06\x03\x2A\x03\x04", "\x06\x03\x2A\x03\x05"}) {
    CqemString element;
    ASSERT_EQ(element.SetBytes(oid, 5), 1u);
    ASSERT_EQ(attributes.AddUnique(element), QEM_S_OK);
  }
  const struct {
    const char* name;
    BYTE level;
    bool withAttributes;
    int form;
    // Empty means no suitability line; a date is put into text 5486 and ends the block.
    const char* until;
    bool catalogue;  // no algorithm texts: the catalogue's description and version
    std::string expected;
  } kCases[] = {
      {"level 1, nothing else", 1, false, kQemNameShort, "", false, "T5107:\r\n\tT5088\r\n\tA;B\r\n"},
      {"short names, last first", 6, true, kQemNameShort, "", false,
       "T5107:\r\n\tT5093\r\n\t(1.2.3.5; kurz)\r\n\tA;B\r\n"},
      {"normal names, a level out of range, suitable until", 7, true, kQemNameNormal, "2025-01-01", false,
       "T5107:\r\n\tT5094\r\n\t(1.2.3.5; normal)\r\n\tA;B\r\n\tbis 2025-01-01\r\n"},
      {"the catalogue with its version", 1, false, kQemNameShort, "", true,
       "T5107:\r\n\tT5088\r\n\tKatalog der Tests (T831 3)\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemTrustBasisLines lines;
    lines.level = c.level;
    lines.attributes = c.withAttributes ? &attributes : nullptr;
    lines.nameForm = c.form;
    // With both algorithm texts empty the line is built from the catalogue: "Katalog der Tests
    // (T831 3)". The catalogue fields below are filled in every row, so the rows with "A" and "B"
    // also show that algorithm texts take precedence.
    lines.firstAlgorithm.SetText(c.catalogue ? "" : "A");
    lines.secondAlgorithm.SetText(c.catalogue ? "" : "B");
    lines.catalogueDescription.SetText("Katalog der Tests");
    lines.catalogueVersion.SetText("3");
    lines.suitableUntil.SetText(c.until);
    CqemString out;
    // Stands in for the text lookup and answers with "T" and the number. Only 5486 needs a real
    // pattern, as its %1 takes the date: "bis %1" becomes "bis 2025-01-01".
    CqemAppendTrustBasis(out, lines, [](UINT number) {
      CqemString text;
      text.SetText(number == 5486 ? "bis %1" : ("T" + std::to_string(number)).c_str());
      return text;
    });
    EXPECT_EQ(Std(out), c.expected);
  }
  // The data files object is local to this test, so the pointer must not outlive it.
  CqemSetDataFiles(nullptr);
}

}  // namespace
