// The PDF properties sheet's pages and texts built from the viewer's reader over files made here,
// the inventory read through the kit's extract library as the viewer loads it; the sheet itself
// offscreen in the staged German and English texts.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "pdf/view/view_document.h"
#include "pdf/kit/view_extract.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/desktop/private_locale.h"
#include "testing/files.h"
#include "viewer/ui/pdf_prop_dialog.h"
#include "viewer/ui/pdf_properties.h"
#include "viewer/ui/tests/staged_texts.h"

namespace {

using qem::viewer::PdfPageKind;

std::string SheetText(UINT id) {
  if (id == 1135) return "%1 Seiten";
  if (id == 1179) return "Seite %1";
  if (id == 1183) return "%1 Bilder";
  return "T" + std::to_string(id);
}

// A PDF of the objects after the header and the comment lines.
std::string SheetPdf(const std::vector<std::string>& objects, const std::string& comments) {
  std::string out = "%PDF-1.4\n" + comments;
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t offset : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out += entry;
  }
  return out + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
}

std::string PlainPdf() {
  const std::string page = "BT /F1 12 Tf 72 700 Td (Angebot) Tj ET";
  return SheetPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 "
                   "0 R >> >> >>",
                   "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "\nendstream",
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                  "%\xE2\xE3\xCF\xD3\n");
}

// JavaScript, a comment of another length, an image and an annotation on the second page.
std::string FullPdf() {
  const std::string page = "q 10 0 0 10 0 0 cm /Im1 Do Q BT /F1 12 Tf 72 700 Td (Angebot) Tj ET";
  const std::string pixels(4, '\x7f');
  return SheetPdf(
      {"<< /Type /Catalog /Pages 2 0 R /OpenAction << /S /JavaScript /JS (app.alert\\(1\\)) >> >>",
       "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
       "/XObject << /Im1 6 0 R >> >> >>",
       "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "\nendstream",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
       "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 4 "
       ">>\nstream\n" + pixels + "\nendstream",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [8 0 R] >>",
       "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (Notiz) >>"},
      "%\xE2\xE3\xCF\xD3\n%von Hand gemacht\n");
}

struct SheetReader {
  CPDFViewDoc doc;
  explicit SheetReader(const std::string& bytes,
                       std::function<std::string(UINT)> texts = SheetText) {
    const std::string path = qem::testing::FreshTempPath("sheet.pdf").string();
    qem::testing::WriteWholeFile(path, bytes);
    CPDFViewDoc::Host host;
    host.loadText = std::move(texts);
    doc.SetHost(std::move(host));
    EXPECT_EQ(doc.Load(path), CPDFViewDoc::kLoaded);
    EXPECT_TRUE(CPDFViewExtract::Instance().Open(path, ""));
  }
  ~SheetReader() { CPDFViewExtract::Instance().Close(); }
};

std::vector<PdfPageKind> KindsOf(const std::vector<qem::viewer::PdfPropertyPage>& pages) {
  std::vector<PdfPageKind> kinds;
  for (const auto& page : pages) kinds.push_back(page.kind);
  return kinds;
}

TEST(PdfPropertySheet, AllEightPagesInTheirOrder) {
  SheetReader r(FullPdf());
  const auto pages = qem::viewer::BuildPdfPropertyPages(r.doc, SheetText);
  ASSERT_EQ(KindsOf(pages), (std::vector<PdfPageKind>{PdfPageKind::General, PdfPageKind::Script, PdfPageKind::AnyText,
                                                       PdfPageKind::Images, PdfPageKind::MultiText,
                                                       PdfPageKind::MultiText, PdfPageKind::MultiText,
                                                       PdfPageKind::TabbedText}));
  EXPECT_EQ(pages[2].tabCaption, 1181u);
  EXPECT_EQ(pages[2].caption, "T1180");
  // Comments: all of them first, then one entry per comment.
  EXPECT_EQ(pages[4].tabCaption, 1191u);
  ASSERT_EQ(pages[4].names.size(), 5u);
  EXPECT_EQ(pages[4].names[0], "T1194");
  EXPECT_EQ(pages[4].values[0], "%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n%von Hand gemacht\r\n%%EOF");
  EXPECT_EQ(pages[4].values[2], "%\xE2\xE3\xCF\xD3");
  EXPECT_FALSE(pages[4].button);
  // Page texts with their tables; the second page has none.
  EXPECT_EQ(pages[5].tabCaption, 1196u);
  EXPECT_TRUE(pages[5].button);
  EXPECT_EQ(pages[5].names, (std::vector<std::string>{"Seite 1", "Seite 2"}));
  EXPECT_EQ(pages[5].values[0], "Angebot");
  ASSERT_EQ(pages[5].data.size(), 2u);
  EXPECT_EQ(pages[5].data[0].rfind("1, 72.00, ", 0), 0u) << pages[5].data[0];
  EXPECT_EQ(pages[5].data[1], "");
  EXPECT_EQ(pages[6].tabCaption, 1198u);
  EXPECT_EQ(pages[6].values, (std::vector<std::string>{"Notiz"}));
  // Fonts: one category, its description lines coded '0'.
  EXPECT_EQ(pages[7].categories, (std::vector<std::string>{"Helvetica"}));
  EXPECT_EQ(pages[7].codes, std::string(7, '0'));
  EXPECT_EQ(pages[7].names.size(), 7u);
  EXPECT_EQ(pages[7].values[0], "Helvetica");
}

