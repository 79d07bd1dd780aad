// The report file and the support page: a save replaces the file exactly; the page lies in a
// private folder of its own, posts to the https setting, and its hidden field, read by Python's
// html.parser, equals the report byte for byte; xdg-open (a recorder) receives the page.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/os/registry.h"
#include "tender/tools/diagkit/support_page.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

// A report with what an attribute value must escape: quotes, "&", "<", ">", CR LF, tabs.
const std::string kTrickyReport =
    "Betriebssystem\t: Windows Server&nbsp;2003 \"family\"\r\nPath : \"C:\\a b\";<x>&y\r\n\r\n";

// The old content of 5000 bytes is longer than the report, so a save that overwrote the start
// without cutting the rest would leave x's behind and fail the comparison. The last check covers a
// path whose folders do not exist: the save answers false.
TEST(SupportFiles, SavingReplacesTheFileWithExactlyTheReport) {
  qem::testing::TempFolder folder("diagkit_save");
  const std::string path = folder.File("supportinfo.txt");
  qem::testing::WriteWholeFile(path, std::string(5000, 'x'));
  ASSERT_TRUE(diagkit::saveReport(path, kTrickyReport));
  EXPECT_EQ(qem::testing::ReadWholeFile(path), kTrickyReport);
  EXPECT_FALSE(diagkit::saveReport(folder.File("no/such/folder/supportinfo.txt"), kTrickyReport));
}

TEST(SupportFiles, TheSettingsKeepTheFormOnHttps) {
  EXPECT_EQ(diagkit::SupportSettings::forEdition(false).formTarget.rfind("https://", 0), 0u);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox\\DiagKit", &key), ERROR_SUCCESS);
  const std::string plain = "http://support.example/cardsupport.html";
  // The size counts the terminating NUL, as REG_SZ data is stored with it.
  RegSetValueExA(key, "FormTarget", 0, REG_SZ, reinterpret_cast<const BYTE*>(plain.c_str()),
                 static_cast<DWORD>(plain.size() + 1));
  // The registry now holds an http address, and the target still begins with https: such a setting
  // is passed over, while the https address written next is taken exactly as it stands.
  EXPECT_EQ(diagkit::SupportSettings::forEdition(false).formTarget.rfind("https://", 0), 0u);
  const std::string own = "https://support.example/cardsupport.html";
  RegSetValueExA(key, "FormTarget", 0, REG_SZ, reinterpret_cast<const BYTE*>(own.c_str()),
                 static_cast<DWORD>(own.size() + 1));
  EXPECT_EQ(diagkit::SupportSettings::forEdition(false).formTarget, own);
  // The value lives in the shared machine hive, so it must go before another test asks for the
  // settings. The checks since the key was opened are EXPECTs, so a failed one still reaches this
  // line.
  RegDeleteValueA(key, "FormTarget");
  RegCloseKey(key);
}

