// Profile (.ini) functions: Windows' reading rules, buffer-full returns, edits that keep the file.
#include "platform/os/profile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/tests/child_process.h"
#include "platform/os/tests/temp_folder.h"
#include "testing/desktop/private_locale.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

using platform::testing::FilesIn;
using platform::testing::InChild;
using qem::testing::ReadWholeFile;
using qem::testing::WriteWholeFile;

// Reads a value through GetPrivateProfileStringA with a roomy buffer.
std::string Get(const char* app, const char* key, const char* def = "",
                const char* file = "qem.ini") {
  // Values beyond 255 characters come back cut, and the return stops at the first NUL, so a list
  // of keys read this way would show its first name only; lists go through Items instead.
  char buffer[256];
  GetPrivateProfileStringA(app, key, def, buffer, sizeof buffer, file);
  return buffer;
}

// Splits a double-NUL list of `length` characters (the return value) into its strings.
std::vector<std::string> Items(const char* list, DWORD length) {
  std::vector<std::string> items;
  // Each step skips one string and its NUL. For "ab\0cd\0" with length 6, pos goes 0, 3, 6 and the
  // loop ends. The list's closing NUL is not part of `length`, so it adds no empty item, and a
  // length of 0 gives an empty vector.
  for (DWORD pos = 0; pos < length; pos += static_cast<DWORD>(items.back().size()) + 1)
    items.emplace_back(list + pos);
  return items;
}

// The order of the lines matters as well as their content: the listing test expects the keys in
// exactly this sequence. [General] and [general] differ in case only, so a lookup under either
// spelling must stop at the first one.
const char kSample[] =
    "; settings of the suite\n"
    "[General]\n"
    "Name = Quillbox  \n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Mismatch=\"x'\n"
    "Half=\"\n"
    "Empty=\n"
    "Bare\n"
    "Inline=value ; not a comment\n"
    "  Indented\t=  yes\n"
    "\n"
    "[general]\n"
    "Name=a second section of that name is not read\n"
    "\n"
    "[Other]\n"
    "; Hidden=comment\n"
    "Key=other\n";

class ProfileTest : public ::testing::Test {
 protected:
  // Empties the Windows folder before each test, so that no file of an earlier test is read or
  // listed; the last test compares the whole folder. A folder that can't be opened just gives a
  // loop without passes.
  void SetUp() override {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(platform::WindowsDir(), ignored))
      fs::remove_all(entry.path(), ignored);
    // The full path of the file that the calls reach by the bare name "qem.ini". Tests use it to
    // write and read the raw bytes, past the profile functions.
    m_file = platform::WindowsDir() + "qem.ini";
  }
  std::string m_file;
};

TEST_F(ProfileTest, ReadsWithWindowsRules) {
  WriteWholeFile(m_file, kSample);
  // A key that has '=' but no text ("Empty") yields an empty string, while a line without '='
  // ("Bare") yields the default. Quotes go only as a matching pair: 'x' becomes x, but "x' and a
  // lone quote stay as they are.
  const struct {
    const char* app;
    const char* key;
    const char* expected;
  } cases[] = {
      {"general", "NAME", "Quillbox"},  // case, blanks around the value
      {"General", "Quoted", "  spaced  "},
      {"General", "Single", "x"},
      {"General", "Mismatch", "\"x'"},
      {"General", "Half", "\""},
      {"General", "Empty", ""},
      {"General", "Bare", "(default)"},  // no '=': no value
      {"General", "Inline", "value ; not a comment"},
      {"General", "indented", "yes"},
      {"Other", "; Hidden", "(default)"},
      {"Other", "key", "other"},
      {"Missing", "Key", "(default)"},
      {"General", "Missing", "(default)"},
      {"General", "", "(default)"},
      {"GENERAL", "INLINE", "value ; not a comment"},  // capital I, whatever the locale
      {"general", "INDENTED", "yes"},
  };
  // Turkish case rules do not pair 'I' with 'i', so a comparison that followed the locale would
  // miss "Inline" when asked for "INLINE". Every case therefore runs under both locales.
  for (const char* locale : {"C.UTF-8", "tr_TR.UTF-8"}) {
    qem::testing::ProcessLocale process(locale);
    // If the locale could not be set, the Turkish pass would prove nothing, so the test stops here
    // instead of passing quietly.
    ASSERT_TRUE(process.Active()) << locale;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.app) + "/" + c.key + " under " + locale);
      EXPECT_EQ(Get(c.app, c.key, "(default)  "), c.expected) << "trailing blanks of the default go";
    }
  }
  // A null default counts as an empty one. The file and the section exist here, yet a missing key
  // alone sets ERROR_FILE_NOT_FOUND.
  char buffer[16];
  EXPECT_EQ(
      GetPrivateProfileStringA("General", "Missing", nullptr, buffer, sizeof buffer, "qem.ini"),
      0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(Get("General", "Name", "d", "absent.ini"), "d");
}