TEST(PdfPropertySheet, PlainPdfHasTheFourPagesAlwaysThere) {
  SheetReader r(PlainPdf());
  const auto pages = qem::viewer::BuildPdfPropertyPages(r.doc, SheetText);
  EXPECT_EQ(KindsOf(pages), (std::vector<PdfPageKind>{PdfPageKind::General, PdfPageKind::AnyText,
                                                       PdfPageKind::MultiText, PdfPageKind::TabbedText}));
}

TEST(PdfPropertySheet, FileSizes) {
  const std::pair<std::int64_t, const char*> kSizes[] = {
      {0, "0 Byte"},
      {1023, "1023 Byte"},
      {1024, "1024 Byte"},
      {1025, "1,0 kByte (1.025 Byte)"},
      {2048, "2,0 kByte (2.048 Byte)"},
      {1048576, "1024,0 kByte (1.048.576 Byte)"},
      {1048577, "1,0 MByte (1.048.577 Byte)"},
      {2500000, "2,4 MByte (2.500.000 Byte)"},
      {0x40000001LL, "1,0 GByte (1.073.741.825 Byte)"},
      {5000000000LL, "4,7 GByte (5.000.000.000 Byte)"},
  };
  // The sheet's German texts under the C locale as under the user's German one.
  for (const char* name : {"C.UTF-8", "de_DE.UTF-8"}) {
    const qem::testing::ProcessLocale locale(name);
    ASSERT_TRUE(locale.Active()) << name << ": no such locale and localedef could not make one";
    for (const auto& [size, text] : kSizes) EXPECT_EQ(qem::viewer::FormatFileSize(size), text) << name << " " << size;
  }
}

TEST(PdfPropertySheet, GeneralText) {
  SheetReader r(FullPdf());
  const std::string text = qem::viewer::BuildPdfGeneralText(r.doc, {true, false, ""}, SheetText);
  EXPECT_EQ(text.rfind("T1006\r\n2 Seiten\r\nT1138\r\n\r\nT1221\r\n\r\n________________________\r\n\r\nT1200\r\n"
                       "T1201:   1.4\r\n",
                       0),
            0u)
      << text;
  EXPECT_EQ(text.find("\r\n\r\n\r\n"), std::string::npos);
  const std::string unread = qem::viewer::BuildPdfGeneralText(r.doc, {false, false, ""}, SheetText);
  EXPECT_EQ(unread.rfind("\r\n\r\nT1221\r\n\r\n", 0), 0u) << unread;
  const std::string withMessage = qem::viewer::BuildPdfGeneralText(r.doc, {true, false, "Hinweis"}, SheetText);
  EXPECT_NE(withMessage.find("T1138\r\n\r\nHinweis\r\n\r\nT1221"), std::string::npos) << withMessage;
}

class PdfPropertySheetShown : public QtTest {};

// A PDF without document information: the sheet in each language names its tabs, the fonts
// table's columns and the page texts' button, and says that no dates are given.
TEST_F(PdfPropertySheetShown, TabsColumnsAndMissingDatesInTheChosenLanguage) {
  struct Language {
    const char* module;
    const char* general;
    const char* property;
    const char* value;
    const char* table;
    const char* created;
    const char* modified;
  };
  const Language kLanguages[] = {
      {"deuView.so", "Allgemein", "Eigenschaft", "Wert", "&Tabelle ...",
       "Erstellt:   nicht angegeben", "Ge\xC3\xA4ndert:   nicht angegeben"},
      {"engView.so", "General", "Property", "Value", "&Table ...", "Created:   not given",
       "Modified:   not given"},
  };
  for (const Language& l : kLanguages) {
    SCOPED_TRACE(l.module);
    const auto texts = viewer_test::StagedTexts(l.module);
    SheetReader r(PlainPdf(), texts);
    CDlgPdfProp sheet(r.doc, "angebot.pdf", {}, texts);
    QTabWidget* tabs = sheet.Tabs();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0).toStdString(), l.general);
    const std::string general =
        tabs->widget(0)->findChild<QPlainTextEdit*>()->toPlainText().toStdString();
    EXPECT_NE(general.find(l.created), std::string::npos) << general;
    EXPECT_NE(general.find(l.modified), std::string::npos) << general;
    EXPECT_EQ(general.find("1900"), std::string::npos) << general;
    const auto* fonts = tabs->widget(3)->findChild<QTableWidget*>();
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(fonts->horizontalHeaderItem(0)->text().toStdString(), l.property);
    EXPECT_EQ(fonts->horizontalHeaderItem(1)->text().toStdString(), l.value);
    EXPECT_GT(fonts->rowCount(), 0) << "Helvetica's lines";
    EXPECT_EQ(
        tabs->widget(2)->findChild<QPushButton*>(QStringLiteral("1051"))->text().toStdString(),
        l.table);
    for (int i = 0; i < tabs->count(); ++i) EXPECT_FALSE(tabs->tabText(i).isEmpty()) << i;
  }
}

}  // namespace
