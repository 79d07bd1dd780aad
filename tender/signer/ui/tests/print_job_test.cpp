// The default printer in the user's CUPS options and the print run into a private cupsd whose
// printers keep each job's PDF: names with "%", blanks and quotes, page texts by pdftotext, the
// question that restores the first default printer; without libcups, no default printer.
#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/os/registry.h"
#include "tender/signer/ui/default_printer.h"
#include "tender/signer/ui/print_job.h"
#include "tender/signer/ui/tests/text_pdf.h"
#include "tender/signer/ui/tests/ui_test_app.h"
#include "tender/signer/ui/tests/views_test_support.h"
#include "testing/command.h"
#include "testing/cups/cups_server.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

// A private cupsd with the default printer A and a second printer B, and a home of its own.
class PrintJobs : public ::testing::Test {
 protected:
  // Runs once for a suite, and again for each suite whose fixture derives from this class, so
  // every such suite gets a server of its own. Without an installed cupsd the pointer stays null,
  // and SetUp skips on that.
  static void SetUpTestSuite() {
    if (!qem::testing::CupsAvailable()) return;
    cups = new qem::testing::CupsServer();
    cups->AddPdfPrinter("A", true);
    cups->AddPdfPrinter("B");
  }
  // Deleting null is allowed, so a suite without a server needs no check. The pointer is cleared
  // because the next derived suite uses the same static member.
  static void TearDownTestSuite() {
    delete cups;
    cups = nullptr;
  }
  void SetUp() override {
    if (!cups) GTEST_SKIP() << "cupsd is not installed";
    UiTestApp();
    m_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // CUPS keeps the user's default printer in .cups/lpoptions below HOME; with HOME in a
    // temporary folder the tests never write to the real user's file.
    setenv("HOME", home.path().c_str(), 1);
    // Both names live longer than a test. Left as they were, a printer chosen in one test would
    // look like a change made in the next.
    tenmark::initialDefaultPrinter().clear();
    tenmark::changedDefaultPrinter().clear();
  }
  void TearDown() override {
    // Matches the skip in SetUp: without a server HOME was not changed and m_home is empty, so
    // writing it back would wipe the real value.
    if (cups) setenv("HOME", m_home.c_str(), 1);
  }
  std::string Options() const { return qem::testing::ReadFileOrEmpty(home.File(".cups/lpoptions")); }

  static qem::testing::CupsServer* cups;
  // A member, hence a new folder for every test: each starts with no lpoptions file and so with
  // the server's default printer.
  qem::testing::TempFolder home{"print_home"};
  qem::testing::TempFolder files{"print_files"};
  std::string m_home;
};

qem::testing::CupsServer* PrintJobs::cups = nullptr;

TEST_F(PrintJobs, TheDefaultPrinterIsTheUsersAndOnlyAKnownPrinterBecomesIt) {
  EXPECT_EQ(tenmark::defaultPrinter().toStdString(), "A") << "the server's default";
  char buffer[8];
  // length goes in as the buffer's size and comes out as the size needed. "A" takes two bytes with
  // its terminating null, so 1 is too small: the call fails and leaves 2 behind.
  uint32_t length = 1;
  EXPECT_FALSE(tenmark::defaultPrinterName(buffer, length));
  EXPECT_EQ(length, 2u) << "the size needed";
  length = sizeof buffer;
  ASSERT_TRUE(tenmark::defaultPrinterName(buffer, length));
  EXPECT_STREQ(buffer, "A");

  ASSERT_TRUE(tenmark::setDefaultPrinter("B"));
  EXPECT_EQ(Options(), "Default B\n");
  EXPECT_EQ(tenmark::defaultPrinter().toStdString(), "B");
  const auto lpstat = qem::testing::RunCommand({"lpstat", "-d"});
  EXPECT_NE(lpstat.output.find("B"), std::string::npos) << "CUPS' own tools read it: " << lpstat.output;

  // An unknown name, one with a blank, one shaped like a path and an empty one. A refusal must
  // leave the file untouched, so its content is compared after every attempt.
  for (const char* bad : {"missing", "a b", "../A", ""}) {
    EXPECT_FALSE(tenmark::setDefaultPrinter(bad)) << bad;
    EXPECT_EQ(Options(), "Default B\n") << bad;
  }
  EXPECT_FALSE(tenmark::setDefaultPrinter(nullptr));

  // Other lines and the printers' options stay.
  qem::testing::WriteWholeFile(home.File(".cups/lpoptions"), "Default B sides=two-sided-long-edge\nDest A copies=2\n");
  ASSERT_TRUE(tenmark::setDefaultPrinter("A"));
  // The file has one "Default" line, which also carries that printer's options. When A takes over,
  // its "Dest" line with copies=2 becomes the default line, and B's line turns into "Dest" with
  // its sides option kept.
  EXPECT_EQ(Options(), "Default A copies=2\nDest B sides=two-sided-long-edge\n");
}

