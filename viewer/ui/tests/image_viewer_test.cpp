// The image viewer offscreen: navigation and its buttons, the digest check of each file, the
// zoom box and each image's own zoom, the grey, black-and-white and unprocessed views, the
// preview's centring; and the properties sheet's images page opening it on the PDF's images.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pdf/view/view_document.h"
#include "pdf/kit/view_extract.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/desktop/private_locale.h"
#include "testing/files.h"
#include "viewer/ui/image_viewer_dialog.h"
#include "viewer/ui/pdf_prop_dialog.h"
#include "viewer/doc/temp_files.h"
#include "viewer/ui/zoom_bar.h"

namespace {

// Supplies the viewer's texts: the caption template and the "no image" text are spelled out
// because the tests read them, other ids come back as "T" and the number. The tests write small
// PNG files with their digests, add them to a CDlgImageViewer and act on it from inside its modal
// loop through RunViewer. What they check is the preview's image, the caption, the zoom and the
// state of the buttons.
std::string ViewerText(UINT id) {
  if (id == CDlgImageViewer::kTextImageOf) return "Bild %1 von %2";
  if (id == CDlgImageViewer::kTextNoImage) return "Kein Bild";
  return "T" + std::to_string(id);
}

// An image file of one colour and its recorded digest.
struct ViewerImage {
  std::string path;
  std::string digest;
};

// The digest is taken right after saving, so a later change to the file no longer matches it. PNG
// loses nothing, which lets the tests compare pixels with the exact colour.
ViewerImage WriteViewerImage(const char* name, QColor colour, int width = 8, int height = 6) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  const std::string path = qem::testing::FreshTempPath(name).string();
  EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
  return {path, CDlgImageViewer::FileDigestText(path)};
}

// Runs the viewer; act runs once it is shown, then the viewer closes.
void RunViewer(CDlgImageViewer& viewer, const std::function<void()>& act) {
  // DoModal blocks, so the action is queued first and runs once the modal event loop turns.
  // Capturing by reference holds because DoModal returns only after the reject below. An ASSERT
  // that fails inside act leaves just act, and the viewer still closes.
  QTimer::singleShot(0, &viewer, [&] {
    act();
    viewer.reject();
  });
  viewer.DoModal();
}

// The states come in the order first, previous, next, last; the expected lists below rely on it.
std::vector<bool> NavState(const CDlgImageViewer& viewer) {
  std::vector<bool> state;
  for (UINT id : {CqemZoomBar::kIdFirst, CqemZoomBar::kIdPrevious, CqemZoomBar::kIdNext, CqemZoomBar::kIdLast})
    state.push_back(viewer.ZoomBar()->Button(id)->isEnabled());
  return state;
}

class ImageViewerTest : public QtTest {};

