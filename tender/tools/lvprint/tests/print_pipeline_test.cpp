// The staged lvprint without a window, started from an installation folder of links: lvprint,
// php/gaebconv and the print script double as php/php; xdg-open is a recorder on PATH.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::CommandResult;
using qem::testing::ReadFileOrEmpty;
using qem::testing::RunCommand;

// Gives each test its own installation, its own xdg-open and a work folder with fresh copies of
// the data, so tests can replace or delete parts without affecting one another.
class LvprintPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = qem::testing::FreshTempPath(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(m_root / "inst/php");
    fs::create_directories(m_root / "bin");
    fs::create_directories(m_root / "work/a");
    // lvprint takes its folder from the path it was started with and does not resolve links, so
    // inst/ acts as the installation and inst/php/ is searched for the helpers.
    fs::create_symlink(QEM_LVPRINT_PROGRAM, m_root / "inst/lvprint");
    fs::create_symlink(QEM_LVPRINT_CONVERTER, m_root / "inst/php/gaebconv");
    fs::create_symlink(QEM_LVPRINT_DOUBLE, m_root / "inst/php/php");
    // Appends its arguments to a log named after its own path, bin/xdg-open.log; a missing log
    // means that nothing was opened.
    qem::testing::WriteWholeFile(m_root / "bin/xdg-open", "#!/bin/sh\necho \"$@\" >> \"$0.log\"\n");
    fs::permissions(m_root / "bin/xdg-open", fs::perms::owner_all);
    for (const char* name : {"tender.x83", "tender.p83", "bid.p84"})
      fs::copy_file(std::string(QEM_LVPRINT_DATA) + "/" + name, m_root / "work" / name);
  }

  // lvprint run in work/, with the double's log and the recorder on PATH.
  CommandResult Run(const std::vector<std::string>& arguments, const std::string& extraEnv = "QEM_UNUSED=1") {
    // The shell takes the work folder as $0 and changes into it, then hands the remaining words to
    // env: first the variable settings, then the program and its arguments. extraEnv needs the
    // form NAME=value even when unused, because env would take a word without "=" as the program
    // to run.
    std::vector<std::string> command{"sh", "-c", "cd \"$0\" && exec env \"$@\"", (m_root / "work").string(),
                                     "PATH=" + (m_root / "bin").string() + ":/usr/bin:/bin",
                                     "PRINT_DOUBLE_LOG=" + (m_root / "double.log").string(), extraEnv,
                                     (m_root / "inst/lvprint").string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunCommand(command);
  }

  // Empty also when the log does not exist, which the tests use as proof that the print script was
  // not started.
  std::string DoubleLog() const { return ReadFileOrEmpty(m_root / "double.log"); }
  fs::path Work(const std::string& name) const { return m_root / "work" / name; }

  fs::path m_root;
};

TEST_F(LvprintPipeline, TenderAloneToPdf) {
  const auto result = Run({"-nogui", "-d83", "tender.x83", "-outpdf", "a/b.c.pdf"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "print_file : a/b.c.pdf\n");
  // The XML name is cut at the first dot of the PDF's name, so "a/b.c.pdf" leaves "a/b.xml" and
  // not "a/b.c.xml".
  EXPECT_TRUE(fs::exists(Work("a/b.xml")));
  EXPECT_EQ(RunCommand({"qpdf", "--check", Work("a/b.c.pdf").string()}).exitCode, 0);
  const std::string inst = (m_root / "inst/").string();
  // The names were given relative to work/, but the script must receive them as absolute paths
  // because it runs in inst/, as the next check confirms.
  EXPECT_NE(DoubleLog().find("\"argv\": [\"-c\", \"" + inst + "php/php.ini\", \"" + inst +
                             "php/readxml.php\", \"-outpdf\", \"" + Work("a/b.c.pdf").string() + "\", \"-xml\", \"" +
                             Work("a/b.xml").string() + "\", \"-qrcode\"]"),
            std::string::npos)
      << DoubleLog();
  EXPECT_NE(DoubleLog().find("\"cwd\": \"" + (m_root / "inst").string() + "\""), std::string::npos) << DoubleLog();
  EXPECT_FALSE(fs::exists(m_root / "bin/xdg-open.log"));
}

TEST_F(LvprintPipeline, TenderWithBidShowsTheNetTotal) {
  // Mixes a "/" switch with "-" switches; work/ is the current folder, so the short names find the
  // copied data.
  const auto result = Run({"/nogui", "-d83", "tender.p83", "-d84", "bid.p84", "-noqrcode", "-outpdf", "m.pdf"});
  EXPECT_EQ(result.output, "print_file : m.pdf\n");
  // The total is read from the text of the finished PDF, so the check covers the whole way from
  // tender and bid through the XML to the page.
  const auto text = RunCommand({"pdftotext", Work("m.pdf").string(), "-"});
  EXPECT_NE(text.output.find("Bill LV-01 net 10283.75"), std::string::npos) << text.output;
  EXPECT_EQ(DoubleLog().find("-qrcode"), std::string::npos);
}

TEST_F(LvprintPipeline, PdfThatCannotBeRemovedPrintsNothing) {
  // A folder that is not empty cannot be removed as a file, which makes the first step of the
  // print fail on any account.
  fs::create_directories(Work("busy.pdf/inside"));
  const auto result = Run({"-nogui", "-d83", "tender.x83", "-outpdf", "busy.pdf"});
  // The exit code stays 0 although nothing was printed; only the missing "print_file" line shows
  // the failure.
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(DoubleLog(), "");
}

TEST_F(LvprintPipeline, ConverterWritingNoXmlStopsEvenWithAnOldXml) {
  // The link has to go first: writing through it would overwrite the real converter it points to.
  fs::remove(m_root / "inst/php/gaebconv");
  qem::testing::WriteWholeFile(m_root / "inst/php/gaebconv", "#!/bin/sh\nexit 0\n");
  fs::permissions(m_root / "inst/php/gaebconv", fs::perms::owner_all);
  // Has the name the job derives from "old.pdf". Left in place, it would pass the check for the
  // converter's result and be printed as if new.
  qem::testing::WriteWholeFile(Work("old.xml"), "<GAEB/>");
  const auto result = Run({"-nogui", "-d83", "tender.x83", "-outpdf", "old.pdf"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_FALSE(fs::exists(Work("old.xml")));
  EXPECT_EQ(DoubleLog(), "");
}

TEST_F(LvprintPipeline, WithoutThePrintScriptTheUserIsToldAndNothingRuns) {
  // Removes only the link, so the converter still works and the print gets as far as the check for
  // the interpreter.
  fs::remove(m_root / "inst/php/php");
  const auto result = Run({"-nogui", "-d83", "tender.x83", "-outpdf", "none.pdf"});
  // Without a window the message goes to standard error, so the collected output must include that
  // stream.
  EXPECT_NE(result.output.find("Das Druckskript ist nicht installiert (" + (m_root / "inst/php/php").string()),
            std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("print_file"), std::string::npos);
  EXPECT_FALSE(fs::exists(Work("none.pdf")));
}

TEST_F(LvprintPipeline, PdfNamedFromTheTender) {
  // The upper-case ending checks that the comparison ignores case: the result is "t.pdf", not
  // "t.D83.pdf".
  fs::copy_file(Work("tender.p83"), Work("t.D83"));
  const auto result = Run({"-nogui", "t.D83"});
  EXPECT_EQ(result.output, "print_file : t.pdf\n");
  EXPECT_TRUE(fs::exists(Work("t.pdf")));
}

}  // namespace
