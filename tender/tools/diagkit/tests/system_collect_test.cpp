// The system lines from their Linux sources, each given by the test: os-release, the power
// supplies, mimeapps.list and the desktop entry, LANG, the machine hive; and the runtime table
// with one library present.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "platform/os/folders.h"
#include "platform/os/library.h"
#include "tender/tools/diagkit/file_version.h"
#include "tender/tools/diagkit/system_collect.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::WriteWholeFile;

TEST(SystemCollect, OperatingSystemAndLaptopFromTheirFiles) {
  qem::testing::TempFolder folder("diagkit_os");
  WriteWholeFile(folder.File("os-release"),
                 std::string("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
                             "(bookworm)\"\nID=debian\n"));
  // The value of PRETTY_NAME is taken without its quotes, and the kernel release follows after one
  // space.
  EXPECT_EQ(diagkit::operatingSystemName(folder.File("os-release"), "6.1.0-18-amd64"),
            "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64");
  // Without the file the release stands alone, with no leading space.
  EXPECT_EQ(diagkit::operatingSystemName(folder.File("missing"), "6.1.0"), "6.1.0");

  const fs::path supplies = folder.path() / "power_supply";
  // The folder is built up in steps, and the order matters: no folder at all is "unknown", a
  // folder with only a mains supply is "no", and a battery beside the mains supply turns the
  // answer to "yes".
  EXPECT_EQ(diagkit::laptopText(supplies.string()), "unbekannt");
  fs::create_directories(supplies / "AC");
  WriteWholeFile(supplies / "AC" / "type", std::string("Mains\n"));
  EXPECT_EQ(diagkit::laptopText(supplies.string()), "nein");
  fs::create_directories(supplies / "BAT0");
  WriteWholeFile(supplies / "BAT0" / "type", std::string("Battery\n"));
  EXPECT_EQ(diagkit::laptopText(supplies.string()), "ja");
}