TEST_F(ImageViewerTest, NavigationButtonsAndCaptionFollowThePosition) {
  const ViewerImage red = WriteViewerImage("red.png", Qt::red);
  const ViewerImage blue = WriteViewerImage("blue.png", Qt::blue);
  {
    CDlgImageViewer one(ViewerText);
    // An image without a path or without a caption is refused and doesn't count: after these two
    // calls and the accepted one the caption still reads "1 von 1".
    EXPECT_FALSE(one.AddImage("", "leer", red.digest));
    EXPECT_FALSE(one.AddImage(red.path, "", red.digest));
    ASSERT_TRUE(one.AddImage(red.path, "Rot", red.digest));
    RunViewer(one, [&] {
      EXPECT_EQ(one.Caption()->text(), "Bild 1 von 1:  Rot");
      // A single image is both the first and the last, so no direction is left.
      EXPECT_EQ(NavState(one), (std::vector<bool>{false, false, false, false}));
    });
  }
  CDlgImageViewer two(ViewerText);
  two.AddImage(red.path, "Rot", red.digest);
  two.AddImage(blue.path, "Blau", blue.digest);
  RunViewer(two, [&] {
    EXPECT_EQ(NavState(two), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(two.Preview()->m_hDib.pixelColor(0, 0), QColor(Qt::red));
    two.ZoomBar()->Button(CqemZoomBar::kIdNext)->click();
    EXPECT_EQ(two.CurrentIndex(), 1);
    EXPECT_EQ(two.Caption()->text(), "Bild 2 von 2:  Blau");
    EXPECT_EQ(NavState(two), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(two.Preview()->m_hDib.pixelColor(0, 0), QColor(Qt::blue));
    // The next button is disabled here and a click on it would do nothing, so the handler is
    // called directly to test its own stop at the end. OnPrevious is tested the same way at index
    // 0.
    two.OnNext();
    EXPECT_EQ(two.CurrentIndex(), 1) << "next stops at the last image";
    two.ZoomBar()->Button(CqemZoomBar::kIdFirst)->click();
    EXPECT_EQ(two.CurrentIndex(), 0);
    two.OnPrevious();
    EXPECT_EQ(two.CurrentIndex(), 0);
    two.OnLast();
    EXPECT_EQ(two.CurrentIndex(), 1);
  });
}

TEST_F(ImageViewerTest, AFileChangedAfterItWasRecordedIsNotShown) {
  const ViewerImage kept = WriteViewerImage("kept.png", Qt::green);
  const ViewerImage changed = WriteViewerImage("changed.png", Qt::green);
  const ViewerImage missing = WriteViewerImage("missing.png", Qt::green);
  CDlgImageViewer viewer(ViewerText);
  viewer.AddImage(kept.path, "a", kept.digest);
  viewer.AddImage(changed.path, "b", changed.digest);
  viewer.AddImage(missing.path, "c", missing.digest);
  // The file is the intact one from index 0, so nothing but the recorded digest can cause the
  // refusal.
  viewer.AddImage(kept.path, "d", "00");  // a digest that never matched
  const ViewerImage other = WriteViewerImage("other.png", Qt::yellow);
  // The replacement is a readable PNG too; it would load without trouble, and only the digest
  // gives the change away. Replacing and removing happen after AddImage, so a check made while
  // adding would not notice them.
  ASSERT_TRUE(std::filesystem::copy_file(other.path, changed.path, std::filesystem::copy_options::overwrite_existing));
  std::filesystem::remove(missing.path);
  RunViewer(viewer, [&] {
    EXPECT_FALSE(viewer.Preview()->m_hDib.isNull());
    // Indexes 1 to 3 are the changed file, the missing file and the wrong digest. Each is still a
    // position one can step to, but its preview stays empty.
    for (int i = 1; i < 4; ++i) {
      viewer.OnNext();
      EXPECT_TRUE(viewer.Preview()->m_hDib.isNull()) << "image " << i;
    }
    // Going back shows the first image again: a refusal doesn't carry over to the other images.
    viewer.OnFirst();
    EXPECT_FALSE(viewer.Preview()->m_hDib.isNull());
  });
}

TEST_F(ImageViewerTest, ZoomBoxClampsAndEachImageKeepsItsZoom) {
  // Values outside 10 % to 1000 % are pulled to the nearest limit: 5 % gives 0.1 and 2000 % gives
  // 10.0. Text without a number ends at the lower limit, and the percent sign may be left out. A
  // comma ends the number, so "62,5 %" counts as 62 and gives 0.62, while "62.5 %" gives 0.625.
  struct {
    const char* text;
    double zoom;
  } const cases[] = {{"5 %", 0.1}, {"2000 %", 10.0}, {"150 %", 1.5}, {"abc", 0.1}, {"75", 0.75},
                     {"62.5 %", 0.625}, {"62,5 %", 0.62}};
  // A typed text reads the same under the user's German locale as under the C locale.
  for (const char* name : {"C.UTF-8", "de_DE.UTF-8"}) {
    const qem::testing::ProcessLocale locale(name);
    // Without this check a missing German locale would leave the second round running under the
    // wrong one, and it would prove nothing.
    ASSERT_TRUE(locale.Active()) << name << ": no such locale and localedef could not make one";
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(CDlgImageViewer::ZoomOfText(c.text), c.zoom) << name << " " << c.text;
  }

  const ViewerImage first = WriteViewerImage("z1.png", Qt::red);
  const ViewerImage second = WriteViewerImage("z2.png", Qt::blue);
  CDlgImageViewer viewer(ViewerText);
  viewer.AddImage(first.path, "1", first.digest);
  viewer.AddImage(second.path, "2", second.digest);
  RunViewer(viewer, [&] {
    QComboBox* box = viewer.ZoomBar()->ZoomBox();
    EXPECT_EQ(box->currentText(), "100 %");
    box->setEditText("40 %");
    // This goes through the signal to test its connection as well; the steps after it call the
    // handler directly.
    emit box->lineEdit()->returnPressed();  // Return in the box, as the user types it
    EXPECT_DOUBLE_EQ(viewer.Preview()->m_dZoom, 0.4);
    box->setEditText("5 %");
    viewer.OnZoomTyped();
    // The box is rewritten with the zoom that was applied, not left with the text as typed.
    EXPECT_EQ(box->currentText(), "10 %");
    box->setEditText("2000 %");
    viewer.OnZoomTyped();
    EXPECT_EQ(box->currentText(), "1000 %");
    box->setEditText("30 %");
    // Leaving the box without Return applies nothing: the text goes back from 30 % to the current
    // 1000 %, and the preview keeps 10.0.
    viewer.OnZoomLeft();
    EXPECT_EQ(box->currentText(), "1000 %") << "an abandoned text is put back";
    EXPECT_DOUBLE_EQ(viewer.Preview()->m_dZoom, 10.0);
    box->setCurrentIndex(box->findText("200 %"));
    // Setting the index from code doesn't emit the activated signal of a user's choice, so the
    // handler is called here.
    viewer.OnZoomChosen();
    EXPECT_DOUBLE_EQ(viewer.Preview()->m_dZoom, 2.0);
    viewer.OnNext();
    // The second image has not been zoomed yet and starts at 100 %; stepping back must bring the
    // first one's 200 % into both the preview and the box.
    EXPECT_DOUBLE_EQ(viewer.Preview()->m_dZoom, 1.0);
    EXPECT_EQ(box->currentText(), "100 %");
    viewer.OnPrevious();
    EXPECT_DOUBLE_EQ(viewer.Preview()->m_dZoom, 2.0);
    EXPECT_EQ(box->currentText(), "200 %");
  });
}

TEST_F(ImageViewerTest, GreyBlackWhiteAndUnprocessedViews) {
  const ViewerImage orange = WriteViewerImage("orange.png", QColor(250, 140, 20));
  CDlgImageViewer viewer(ViewerText);
  // A start value the viewer would not offer, so that the 0 expected below proves the chooser was
  // really called.
  int offered = 99;
  // Takes the place of the threshold dialog. The reference carries the offered value in and the
  // chosen one out; returning true accepts it.
  viewer.SetThresholdChooser([&](QWidget*, int& threshold) {
    offered = threshold;
    threshold = 100;  // every pixel is darker than 228
    return true;
  });
  viewer.AddImage(orange.path, "o", orange.digest);
  RunViewer(viewer, [&] {
    viewer.ZoomBar()->Button(CqemZoomBar::kIdGrey)->click();
    QColor pixel = viewer.Preview()->m_hDib.pixelColor(1, 1);
    EXPECT_TRUE(pixel.red() == pixel.green() && pixel.green() == pixel.blue()) << pixel.name().toStdString();
    // Black also has three equal channels, so it has to be ruled out separately.
    EXPECT_NE(pixel, QColor(Qt::black));
    viewer.ZoomBar()->Button(CqemZoomBar::kIdBlackWhite)->click();
    EXPECT_EQ(offered, 0);
    EXPECT_EQ(viewer.Threshold(0), 100);
    // By Qt's grey weights the orange is (250 * 11 + 140 * 16 + 20 * 5) / 32 = 159, which lies
    // below 228 and therefore turns black.
    EXPECT_EQ(viewer.Preview()->m_hDib.pixelColor(1, 1), QColor(Qt::black));
    viewer.ZoomBar()->Button(CqemZoomBar::kIdUnprocessed)->click();
    // The exact colour returns, so the grey and black-and-white views must not overwrite the
    // loaded image.
    EXPECT_EQ(viewer.Preview()->m_hDib.pixelColor(1, 1), QColor(250, 140, 20));
    viewer.OnBlackWhite();
    EXPECT_EQ(offered, 100) << "the image's last threshold is offered again";
  });
}

TEST_F(ImageViewerTest, PreviewCentresASmallImageOnGreyAndNamesAMissingOne) {
  const ViewerImage small = WriteViewerImage("small.png", Qt::red, 20, 10);
  CDlgImageViewer viewer(ViewerText);
  viewer.AddImage(small.path, "klein", small.digest);
  RunViewer(viewer, [&] {
    CqemImagePreviewWnd* preview = viewer.Preview();
    // The viewport gets a fixed size so the numbers below don't depend on the dialog's own layout,
    // and RequestLayout then recomputes the picture's place.
    preview->viewport()->resize(200, 100);
    preview->RequestLayout();
    // Centred: (200 - 20) / 2 = 90 and (100 - 10) / 2 = 45. The red sample at (100, 50) lies
    // inside this rectangle, the grey one at (5, 5) outside.
    EXPECT_EQ(preview->DestinationRect(), QRect(90, 45, 20, 10));
    const QImage shot = preview->viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 50), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::gray));
    // Larger than the window: it starts at the top left and scrolls.
    preview->m_dZoom = 10.0;
    preview->viewport()->resize(150, 80);
    preview->RequestLayout();
    // At zoom 10 the 20 x 10 image measures 200 x 100. The 150 x 80 window leaves 200 - 150 = 50
    // and 100 - 80 = 20 to scroll.
    EXPECT_EQ(preview->DestinationRect(), QRect(0, 0, 200, 100));
    EXPECT_EQ(preview->horizontalScrollBar()->maximum(), 50);
    EXPECT_EQ(preview->verticalScrollBar()->maximum(), 20);
    preview->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Scrolling right moves the picture left, hence the negative x.
    EXPECT_EQ(preview->DestinationRect().topLeft(), QPoint(-CqemImagePreviewWnd::kLineStep, 0));
  });
  CDlgImageViewer none(ViewerText);
  RunViewer(none, [&] {
    // A viewer without images must still open and close; -1 stands for no current image.
    EXPECT_EQ(none.CurrentIndex(), -1);
    EXPECT_TRUE(none.Caption()->text().isEmpty());
    EXPECT_TRUE(none.Preview()->m_hDib.isNull());
  });
}