TEST_F(ProfileTest, BufferFullReturns) {
  WriteWholeFile(m_file, "[ab]\nk=abcdef\n[cd]\n");
  // A single value needs one NUL, so a cut value returns size - 1: six characters in a buffer of 6
  // leave "abcde" and 5. The result never counts the NUL.
  const struct {
    const char* what;
    DWORD size;
    DWORD result;
    // Built with an explicit length, because a plain conversion from the literal would stop at the
    // first NUL and hide what was written after it.
    std::string contents;  // the buffer up to and including the NULs written
  } values[] = {
      {"fits", 7, 6, std::string("abcdef\0", 7)},
      {"one short", 6, 5, std::string("abcde\0", 6)},
      {"one character", 1, 0, std::string("\0", 1)},
  };
  for (const auto& c : values) {
    SCOPED_TRACE(c.what);
    // The 'X' filling makes a byte that the call failed to write visible in the comparison.
    std::string buffer(c.size, 'X');
    EXPECT_EQ(GetPrivateProfileStringA("ab", "k", "", buffer.data(), c.size, "qem.ini"), c.result);
    EXPECT_EQ(buffer, c.contents);
  }
  // Looks at the error left by the last call of the loop, so the last entry of the table has to be
  // one that is cut.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));

  // The same rule for every list: section names, key names, section contents.
  const struct {
    // A list ends in two NULs, so a cut list returns size - 2. With size 6, four characters fit
    // ("ab\0c") and two NULs follow; with size 5, three fit ("ab\0"), which leaves nothing of the
    // second name.
    const char* what;
    DWORD size;
    DWORD result;
    std::string contents;
  } lists[] = {
      {"fits", 7, 6, std::string("ab\0cd\0\0", 7)},
      {"last name cut", 6, 4, std::string("ab\0c\0\0", 6)},
      {"last name dropped", 5, 3, std::string("ab\0\0\0", 5)},
      {"first name cut", 3, 1, std::string("a\0\0", 3)},
      {"two", 2, 0, std::string("\0\0", 2)},
  };
  for (const auto& c : lists) {
    SCOPED_TRACE(c.what);
    std::string buffer(c.size, 'X');
    EXPECT_EQ(GetPrivateProfileSectionNamesA(buffer.data(), c.size, "qem.ini"), c.result);
    EXPECT_EQ(buffer, c.contents);
  }
  WriteWholeFile(m_file, "[s]\nab=1\ncd=2\n");
  std::string keys(6, 'X');
  // A null key asks for the key names of the section.
  EXPECT_EQ(GetPrivateProfileStringA("s", nullptr, "", keys.data(), 6, "qem.ini"), 4u);
  EXPECT_EQ(keys, std::string("ab\0c\0\0", 6));
  WriteWholeFile(m_file, "[s]\na=1\nb=2\n");
  std::string entries(6, 'X');
  // The full list would take 9 bytes. Four characters fit before the two NULs, and the cut falls
  // right after the first entry, so "b=2" vanishes whole.
  EXPECT_EQ(GetPrivateProfileSectionA("s", entries.data(), 6, "qem.ini"), 4u);
  EXPECT_EQ(entries, std::string("a=1\0\0\0", 6));
}

