// File -> Print... of the staged tenmark on a private X display, into a private cupsd whose PDF
// printer keeps each job: the print dialog in a kept screenshot, then three PDFs whose names
// hold "%", blanks and quotes printed as three jobs under their own names, without a batch file.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tender/signer/exe/tenmark/tests/tenmark_desktop.h"
#include "tender/signer/ui/tests/text_pdf.h"
#include "testing/command.h"
#include "testing/cups/cups_server.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(TenmarkPrintDesktop, ThreePdfsPrintAsThreeJobsUnderTheirNames) {
  if (qem::testing::RunCommand({"sh", "-c", "command -v Xvfb && command -v xdotool && command -v import"}).exitCode != 0 ||
      !qem::testing::CupsAvailable())
    GTEST_SKIP() << "Xvfb, xdotool, ImageMagick or cupsd missing";
  qem::testing::TempFolder home{"print_desktop_home"};
  qem::testing::TempFolder files{"print_desktop_files"};
  setenv("HOME", home.path().c_str(), 1);
  qem::testing::CupsServer cups;
  cups.AddPdfPrinter("Keeper", true);
  cups.AddPdfPrinter("Other");
  qem::testing::XSession session(1024, 768);

  ASSERT_TRUE(tenmark_test::QuietUpdateCheck());

  const std::vector<std::string> names{"50% off.pdf", "with  blanks.pdf", "say \"yes\".pdf"};
  std::string structure;
  std::vector<std::string> args{"python3", MAKE_PACKAGE_SCRIPT, files.File("P.tenmark"), "--content", files.File("content.xml")};
  for (size_t i = 0; i < names.size(); ++i) {
    std::string escaped = names[i];
    for (size_t at = escaped.find('"'); at != std::string::npos; at = escaped.find('"', at + 6)) escaped.replace(at, 1, "&quot;");
    structure += "<file><name>" + escaped + "</name></file>";
    const std::string source = files.File("source" + std::to_string(i) + ".pdf");
    qem::testing::WriteWholeFile(source, print_test::TextPdf("Page of document " + std::to_string(i + 1)));
    args.push_back("heftung2/" + names[i] + "=@" + source);
  }
  // A text file beside them fills the dialog's second list; printing the PDFs leaves it out.
  structure += "<file><name>notes.txt</name></file>";
  args.push_back("heftung2/notes.txt=notes");
  std::ofstream(files.File("content.xml")) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content><structure>"
                                              "<file><name>heftung2</name><is_open>true</is_open>" +
                                                  structure + "</file></structure></content>\n";
  const auto made = qem::testing::RunCommand(args);
  ASSERT_EQ(made.exitCode, 0) << made.output;

  setenv("TENMARK_PTMP", files.File("ptmp").c_str(), 1);
  fs::create_directories(files.File("ptmp"));
  DWORD pid = 0;
  platform::SpawnOptions options;
  HANDLE program = platform::SpawnProcess({std::string(QEM_STAGE) + "/tenmark", files.File("P.tenmark")}, options, &pid);
  ASSERT_NE(program, nullptr);
  const auto found = qem::testing::RunCommand({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^ten-mark \\["});
  ASSERT_EQ(found.exitCode, 0);
  Pause(700);
  const std::string before = files.File("before.png");
  session.Screenshot(before);
  session.Click(148, 45, 1);  // the tool bar's Print...
  Pause(1500);
  const std::string shot = tenmark_test::KeptScreenshot(session, "tenmark_print_dialog.png");
  const QImage image(QString::fromStdString(shot));
  const QImage window(QString::fromStdString(before));
  ASSERT_FALSE(image.isNull());
  // Both lists stand where the tree's empty white area was: their rows' check marks are dark.
  int changed = 0;
  for (int y = 200; y < 500; ++y)
    for (int x = 140; x < 400; ++x) changed += image.pixel(x, y) != window.pixel(x, y);
  EXPECT_GT(changed, 1000) << "no dialog over the window";
  // The list, its "All" box and the Print button in tab order: Print is pressed by the space bar;
  // in the printer dialog that follows the printer list has the focus: Down chooses the printer
  // after the default one, Return prints.
  session.Key("Tab");
  session.Key("Tab");
  session.Key("space");
  Pause(1500);
  session.Key("Down");
  Pause(300);
  session.Key("Return");
  const bool printed = cups.WaitForJobs(names.size(), 20000);
  ASSERT_TRUE(printed) << "jobs: " << cups.JobFiles().size();
  const auto jobs = cups.JobFiles();
  ASSERT_EQ(jobs.size(), names.size());
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(home.File(".cups/lpoptions")), "Default Other\n")
      << "the chosen printer became the default";

  // Closing the window: printing changed nothing in the package, so nothing asks to save; the
  // question is whether to make the first default printer the default again (Return is Yes).
  const unsigned long mainWindow = session.WaitForWindow("^ten-mark \\[");
  ASSERT_NE(mainWindow, 0u);
  session.CloseWindow(mainWindow);
  Pause(1500);
  session.Screenshot((fs::path(QEM_SCREENSHOT_DIR) / "tenmark_print_reselect.png").string());
  session.Key("Return");
  const auto start = std::chrono::steady_clock::now();
  while (WaitForSingleObject(program, 0) != WAIT_OBJECT_0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
    Pause(100);
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(home.File(".cups/lpoptions")), "Default Keeper\n")
      << "Yes restored the first default printer";
  tenmark_test::EndTenmark(program, pid);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(qem::testing::CupsServer::QueueOf(jobs[i]), "Other");
    EXPECT_EQ(qem::testing::CupsServer::TitleOf(jobs[i]), names[i]);
    EXPECT_NE(qem::testing::RunCommand({"pdftotext", jobs[i], "-"}).output.find("Page of document " + std::to_string(i + 1)),
              std::string::npos);
  }
  for (const fs::path& root : {fs::path(files.path()), fs::path(home.path())})
    for (const auto& entry : fs::recursive_directory_iterator(root)) EXPECT_NE(entry.path().filename(), "print.bat");
  unsetenv("TENMARK_PTMP");
}

}  // namespace
