// The protocol XML: written from report data, checked by xmllint against the schema of the
// element table, and read back by the protocol reader.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "report/protocol_reader.h"
#include "report/report_input.h"
#include "report/report_data.h"
#include "report/report_ids.h"
#include "testing/attribute_certificate.h"
#include "testing/bytes.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::ToStd;

using qem::testing::RunCommand;


// Fills a complete signature record for the tests to pass to AddSignature. WriteXml then builds
// the document and GetXml yields it. The same text goes two ways: through Saved and ExpectValid to
// the schema, and to CqemProtocolReader, which has to give the values back unescaped. The fields
// other than the signatory are fixed, so a test can search for them in the output; the hash
// value's 130 characters make two lines of 65.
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
  std::string text = ToStd(xml);
  // The end mark is no well-formed XML, so xmllint would refuse the document with it. The last
  // occurrence is taken, and everything from there on is cut; a text without the mark is written
  // as it is.
  const size_t mark = text.rfind(kQemProtocolEndMark);
  if (mark != std::string::npos) text.erase(mark);
  const std::string path = qem::testing::TempPath(name);
  qem::testing::WriteWholeFile(path, text);
  return path;
}

// Exit code 0 means both well-formed and valid against the schema. --noout keeps the document
// itself out of the output, which leaves the diagnostics for the failure message. A failure does
// not end the calling test.
void ExpectValid(const std::string& path) {
  const auto checked = RunCommand({"xmllint", "--noout", "--schema", QEM_REPORT_SCHEMA, path});
  EXPECT_EQ(checked.exitCode, 0) << checked.output;
}

TEST(ProtocolXml, MarkupInValuesSurvivesWriterSchemaAndReader) {
  CqemReportData data;
  // The value holds the characters XML must escape and a letter of more than one byte, so both
  // escaping and encoding are exercised.
  data.m_header.m_fileName.SetText("/tmp/A<B & C>ä.pdf");
  // The value looks like an element the reader searches for. Written unescaped, it would open a
  // second text element inside the chapter.
  data.m_header.m_signatureDescription.SetText("Zertifizierungsunterschrift: <text>x</text>");
  data.m_environment.m_texts[2].SetText("user & co");
  data.AddSignature(Signature("A<B & C> Müller"));
  data.AddSignature(Signature("Erika <text>"));
  data.WriteXml(CqemString());
  const std::string xml = ToStd(data.GetXml());
  // The last 18 characters are 11 of "</protocol>" and 7 of the end mark "</?xml>", so nothing may
  // stand between or after them.
  EXPECT_EQ(xml.substr(xml.size() - 18), "</protocol></?xml>");
  EXPECT_EQ(xml.find("%AttrInfo"), std::string::npos);
  EXPECT_NE(xml.find("Informationen zur Signatur(1) :"), std::string::npos) << "two records: numbered";
  ExpectValid(Saved(data.GetXml(), "two.xml"));

  CqemProtocolReader reader;
  // The reader gets the text with its end mark, unlike xmllint. The lookups below depend on a
  // loaded text, hence the ASSERT.
  ASSERT_TRUE(reader.SetText(xml.c_str()));
  // No result was set on the header, so this is the letter a fresh header carries.
  EXPECT_EQ(ToStd(reader.GetElement("<protocol><result>")), "c");
  const LONG chapters = reader.GetChapterCount();
  EXPECT_EQ(chapters, 4 + 2 * 2) << "document, environment, summary, heading, 2 x (signature, certificate)";
  // Occurrences count from 0, and the index applies to the chapters: 0 is the document chapter.
  const std::string document = ToStd(reader.GetElementAt("<protocol><chapter><text>", 0));
  EXPECT_NE(document.find("- Datei: /tmp/A<B & C>ä.pdf\r\n"), std::string::npos) << "a blank after the label's colon";
  // The description's own words before its colon do not appear between the label and the value.
  // The second blank is the one that followed that colon.
  EXPECT_NE(document.find("Unterschrift:  <text>x</text>"), std::string::npos) << document;
  // Chapters 0 to 3 are the fixed ones, so 4 is the first signature, 5 its certificate, and 6 and
  // 7 belong to the second signature.
  const std::string first = ToStd(reader.GetElementAt("<protocol><chapter><text>", 4));
  EXPECT_NE(first.find("- Unterzeichner: A<B & C> Müller\r\n"), std::string::npos) << first;
  EXPECT_NE(first.find(std::string(65, 'A') + "\r\n" + std::string(65, 'A') + "\r\n"), std::string::npos)
      << "130 characters in two pieces";
  EXPECT_NE(first.find("(2048 Bit)"), std::string::npos);
  EXPECT_EQ(ToStd(reader.GetElementAt("<protocol><chapter><caption>", chapters)), "") << "past the last chapter";
}

// One data object is written twice, first without a record in German and then with one record in
// English, so the second document also shows that the first leaves nothing behind in it.
TEST(ProtocolXml, OneRecordUnnumberedNoRecordStillWhole) {
  CqemReportData data;
  data.WriteXml(CqemString());
  ExpectValid(Saved(data.GetXml(), "none.xml"));
  CqemProtocolReader reader;
  ASSERT_TRUE(reader.SetText(data.GetXml().GetText()));
  EXPECT_EQ(reader.GetChapterCount(), 4);
  // The heading chapter is there although no signature follows it, at index 3 as the last of the
  // four.
  EXPECT_EQ(ToStd(reader.GetElementAt("<protocol><chapter><caption>", 3)), "Signatur:");

  data.AddSignature(Signature("Erika"));
  data.SetLanguage(1);
  // With this template the document keeps the placeholders checked below in place of the values;
  // an empty argument, as above, fills the values in. The schema has to accept both forms.
  data.WriteXml(CqemString(kQemOutputXmlTemplate));
  const std::string xml = ToStd(data.GetXml());
  ExpectValid(Saved(data.GetXml(), "one.xml"));
  EXPECT_NE(xml.find("<caption>Signature Information:</caption>"), std::string::npos) << "one record: no mark";
  // The carriage return is written as a character reference because an XML parser turns a raw one
  // into a line feed, and the reader's text would lose it.
  EXPECT_NE(xml.find("- Signatory: Erika&#13;"), std::string::npos) << "a blank after the English label's colon too";
  for (const char* placeholder : {"%VERIFICATIONTIME%", "%SIGNINGTIME%", "%DATAHASHALG%", "%DATAHASHVALUE%", "%SIGNATUREALG%"})
    EXPECT_NE(xml.find(placeholder), std::string::npos) << placeholder;
  EXPECT_EQ(xml.find("%VERIFICATIONREFERENCETIME%"), std::string::npos) << "no reference time";
}