TEST(SupportFiles, ThePagePostsTheWholeReportFromAPrivateFolder) {
  qem::testing::TempFolder folder("diagkit_page");
  const fs::path bin = folder.path() / "bin";
  fs::create_directories(bin);
  const std::string opened = folder.File("opened.txt");
  // The desktop's handler: a recorder of what it is given.
  qem::testing::WriteWholeFile(bin / "xdg-open", "#!/bin/sh\necho \"$1\" > '" + opened + "'\n");
  // The recorder is looked up through PATH and run as a program, which needs the execute bit.
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string oldPath = std::getenv("PATH");
  // The private bin folder comes first, so the recorder is found before any installed xdg-open;
  // the old entries stay for the other programs.
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  const fs::path temp = folder.path() / "tmp";
  fs::create_directories(temp);
  setenv("TMPDIR", temp.c_str(), 1);

  const diagkit::SupportSettings settings{"https://support.example/cardsupport.html",
                                          "+49 30 1234", "hilfe@support.example"};
  // Two calls with the same report and settings show that the folder is new for each call and not
  // derived from the content.
  const std::string page = diagkit::openSupportPage(kTrickyReport, settings);
  const std::string second = diagkit::openSupportPage(kTrickyReport, settings);
  // The environment is put back before the first ASSERT, because a failing ASSERT leaves the test
  // at once.
  unsetenv("TMPDIR");
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_FALSE(page.empty());
  EXPECT_NE(fs::path(page).parent_path(), fs::path(second).parent_path()) << "a folder made anew";
  EXPECT_EQ(fs::path(page).filename(), "support.html");
  EXPECT_EQ(fs::path(page).parent_path().parent_path(), temp);
  struct stat st {};
  ASSERT_EQ(stat(fs::path(page).parent_path().c_str(), &st), 0);
  // The mask strips the file type bits from st_mode; what remains must be the owner's rights
  // alone, since the page holds the whole report.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const std::string field = folder.File("field.bin");
  // The parser undoes the escaping of attribute values as a browser would. Opening with newline=''
  // keeps CR LF as written; Python's default would turn it into LF and the comparison with the
  // report would fail. The value is written in binary mode for the same reason. With -c, argv[1]
  // is the page and argv[2] the field file.
  const std::string script =
      "import sys, html.parser\n"
      "class P(html.parser.HTMLParser):\n"
      "  def handle_starttag(self, tag, attrs):\n"
      "    a = dict(attrs)\n"
      "    if tag == 'form': print(a.get('action'), a.get('method'))\n"
      "    if tag == 'input' and a.get('name') == 'message':\n"
      "      open(sys.argv[2], 'wb').write(a['value'].encode('utf-8'))\n"
      "p = P(convert_charrefs=True)\n"
      "p.feed(open(sys.argv[1], encoding='utf-8', newline='').read())\n";
  const auto parsed = qem::testing::RunCommand({"python3", "-c", script, page, field});
  ASSERT_EQ(parsed.exitCode, 0) << parsed.output;
  // One line of output also means that the page has exactly one form. The parser lowers attribute
  // names but not values, so "Post" must match in case.
  EXPECT_EQ(parsed.output, "https://support.example/cardsupport.html Post\n");
  EXPECT_EQ(qem::testing::ReadWholeFile(field), kTrickyReport);
  const std::string text = qem::testing::ReadWholeFile(page);
  EXPECT_NE(text.find("+49 30 1234 oder per E-Mail unter der Adresse <a href=\"mailto:hilfe@support.example\">"
                      "hilfe@support.example</a>.\n</div>\n</td></tr></table>\n</form>\n</body>\n</html>\n"),
            std::string::npos);

  // The handler may still be running when openSupportPage returns, so its file is polled, at most
  // 100 times 50 ms, about 5 seconds.
  for (int i = 0; i < 100 && qem::testing::ReadFileOrEmpty(opened).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string handed = qem::testing::ReadFileOrEmpty(opened);
  // Both calls write to the same file and the later writer wins, so either page is accepted; the
  // line feed comes from echo.
  EXPECT_TRUE(handed == page + "\n" || handed == second + "\n") << handed;
}

}  // namespace

namespace {

// Without a browser the user is told why, where the page lies and how else to reach the support;
// an opened page needs no word.
TEST(SupportFiles, NoBrowserIsSaidWithTheReasonThePageAndTheHotline) {
  const diagkit::SupportSettings settings{"https://support.example/cardsupport.html", "+49 30 1234",
                                          "hilfe@support.example"};
  const std::string page = "/tmp/diagkit-a1b2c3/support.html";
  // The answer picks the sentence: 0 says nothing, -1, 3 and 4 have their own reasons, and another
  // code such as 7 is quoted. An empty page path goes before the answer: the last row has the same
  // -1 as the second but complains of the temporary folder. The umlaut's literal is split because
  // a hex escape takes in every hex digit that follows, here the "ff" of "ffnet".
  const struct {
    const char* name;
    std::string page;
    int answer;
    const char* reason;  // null: nothing is said
  } kCases[] = {
      {"opened", page, 0, nullptr},
      {"no xdg-open", page, -1,
       "Es konnte kein Browser gestartet werden: xdg-open ist nicht installiert."},
      {"no browser", page, 3,
       "Es konnte kein Browser gestartet werden: xdg-open fand kein Programm, das die Seite "
       "\xC3\xB6"
       "ffnet."},
      {"the browser failed", page, 4,
       "Es konnte kein Browser gestartet werden: der Browser meldete einen Fehler."},
      {"another answer", page, 7,
       "Es konnte kein Browser gestartet werden: xdg-open endete mit dem Code 7."},
      {"no page written", "", -1, "Die Support-Seite konnte im tempor\xC3\xA4ren Verzeichnis "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string said = diagkit::browserFailureText(c.page, c.answer, settings);
    if (!c.reason) {
      EXPECT_EQ(said, "");
      continue;
    }
    // The reason must open the text; the hotline and the mail address follow in each failure, also
    // when no page could be written.
    EXPECT_EQ(said.rfind(c.reason, 0), 0u) << said;
    EXPECT_NE(said.find("+49 30 1234"), std::string::npos) << said;
    EXPECT_NE(said.find("hilfe@support.example"), std::string::npos) << said;
    if (!c.page.empty()) {
      EXPECT_NE(said.find("\nfile://" + page + "\n"), std::string::npos) << said;
    }
  }
}

}  // namespace