// The images page on a PDF with a grey and an RGB image: the viewer gets both, in the list's
// order, as they are in the file; the scratch files are gone afterwards.
std::string ImagesPagePdf() {
  const std::string page = "q 10 0 0 10 0 0 cm /Im1 Do Q q 10 0 0 10 20 0 cm /Im2 Do Q";
  const std::string grey(4, '\x40');
  // The length is given because the zero bytes would otherwise end the string after the first
  // byte.
  const std::string rgb = std::string("\xff\x00\x00", 3) + std::string("\xff\x00\x00", 3) +
                          std::string("\xff\x00\x00", 3) + std::string("\xff\x00\x00", 3);
  // Position i holds object i + 1, and references such as "5 0 R" are written out by hand, so
  // inserting or reordering entries breaks them. The image lengths must fit the data: 2 x 2 x 1 =
  // 4 bytes for grey, 2 x 2 x 3 = 12 for RGB.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R "
      "/Im2 6 0 R >> >> >>",
      "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "\nendstream",
      "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 4 "
      ">>\nstream\n" + grey + "\nendstream",
      "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length 12 "
      ">>\nstream\n" + rgb + "\nendstream"};
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The offset is noted before the object is appended, since the table needs the position where
    // the object starts.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // The table has one entry more than there are objects: entry 0 is the head of the free list,
  // which makes 7 for the six objects.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t offset : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out += entry;
  }
  return out + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
}

