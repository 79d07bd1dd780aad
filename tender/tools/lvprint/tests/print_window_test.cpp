// The staged lvprint with its window on a private X server: "Drucken" by the keyboard, the log
// dialog "Gaeb conversion" with the script's standard error, and -term closing 3 s after a good
// print.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

// Follows one print through its whole window sequence: options, log dialog, then closing by the
// timer without another key.
TEST(LvprintWindow, LogDialogThenClosingAfterPrint) {
  const fs::path root = qem::testing::FreshTempPath("window");
  fs::create_directories(root / "inst/php");
  fs::create_symlink(QEM_LVPRINT_PROGRAM, root / "inst/lvprint");
  fs::create_symlink(QEM_LVPRINT_CONVERTER, root / "inst/php/gaebconv");
  fs::create_symlink(QEM_LVPRINT_DOUBLE, root / "inst/php/php");
  fs::create_directories(root / "bin");
  qem::testing::WriteWholeFile(root / "bin/xdg-open", "#!/bin/sh\necho \"$@\" >> \"$0.log\"\n");
  fs::permissions(root / "bin/xdg-open", fs::perms::owner_all);
  fs::copy_file(std::string(QEM_LVPRINT_DATA) + "/tender.x83", root / "tender.x83");
  // The file does not exist yet, so "Drucken" starts at once without the question about
  // overwriting.
  const std::string pdf = (root / "out.pdf").string();

  qem::testing::XSession x;
  const auto started = std::chrono::steady_clock::now();
  // Runs in a second thread because the command returns only when the program ends, while this
  // thread sends the keys. The future is declared after the X session and so destroyed before it;
  // its destructor waits for the program, which therefore keeps its display even when an assertion
  // leaves the test early.
  auto run = std::async(std::launch::async, [&] {
    return qem::testing::RunCommand({"env", "PATH=" + (root / "bin").string() + ":/usr/bin:/bin",
                                     "PRINT_DOUBLE_STDERR=Warnung aus dem Druckskript", (root / "inst/lvprint").string(),
                                     "-term", "-d83", (root / "tender.x83").string(), "-outpdf", pdf});
  });
  const unsigned long options = x.WaitForWindow("^LV-Druck Optionen$");
  ASSERT_NE(options, 0u);
  x.Key("Return");  // "Drucken" is the default button and has the focus
  const unsigned long log = x.WaitForWindow("^Gaeb conversion$", 20000);
  ASSERT_NE(log, 0u);
  x.Screenshot((root / "log.png").string());
  EXPECT_TRUE(fs::exists(root / "log.png"));
  // Taken while the log dialog is still open. The 3000 ms start only after it is closed, so the
  // time measured to the end must be longer than that wait.
  const auto shown = std::chrono::steady_clock::now();
  x.Key("Return");
  ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto result = run.get();
  const auto ended = std::chrono::steady_clock::now();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(fs::exists(pdf));
  // The limit lies 500 ms under the timer's 3000 ms to allow for timer tolerance, yet rules out
  // the immediate closing that follows a failed print.
  EXPECT_GE(ended - shown, std::chrono::milliseconds(2500));
  EXPECT_LT(ended - started, std::chrono::seconds(60));
  // Without -nogui the PDF is handed to the shell, which finds the recorder first because bin/
  // leads PATH.
  EXPECT_NE(qem::testing::ReadFileOrEmpty(root / "bin/xdg-open.log").find(pdf), std::string::npos);
}

}  // namespace

namespace {

// A converter that writes nothing: the warning "xml-Datei nicht erzeugt" with the dialog as
// owner; then "Abbrechen" by Escape ends the program with -1.
TEST(LvprintWindow, MissingXmlWarnsAndCancelEndsWithMinusOne) {
  const fs::path root = qem::testing::FreshTempPath("window_noxml");
  fs::create_directories(root / "inst/php");
  fs::create_symlink(QEM_LVPRINT_PROGRAM, root / "inst/lvprint");
  // No link was created under this name, so the script can be written directly.
  qem::testing::WriteWholeFile(root / "inst/php/gaebconv", "#!/bin/sh\nexit 0\n");
  fs::permissions(root / "inst/php/gaebconv", fs::perms::owner_all);
  fs::create_symlink(QEM_LVPRINT_DOUBLE, root / "inst/php/php");
  fs::copy_file(std::string(QEM_LVPRINT_DATA) + "/tender.x83", root / "tender.x83");

  qem::testing::XSession x;
  auto run = std::async(std::launch::async, [&] {
    // Started without -term, so the failed print leaves the options dialog open and Escape has
    // something to cancel.
    return qem::testing::RunCommand({(root / "inst/lvprint").string(), "-d83", (root / "tender.x83").string(),
                                     "-outpdf", (root / "out.pdf").string()});
  });
  ASSERT_NE(x.WaitForWindow("^LV-Druck Optionen$"), 0u);
  x.Key("Return");
  const unsigned long warning = x.WaitForWindow("^gaebconv$", 20000);
  ASSERT_NE(warning, 0u);
  // Dismisses the warning; print then returns false and the dialog is enabled again.
  x.Key("Return");
  ASSERT_NE(x.WaitForWindow("^LV-Druck Optionen$"), 0u);
  x.Key("Escape");
  ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // An exit status keeps only the low eight bits, so -1 arrives as 255.
  EXPECT_EQ(run.get().exitCode, 255);  // -1
  EXPECT_FALSE(fs::exists(root / "out.pdf"));
}

}  // namespace
