// The page texts' button opening the table viewer on a page's runs: the runs the reader
// extracted, the font box hiding a font's runs, "Größer" changing the drawing and X<->Y twice
// restoring it; the scratch table deleted afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <cmath>
#include <regex>
#include <filesystem>
#include <string>
#include <thread>

#include "pdf/view/view_document.h"
#include "pdf/kit/view_extract.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/command.h"
#include "testing/files.h"
#include "viewer/qemCSVViewer/csv_model.h"
#include "viewer/qemCSVViewer/table_view.h"
#include "viewer/qemCSVViewer/check_list.h"
#include "viewer/qemCSVViewer/table_viewer_dialog.h"
#include "viewer/ui/pdf_prop_dialog.h"
#include "viewer/ui/pdf_properties.h"
#include "viewer/doc/temp_files.h"

namespace {

std::string TableSheetText(UINT id) {
  if (id == 1179) return "Seite %1";
  return "T" + std::to_string(id);
}

bool PumpTableUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 20000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

int TableBlackPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qGray(image.pixel(x, y)) < 128;
  return count;
}

std::string TwoFontPdf() {
  const std::string page =
      "BT /F1 12 Tf 72 700 Td (Angebot) Tj ET BT /F2 12 Tf 72 650 Td (Preis) Tj ET";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R /F2 6 "
      "0 R >> >> >>",
      "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"};
  std::string out = "%PDF-1.4\n";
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

class PageTextTableTest : public QtTest {};

TEST_F(PageTextTableTest, ButtonShowsThePagesRunsInTheTableViewer) {
  const std::string path = qem::testing::FreshTempPath("two-fonts.pdf").string();
  qem::testing::WriteWholeFile(path, TwoFontPdf());
  CPDFViewDoc doc;
  CPDFViewDoc::Host host;
  host.loadText = TableSheetText;
  doc.SetHost(std::move(host));
  ASSERT_EQ(doc.Load(path), CPDFViewDoc::kLoaded);
  ASSERT_TRUE(CPDFViewExtract::Instance().Open(path, ""));
  qem::viewer::PdfPropertyPage texts;
  for (const auto& page : qem::viewer::BuildPdfPropertyPages(doc, TableSheetText))
    if (page.kind == qem::viewer::PdfPageKind::MultiText && page.button) texts = page;
  CPDFViewExtract::Instance().Close();
  ASSERT_EQ(texts.names, (std::vector<std::string>{"Seite 1"}));

  CPagePdfMultiText page(texts);
  EXPECT_FALSE(page.TableButton()->isHidden());
  ASSERT_TRUE(page.TableButton()->isEnabled());
  bool ran = false;
  page.m_beforeTable = [&](qemCSVViewer& viewer) {
    QTimer::singleShot(0, &viewer, [&] {
      ran = true;
      qemCSVDraw* view = viewer.View();
      ASSERT_TRUE(PumpTableUntil([&] { return view->IsLoaded(); }));
      const CqemCSV& model = CqemCSV::Instance();
      ASSERT_EQ(model.PageCount(), 1);
      std::vector<std::string> words;
      for (const CqemCSVItem& item : model.Pages()[0].items) words.push_back(item.text);
      EXPECT_EQ(words, (std::vector<std::string>{"Preis", "Angebot"})) << "bottom up, as the data's y grows";
      // The runs stand where pdftotext -bbox finds the words (its y axis grows downwards).
      const qem::testing::CommandResult peer = qem::testing::RunCommand({"pdftotext", "-bbox", path, "-"});
      ASSERT_EQ(peer.exitCode, 0) << peer.output;
      const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
      int matched = 0;
      for (auto it = std::sregex_iterator(peer.output.begin(), peer.output.end(), word); it != std::sregex_iterator();
           ++it) {
        for (const CqemCSVItem& item : model.Pages()[0].items) {
          if (item.text != (*it)[5].str()) continue;
          ++matched;
          EXPECT_NEAR(item.x, std::stod((*it)[1].str()), 1.0) << item.text;
          EXPECT_NEAR(item.y, 842.0 - std::stod((*it)[4].str()), 1.0) << item.text;
        }
      }
      EXPECT_EQ(matched, 2) << peer.output;
      ASSERT_EQ(viewer.FontList()->Items().size(), 2u);
      const QImage first = view->PageImage();
      // A font unchecked hides its runs.
      // The font box opens its drop-down; a click on the second row's box toggles that font.
      auto* fontBox = viewer.findChild<qemComboBox*>(QString::number(qemCSVViewer::kIdFontBox));
      ASSERT_NE(fontBox, nullptr);
      fontBox->Toggle();
      ASSERT_EQ(qemComboBox::OpenDropDown(), viewer.FontList());
      const QPoint secondBox(qemListBox::kBoxLeft + 5, qemListBox::kRowHeight + 10);
      const auto clickBox = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(secondBox), viewer.FontList()->mapToGlobal(QPointF(secondBox)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewer.FontList(), &press);
      };
      clickBox();
      EXPECT_FALSE(viewer.FontList()->Items()[1].checked);
      EXPECT_LT(TableBlackPixels(view->PageImage()), TableBlackPixels(first));
      clickBox();
      EXPECT_EQ(view->PageImage(), first);
      // A press elsewhere in the viewer closes the drop-down.
      QMouseEvent elsewhere(QEvent::MouseButtonPress, QPointF(5, 5), viewer.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view, &elsewhere);
      EXPECT_EQ(qemComboBox::OpenDropDown(), nullptr);
      // X<->Y twice: the first drawing again.
      viewer.Button(qemCSVViewer::kIdSwap)->click();
      ASSERT_TRUE(PumpTableUntil([&] { return view->IsLoaded(); }));
      EXPECT_NE(view->PageImage(), first);
      viewer.Button(qemCSVViewer::kIdSwap)->click();
      ASSERT_TRUE(PumpTableUntil([&] { return view->IsLoaded(); }));
      EXPECT_EQ(view->PageImage(), first);
      viewer.Button(qemCSVViewer::kIdLarger)->click();
      EXPECT_NE(view->PageImage().size(), first.size());
      viewer.Button(qemCSVViewer::kIdSmaller)->click();
      EXPECT_EQ(view->PageImage(), first);
      viewer.reject();
    });
  };
  page.TableButton()->click();
  EXPECT_TRUE(ran);
  for (const std::string& name : TempFiles().Names()) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".csv") == 0) {
      EXPECT_FALSE(std::filesystem::exists(name)) << name;
    }
  }
}

}  // namespace
