// The update run in-process against a loopback service: the information text of LANG's
// language, an installer that does not start, the texts by LANG, and the installer's free name.
#include "tools/update/update_app.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "testing/http_file_server.h"
#include "tools/update/tests/package_fixture.h"
#include "tools/update/update_ids.h"
#include "tools/update/update_texts.h"
#include "tools/update/update_worker.h"

namespace {

namespace fs = std::filesystem;
using namespace update::testing;
using qem::testing::HttpFileServer;

// Windows that record what a run shows.
class RecordingWindows final : public CqemUpdWindows {
 public:
  // Runs the steps synchronously on the calling thread, with no window or event loop, and turns
  // the worker's result 0 into true for success.
  bool RunProgress(CqemUpdWorker& worker, bool) override { return worker.RunSteps() == 0; }
  void ShowInformation(const std::string& caption, const std::string& text) override {
    information.push_back({caption, text});
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }

  std::vector<std::pair<std::string, std::string>> information;
  std::vector<std::string> messages;
};

void SetText(const std::string& key, const char* name, const std::string& value) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &handle, nullptr),
            ERROR_SUCCESS);
  // A null name sets the key's default value. The size includes the terminating zero, so "abc" is
  // written as 4 bytes.
  RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(handle);
}

// Every run gets a temporary folder of its own (TMPDIR), so a test sees what a run left there.
class UpdateRun : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)RegDeleteTreeA(HKEY_CURRENT_USER,
                         "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
    const char* old = std::getenv("TMPDIR");
    // Copied into a string, because the setenv below may invalidate the pointer from getenv.
    if (old) m_oldTemp = old;
    m_temp = FreshFolder("run-temp");
    setenv("TMPDIR", m_temp.c_str(), 1);
    m_work = FreshFolder("run-work");
    // The keys come from the generation of the app's own installed version, so the run finds the
    // values written here.
    const CqemUpdGeneration& generation = CqemUpdGenerationFor(m_app.m_installedVersion);
    SetText(generation.installKey, "InstallDir", FreshFolder("run-installation") + "/");
    // The service address is the default value of the ProductUpdate key, hence the null name.
    SetText(std::string(generation.installKey) + "\\ProductUpdate", nullptr,
            m_server.url() + "/update/update.php");
    // openssl writes the package straight into this folder in Serve and does not create it.
    fs::create_directories(m_served + "/update");
  }
  void TearDown() override {
    if (m_oldTemp)
      setenv("TMPDIR", m_oldTemp->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  // Serves a signed package over the entries as the service's answer.
  void Serve(const std::vector<ArchiveEntry>& entries) {
    const std::string archive = m_work + "/update.zip";
    fs::remove(archive);
    MakeArchive(archive, entries, true);
    // The package is stored under the path of the registered address, so the file server returns
    // it as a plain file and no script is involved.
    SignPackage(archive, m_served + "/update/update.php", PackageSigner());
  }

  // Has to stay above m_server: members are initialised in the order of declaration, and the
  // server is given this path. Both are set up before SetUp runs.
  std::string m_served = FreshFolder("run-served");
  HttpFileServer m_server{m_served};
  // Empty means that TMPDIR was not set, in which case TearDown removes it instead of setting it
  // to an empty string.
  std::optional<std::string> m_oldTemp;
  std::string m_temp, m_work;
  CqemUpdToolApp m_app;
};

// One name is in capitals, so finding the German caption takes a lookup that ignores case. There
// is no update.exe, so a run over these entries alone shows a text and starts nothing.
const std::vector<ArchiveEntry> kTexts = {
    {"deuupd.txt", "Neue Fassung bereit."},
    {"engupd.txt", "A new version is ready."},
    {"DEUCAP.TXT", "Hinweis"},
    {"engcap.txt", "Note"},
};

TEST_F(UpdateRun, InformationTextFollowsTheLanguage) {
  Serve(kTexts);
  struct Case {
    const char* lang;
    std::string caption, text;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", "Hinweis", "Neue Fassung bereit."},
      {"en_GB.UTF-8", "Note", "A new version is ready."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    m_app.m_useEnglish = CqemUpdUseEnglish();
    // Both passes share m_app, so a code left by the first would otherwise show up in the second.
    m_app.m_exitCode = update::kExitUnset;
    RecordingWindows windows;
    EXPECT_TRUE(m_app.RunUpdate(true, windows));
    // ASSERT, because the lines below index the first element.
    ASSERT_EQ(windows.information.size(), 1u);
    EXPECT_EQ(windows.information[0].first, c.caption);
    EXPECT_EQ(windows.information[0].second, c.text);
    // m_exitCode was reset to kExitUnset and the package has no installer; ExitCode reports that
    // state as kExitInstallerStarted.
    EXPECT_EQ(m_app.ExitCode(), update::kExitInstallerStarted) << "no run set a code";
    EXPECT_TRUE(fs::is_empty(m_temp)) << "the run's private folder is gone";
  }
}

TEST_F(UpdateRun, InstallerThatDoesNotStartEndsWithOneAndTheText) {
  // Plain text with no "#!" line, so the system cannot execute it even though it is unpacked under
  // the installer's name.
  std::vector<ArchiveEntry> entries = {{"update.exe", "no program, no interpreter line\n"}};
  entries.insert(entries.end(), kTexts.begin(), kTexts.end());
  Serve(entries);
  m_app.m_useEnglish = true;
  RecordingWindows windows;
  // The run returns true although the installer failed; the failure shows in ExitCode alone.
  // Compare the missing package below, where it returns false.
  EXPECT_TRUE(m_app.RunUpdate(true, windows));
  EXPECT_EQ(m_app.ExitCode(), update::kExitInstallerFailed);
  // The text pass follows the failed start.
  ASSERT_EQ(windows.information.size(), 1u);
  EXPECT_EQ(windows.information[0].second, "A new version is ready.");
  EXPECT_TRUE(fs::is_empty(m_temp)) << "neither the installer copy nor the package stays";
}

TEST_F(UpdateRun, NoPackageEndsWithMinusOne) {
  m_server.set_behaviour(HttpFileServer::Behaviour::NotFound);
  RecordingWindows windows;
  EXPECT_FALSE(m_app.RunUpdate(true, windows));
  EXPECT_EQ(m_app.ExitCode(), update::kExitNoPackage);
  EXPECT_TRUE(windows.information.empty());
  EXPECT_TRUE(fs::is_empty(m_temp));
}

TEST(UpdateTexts, LanguageByLang) {
  const char* old = std::getenv("LANG");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  struct Case {
    const char* lang;  // null: unset
    bool english;
  };
  // German needs "de" as the whole language part, followed by the end, "_" or ".". "deu" therefore
  // counts as English, and so do an empty and an unset LANG.
  const Case cases[] = {
      {"de", false},
      {"de_DE.UTF-8", false},
      {"de_AT", false},
      {"de.UTF-8", false},
      {"en_US.UTF-8", true},
      {"fr_FR.UTF-8", true},
      {"deu", true},
      {"C", true},
      {"", true},
      {nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang ? c.lang : "(unset)");
    if (c.lang)
      setenv("LANG", c.lang, 1);
    else
      unsetenv("LANG");
    EXPECT_EQ(CqemUpdUseEnglish(), c.english);
  }
  if (saved)
    setenv("LANG", saved->c_str(), 1);
  else
    unsetenv("LANG");

  // German n, English n + 100; the German text where there is no English one; the typos fixed.
  EXPECT_EQ(CqemUpdText(update::kTextStepUpdate, false), "3. Update der Daten!");
  EXPECT_EQ(CqemUpdText(update::kTextStepUpdate, true), "3. Update data");
  // The placeholder is still in the text; filling in the product is left to the caller.
  EXPECT_NE(CqemUpdText(update::kTextWelcome, true).find("%s product"), std::string::npos);
  EXPECT_EQ(CqemUpdText(update::kTextSocketsFailed, true),
            CqemUpdText(update::kTextSocketsFailed, false));
  // An unknown number gives an empty string, not an error.
  EXPECT_EQ(CqemUpdText(9999, true), "");
}

// A failed attempt's reason by its result: the HTTP status, no connection, the package check.
TEST(UpdateTexts, AFailureNamesTheAddressAndWhatWentWrong) {
  // The low digits of an 0xE2 result carry the HTTP status: 0xE20001F4 has 0x1F4 = 500, and
  // 0xE2000000 has status 0, meaning no connection. Other results are printed as hex. The third
  // field marks a failure of the package check, which changes the wording but not the number.
  const struct {
    CqemUpdFailure failure;
    const char* english;
  } kCases[] = {
      {{"https://a.example/u.php", 0xE20001F4u},
       "https://a.example/u.php: The service answered with HTTP status 500."},
      {{"https://a.example/u.php", 0xE2000000u},
       "https://a.example/u.php: No connection to the service."},
      {{"https://a.example/u.php", 0xE100FFFCu}, "https://a.example/u.php: Error 0xE100FFFC."},
      {{"https://a.example/u.php", 0xE100FFF9u, true},
       "https://a.example/u.php: The package was not accepted (error 0xE100FFF9)."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(CqemUpdFailureText(c.failure, true), c.english);
  }
}

TEST(UpdateFreeFileName, FirstFreeNumberInHex) {
  const std::string folder = FreshFolder("free-names");
  const std::string stem = folder + "/qemUpd";
  const auto name = [&](const char* number) { return stem + "-" + number + ".exe"; };
  EXPECT_EQ(CqemUpdMakeFreeFileName(stem, ".exe"), name("001"));
  WriteFile(name("001"), "taken");
  // A dangling link is taken too: writing there would follow it.
  ASSERT_EQ(symlink((folder + "/nowhere").c_str(), name("002").c_str()), 0);
  EXPECT_EQ(CqemUpdMakeFreeFileName(stem, ".exe"), name("003"));
  for (const char* number : {"003", "004", "005", "006", "007", "008", "009"})
    WriteFile(name(number), "");
  // 001 to 009 are taken, and the next number is 00a, not 010.
  EXPECT_EQ(CqemUpdMakeFreeFileName(stem, ".exe"), name("00a"));
  fs::create_directory(name("00a"));  // a folder is taken as well
  EXPECT_EQ(CqemUpdMakeFreeFileName(stem, ".exe"), name("00b"));
  // Past three digits the number grows.
  for (unsigned n = 0xb; n <= 0xfff; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%03x", n);
    WriteFile(name(number), "");
  }
  EXPECT_EQ(CqemUpdMakeFreeFileName(stem, ".exe"), name("1000"));
  // The extension is part of the name that is tested: "-001.exe" is taken, but "-001" without one
  // is still free.
  EXPECT_EQ(CqemUpdMakeFreeFileName(stem, ""), stem + "-001");
}

}  // namespace