TEST_F(ImageViewerTest, ImagesPageShowsThePdfsImagesAndRemovesTheFiles) {
  const std::string path = qem::testing::FreshTempPath("images.pdf").string();
  qem::testing::WriteWholeFile(path, ImagesPagePdf());
  CPDFViewDoc doc;
  CPDFViewDoc::Host host;
  host.loadText = ViewerText;
  doc.SetHost(std::move(host));
  ASSERT_EQ(doc.Load(path), CPDFViewDoc::kLoaded);
  // The extractor is one shared instance. It is opened on the same file before the page uses it
  // and closed again after the viewer, so that nothing stays open for other tests.
  ASSERT_TRUE(CPDFViewExtract::Instance().Open(path, ""));
  ASSERT_EQ(doc.GetImageCount(), 2);

  CPagePdfImages page(doc, ViewerText);
  EXPECT_EQ(page.List()->count(), 2);
  std::vector<std::string> files;
  // The page creates the viewer itself, so this hook is the test's way to reach it. The checks are
  // queued and run once the viewer's modal loop has started.
  page.m_beforeViewer = [&](CDlgImageViewer& viewer) {
    QTimer::singleShot(0, &viewer, [&] {
      EXPECT_EQ(viewer.ImageCount(), 2);
      // GetImageCaption counts from 1, while the viewer's own index counts from 0.
      EXPECT_EQ(viewer.Caption()->text().toStdString(), "Bild 1 von 2:  " + doc.GetImageCaption(1));
      ASSERT_FALSE(viewer.Preview()->m_hDib.isNull());
      EXPECT_EQ(viewer.Preview()->m_hDib.size(), QSize(2, 2));
      // The grey value from the PDF arrives unchanged, without any brightening or scaling.
      EXPECT_EQ(qGray(viewer.Preview()->m_hDib.pixel(0, 0)), 0x40);
      viewer.OnNext();
      ASSERT_FALSE(viewer.Preview()->m_hDib.isNull());
      EXPECT_EQ(viewer.Preview()->m_hDib.pixelColor(1, 1), QColor(Qt::red));
      viewer.reject();
    });
  };
  // The click returns after the viewer has closed, so the files can be checked from here on.
  page.ShowButton()->click();
  CPDFViewExtract::Instance().Close();
  // Every scratch image of the page is gone once the viewer closed.
  for (const std::string& name : TempFiles().Names()) {
    // The size test comes first because size() - 4 would wrap around for a shorter name. The list
    // may still hold a name whose file is gone, so the disk is asked.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0) {
      EXPECT_FALSE(std::filesystem::exists(name)) << name;
    }
  }
}

}  // namespace
