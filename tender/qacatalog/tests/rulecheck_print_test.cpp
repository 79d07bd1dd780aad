// The staged rulecheck's command line and print mode against a private cupsd whose PDF
// printers keep each job's PDF: exit codes, the queue chosen, and the printed report read back
// with pdftotext and pdfinfo.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tender/qacatalog/tests/catalogue_texts.h"
#include "testing/command.h"
#include "testing/cups/cups_server.h"
#include "testing/files.h"

namespace {

using qem::testing::CommandResult;
using qem::testing::CupsServer;
using qem::testing::RunCommand;

// Exit codes as a parent sees them.
constexpr int kNoArgument = 255;
// A parent sees only the low eight bits of an exit status, so -2 arrives as 256 - 2 = 254 and -3
// as 253.
constexpr int kBadOption = 254;
constexpr int kNotPrinted = 253;
// The status timeout(1) itself gives when it had to stop the command, which shows that the program
// was still running.
constexpr int kStoppedByTimeout = 124;

// The tests share one print server, whose jobs add up over the suite. Each test therefore notes
// the job count at its start and judges only what came after it.
class RulecheckPrint : public ::testing::Test {
 protected:
  // Without cupsd the pointer stays null, and SetUp skips each test before it is used.
  static void SetUpTestSuite() {
    if (!qem::testing::CupsAvailable()) return;
    s_cups = std::make_unique<CupsServer>();
    s_cups->AddPdfPrinter("A", true);
    // The second queue lets a test see which of two named printers was taken.
    s_cups->AddPdfPrinter("B");
  }
  static void TearDownTestSuite() { s_cups.reset(); }
  void SetUp() override {
    if (!s_cups) GTEST_SKIP() << "cupsd missing";
    m_before = s_cups->JobFiles().size();
  }

  std::string write(const std::string& name, const std::string& text) const {
    qem::testing::WriteWholeFile(m_folder.File(name), text);
    return m_folder.File(name);
  }
  // The program as the signing application starts it; edit mode is stopped after a few seconds.
  static CommandResult rulecheck(std::vector<std::string> args, int seconds = 60) {
    // The prefix goes in front of the caller's arguments, giving "timeout 60 env ... rulecheck -n
    // ...". The limit also keeps a hanging program from blocking the whole run.
    args.insert(args.begin(), {"timeout", std::to_string(seconds), "env", "QT_QPA_PLATFORM=offscreen", QEM_RULECHECK_PATH});
    return RunCommand(args);
  }
  // The text of the newest job, which must have gone to queue.
  std::string printedOn(const std::string& queue, std::string* info = nullptr) const {
    // The job's PDF may appear only after rulecheck has ended, so it is waited for.
    EXPECT_TRUE(s_cups->WaitForJobs(m_before + 1));
    const auto jobs = s_cups->JobFiles();
    // Without a new job the last entry would be an earlier test's, or there would be none at all.
    if (jobs.size() <= m_before) return {};
    // Exactly one more: a report printed twice fails here.
    EXPECT_EQ(jobs.size(), m_before + 1);
    EXPECT_EQ(CupsServer::QueueOf(jobs.back()), queue);
    if (info) *info = RunCommand({"pdfinfo", jobs.back()}).output;
    return RunCommand({"pdftotext", "-layout", jobs.back(), "-"}).output;
  }
  std::size_t jobCount() const { return s_cups->JobFiles().size(); }

