// The print file handler over a private installation: port folders in the test's registry, the
// recording test viewer as the installation's qemView, lists written as the port monitor writes
// them, one poll at a time.
#include "desktop/starter/file_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/registry.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void SetHklmString(const std::string& key, const char* value, const std::string& data) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, key.c_str(), &handle), ERROR_SUCCESS);
  RegSetValueExA(handle, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>(data.size() + 1));
  RegCloseKey(handle);
}

void AgeFile(const fs::path& path, int days) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * days) -
                                std::chrono::minutes(5));
}

// "arg: ..." lines of every viewer run, one vector per run.
std::vector<std::vector<std::string>> ViewerRuns(const std::string& log) {
  std::vector<std::vector<std::string>> runs;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line == "run") runs.emplace_back();
    else if (line.rfind("arg: ", 0) == 0 && !runs.empty()) runs.back().push_back(line.substr(5));
  }
  return runs;
}

class FileHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_install.path());
    fs::create_directories(m_port.path());
    fs::copy_file(QEM_TEST_VIEWER_PATH, m_install.File("qemView"),
                  fs::copy_options::overwrite_existing);
    SetHklmString("SOFTWARE\\Quillbox", "InstallDir", m_install.path().string());
    SetHklmString("SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Varentek Port "
                  "Monitor\\Ports\\DocPort3:",
                  "FolderName", m_port.path().string());
    setenv("QEM_TEST_VIEWER_LOG", m_log.c_str(), 1);
    fs::remove(m_log);
  }

  void TearDown() override {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SYSTEM");
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SYSTEM");
  }

  // A fresh handler with the settings file given (none when empty), polled once.
  CqemFileHandler& Handler(const std::string& settings = {}) {
    fs::remove(m_install.File("qemFileHandler1.ini"));
    if (!settings.empty()) WriteText(m_install.File("qemFileHandler1.ini"), settings);
    m_handler = std::make_unique<CqemFileHandler>();
    m_handler->Initialize(m_install.path().string());
    m_handler->Stop();
    m_handler->Poll();  // the first poll's clean-up
    return *m_handler;
  }

  std::vector<std::vector<std::string>> WaitForRuns(std::size_t count) {
    auto runs = ViewerRuns(m_log);
    for (int i = 0; i < 200 && runs.size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      runs = ViewerRuns(m_log);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // no further run comes
    return ViewerRuns(m_log);
  }

  std::string List() const { return qem::testing::ReadFileOrEmpty(m_port.File("FileList.txt")); }

  qem::testing::TempFolder m_install{"installation"};
  qem::testing::TempFolder m_port{"port3"};
  qem::testing::TempFolder m_outside{"outside"};
  std::string m_log = qem::testing::TempPath("viewer.log");
  std::unique_ptr<CqemFileHandler> m_handler;
};

TEST_F(FileHandlerTest, AListedDocumentOpensOnceWithTempAndMissingOnesStay) {
  CqemFileHandler& handler = Handler();
  const std::string a = m_port.File("a.pdf");
  WriteText(a, "%PDF-1.4\n");
  WriteText(m_port.File("FileList.txt"),
            a + "\r\n   " + a + "  \r\n" + m_port.File("missing.pdf") + "\n");
  handler.Poll();
  const auto runs = WaitForRuns(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"-temp", a}));
  EXPECT_EQ(List(), a + "\r\n" + m_port.File("missing.pdf") + "\r\n");
  EXPECT_FALSE(fs::exists(m_port.File("FileList.loc")));
}

TEST_F(FileHandlerTest, OnlyPdfAndTiffFilesOfThePortFolderAreTaken) {
  CqemFileHandler& handler = Handler();
  struct Case {
    const char* name;
    std::string path;
  };
  WriteText(m_outside.File("elsewhere.pdf"), "%PDF");
  WriteText(m_port.File("script.sh"), "#!/bin/sh\n");
  fs::create_directories(m_port.path() / "sub");
  WriteText(m_port.File("sub/deeper.pdf"), "%PDF");
  WriteText(m_port.File("upper.TIF"), "II*");
  const Case cases[] = {
      {"outside the port folder", m_outside.File("elsewhere.pdf")},
      {"through .. out of it", m_port.File("../outside/elsewhere.pdf")},
      {"no document", m_port.File("script.sh")},
      {"in a subfolder", m_port.File("sub/deeper.pdf")},
  };
  std::string list;
  for (const auto& c : cases) list += c.path + "\r\n";
  list += m_port.File("upper.TIF") + "\r\n";
  WriteText(m_port.File("FileList.txt"), list);
  handler.Poll();
  const auto runs = WaitForRuns(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].back(), m_port.File("upper.TIF"));
  // Refused lines are taken off the list and their files left alone.
  EXPECT_EQ(List(), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(fs::exists(c.path));
  }
}

