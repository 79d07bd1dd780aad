// The report's texts, data model, input helpers and name table on their own.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/language_dlls.h"
#include "core/der/time_value.h"
#include "report/name_number_table.h"
#include "report/report_data.h"
#include "report/report_file_name.h"
#include "report/report_input.h"
#include "testing/pki/test_pki.h"
#include "testing/bytes.h"
#include "testing/german_words.h"

namespace {

using qem::testing::ToStd;


// Checks the text table through CqemReportData::SetLanguage: 1 selects English, while 2 is stored
// as the language but leaves the current table in place. The texts after a switch to 2 therefore
// depend on the call before it, German on a new object and English after SetLanguage(1). The later
// tests build their object directly and call one helper at a time, mostly with a null text source,
// so no language module is needed except where one is loaded.
TEST(ReportTextTable, LanguagesAndUnknownIds) {
  CqemReportData data;
  CqemString text("before");
  EXPECT_EQ(data.m_texts.Get(99, text), 0u);
  EXPECT_EQ(ToStd(text), "before") << "an unknown id leaves the target";
  ASSERT_EQ(data.m_texts.Get(103, text), QEM_S_OK);
  EXPECT_EQ(ToStd(text), "Datum/Uhrzeit: ");
  data.SetLanguage(2);
  static_cast<void>(data.m_texts.Get(110, text));
  EXPECT_EQ(ToStd(text), "Unterzeichner: ") << "Italian after construction keeps German";
  data.SetLanguage(1);
  data.SetLanguage(2);
  static_cast<void>(data.m_texts.Get(110, text));
  EXPECT_EQ(ToStd(text), "Signatory: ") << "Italian keeps the table selected before";
  EXPECT_EQ(data.GetLanguage(), 2);
}

// The English table says what the German one says in the same shape: each label ends as its
// German one does (colon, blank: the value follows directly), the link marks stand alike, and
// no German is left in it.
TEST(ReportTextTable, EnglishTextsKeepTheGermanShape) {
  // Gives what follows the last character that is neither blank nor colon: "Signatory: " yields ":
  // ". A text made of blanks and colons alone comes back whole.
  const auto ending = [](const std::string& text) {
    const std::size_t last = text.find_last_not_of(" :");
    return last == std::string::npos ? text : text.substr(last + 1);
  };
  // Reduces a text to its link marks, so that the words between them may differ:
  // "#LINK#three#Kapitel drei#LINK#" becomes "#####link".
  const auto marks = [](const std::string& text) {
    std::string shape;
    for (const char c : text)
      if (c == '#') shape += c;
    return shape + (text.find("#LINK#") != std::string::npos ? "link" : "");
  };
  // A table on which Select was not called is the German one.
  CqemReportTextTable german, english;
  english.Select(1);
  int texts = 0;
  // Both bounds belong to the range, which makes 149 - 100 + 1 = 50 texts. An id missing from
  // either table ends the test, as there would be nothing to compare.
  for (LONG id = 100; id <= 149; ++id) {
    CqemString g, e;
    ASSERT_EQ(german.Get(id, g), QEM_S_OK) << id;
    ASSERT_EQ(english.Get(id, e), QEM_S_OK) << id;
    const std::string de = ToStd(g), en = ToStd(e);
    EXPECT_EQ(ending(en), ending(de)) << id << ": \"" << en << "\" / \"" << de << "\"";
    EXPECT_EQ(marks(en), marks(de)) << id << ": " << en << " / " << de;
    EXPECT_EQ(qem::testing::GermanWordIn(en), "") << id << ": " << en;
    ++texts;
  }
  EXPECT_EQ(texts, 50);
}

// The save dialog's filter is the German table's for "deu" exactly, else the English one's.
TEST(ReportTextTable, SaveFilterInTheChosenLanguage) {
  // The empty language gets the English filter, although the report's own text table starts out
  // German.
  const struct {
    const char* language;
    const char* filter;
  } kCases[] = {{"deu", "Prüfprotokoll (*.pdf)|*.pdf; *.pdf|"},
                {"eng", "Verification Protocol (*.pdf)|*.pdf; *.pdf|"},
                {"", "Verification Protocol (*.pdf)|*.pdf; *.pdf|"}};
  for (const auto& c : kCases) EXPECT_EQ(CqemReportSaveFilter(c.language), c.filter) << c.language;
}

// Checks how the record store grows, what Clear leaves alone, and how a result flag becomes a
// letter.
TEST(ReportData, RecordsGrowClearKeepsTheHeaderResultLetters) {
  CqemReportData data;
  DWORD capacities[5] = {};
  for (int i = 0; i < 5; ++i) {
    data.AddSignature(CqemReportSignature());
    // Capacity is read after each single addition: it goes 1, 2, 4 and then 8 when the fifth
    // record no longer fits into 4. The value at the fourth record is not compared.
    capacities[i] = data.GetSignatureCapacity();
  }
  EXPECT_EQ(capacities[0], 1u);
  EXPECT_EQ(capacities[1], 2u);
  EXPECT_EQ(capacities[2], 4u);
  EXPECT_EQ(capacities[4], 8u);
  CqemReportHeader header;
  header.SetResult(1, CqemString("summary"));
  data.SetHeader(header);
  data.SetLanguage(1);
  // Clear drops the records and sets the language back to 0, but the header's summary and letter
  // survive. A data object used again therefore needs a new header if the old result must not
  // show.
  data.Clear();
  EXPECT_TRUE(data.m_signatures.empty());
  EXPECT_EQ(data.GetLanguage(), 0);
  EXPECT_EQ(ToStd(data.m_header.m_summary1), "summary");
  EXPECT_EQ(ToStd(data.m_header.m_resultLetter), "n");

  // 0 gives "y" and 1 gives "n"; 2 and 5 both give "c", so a flag outside the first two is not
  // rejected. One header serves all rows, which means each call has to overwrite the letter.
  const struct { LONG flag; const char* letter; } letters[] = {{0, "y"}, {1, "n"}, {2, "c"}, {5, "c"}};
  for (const auto& c : letters) {
    header.SetResult(c.flag, CqemString());
    EXPECT_EQ(ToStd(header.m_resultLetter), c.letter) << c.flag;
  }
}

// SetData judges its input by the kind, so the kind is changed before each call on the same
// record.
TEST(ReportEvidence, DataByKind) {
  CqemReportEvidence evidence;
  EXPECT_FALSE(evidence.SetData(CqemString("AAAA"))) << "kind 4: none";
  evidence.m_lKind = kQemEvidenceCertificate;
  // "AAAA" is valid Base64 but decodes to three zero bytes, which are no certificate. A refused
  // input must leave the data empty.
  EXPECT_FALSE(evidence.SetData(CqemString("AAAA")));
  EXPECT_TRUE(evidence.m_data.IsEmpty());
  CqemCertificate certificate;
  certificate.m_der.SetText(qem::testing::ReadPkiText(qem::testing::kSignerCert).c_str());
  ASSERT_TRUE(CqemSucceeded(certificate.Decode()));
  CqemString base64;
  ASSERT_EQ(base64.Base64Encode(certificate.m_der), 1u);
  EXPECT_TRUE(evidence.SetData(base64));
  evidence.m_lKind = kQemEvidenceOcsp;
  // The text holds a blank and is no certificate, yet the OCSP kind accepts it: data of this kind
  // is not validated here.
  EXPECT_TRUE(evidence.SetData(CqemString("not checked")));
}

// A network path is shown unchanged, while a file URL loses its scheme, in upper case too, and
// gets forward slashes.
TEST(ReportHeader, FileDisplayNames) {
  CqemReportHeader header;
  header.m_fileName.SetText("\\\\server\\share\\a.pdf");
  EXPECT_EQ(ToStd(header.GetFileDisplayName()), "\\\\server\\share\\a.pdf");
  header.m_fileName.SetText("FILE:///c:\\docs\\a.pdf");
  const std::string shown = ToStd(header.GetFileDisplayName());
  // rfind with position 0 tests the start of the text. The start and the tail are checked apart,
  // so what stands between them is left open.
  EXPECT_EQ(shown.rfind("//", 0), 0u) << shown;
  EXPECT_NE(shown.find("/c:/docs/a.pdf"), std::string::npos) << shown;
}

// A new name gets the next number and a known one keeps its own: F1 takes 32, f1 takes 33, and
// asking for F1 again uses up no number.
TEST(NameNumberTable, NumbersOncePerName) {
  CqemNameNumberTable table;
  table.SetNextNumber(32);
  EXPECT_EQ(table.GetNumber(CqemString("F1")), 32u);
  EXPECT_EQ(table.GetNumber(CqemString("f1")), 33u) << "case-sensitive";
  EXPECT_EQ(table.GetNumber(CqemString("F1")), 32u);
  // Find does not add the name; 0 stands for "not in the table", so numbering should not start at
  // 0.
  EXPECT_EQ(table.Find(CqemString("F2")), 0u);
  table.RemoveAll();
  EXPECT_EQ(table.Find(CqemString("F1")), 0u);
}

// The object has no language texts here, so the headings in these samples have to be recognised
// without a module.
TEST(ReportInput, TrustLevelValidityAndStatus) {
  CqemReportInput input(nullptr);
  CqemReportHeader header;
  CqemReportSignature signature;
  // Lines that start with a tab belong to the heading above them; "Ende" has no tab and closes the
  // block. The two tabbed lines are joined with one blank before each, which gives the leading
  // blank in the expected value.
  const CqemString text(
      "Signatur 1\r\nVertrauensbasis:\r\n\tqualifiziert\r\n\t(Liste)\r\nEnde\r\n");
  ASSERT_EQ(input.ParseSignatureText(text, true, header, signature), QEM_S_OK);
  EXPECT_EQ(ToStd(signature.m_trustLevel), " qualifiziert (Liste)") << "the bracketed line belongs to it";
  // The old value shows that parsing a text without the heading clears the field and does not
  // leave the earlier result standing.
  signature.m_trustLevel.SetText("x");
  static_cast<void>(input.ParseSignatureText(CqemString("no keyword\r\n"), true, header, signature));
  EXPECT_TRUE(signature.m_trustLevel.IsEmpty());

  static_cast<void>(CqemReportInput::ParseValidity(
      CqemString("Gültigkeit:\r\nvon 1.1.2024\r\nbis 1.1.2026\r\n"), signature));
  EXPECT_EQ(ToStd(signature.m_validity1), "von 1.1.2024");
  EXPECT_EQ(ToStd(signature.m_validity2), "bis 1.1.2026");

  // The answer tells whether the status is a known one and is separate from the letter: 0xE1002002
  // is not known in this sense but still gives "n". An arbitrary value such as 0x12345678 gives
  // "c", not "y".
  const struct { DWORD status; bool known; const char* letter; } statuses[] = {
      {0x21002FFFu, true, "y"},  {0x61002FF0u, true, "y"},  {0xA1002005u, true, "c"}, {0xE1002001u, false, "c"},
      {0xE1002002u, false, "n"}, {0xE1002004u, false, "n"}, {0x12345678u, false, "c"},
  };
  for (const auto& c : statuses) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(input.ResultFromStatus(c.status, header), c.known);
    EXPECT_EQ(ToStd(header.m_resultLetter), c.letter);
  }
}

