// The PDF report as files: Preflight, qpdf --check and poppler read what the writer wrote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>

#include "report/pdf_report_writer.h"
#include "report/report_parts.h"
#include "report/tests/pdf_checks.h"
#include "testing/files.h"

namespace {

using qem::testing::TempFolder;

// A protocol of chapters: caption, label, bookmark and text each.
struct PdfChapter {
  std::string caption, label, bookmark, text;
};

std::string PdfProtocol(const std::vector<PdfChapter>& chapters, const std::string& result = "y",
                        const std::string& title = "") {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><protocol><title>" + title + "</title><result>" +
                    result + "</result>";
  for (const PdfChapter& c : chapters)
    xml += "<chapter><caption>" + c.caption + "</caption><label>" + c.label + "</label><bookmark>" + c.bookmark +
           "</bookmark><indent>0</indent><text>" + c.text + "</text></chapter>";
  return xml + "</protocol></?xml>";
}

const CqemReportParts& PdfParts() {
  static CqemReportParts parts = [] {
    CqemReportParts loaded;
    loaded.Load();
    return loaded;
  }();
  return parts;
}

std::string WriteReport(CqemPdfReportWriter& writer, const std::string& path, const std::string& xml) {
  writer.Begin(path);
  writer.Build(xml, true, PdfParts(), "Erika Müller");
  EXPECT_TRUE(writer.Write(path));
  return path;
}

const std::vector<PdfChapter> kPdfThreeChapters = {
    {"Übersicht", "top", "Übersicht", "Größe: 5 € für Jürgen Weiß, Bär\nSiehe #LINK#sig#die Signatur#LINK# unten."},
    {"Signatur 1", "sig", "Signatur", "Signatory: Max Mustermann (Test) a\\b"},
    {"Zertifikat", "", "", "Ausgestellt von Test-CA"}};

TEST(PdfReport, ThreeChaptersAreValidPdfA1bWithLinksFontsAndOutline) {
  TempFolder folder("pdf_three");
  CqemPdfReportWriter writer;
  const std::string file = WriteReport(writer, folder.File("report.pdf"), PdfProtocol(kPdfThreeChapters));

  const auto preflight = report_test::RunPreflight(file);
  EXPECT_EQ(preflight.exitCode, 0) << preflight.output;
  EXPECT_NE(preflight.output.find("is a valid PDF/A-1b file"), std::string::npos) << preflight.output;
  const auto check = report_test::Tool("qpdf", "--check", file);
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;

  const auto plain = qem::testing::RunCommand({"pdftotext", "-enc", "UTF-8", file, "-"});
  for (const char* word : {"ä", "ß", "€", "Max Mustermann", "Varentek Prüfprotokoll", "die Signatur unten", "a\\b"})
    EXPECT_NE(plain.output.find(word), std::string::npos) << word << "\n" << plain.output;
  EXPECT_EQ(plain.output.find("#LINK#"), std::string::npos);

  const auto fonts = report_test::Tool("pdffonts", "", file);
  EXPECT_EQ(fonts.exitCode, 0);
  const std::regex embedded(R"(TrueType\s+WinAnsi\s+yes\s+yes)");
  EXPECT_EQ(std::distance(std::sregex_iterator(fonts.output.begin(), fonts.output.end(), embedded),
                          std::sregex_iterator()),
            2)
      << fonts.output;

  // The link leads to the caption "Signatur 1" on page 1; the outline names the two bookmarks.
  const std::string bytes = qem::testing::ReadWholeFile(file);
  EXPECT_NE(bytes.find("/Subtype/Link"), std::string::npos);
  EXPECT_NE(bytes.find("/D[2 0 R/FitH"), std::string::npos);
  const auto outline = qem::testing::RunCommand({"qpdf", "--json", "--json-key=outlines", file});
  EXPECT_NE(outline.output.find("Signatur"), std::string::npos) << outline.output;
  EXPECT_NE(outline.output.find("Übersicht"), std::string::npos) << outline.output;
  const auto dests = report_test::Tool("pdfinfo", "-dests", file);
  EXPECT_NE(dests.output.find("section.1"), std::string::npos) << dests.output;
  EXPECT_NE(dests.output.find("section.2"), std::string::npos) << dests.output;
}

}  // namespace