TEST_F(PrintJobs, EveryPdfIsAJobOfItsOwnUnderItsExactName) {
  // Characters that a command line or a format string would alter: a percent sign, two blanks in a
  // row, and a quote with a semicolon and "$(x)", which a shell would try to run.
  const std::vector<std::string> names{"50% off.pdf", "with  blanks.pdf", "quote\"d;$(x).pdf"};
  tenmark::PrintJob job;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string path = files.File(names[i]);
    // The number in the page text ties content to name: the second file says "Page of document 2",
    // so a job with the right title but another file's pages is noticed.
    qem::testing::WriteWholeFile(path, print_test::TextPdf("Page of document " + std::to_string(i + 1)));
    job.pdfFiles << QString::fromStdString(path);
  }
  const size_t before = cups->JobFiles().size();
  // One call for the whole list; three files must give three jobs, in the order of pdfFiles.
  job.print("B");
  ASSERT_TRUE(cups->WaitForJobs(before + names.size()));
  const auto jobs = cups->JobFiles();
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& kept = jobs[before + i];
    EXPECT_EQ(qem::testing::CupsServer::QueueOf(kept), "B");
    EXPECT_EQ(qem::testing::CupsServer::TitleOf(kept), names[i]);
    const auto text = qem::testing::RunCommand({"pdftotext", kept, "-"});
    EXPECT_NE(text.output.find("Page of document " + std::to_string(i + 1)), std::string::npos) << text.output;
  }
  for (const auto& entry : fs::recursive_directory_iterator(files.path()))
    EXPECT_NE(entry.path().filename(), "print.bat");
  // A relative path, so this looks in the working directory, while the loop above covers the
  // folder of the PDFs.
  EXPECT_FALSE(fs::exists(fs::path("print.bat")));

  // A PDF the print tool never wrote is left out; the others print.
  tenmark::PrintJob partly;
  partly.pdfFiles << QString::fromStdString(files.File("never written.pdf")) << job.pdfFiles.first();
  partly.print("B");
  // The good file's job is awaited first. The next line then waits for one job more and has to run
  // out of time, which shows that the missing file produced none even after a delay.
  ASSERT_TRUE(cups->WaitForJobs(before + names.size() + 1));
  EXPECT_FALSE(cups->WaitForJobs(before + names.size() + 2, 1500)) << "no job for the missing file";
  EXPECT_EQ(qem::testing::CupsServer::TitleOf(cups->JobFiles().back()), names[0]);
}

TEST_F(PrintJobs, TheFirstDefaultPrinterIsOfferedBackOnlyWhenTheProgramChangedIt) {
  // One row sets the three names that decide: the printer remembered from the start, the one the
  // program set, and the one in force now. The question comes when the first is not empty, differs
  // from the second, and the second is still in force.
  struct ReselectCase {
    const char* initial;
    const char* changed;
    const char* current;
    bool asked;
  };
  const ReselectCase cases[] = {
      {"", "B", "B", false},   // the program never changed it
      {"A", "B", "A", false},  // changed outside the program since
      {"A", "A", "A", false},  // the same printer again
      {"A", "B", "B", true},
  };
  for (const ReselectCase& c : cases) {
    ASSERT_TRUE(tenmark::setDefaultPrinter(c.current));
    // Written directly through the returned references, so a row does not depend on what the rows
    // before it left behind.
    tenmark::initialDefaultPrinter() = c.initial;
    tenmark::changedDefaultPrinter() = c.changed;
    // Must exist before the question is asked, because the message box would otherwise wait for a
    // click that never comes.
    views_test::BoxAnswerer answer("Yes");
    tenmark::askReselectDefaultPrinter(nullptr);
    EXPECT_EQ(answer.boxes().size(), c.asked ? 1u : 0u) << c.initial << c.changed << c.current;
    if (c.asked) {
      EXPECT_EQ(answer.boxes().front().caption, "Select default printer");
      EXPECT_EQ(answer.boxes().front().text,
                "You have changed the default printer, do you want to reselect A as the default printer?");
      EXPECT_EQ(tenmark::defaultPrinter().toStdString(), "A") << "Yes restores it";
    }
  }
}

}  // namespace

