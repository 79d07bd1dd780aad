// The protocol XML: written from report data, checked by xmllint against the schema of the
// element table, and read back by the protocol reader.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/base/result_codes.h"
#include "report/protocol_reader.h"
#include "report/report_data.h"
#include "report/report_ids.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

using qem::testing::RunCommand;

std::string Str(const CqemString& text) { return std::string(text.GetText(), text.GetLength()); }

CqemReportSignature Signature(const char* signatory) {
  CqemReportSignature s;
  s.m_signatory.SetText(signatory);
  s.m_signingTime.SetText("1.2.2026 10:00:00");
  s.m_hashResult.SetText("positiv");
  s.m_hashAlgorithm.SetText("SHA-256");
  s.m_hashValue.SetText(std::string(130, 'A').c_str());
  s.m_signatureAlgorithm.SetText("sha256WithRSAEncryption");
  s.m_keyLength.SetText("2048");
  return s;
}

// The document without its end mark, as a file.
std::string Saved(const CqemString& xml, const char* name) {
  std::string text = Str(xml);
  const size_t mark = text.rfind(kQemProtocolEndMark);
  if (mark != std::string::npos) text.erase(mark);
  const std::string path = qem::testing::TempPath(name);
  qem::testing::WriteWholeFile(path, text);
  return path;
}

void ExpectValid(const std::string& path) {
  const auto checked = RunCommand({"xmllint", "--noout", "--schema", QEM_REPORT_SCHEMA, path});
  EXPECT_EQ(checked.exitCode, 0) << checked.output;
}

TEST(ProtocolXml, MarkupInValuesSurvivesWriterSchemaAndReader) {
  CqemReportData data;
  data.m_header.m_fileName.SetText("/tmp/A<B & C>ä.pdf");
  data.m_header.m_signatureDescription.SetText("Zertifizierungsunterschrift: <text>x</text>");
  data.m_environment.m_texts[2].SetText("user & co");
  data.AddSignature(Signature("A<B & C> Müller"));
  data.AddSignature(Signature("Erika <text>"));
  data.WriteXml(CqemString());
  const std::string xml = Str(data.GetXml());
  EXPECT_EQ(xml.substr(xml.size() - 18), "</protocol></?xml>");
  EXPECT_EQ(xml.find("%AttrInfo"), std::string::npos);
  EXPECT_NE(xml.find("Informationen zur Signatur(1) :"), std::string::npos) << "two records: numbered";
  ExpectValid(Saved(data.GetXml(), "two.xml"));

  CqemProtocolReader reader;
  ASSERT_TRUE(reader.SetText(xml.c_str()));
  EXPECT_EQ(Str(reader.GetElement("<protocol><result>")), "c");
  const LONG chapters = reader.GetChapterCount();
  EXPECT_EQ(chapters, 4 + 2 * 2) << "document, environment, summary, heading, 2 x (signature, certificate)";
  const std::string document = Str(reader.GetElementAt("<protocol><chapter><text>", 0));
  EXPECT_NE(document.find("/tmp/A<B & C>ä.pdf"), std::string::npos) << document;
  EXPECT_NE(document.find("Unterschrift:  <text>x</text>"), std::string::npos) << document;
  const std::string first = Str(reader.GetElementAt("<protocol><chapter><text>", 4));
  EXPECT_NE(first.find("- Unterzeichner: A<B & C> Müller\r\n"), std::string::npos) << first;
  EXPECT_NE(first.find(std::string(65, 'A') + "\r\n" + std::string(65, 'A') + "\r\n"), std::string::npos)
      << "130 characters in two pieces";
  EXPECT_NE(first.find("(2048 Bit)"), std::string::npos);
  EXPECT_EQ(Str(reader.GetElementAt("<protocol><chapter><caption>", chapters)), "") << "past the last chapter";
}

TEST(ProtocolXml, OneRecordUnnumberedNoRecordStillWhole) {
  CqemReportData data;
  data.WriteXml(CqemString());
  ExpectValid(Saved(data.GetXml(), "none.xml"));
  CqemProtocolReader reader;
  ASSERT_TRUE(reader.SetText(data.GetXml().GetText()));
  EXPECT_EQ(reader.GetChapterCount(), 4);
  EXPECT_EQ(Str(reader.GetElementAt("<protocol><chapter><caption>", 3)), "Signatur:");

  data.AddSignature(Signature("Erika"));
  data.SetLanguage(1);
  data.WriteXml(CqemString(kQemOutputXmlTemplate));
  const std::string xml = Str(data.GetXml());
  ExpectValid(Saved(data.GetXml(), "one.xml"));
  EXPECT_NE(xml.find("<caption>Signature Information:</caption>"), std::string::npos) << "one record: no mark";
  for (const char* placeholder : {"%VERIFICATIONTIME%", "%SIGNINGTIME%", "%DATAHASHALG%", "%DATAHASHVALUE%", "%SIGNATUREALG%"})
    EXPECT_NE(xml.find(placeholder), std::string::npos) << placeholder;
  EXPECT_EQ(xml.find("%VERIFICATIONREFERENCETIME%"), std::string::npos) << "no reference time";
}

TEST(ProtocolReader, PathsOccurrencesAndFragments) {
  CqemProtocolReader reader;
  EXPECT_FALSE(reader.SetText("<protocol><chapter>"));
  EXPECT_EQ(reader.GetChapterCount(), 0);
  ASSERT_TRUE(reader.SetText("<protocol><chapter><caption>only</caption></chapter></protocol></?xml>"));
  EXPECT_EQ(reader.GetChapterCount(), 1) << "the walk's bound for a single chapter";
  EXPECT_EQ(Str(reader.GetElementAt("<protocol><chapter><caption>", 3)), "only");
  EXPECT_EQ(Str(CqemProtocolReader::ElementContent("text", "x<text>abc")), "abc");
  EXPECT_EQ(Str(CqemProtocolReader::ElementContent("text", "no tag")), "");
}

}  // namespace