TEST_F(ProfileTest, ListsSectionsKeysAndEntries) {
  WriteWholeFile(m_file, kSample);
  char buffer[512];
  DWORD n = GetPrivateProfileSectionNamesA(buffer, sizeof buffer, "qem.ini");
  // Both spellings are listed, although lookups read only the first of the two sections.
  EXPECT_EQ(Items(buffer, n), (std::vector<std::string>{"General", "general", "Other"}));
  EXPECT_EQ(buffer[n], '\0');
  n = GetPrivateProfileStringA("OTHER", nullptr, "", buffer, sizeof buffer, "qem.ini");
  EXPECT_EQ(Items(buffer, n), (std::vector<std::string>{"Key"})) << "comments are not keys";
  n = GetPrivateProfileStringA("General", nullptr, "", buffer, sizeof buffer, "qem.ini");
  // "Bare" is listed as a key even though reading its value gives the default.
  EXPECT_EQ(Items(buffer, n),
            (std::vector<std::string>{"Name", "Quoted", "Single", "Mismatch", "Half", "Empty",
                                      "Bare", "Inline", "Indented"}));
  n = GetPrivateProfileSectionA("general", buffer, sizeof buffer, "qem.ini");
  // Entries lose the blanks around the name, the '=' and the value, but keep their quotes, unlike
  // a value read by key.
  EXPECT_EQ(Items(buffer, n),
            (std::vector<std::string>{"Name=Quillbox", "Quoted=\"  spaced  \"", "Single='x'",
                                      "Mismatch=\"x'", "Half=\"", "Empty=", "Bare",
                                      "Inline=value ; not a comment", "Indented=yes"}));
  // Overwrites the earlier result, so the two NULs checked below must come from the call on the
  // missing section.
  buffer[0] = buffer[1] = 'X';
  EXPECT_EQ(GetPrivateProfileSectionA("Missing", buffer, sizeof buffer, "qem.ini"), 0u);
  EXPECT_EQ(std::string(buffer, 2), std::string("\0\0", 2));
}

TEST_F(ProfileTest, ReadsNumbers) {
  WriteWholeFile(
      m_file,
      "[n]\nplain=42\nnegative= -7\nhex=0x1F\ntrailing=12abc\nword=abc\nempty=\nquoted='8'\n");
  // The default of 99 applies to a missing key and to an empty value, but text without leading
  // digits gives 0. Parsing stops at the first character that doesn't fit (12abc is 12), quotes
  // are removed first, and -7 comes back as its unsigned wraparound.
  const struct {
    const char* key;
    UINT expected;
  } cases[] = {
      {"plain", 42},   {"negative", static_cast<UINT>(-7)},
      {"hex", 31},     {"trailing", 12},
      {"word", 0},     {"empty", 99},
      {"missing", 99}, {"quoted", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(GetPrivateProfileIntA("n", c.key, 99, "qem.ini"), c.expected);
  }
}

TEST_F(ProfileTest, WritesKeepTheRestOfTheFile) {
  const std::string original =
      "; top comment\r\n"
      "[General]\r\n"
      "Name=old ; keep me? no, this is the value\r\n"
      "; a comment inside\r\n"
      "Other = spaced\r\n"
      "\r\n"
      "[Paths]\r\n"
      "Data=Data\r\n";
  WriteWholeFile(m_file, original);
  // The value runs to the end of the line, so the text after ';' is replaced along with it.
  ASSERT_TRUE(WritePrivateProfileStringA("general", "NAME", "new", "qem.ini"));
  ASSERT_TRUE(WritePrivateProfileStringA("General", "Added", "1", "qem.ini"));
  // A new section goes at the end of the file, after a blank line, with the CRLF line ends the
  // file already uses.
  ASSERT_TRUE(WritePrivateProfileStringA("New Section", "k", "v", "qem.ini"));
  EXPECT_EQ(ReadWholeFile(m_file),
            "; top comment\r\n"
            "[General]\r\n"
            "Name=new\r\n"  // the file's spelling of the key
            "; a comment inside\r\n"
            "Other = spaced\r\n"
            "Added=1\r\n"  // after the section's last line, before its blank line
            "\r\n"
            "[Paths]\r\n"
            "Data=Data\r\n"
            "\r\n"
            "[New Section]\r\n"
            "k=v\r\n");
  EXPECT_EQ(Get("General", "Name"), "new");

  WriteWholeFile(m_file, "[a]\nx=1");  // no final line end
  // The unfinished last line must get its line end first, or the result would be "x=1y=2".
  ASSERT_TRUE(WritePrivateProfileStringA("a", "y", "2", "qem.ini"));
  EXPECT_EQ(ReadWholeFile(m_file), "[a]\nx=1\ny=2\n");
  ASSERT_TRUE(WritePrivateProfileStringA("fresh", "k", "v", "created.ini"));
  EXPECT_EQ(ReadWholeFile(platform::WindowsDir() + "created.ini"), "[fresh]\nk=v\n");
}

// Names with blanks at their ends are the file's trimmed names on every road: a write, a read
// back, a rewrite in place, the section and key listings, a section write and a delete.
TEST_F(ProfileTest, BlankEndedNamesAreTheTrimmedNames) {
  struct Case {
    const char* section;
    const char* key;
    const char* header;  // as the file holds it
  } cases[] = {{"Trail ", "Key ", "[Trail]"},
               {" Lead", " Key", "[Lead]"},
               {"\tBoth \t", "  Key\t", "[Both]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("[") + c.section + "] " + c.key);
    // Each case starts without a file, so the exact text compared below comes from this case's
    // writes alone.
    fs::remove(m_file);
    ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, "one", "qem.ini"));
    EXPECT_EQ(Get(c.section, c.key), "one");
    // The untrimmed names have to find the line written before; a comparison without trimming
    // would append a second section or a second Key line.
    ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, "two", "qem.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA(c.section, "Other", "3", "qem.ini"));
    const std::string text = ReadWholeFile(m_file);
    EXPECT_EQ(text, std::string(c.header) + "\nKey=two\nOther=3\n");  // one section, one Key line
    EXPECT_EQ(Get(c.section, c.key), "two");
    EXPECT_EQ(Get(c.section, "Key"), "two");
    char list[64];
    // The inner call is an argument, so it has filled `list` before Items starts reading it.
    EXPECT_EQ(Items(list, GetPrivateProfileSectionNamesA(list, sizeof list, "qem.ini")).size(), 1u);
    EXPECT_EQ(
        Items(list, GetPrivateProfileStringA(c.section, nullptr, "", list, sizeof list, "qem.ini")),
        (std::vector<std::string>{"Key", "Other"}));
    EXPECT_EQ(GetPrivateProfileIntA(c.section, " Other ", 0, "qem.ini"), 3u);
    ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, nullptr, "qem.ini"));
    EXPECT_EQ(Get(c.section, "Key", "gone"), "gone");
    // The literal's own ending supplies the second NUL that closes the list.
    ASSERT_TRUE(WritePrivateProfileSectionA(c.section, "p=1\0", "qem.ini"));
    EXPECT_EQ(Items(list, GetPrivateProfileSectionA(c.section, list, sizeof list, "qem.ini")),
              (std::vector<std::string>{"p=1"}));
    // A null key removes the whole section, header included.
    ASSERT_TRUE(WritePrivateProfileStringA(c.section, nullptr, nullptr, "qem.ini"));
    EXPECT_EQ(ReadWholeFile(m_file), "");
  }
}