TEST_F(FileHandlerTest, TheCopyFolderGetsAFreeNameAndThePortFileGoes) {
  const std::string copies = qem::testing::TempPath("copies");
  fs::create_directories(copies);
  WriteText(copies + "/doc.pdf", "older");
  CqemFileHandler& handler = Handler("[Settings]\nCopypath=" + copies + "\n");
  EXPECT_EQ(handler.GetSettings().copyFolder, copies + "/");
  WriteText(m_port.File("doc.pdf"), "newer");
  WriteText(m_port.File("FileList.txt"), m_port.File("doc.pdf") + "\r\n");
  handler.Poll();
  const auto runs = WaitForRuns(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].back(), copies + "/doc (1).pdf");
  EXPECT_EQ(qem::testing::ReadWholeFile(copies + "/doc (1).pdf"), "newer");
  EXPECT_EQ(qem::testing::ReadWholeFile(copies + "/doc.pdf"), "older");
  EXPECT_FALSE(fs::exists(m_port.File("doc.pdf")));
}

TEST_F(FileHandlerTest, CopyOrMoveNamesAndRefusals) {
  const std::string dir = qem::testing::TempPath("names");
  fs::create_directories(dir);
  WriteText(dir + "/source.pdf", "s");
  WriteText(dir + "/doc.pdf", "x");
  WriteText(dir + "/doc (1).pdf", "y");
  std::string target;
  EXPECT_TRUE(CqemFileHandler::CopyOrMove(dir + "/source.pdf", dir + "/doc.pdf", false, false,
                                          &target));
  EXPECT_EQ(target, dir + "/doc (2).pdf");
  EXPECT_FALSE(CqemFileHandler::CopyOrMove(dir + "/source.pdf", dir + "/nodot", false, false));
  EXPECT_FALSE(fs::exists(dir + "/nodot"));
  EXPECT_FALSE(CqemFileHandler::CopyOrMove("", dir + "/a.pdf", false, false));
  EXPECT_TRUE(CqemFileHandler::CopyOrMove(dir + "/source.pdf", dir + "/doc.pdf", true, false));
  EXPECT_EQ(qem::testing::ReadWholeFile(dir + "/doc.pdf"), "s");
  EXPECT_TRUE(CqemFileHandler::CopyOrMove(dir + "/source.pdf", dir + "/moved.pdf", false, true));
  EXPECT_FALSE(fs::exists(dir + "/source.pdf"));
}

TEST_F(FileHandlerTest, TheFirstPollRemovesOldPortFilesAndSkipsTheListedOnes) {
  WriteText(m_port.File("old.tif"), "II*");
  AgeFile(m_port.File("old.tif"), 3);
  WriteText(m_port.File("recent.tif"), "II*");
  AgeFile(m_port.File("recent.tif"), 1);
  WriteText(m_port.File("old.pdf"), "%PDF");
  AgeFile(m_port.File("old.pdf"), 3);
  WriteText(m_port.File("listed.pdf"), "%PDF");
  AgeFile(m_port.File("listed.pdf"), 3);
  WriteText(m_port.File("FileList.txt"), m_port.File("listed.pdf") + "\r\n");
  Handler();
  EXPECT_FALSE(fs::exists(m_port.File("old.tif")));
  EXPECT_TRUE(fs::exists(m_port.File("recent.tif")));
  EXPECT_FALSE(fs::exists(m_port.File("old.pdf")));
  EXPECT_TRUE(fs::exists(m_port.File("listed.pdf")));
  // Taken off the list at the start, and not opened.
  EXPECT_EQ(List(), "");
  EXPECT_TRUE(WaitForRuns(0).empty());
}

TEST_F(FileHandlerTest, DeleteOnStartupWithACopyFolderEmptiesThePortFolder) {
  const std::string copies = qem::testing::TempPath("copies2");
  WriteText(m_port.File("fresh.pdf"), "%PDF");
  WriteText(m_port.File("fresh.tif"), "II*");
  Handler("[Settings]\nCopypath=" + copies + "/\nDeleteOnStartup=Yes\n");
  EXPECT_FALSE(fs::exists(m_port.File("fresh.pdf")));
  EXPECT_TRUE(fs::exists(m_port.File("fresh.tif")));
}

TEST_F(FileHandlerTest, TheStartProgramOpensTheDocumentAsItsLastArgument) {
  CqemFileHandler& handler =
      Handler("[Settings]\nStartApp=\"" + m_install.File("qemView") + "\" --reader\n");
  WriteText(m_port.File("b.pdf"), "%PDF");
  WriteText(m_port.File("FileList.txt"), m_port.File("b.pdf") + "\n");
  handler.Poll();
  const auto runs = WaitForRuns(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"--reader", m_port.File("b.pdf")}));
}

TEST_F(FileHandlerTest, VariablesExpandAndTheirFoldersAreMade) {
  const std::string documents = qem::testing::TempPath("documents");
  setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
  fs::create_directories(documents);
  EXPECT_EQ(CqemFileHandler::ExpandFirstVariable("%PERSONAL%\\Signiert\\", true),
            documents + "\\Signiert\\");
  EXPECT_TRUE(fs::is_directory(documents + "/Signiert"));
  EXPECT_EQ(CqemFileHandler::ExpandFirstVariable("%OTHER%/x", true), "%OTHER%/x");
  EXPECT_EQ(CqemFileHandler::ExpandFirstVariable("%varentek%x", false), "%varentek%x");
  unsetenv("XDG_DOCUMENTS_DIR");
}

}  // namespace