// Covers the reader on small texts written by hand, without the writer. A refused text has to
// leave it with zero chapters, not with a partly loaded document.
TEST(ProtocolReader, PathsOccurrencesAndFragments) {
  CqemProtocolReader reader;
  EXPECT_FALSE(reader.SetText("<protocol><chapter>"));
  EXPECT_EQ(reader.GetChapterCount(), 0);
  ASSERT_TRUE(reader.SetText("<protocol><chapter><caption>only</caption></chapter></protocol></?xml>"));
  EXPECT_EQ(reader.GetChapterCount(), 1) << "the walk's bound for a single chapter";
  // With a single chapter the index does not limit the lookup: 3 still finds it. With several
  // chapters an index past the last gives an empty text.
  EXPECT_EQ(ToStd(reader.GetElementAt("<protocol><chapter><caption>", 3)), "only");
  // An element without its closing tag runs to the end of the text, and what stands before the
  // opening tag is skipped.
  EXPECT_EQ(ToStd(CqemProtocolReader::ElementContent("text", "x<text>abc")), "abc");
  EXPECT_EQ(ToStd(CqemProtocolReader::ElementContent("text", "no tag")), "");
}

// Kind-2 evidence: the signed attributes with an attribute certificate (2.5.4.58) and the
// restriction 1.3.36.8.3.15.
TEST(ProtocolXml, AttributeCertificateChapters) {
  // Builds the signed attributes by hand around the test signer's issuer and serial number, then
  // follows them from the evidence into the chapters.
  CqemString issuer, serial;
  CqemCertificate signer;
  signer.m_der.SetText(qem::testing::ReadPkiText(qem::testing::kSignerCert).c_str());
  ASSERT_TRUE(CqemSucceeded(signer.Decode()));
  // The issuer name is binary and may hold zero bytes, so the string is made from pointer and
  // length; the serial number is treated alike.
  const std::string name(reinterpret_cast<const char*>(signer.m_issuerName.GetData()), signer.m_issuerName.GetLength());
  const std::string number(reinterpret_cast<const char*>(signer.m_serialNumber.GetData()), signer.m_serialNumber.GetLength());
  // Each attribute is a SEQUENCE (0x30) of an object identifier (0x06) and a SET of values (0x31).
  // The first byte of an identifier packs two numbers as 40 * a + b: 0x55 is 85, thus 2.5, and
  // 0x2B is 43, thus 1.3. The second attribute's value is a UTF-8 string (0x0C).
  const std::string attributes =
      qem::testing::Tlv(0x30, qem::testing::Tlv(0x06, "\x55\x04\x3A") +
                                  qem::testing::Tlv(0x31, qem::testing::AttributeCertificate(name, number, "\x07"))) +
      qem::testing::Tlv(0x30, qem::testing::Tlv(0x06, "\x2B\x24\x08\x03\x0F") +
                                  qem::testing::Tlv(0x31, qem::testing::Tlv(0x0C, "Nur Angebote")));
  CqemString bytes, base64;
  ASSERT_EQ(bytes.SetBytes(attributes.data(), static_cast<DWORD>(attributes.size())), 1u);
  ASSERT_EQ(base64.Base64Encode(bytes), 1u);
  // This check takes the raw bytes, whereas SetData below takes their Base64 form.
  EXPECT_TRUE(CqemReportInput::HasAttribute1042(bytes));
  CqemReportData data;
  CqemReportSignature s = Signature("Erika");
  // The kind has to be set before SetData, which judges the data by it and refuses a fresh
  // record's kind.
  s.m_attributeCertificate.m_lKind = kQemEvidenceAttributeCertificate;
  s.m_attributeCertificate.m_bPresent = 1;
  s.m_attributeCertificate.m_label.SetText("marke0");
  ASSERT_TRUE(s.m_attributeCertificate.SetData(base64));
  data.AddSignature(s);
  data.WriteXml(CqemString());
  const std::string xml = ToStd(data.GetXml());
  ExpectValid(Saved(data.GetXml(), "attribute.xml"));
  // The link names the label set above as its target, and its visible part ends inside the word,
  // so the closing mark splits "Attributzertifikat".
  EXPECT_NE(xml.find("- #LINK#marke0#Attributzerti#LINK#fikat vorhanden "), std::string::npos) << xml;
  EXPECT_NE(xml.find("<caption>Informationen zum gefundenen Attributzertifikat:</caption>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<caption>Allgemeine Informationen:</caption>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("%AttrInfo"), std::string::npos);

  CqemReportEvidence none;
  // The output starts filled; otherwise an empty one would not show that the call cleared it.
  CqemString out("kept");
  EXPECT_FALSE(data.WriteAttributeCertificateChapter(1, none, out));
  EXPECT_TRUE(out.IsEmpty()) << "the attribute-certificate writer empties its output";
}

}  // namespace