TEST_F(ProfileTest, DeletesKeysAndSections) {
  WriteWholeFile(m_file, "[a]\nx=1\n; about y\ny=2\n\n[b]\n; b's comment\nz=3\n\n[c]\nw=4\n");
  // A null value deletes just the key's line; the comment below it stays.
  ASSERT_TRUE(WritePrivateProfileStringA("A", "X", nullptr, "qem.ini"));
  EXPECT_EQ(ReadWholeFile(m_file), "[a]\n; about y\ny=2\n\n[b]\n; b's comment\nz=3\n\n[c]\nw=4\n");
  // Deleting a section takes its comments and the blank line after it, so [a] and [c] stay one
  // blank line apart.
  ASSERT_TRUE(WritePrivateProfileStringA("B", nullptr, nullptr, "qem.ini"));
  EXPECT_EQ(ReadWholeFile(m_file), "[a]\n; about y\ny=2\n\n[c]\nw=4\n");
  const std::string before = ReadWholeFile(m_file);
  // Deleting something that isn't there succeeds and leaves the file's text unchanged.
  EXPECT_TRUE(WritePrivateProfileStringA("a", "missing", nullptr, "qem.ini"));
  EXPECT_TRUE(WritePrivateProfileStringA("missing", nullptr, nullptr, "qem.ini"));
  EXPECT_EQ(ReadWholeFile(m_file), before);
  EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, "qem.ini")) << "flush";

  ASSERT_TRUE(WritePrivateProfileSectionA("a", "p=1\0q=2\0", "qem.ini"));
  EXPECT_EQ(ReadWholeFile(m_file), "[a]\np=1\nq=2\n\n[c]\nw=4\n")
      << "the section's lines replaced, comments too";
  ASSERT_TRUE(WritePrivateProfileSectionA("d", "r=5\0", "qem.ini"));
  // A null list deletes the section, as a null key does in the string call.
  ASSERT_TRUE(WritePrivateProfileSectionA("c", nullptr, "qem.ini"));
  EXPECT_EQ(ReadWholeFile(m_file), "[a]\np=1\nq=2\n\n[d]\nr=5\n");
}