// The RSA certificate gives its modulus length in bits and the elliptic-curve one leaves the field
// empty. The call's status is ignored, as the field is what the report shows.
TEST(ReportInput, KeyLengthOfRsaOnly) {
  const struct { std::string_view file; const char* length; } cases[] = {
      {qem::testing::kSignerCert, "2048"}, {qem::testing::kEcSignerCert, ""}};
  for (const auto& c : cases) {
    CqemCertificate certificate;
    certificate.m_der.SetText(qem::testing::ReadPkiText(c.file).c_str());
    ASSERT_TRUE(CqemSucceeded(certificate.Decode()));
    CqemReportSignature signature;
    static_cast<void>(CqemReportInput::GetKeyLength(certificate.m_subjectPublicKeyInfo, signature));
    EXPECT_EQ(ToStd(signature.m_keyLength), c.length) << c.file;
  }
  CqemString empty, out;
  EXPECT_EQ(CqemReportInput::GetRsaModulus(empty, out), QEM_E_INVALID_PARAMETER);
}

// The verification text of one signer as the core's signature result writes it, with the
// staged German language module's headings.
TEST(ReportInput, BlocksOfTheVerificationText) {
  CqemLanguageDlls texts;
  // The variable has to be set, since its value goes straight into a std::string.
  const std::string module = std::string(std::getenv("QEM_STAGE_DIR")) + "/deuSEMk.so";
  ASSERT_EQ(texts.LoadModule(module.c_str(), 1), QEM_S_OK) << module;
  CqemReportInput input(&texts);
  const std::string hash = ToStd(input.Text(4151)), check = ToStd(input.Text(4155)), good = ToStd(input.Text(4153));
  // Without this check an empty text would let the comparisons below pass for nothing: an empty
  // string is found at position 0 of any text.
  ASSERT_FALSE(hash.empty());
  // Headings start at the line's beginning and their values after a tab. The hash block holds one
  // line and the check block two, and the last heading ends the check block.
  const CqemString text((hash + ":\r\n\t" + good + "\r\n" + check + "\r\n\t" + good + "\r\n\t" +
                         ToStd(input.Text(4156)) + "\r\nSignaturzeitpunkt:\r\n\t1.1.2026\r\n")
                            .c_str());
  struct Case { const char* name; const char* before; bool flag; const char* hashResult; const char* letter; };
  // Both rows parse the same text; the flag and the earlier hash result make the difference. An
  // empty expected hash result stands for the text from the module.
  const Case cases[] = {
      {"hash block taken, invalid mark with the flag", "", true, "", "n"},
      {"a direct signature keeps its hash result", "direct", false, "direct", "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemReportHeader header;
    CqemReportSignature signature;
    signature.m_hashResult.SetText(c.before);
    ASSERT_EQ(input.ParseSignatureText(text, c.flag, header, signature), QEM_S_OK);
    EXPECT_EQ(ToStd(signature.m_hashResult), *c.hashResult ? c.hashResult : good);
    // The check result has to begin with the first line of its block; more may follow, since the
    // block has a second line.
    EXPECT_EQ(ToStd(signature.m_signatureCheck).find(good), 0u) << ToStd(signature.m_signatureCheck);
    EXPECT_EQ(ToStd(header.m_resultLetter), c.letter);
    if (c.flag) {
      EXPECT_EQ(ToStd(header.m_summary2), ToStd(input.Text(4101)));
    }
  }
}

// Follows one status at a time through the rule that weighs revocation time, signing time and the
// time of the answer.
TEST(ReportInput, RevocationPolicyRule) {
  CqemReportInput input(nullptr);
  CqemTime revokedEarlier, revokedLater;
  ASSERT_EQ(revokedEarlier.SetText("20250101000000Z"), QEM_S_OK);
  ASSERT_EQ(revokedLater.SetText("20270101000000Z"), QEM_S_OK);
  // The answer dates from June 2026 and the signature from January 2026, so the answer is later
  // than the signing in each row. The two revocation times lie a year before and a year after the
  // signing.
  const CqemString produced("20260601000000Z"), signed_("20260101000000Z");
  struct Case {
    const char* name;
    const CqemTime* revocation;
    DWORD flags, further, status, answer;
  };
  // In the second row 0xA1002005 has the top bits 10, so the rule applies and turns it into
  // 0x21002FFF; 0xC0000001 has 11 and passes through. In the fourth row 2025 lies before the
  // signing in 2026, and a valid status becomes 0xE1002004; with 2027 it stays valid.
  const Case cases[] = {
      {"both top bits: unchanged", nullptr, 0x1u, 0x1u, 0xC0000001u, 0xC0000001u},
      {"answer after signing, nothing found: valid", nullptr, 0x1u, 0x1u, 0xA1002005u, 0x21002FFFu},
      {"flag bit 1 clear: unchanged", nullptr, 0x0u, 0x1u, 0xA1002005u, 0xA1002005u},
      {"revoked before signing", &revokedEarlier, 0x01000001u, 0x1u, 0x21002FFFu, 0xE1002004u},
      {"revoked after signing", &revokedLater, 0x01000001u, 0x1u, 0x21002FFFu, 0x21002FFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemReportHeader header;
    // The rows are constant, so the call gets a copy of the status. The returned value is
    // compared, not what the copy holds afterwards.
    DWORD status = c.status;
    EXPECT_EQ(input.AdjustRevocationStatus(c.revocation, produced, signed_, c.flags, c.further, status, header),
              c.answer);
    if (c.answer == 0xE1002004u) {
      EXPECT_EQ(ToStd(header.m_resultLetter), "n");
    }
  }
}

}  // namespace