  static inline std::unique_ptr<CupsServer> s_cups;
  qem::testing::TempFolder m_folder{"rulecheck_print"};
  std::size_t m_before = 0;
};

TEST_F(RulecheckPrint, CommandLineExitCodes) {
  const std::string file = write("f.xml", qacatalog::fixtures::sampleCatalogue());
  // Without an argument the program says so in a box (answered here) and ends with -1.
  const std::string answers = write("answers.txt", "[*]\nbutton=IDOK\n");
  // Started directly, because rulecheck() has no way to add the dialog script to the environment.
  EXPECT_EQ(RunCommand({"timeout", "60", "env", "QT_QPA_PLATFORM=offscreen", "QEM_DIALOG_SCRIPT=" + answers,
                        QEM_RULECHECK_PATH})
                .exitCode,
            kNoArgument);
  EXPECT_EQ(rulecheck({"-q", file}).exitCode, kBadOption);
  EXPECT_EQ(rulecheck({"stray", file}).exitCode, kBadOption);
  // An unreadable catalogue and an unknown queue end with the same code.
  EXPECT_EQ(rulecheck({"-n", "-pA", "-xprint", m_folder.File("missing.xml")}).exitCode, kNotPrinted);
  EXPECT_EQ(rulecheck({"-n", "-pA", "-xprint", write("bad.xml", "no xml <a>")}).exitCode, kNotPrinted);
  const std::string doctype =
      write("dt.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE c [<!ENTITY e \"x\">]>\n<c><folder><name>&e;</name></folder></c>");
  EXPECT_EQ(rulecheck({"-n", "-pA", "-xprint", doctype}).exitCode, kNotPrinted);
  EXPECT_EQ(rulecheck({"-n", "-pNoSuchQueue", "-xprint", file}).exitCode, kNotPrinted);
  // Edit mode (the window stays until it is stopped): nothing printed.
  EXPECT_EQ(rulecheck({"-n", "-xPRINT", file}, 3).exitCode, kStoppedByTimeout);
  // Printing needs both -n and -xprint in lower case; if either is missing, the editor opens.
  EXPECT_EQ(rulecheck({"-xprint", file}, 3).exitCode, kStoppedByTimeout);
  EXPECT_EQ(jobCount(), m_before);
}

TEST_F(RulecheckPrint, ThePrintedReport) {
  std::string catalogue = qacatalog::fixtures::sampleCatalogue();
  // A replacement of length 0 inserts the answer before the first empty comment. The sample has to
  // contain one, or replace would throw.
  catalogue.replace(catalogue.find("<comment/>"), 0, "<answervalue>ag</answervalue>");
  const std::string file = write("f.xml", catalogue);
  // Of two -p options the last one counts, so the job is expected on B.
  const CommandResult run = rulecheck({"-n", "-pA", "-pB", "-xprint", file});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::string info;
  const std::string text = printedOn("B", &info);
  for (const char* expected : {"Vurevovariviv", "zur Ausschreibung 2024-17 Rohbauarbeiten", "Verfahren)",
                               "1 Allgemeines", "1.1 Rechtsform", "(Gewichtung: 25)", "(K.O.-Kriterium)",
                               "GmbH", "(2/5)", "(3/5)", "2.1 Ger\xc3\xa4te", "2.1.1 Maschinen", "Ja", "Nein",
                               "\xe2\x97\x89 AG", "\xe2\x97\x8b GmbH", "\xe2\x98\x92 Bagger", "\xe2\x98\x90 Kran"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  EXPECT_EQ(text.find("(0/5)"), std::string::npos);
  // Only the form of the print time can be checked, as its value changes with each run.
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\d{1,2}\. [A-Z][a-z]{2} \d{4} \d{2}:\d{2})"))) << text;
  // The line break after the 1 keeps 10 or 12 pages from matching.
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages:\s+1\n)"))) << info;
}

TEST_F(RulecheckPrint, LongReportCarriesTitleAndSubtitleFromPageTwo) {
  std::string questions;
  // Enough questions to fill more than one page.
  for (int i = 1; i <= 60; ++i)
    questions += "<question type=\"text\"><nr>" + std::to_string(i) + "</nr><questionlabel>Frage " + std::to_string(i) +
                 "</questionlabel><questiontext>Text</questiontext></question>";
  const std::string file =
      write("long.xml", "<c><ausschreibung><lv_nr>N-1</lv_nr><lv_bezeichnung>Lang</lv_bezeichnung></ausschreibung>"
                        "<folder><nr>1</nr><name>F</name>" + questions + "</folder></c>");
  ASSERT_EQ(rulecheck({"-n", "-pA", "-xprint", file}).exitCode, 0);
  std::string info;
  const std::string text = printedOn("A", &info);
  std::smatch pages;
  ASSERT_TRUE(std::regex_search(info, pages, std::regex(R"(Pages:\s+(\d+))"))) << info;
  // Needed for the next step: without a form feed, find gives npos, npos + 1 is 0, and page one
  // would be searched instead.
  ASSERT_GE(std::stoi(pages[1]), 2);
  // pdftotext ends each page with a form feed, so this is the text from page two to the end. Title
  // and subtitle found there come from the page header, not from the heading on page one.
  const std::string pageTwo = text.substr(text.find('\f') + 1);
  EXPECT_NE(pageTwo.find("Vurevovariviv"), std::string::npos) << pageTwo;
  EXPECT_NE(pageTwo.find("N-1 Lang"), std::string::npos) << pageTwo;
  EXPECT_NE(pageTwo.find(" 2\n"), std::string::npos);
}

}  // namespace