TEST_F(ProfileTest, RefusesLinesThatWouldBreakTheFile) {
  WriteWholeFile(m_file, "[a]\nx=1\n");
  // Each of these would read back as something else: "; k" as a comment, "[k" as a header, "k=v"
  // as key k, and the line break in the last value would open a section [b].
  const struct {
    const char* app;
    const char* key;
    const char* value;
  } cases[] = {
      {"a]b", "k", "v"}, {"a\nb", "k", "v"}, {"a", "k=v", "v"}, {"a", "; k", "v"},
      {"a", "[k", "v"},  {"a", "k\r", "v"},  {"a", "", "v"},    {"a", "k", "v\n[b]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Cleared so that the error checked below must come from this call and not from the previous
    // case.
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA(c.app, c.key, c.value, "qem.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // One bad line refuses the whole list: "ok=1" is not written either, as the unchanged file
  // shows.
  EXPECT_FALSE(WritePrivateProfileSectionA("a", "ok=1\0bad\nline=2\0", "qem.ini"));
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", "qem.ini"));
  EXPECT_EQ(ReadWholeFile(m_file), "[a]\nx=1\n");
}

TEST_F(ProfileTest, FindsFilesLikeWindows) {
  ASSERT_TRUE(WriteProfileStringA("windows", "device", "pdf"));
  EXPECT_TRUE(fs::exists(platform::WindowsDir() + "win.ini"));
  char buffer[16];
  EXPECT_EQ(GetProfileStringA("Windows", "Device", "", buffer, sizeof buffer), 3u);
  EXPECT_STREQ(buffer, "pdf");
  EXPECT_EQ(Get("windows", "device", "", nullptr), "pdf") << "no file name: win.ini";

  // A name with a folder is relative to the current directory; '\' separates folders.
  const fs::path previous = fs::current_path();
  const fs::path work = qem::testing::TestTempDir() / "cwd";
  fs::create_directories(work / "Data");
  // The current directory belongs to the whole process. The checks up to its restoring are
  // EXPECTs, so a failed one can't leave the test early and strand later tests in this folder.
  fs::current_path(work);
  EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "v", "Data\\qem0.ini"));
  EXPECT_EQ(Get("s", "k", "", "Data/qem0.ini"), "v");
  SetLastError(0);
  // A missing folder is reported as an error, not created.
  EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", "NoSuchFolder\\x.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  fs::current_path(previous);
  EXPECT_TRUE(fs::exists(work / "Data" / "qem0.ini"));

  // Writing through a link changes the file it points to; the link stays.
  WriteWholeFile((work / "real.ini").string(), "[s]\nk=old\n");
  fs::create_symlink(work / "real.ini", work / "link.ini");
  const std::string link = (work / "link.ini").string();
  // Replacing the file under the name given would put a plain file where the link was, so the
  // target has to be resolved before the write.
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "new", link.c_str()));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadWholeFile((work / "real.ini").string()), "[s]\nk=new\n");
}

TEST_F(ProfileTest, SeesOtherProcessesAndNeverHalfWrites) {
  ASSERT_TRUE(WritePrivateProfileStringA("s", "owner", "parent", "qem.ini"));
  ASSERT_EQ(Get("s", "owner"), "parent");  // parsed and cached now
  // The parent has already parsed the file, so the next read returns "child" only if the change
  // made by another process is noticed.
  EXPECT_EQ(
      InChild([] { return WritePrivateProfileStringA("s", "owner", "child", "qem.ini") ? 0 : 1; }),
      0);
  EXPECT_EQ(Get("s", "owner"), "child");

  const std::string before = ReadWholeFile(m_file);
  EXPECT_EQ(InChild([] {
              // By default this signal ends the process at the size limit; ignored, it lets the
              // write fail with an error that the function can report.
              std::signal(SIGXFSZ, SIG_IGN);
              const rlimit limit{64, 64};  // the new file cannot be written in full
              // The limit would hold for the rest of the process, which is why this runs in a
              // child.
              setrlimit(RLIMIT_FSIZE, &limit);
              // The result is turned round: the child returns 0 when the write reports failure, as
              // it must with 1000 characters against a limit of 64 bytes.
              return WritePrivateProfileStringA("s", "big", std::string(1000, 'x').c_str(),
                                                "qem.ini")
                         ? 1
                         : 0;
            }),
            0);
  EXPECT_EQ(ReadWholeFile(m_file), before);
  EXPECT_EQ(Get("s", "big", "none"), "none");
  EXPECT_EQ(FilesIn(platform::WindowsDir()), (std::vector<std::string>{".qem.ini.lock", "qem.ini"}))
      << "no temp file is left behind";
}

}  // namespace