namespace {

// Writes the unnamed default value of a key below HKEY_CLASSES_ROOT, creating the key if needed.
// It returns void because the ASSERT macros leave the function with a plain return; a failure
// therefore ends this helper and not the calling test.
void SetClassText(const char* path, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, path, &key), ERROR_SUCCESS);
  // The empty name selects the key's default value. The size counts the terminating null, which a
  // REG_SZ value has to include.
  ASSERT_EQ(RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(PdfReaderCommand, TheRegisteredProgramUpToItsExtension) {
  UiTestApp();
  struct CommandCase {
    const char* command;
    const char* program;
  };
  // The command is cut behind the extension: from the first row the program stays in its quotes
  // and the "%1" argument is dropped. An unquoted program is returned as it is, and text without
  // an extension gives an empty result.
  const CommandCase cases[] = {
      {"\"C:\\Programme\\Reader\\AcroRd32.exe\" \"%1\"", "\"C:\\Programme\\Reader\\AcroRd32.exe\""},
      {"C:\\Reader\\rd.exe", "C:\\Reader\\rd.exe"},
      {"no extension at all", ""},
      {"", ""},
  };
  // The lookup takes two steps: ".pdf" names a document type, and the command is read below that
  // type's key. The type name has to be in place before the loop changes the command.
  SetClassText(".pdf", "TestPdfDocument");
  for (const CommandCase& c : cases) {
    SetClassText("TestPdfDocument\\shell\\Open\\command", c.command);
    EXPECT_EQ(tenmark::pdfReaderCommand().toStdString(), c.program) << c.command;
  }
  SetClassText(".pdf", "");
  EXPECT_TRUE(tenmark::pdfReaderCommand().isEmpty()) << "no type name";
}

// Set in the child of WithoutLibcupsThereIsNoneAndNoneCanBeSet, whose libcups is a broken file.
constexpr const char* kNoCupsChild = "QEM_TEST_NO_CUPS_CHILD";

TEST(DefaultPrinterWithoutCups, ChildSide) {
  // An ordinary run of the test program skips this; the test below starts the program again with
  // the variable set.
  if (!std::getenv(kNoCupsChild)) GTEST_SKIP() << "runs as the child of WithoutLibcups";
  EXPECT_TRUE(tenmark::defaultPrinter().isEmpty());
  EXPECT_FALSE(tenmark::setDefaultPrinter("A"));
  // homePath() follows HOME, which the parent points at its temporary folder, so a file found here
  // would have been written by the refused call.
  EXPECT_FALSE(fs::exists(QDir::homePath().toStdString() + "/.cups/lpoptions"));
  // The answers came from the missing library's road, not from a server that was not found.
  std::ifstream maps("/proc/self/maps");
  // /proc/self/maps lists the files mapped into this process. The stream iterators copy it with
  // its blanks and line ends, and the extra brackets keep the line from being read as a function
  // declaration.
  const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  EXPECT_EQ(mapped.find("libcups.so"), std::string::npos) << "libcups was loaded";
}

// libcups is opened when a printer is first asked for: a program whose libcups is broken starts,
// has no default printer and sets none.
TEST(DefaultPrinterWithoutCups, WithoutLibcupsThereIsNoneAndNoneCanBeSet) {
  const qem::testing::TempFolder folder{"no_cups"};
  const std::string home = folder.path().string();
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the child starts.
  std::ofstream(folder.File("libcups.so.2")) << "not a library\n";
  // A process of its own is needed: the loader reads LD_LIBRARY_PATH at program start, and a
  // library already loaded here would stay loaded. That folder is searched before the system's, so
  // the text file is met first. The link /proc/self/exe is read in this process and thus names
  // this test program, not env.
  const qem::testing::CommandResult child = qem::testing::RunCommand(
      {"env", "LD_LIBRARY_PATH=" + home, "HOME=" + home, std::string(kNoCupsChild) + "=1",
       "QT_QPA_PLATFORM=offscreen", fs::read_symlink("/proc/self/exe").string(),
       "--gtest_filter=DefaultPrinterWithoutCups.ChildSide"});
  EXPECT_EQ(child.exitCode, 0) << child.output;
  // Exit code 0 is not enough, since a run whose test was skipped also ends with it. The summary
  // line shows that one test ran and passed.
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

}  // namespace
