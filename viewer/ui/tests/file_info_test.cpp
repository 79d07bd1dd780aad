// The file information dialog's texts: sizes, a document in shared memory, TIFF page counts,
// a PDF's summary and the hidden name of a temporary file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <map>
#include <string>

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>

#include "pdf/view/view_document.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/files.h"
#include "viewer/ui/file_info_dialog.h"

namespace {

// Answers an id with "T" and its number, so an expected string such as "T1006" shows which text
// BuildFileInfo picked; ids 1008 and 1135 keep a %1 for a count to be filled in. The tests set up
// a FileInfoFacts, hand it to BuildFileInfo with this loader and compare the texts that come back;
// the dialog test then builds the window from such texts.
std::string InfoText(UINT id) {
  if (id == 1008 || id == 1135) return "%1 Seiten";
  return "T" + std::to_string(id);
}

TEST(FileInfoTexts, FileSizesAndName) {
  // The sizes probe the units: 1024 stays in bytes without a thousands dot, 1025 / 1024 rounds to
  // 1,0 kByte, and 98765432 / 1048576 rounds to 94,2 MByte.
  const std::pair<std::size_t, const char*> kFileSizes[] = {
      {1024, "1024 Byte"}, {1025, "1,0 kByte (1.025 Byte)"}, {98765432, "94,2 MByte (98.765.432 Byte)"}};
  for (const auto& [size, shown] : kFileSizes) {
    const std::string path = qem::testing::FreshTempPath("sized.txt").string();
    qem::testing::WriteWholeFile(path, std::string(size, 'a'));
    const auto texts = qem::viewer::BuildFileInfo({path}, InfoText);
    EXPECT_EQ(texts.size, shown);
    EXPECT_EQ(texts.name, std::filesystem::path(path).filename().string());
    // The date depends on when the test runs, so its length is compared and not its value.
    EXPECT_EQ(texts.date.size(), 19u) << texts.date;
    EXPECT_FALSE(texts.fileError);
    EXPECT_EQ(texts.summary, "T1006");
  }
  qem::viewer::FileInfoFacts hidden{qem::testing::FreshTempPath("x.txt").string()};
  qem::testing::WriteWholeFile(hidden.path, "x");
  // This flag puts text 1164 in place of the name, signedFlag turns T1006 into T1005, and the
  // message follows on a line of its own.
  hidden.noRecentList = true;
  hidden.signedFlag = true;
  hidden.message = "Hinweis";
  const auto texts = qem::viewer::BuildFileInfo(hidden, InfoText);
  EXPECT_EQ(texts.name, "< T1164 >");
  EXPECT_EQ(texts.summary, "T1005\nHinweis");
  // A path that can't be read still yields printable texts, with fileError set beside them.
  const auto missing = qem::viewer::BuildFileInfo({"/nonexistent/file.txt"}, InfoText);
  EXPECT_TRUE(missing.fileError);
  EXPECT_EQ(missing.date, "-");
  EXPECT_EQ(missing.size, "0 Byte");
}

TEST(FileInfoTexts, SharedMemoryAndTiffPages) {
  // The expected time is fixed, so the time zone must be too; tzset makes the C library take up
  // the new TZ before the date is formatted.
  setenv("TZ", "UTC", 1);
  tzset();
  qem::viewer::FileInfoFacts shared;
  shared.sharedPresent = true;
  shared.sharedSize = 5000;
  shared.now = 1710498600;  // 15.03.2024 10:30 UTC
  const auto texts = qem::viewer::BuildFileInfo(shared, InfoText);
  EXPECT_EQ(texts.date, "15.03.2024 10:30");
  EXPECT_EQ(texts.name, qem::viewer::kSharedMemoryName);
  EXPECT_EQ(texts.size, "4,9 kByte (5.000 Byte)");
  // One page has a text of its own (1007), more pages fill the %1 of text 1008.
  for (const auto& [pages, summary] : {std::pair<int, const char*>{1, "T1006\nT1007\n"}, {3, "T1006\n3 Seiten\n"}}) {
    qem::viewer::FileInfoFacts tiff;
    tiff.tiffPages = pages;
    EXPECT_EQ(qem::viewer::BuildFileInfo(tiff, InfoText).summary, summary);
  }
  qem::viewer::FileInfoFacts text;
  text.tiffPages = 1;
  text.plainText = true;
  EXPECT_EQ(qem::viewer::BuildFileInfo(text, InfoText).summary, "T1006") << "plain text has no TIFF pages";
}

TEST(FileInfoTexts, PdfSummaryFromTheReader) {
  const std::string pdf =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 "
      ">>\nendobj\n3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>\nendobj\n";
  std::string bytes = pdf;
  const std::size_t xref = bytes.size();
  char row[32];
  bytes += "xref\n0 4\n0000000000 65535 f \n";
  std::size_t at = 0;
  for (int object = 1; object <= 3; ++object) {
    // Each search starts at the previous hit and asks for "obj", so references such as "2 0 R"
    // don't match. Object 1 follows the 9 bytes of the header line, which gives the row
    // "0000000009 00000 n ". A row must be exactly 20 bytes long, line end included.
    at = pdf.find(std::to_string(object) + " 0 obj", at);
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", at);
    bytes += row;
  }
  bytes += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  const std::string path = qem::testing::FreshTempPath("one.pdf").string();
  qem::testing::WriteWholeFile(path, bytes);
  CPDFViewDoc reader;
  ASSERT_EQ(reader.Load(path), CPDFViewDoc::kLoaded);
  qem::viewer::FileInfoFacts facts{path};
  // The facts hold a plain pointer, so the reader has to outlive the call below.
  facts.pdf = &reader;
  facts.signedFlag = true;  // the reader's answer counts for a PDF
  EXPECT_EQ(qem::viewer::BuildFileInfo(facts, InfoText).summary, "T1006\nT1134\nT1138\n\n");
}

}  // namespace