TEST(SystemCollect, DefaultBrowserIsTheNameOfTheHttpHandlersDesktopEntry) {
  qem::testing::TempFolder folder("diagkit_browser");
  const fs::path config = folder.path() / "config";
  const fs::path data = folder.path() / "data";
  fs::create_directories(config);
  fs::create_directories(data / "applications");
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // The system-wide search folders point to a path that does not exist, so the associations and
  // programs installed on this machine cannot supply an answer.
  setenv("XDG_CONFIG_DIRS", (folder.path() / "none").c_str(), 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_DATA_DIRS", (folder.path() / "none").c_str(), 1);
  EXPECT_EQ(diagkit::defaultBrowserName(), "");
  // The http handler under Added Associations comes first in the file but must not count; only
  // Default Applications does. Of the two handlers listed there the first is looked up.
  WriteWholeFile(
      config / "mimeapps.list",
      std::string(
          "[Added Associations]\nx-scheme-handler/http=other.desktop;\n"
          "[Default Applications]\nx-scheme-handler/http=firefox-esr.desktop;chromium.desktop;\n"));
  WriteWholeFile(
      data / "applications" / "firefox-esr.desktop",
      std::string("[Desktop Entry]\nType=Application\nName=Firefox ESR\nName[de]=Firefox\n"));
  // The plain Name key is used, not the translated Name[de], which would give "Firefox".
  EXPECT_EQ(diagkit::defaultBrowserName(), "Firefox ESR");
  // A handler that names a path is not followed.
  WriteWholeFile(
      config / "mimeapps.list",
      std::string(
          "[Default Applications]\nx-scheme-handler/http=../applications/firefox-esr.desktop\n"));
  // Joined to the applications folder, the path would lead back to the existing
  // firefox-esr.desktop and give "Firefox ESR". The empty answer therefore shows that the entry
  // was refused, not merely not found.
  EXPECT_EQ(diagkit::defaultBrowserName(), "");
  unsetenv("XDG_CONFIG_DIRS");
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_DATA_DIRS");
}

TEST(SystemCollect, LanguageFromLang) {
  // The encoding after "." and the modifier after "@" do not hinder the lookup: de_AT@euro is
  // found as Austrian German. C and POSIX mean that no language is set and are quoted in full, an
  // empty value counts as C, and an unknown locale such as xx_YY comes back unchanged.
  const struct {
    const char* lang;
    const char* name;
  } cases[] = {{"de_DE.UTF-8", "Deutsch (Standard)"},
               {"de_AT@euro", "Deutsch (\xC3\x96sterreich)"},
               {"en_GB.UTF-8",
                "Englisch (Gro\xC3\x9F"
                "britannien)"},
               {"C.UTF-8", "keine eingestellt (C.UTF-8)"},
               {"POSIX", "keine eingestellt (POSIX)"},
               {"", "keine eingestellt (C)"},
               {"xx_YY", "xx_YY"}};
  for (const auto& c : cases) EXPECT_EQ(diagkit::languageName(c.lang), c.name) << c.lang;
}

// The language the programs speak: LC_ALL before LC_MESSAGES before LANG, as setlocale takes them.
TEST(SystemCollect, TheMessagesLocaleIsTheFirstOfLcAllLcMessagesAndLang) {
  // A null here means the variable is unset, "" that it is set but empty. The second row shows
  // that an empty LC_ALL is skipped like an unset one; with none of the three set the answer is an
  // empty string.
  const struct {
    const char* all;
    const char* messages;
    const char* lang;
    const char* chosen;
  } cases[] = {{"de_AT.UTF-8", "fr_FR.UTF-8", "C.UTF-8", "de_AT.UTF-8"},
               {"", "fr_FR.UTF-8", "C.UTF-8", "fr_FR.UTF-8"},
               {nullptr, nullptr, "C.UTF-8", "C.UTF-8"},
               {nullptr, nullptr, nullptr, ""}};
  const auto set = [](const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  };
  // A copy is needed, since the setenv calls below may invalidate the pointer that getenv
  // returned.
  const std::string lang = std::getenv("LANG") ? std::getenv("LANG") : "";
  for (const auto& c : cases) {
    set("LC_ALL", c.all);
    set("LC_MESSAGES", c.messages);
    set("LANG", c.lang);
    EXPECT_EQ(diagkit::messagesLocale(), c.chosen);
  }
  // LANG gets its earlier value back, or is unset if it was empty, so that the last row's missing
  // variables do not reach later tests.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  set("LANG", lang.empty() ? nullptr : lang.c_str());
}

TEST(SystemCollect, RegistryAccessIsAskedOfTheHiveWithoutWritingIt) {
  const std::string hive = platform::RootDir() + "registry/hklm.reg";
  fs::create_directories(platform::RootDir() + "registry");
  WriteWholeFile(hive, std::string("REGEDIT4\n"));
  // Content and modification time together show that the question leaves the hive untouched:
  // rewriting the same bytes would pass the content check but move the time.
  const auto before = fs::last_write_time(hive);
  EXPECT_EQ(diagkit::registryAccessText(), "Zugriff m\xC3\xB6glich");
  EXPECT_EQ(qem::testing::ReadWholeFile(hive), "REGEDIT4\n");
  EXPECT_EQ(fs::last_write_time(hive), before);
  // Root may write regardless of the mode bits, so a read-only hive gives the refusal only for
  // another user. The mode is set back afterwards because other tests write the same file.
  if (geteuid() != 0) {
    chmod(hive.c_str(), 0444);
    EXPECT_EQ(diagkit::registryAccessText(), "Zugriff nicht m\xC3\xB6glich");
    chmod(hive.c_str(), 0644);
  }
}

TEST(SystemCollect, FillsTheLinesTheRuntimeTableAndTheEnvironment) {
  qem::testing::TempFolder folder("diagkit_collect");
  // The runtime table asks for msvcrt.dll, and a loadable library named msvcrt.so in the DLL
  // folder answers for it. The test driver serves as that library.
  fs::copy_file(TEST_DRIVER, folder.File("msvcrt.so"));
  ASSERT_TRUE(SetDllDirectoryA(folder.path().c_str()));
  // The temporary folder is TMPDIR's, as the platform takes it; Windows' TEMP means nothing here.
  const char* tmpdir = std::getenv("TMPDIR");
  // The old value is copied before setenv replaces it.
  const std::string oldTmpdir = tmpdir ? tmpdir : "";
  // The trailing slash is deliberate input: the collected folder is expected without it, as
  // "/tmp/diagkit".
  setenv("TMPDIR", "/tmp/diagkit/", 1);
  setenv("TEMP", "C:\\Temp", 1);
  diagkit::CSystemData data;
  diagkit::collectSystemData(data, {1280, 1024, TEST_DRIVER, folder.path().string() + "/"});
  // The second collection runs without TMPDIR and must fall back to /tmp, although TEMP is still
  // set.
  unsetenv("TMPDIR");
  diagkit::CSystemData withoutTmpdir;
  diagkit::collectSystemData(withoutTmpdir,
                             {1280, 1024, TEST_DRIVER, folder.path().string() + "/"});
  SetDllDirectoryA(nullptr);
  unsetenv("TEMP");
  if (tmpdir) setenv("TMPDIR", oldTmpdir.c_str(), 1);
  EXPECT_EQ(withoutTmpdir.environment.temp, "/tmp");
  EXPECT_EQ(data.runtimes["msvcrt.dll"], "vorhanden");
  EXPECT_EQ(data.runtimes["mfc42.dll"], "nicht vorhanden");
  // The table has an entry for each library asked about, found or not.
  EXPECT_EQ(data.runtimes.size(), 9u);
  EXPECT_EQ(data.lines.screenResolution, "1280 x 1024");
  // Time and date are separated by two spaces, as in "09:05:07  03.02.2027".
  EXPECT_TRUE(
      std::regex_match(data.lines.timeAndDate, std::regex(R"(\d\d:\d\d:\d\d  \d\d\.\d\d\.\d{4})")))
      << data.lines.timeAndDate;
  EXPECT_TRUE(std::regex_match(data.lines.toolVersion, std::regex(R"(\d+\.\d+\.\d+\.\d+)")))
      << data.lines.toolVersion;
  EXPECT_FALSE(data.lines.operatingSystem.empty());
  EXPECT_EQ(data.lines.servicePack, "");
  EXPECT_EQ(data.environment.temp, "/tmp/diagkit");
  EXPECT_EQ(data.environment.path, std::getenv("PATH"));
}

TEST(SystemCollect, ProductLinesFromTheInstalledFilesVersionRecords) {
  qem::testing::TempFolder folder("diagkit_products");
  const std::string install = folder.path().string() + "/";
  diagkit::SystemLines lines;
  // The old value must be cleared when the program is not found, so that lines filled twice cannot
  // report a product that is gone.
  lines.tenMark = "stale";
  diagkit::installedProducts(lines, install);
  // The four lines joined are empty only if each of them is.
  EXPECT_EQ(lines.tenMark + lines.pelmoSign + lines.shellExtension + lines.tokenBench, "")
      << "nothing installed";

  // The expected version is read from the very file that is copied below, so the test does not
  // depend on the number itself.
  const std::string version = diagkit::CFileVersion(TEST_DRIVER).value("FileVersion");
  ASSERT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << version;
  fs::copy_file(TEST_DRIVER, install + "tenmark");
  fs::copy_file(TEST_DRIVER, install + "pelmosign.so");
  fs::copy_file(TEST_DRIVER, install + "tokenBench");
  // A program without a version record still counts as installed, with an empty version.
  WriteWholeFile(install + "pelmosign", std::string("#!/bin/sh\n"));
  // The program pelmosign and the library pelmosign.so lie side by side and fill different lines.
  // The program is a script without a version record, hence "[]" after its path.
  diagkit::installedProducts(lines, install);
  EXPECT_EQ(lines.tenMark, install + "tenmark [" + version + "]");
  EXPECT_EQ(lines.pelmoSign, install + "pelmosign []");
  EXPECT_EQ(lines.shellExtension, install + "pelmosign.so [" + version + "]");
  EXPECT_EQ(lines.tokenBench, install + "tokenBench [" + version + "]");

  // A folder under a product's name is no installed program.
  fs::remove(install + "tokenBench");
  fs::create_directory(install + "tokenBench");
  diagkit::installedProducts(lines, install);
  // The line filled by the previous call is emptied again, while the ten-mark line, whose file is
  // still there, keeps its value.
  EXPECT_EQ(lines.tokenBench, "");
  EXPECT_EQ(lines.tenMark, install + "tenmark [" + version + "]");
}

}  // namespace
