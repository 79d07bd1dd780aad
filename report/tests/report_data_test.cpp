// The report's texts, data model, input helpers and name table on their own.
#include <string>

#include <gtest/gtest.h>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "report/name_number_table.h"
#include "report/report_data.h"
#include "report/report_input.h"
#include "testing/pki/test_pki.h"

namespace {

std::string Str(const CqemString& text) { return std::string(text.GetText(), text.GetLength()); }

TEST(ReportTextTable, LanguagesAndUnknownIds) {
  CqemReportData data;
  CqemString text("before");
  EXPECT_EQ(data.m_texts.Get(99, text), 0u);
  EXPECT_EQ(Str(text), "before") << "an unknown id leaves the target";
  ASSERT_EQ(data.m_texts.Get(103, text), QEM_S_OK);
  EXPECT_EQ(Str(text), "Datum/Uhrzeit: ");
  data.SetLanguage(2);
  static_cast<void>(data.m_texts.Get(110, text));
  EXPECT_EQ(Str(text), "Unterzeichner: ") << "Italian after construction keeps German";
  data.SetLanguage(1);
  data.SetLanguage(2);
  static_cast<void>(data.m_texts.Get(110, text));
  EXPECT_EQ(Str(text), "Signatory:") << "Italian keeps the table selected before";
  EXPECT_EQ(data.GetLanguage(), 2);
}

TEST(ReportData, RecordsGrowClearKeepsTheHeaderResultLetters) {
  CqemReportData data;
  DWORD capacities[5] = {};
  for (int i = 0; i < 5; ++i) {
    data.AddSignature(CqemReportSignature());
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
  data.Clear();
  EXPECT_TRUE(data.m_signatures.empty());
  EXPECT_EQ(data.GetLanguage(), 0);
  EXPECT_EQ(Str(data.m_header.m_summary1), "summary");
  EXPECT_EQ(Str(data.m_header.m_resultLetter), "n");

  const struct { LONG flag; const char* letter; } letters[] = {{0, "y"}, {1, "n"}, {2, "c"}, {5, "c"}};
  for (const auto& c : letters) {
    header.SetResult(c.flag, CqemString());
    EXPECT_EQ(Str(header.m_resultLetter), c.letter) << c.flag;
  }
}

TEST(ReportEvidence, DataByKind) {
  CqemReportEvidence evidence;
  EXPECT_FALSE(evidence.SetData(CqemString("AAAA"))) << "kind 4: none";
  evidence.m_lKind = kQemEvidenceCertificate;
  EXPECT_FALSE(evidence.SetData(CqemString("AAAA")));
  EXPECT_TRUE(evidence.m_data.IsEmpty());
  CqemCertificate certificate;
  certificate.m_der.SetText(qem::testing::ReadPkiText(qem::testing::kSignerCert).c_str());
  ASSERT_TRUE(CqemSucceeded(certificate.Decode()));
  CqemString base64;
  ASSERT_EQ(base64.Base64Encode(certificate.m_der), 1u);
  EXPECT_TRUE(evidence.SetData(base64));
  evidence.m_lKind = kQemEvidenceOcsp;
  EXPECT_TRUE(evidence.SetData(CqemString("not checked")));
}

TEST(ReportHeader, FileDisplayNames) {
  CqemReportHeader header;
  header.m_fileName.SetText("\\\\server\\share\\a.pdf");
  EXPECT_EQ(Str(header.GetFileDisplayName()), "\\\\server\\share\\a.pdf");
  header.m_fileName.SetText("FILE:///c:\\docs\\a.pdf");
  const std::string shown = Str(header.GetFileDisplayName());
  EXPECT_EQ(shown.rfind("//", 0), 0u) << shown;
  EXPECT_NE(shown.find("/c:/docs/a.pdf"), std::string::npos) << shown;
}

TEST(NameNumberTable, NumbersOncePerName) {
  CqemNameNumberTable table;
  table.SetNextNumber(32);
  EXPECT_EQ(table.GetNumber(CqemString("F1")), 32u);
  EXPECT_EQ(table.GetNumber(CqemString("f1")), 33u) << "case-sensitive";
  EXPECT_EQ(table.GetNumber(CqemString("F1")), 32u);
  EXPECT_EQ(table.Find(CqemString("F2")), 0u);
  table.RemoveAll();
  EXPECT_EQ(table.Find(CqemString("F1")), 0u);
}

TEST(ReportInput, TrustLevelValidityAndStatus) {
  CqemReportInput input(nullptr);
  CqemReportHeader header;
  CqemReportSignature signature;
  const CqemString text(
      "Signatur 1\r\nVertrauensbasis:\r\n\tqualifiziert\r\n\t(Liste)\r\nEnde\r\n");
  ASSERT_EQ(input.ParseSignatureText(text, true, header, signature), QEM_S_OK);
  EXPECT_EQ(Str(signature.m_trustLevel), " qualifiziert (Liste)") << "the bracketed line belongs to it";
  signature.m_trustLevel.SetText("x");
  static_cast<void>(input.ParseSignatureText(CqemString("no keyword\r\n"), true, header, signature));
  EXPECT_TRUE(signature.m_trustLevel.IsEmpty());

  static_cast<void>(CqemReportInput::ParseValidity(
      CqemString("Gültigkeit:\r\nvon 1.1.2024\r\nbis 1.1.2026\r\n"), signature));
  EXPECT_EQ(Str(signature.m_validity1), "von 1.1.2024");
  EXPECT_EQ(Str(signature.m_validity2), "bis 1.1.2026");

  const struct { DWORD status; bool known; const char* letter; } statuses[] = {
      {0x21002FFFu, true, "y"},  {0x61002FF0u, true, "y"},  {0xA1002005u, true, "c"}, {0xE1002001u, false, "c"},
      {0xE1002002u, false, "n"}, {0xE1002004u, false, "n"}, {0x12345678u, false, "c"},
  };
  for (const auto& c : statuses) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(input.ResultFromStatus(c.status, header), c.known);
    EXPECT_EQ(Str(header.m_resultLetter), c.letter);
  }
}

TEST(ReportInput, KeyLengthOfRsaOnly) {
  const struct { std::string_view file; const char* length; } cases[] = {
      {qem::testing::kSignerCert, "2048"}, {qem::testing::kEcSignerCert, ""}};
  for (const auto& c : cases) {
    CqemCertificate certificate;
    certificate.m_der.SetText(qem::testing::ReadPkiText(c.file).c_str());
    ASSERT_TRUE(CqemSucceeded(certificate.Decode()));
    CqemReportSignature signature;
    static_cast<void>(CqemReportInput::GetKeyLength(certificate.m_subjectPublicKeyInfo, signature));
    EXPECT_EQ(Str(signature.m_keyLength), c.length) << c.file;
  }
  CqemString empty, out;
  EXPECT_EQ(CqemReportInput::GetRsaModulus(empty, out), QEM_E_INVALID_PARAMETER);
}

}  // namespace