namespace {

class FileInfoDialogTest : public QtTest {};

// The four labels end in a colon, which is how the dialog test tells a label from a value.
std::string GermanInfoText(UINT id) {
  switch (id) {
    case 1001: return "Datei:";
    case 1002: return "Name:";
    case 1003: return "Datum:";
    case 1004: return "Größe:";
    default: return InfoText(id);
  }
}

// What a person reads: every text that ends in a colon has its value beside it, the file's
// name under "Name:", and "Datei" heads the rows.
TEST_F(FileInfoDialogTest, EveryLabelHasItsValueAndTheFileHeadsItsRows) {
  const std::string path = qem::testing::TempPath("scan.tif");
  qem::testing::WriteWholeFile(path, std::string(2048, 'a'));
  qem::viewer::FileInfoFacts facts{path};
  facts.tiffPages = 1;
  CDlgFileInfo dialog(qem::viewer::BuildFileInfo(facts, GermanInfoText), GermanInfoText);
  std::map<QString, QString> rows;
  for (QFormLayout* form : dialog.findChildren<QFormLayout*>())
    for (int i = 0; i < form->rowCount(); ++i) {
      QLayoutItem* label = form->itemAt(i, QFormLayout::LabelRole);
      QLayoutItem* field = form->itemAt(i, QFormLayout::FieldRole);
      ASSERT_TRUE(label && field);
      rows[qobject_cast<QLabel*>(label->widget())->text()] = qobject_cast<QLabel*>(field->widget())->text();
    }
  // This goes over the labels of the whole dialog, so a caption placed outside a form row is found
  // as well.
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    if (!label->text().endsWith(QLatin1Char(':'))) continue;
    SCOPED_TRACE(label->text().toStdString());
    // The count must be checked first, because operator[] would insert an empty value for a
    // missing label.
    ASSERT_EQ(rows.count(label->text()), 1u) << "a label without a value beside it";
    EXPECT_FALSE(rows[label->text()].isEmpty());
  }
  EXPECT_EQ(rows[QStringLiteral("Name:")].toStdString(), "scan.tif");
  const auto frames = dialog.findChildren<QGroupBox*>();
  ASSERT_EQ(frames.size(), 1);
  EXPECT_EQ(frames.front()->title(), QStringLiteral("Datei"));
  EXPECT_EQ(dialog.Summary()->text(), QStringLiteral("T1006\nT1007\n"));
}

}  // namespace
