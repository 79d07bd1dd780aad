// The .ini value reader: quoting, case, missing values and defaults, buffer growth, refusals,
// and the numeric reader's bases.
#include "core/base/ini_read.h"
#include "testing/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the .ini text and number readers against one settings file that the fixture writes before
// the first test. Each test walks a table of lookups and checks both the status and the output,
// because a missing value is not an error: it gives status 0 together with the default. The tests
// share the file's path through a static member and don't change the file, so their order doesn't
// matter.
class IniRead : public ::testing::Test {
 protected:
  // The stream is local, so its destructor flushes and closes the file before a test reads it.
  static void SetUpTestSuite() {
    s_file = (qem::testing::TestTempDir() / "settings.ini").string();
    std::ofstream out(s_file);
    // Each line sets up one parsing rule: padding, paired and unpaired quotes, an empty value, a
    // quoted key, lengths around the buffer sizes, and number spellings.
    out << "; settings of the reader test\n"
           "[Plain]\n"
           "name=value\n"
           "spaced =  padded value  \n"
           "quoted=\"in quotes\"\n"
           "single='single'\n"
           "inner=a \"b\" c\n"
           "half=\"open\n"
           "empty=\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000001]\n"
           "\"Value\"=dword:00000001\n"
           "\"Type\"=\"text\"\n"
           "[Long]\n"
           "v511="
        << std::string(511, 'a')
        << "\n"
           "v512="
        << std::string(512, 'b')
        << "\n"
           "v1023="
        << std::string(1023, 'c')
        << "\n"
           "v5000="
        << std::string(5000, 'd')
        << "\n"
           "[Numbers]\n"
           "dec=1234\nhex=0x1F\nHEXUP=0XfF\noct=017\nbadoct=08\nneg=-1\nneghex=-0x10\n"
           "junk=12abc\ntext=abc\nbig=4294967296\nmax=0xFFFFFFFF\nspacesign=- 5\nblank=\n";
  }
  static inline std::string s_file;
};

TEST_F(IniRead, ReadsValuesAsTheProfileReaderGivesThem) {
  struct Case {
    const char* section;
    const char* key;
    const char* defaultText;
    DWORD result;
    std::string value;
  };
  // Sections and keys match without regard to case. A matching outer pair of quotes is removed
  // from a value, but a lone opening quote stays. Quotes around a key are part of its name, so
  // "Value" with quotes is found and the bare word gives the default. An empty value counts as
  // missing: status 0 and the default, or empty text when the default is null.
  const Case kCases[] = {
      {"Plain", "name", nullptr, QEM_S_OK, "value"},
      {"PLAIN", "Name", nullptr, QEM_S_OK, "value"},
      {"Plain", "spaced", nullptr, QEM_S_OK, "padded value"},
      {"Plain", "quoted", nullptr, QEM_S_OK, "in quotes"},
      {"Plain", "single", nullptr, QEM_S_OK, "single"},
      {"Plain", "inner", nullptr, QEM_S_OK, "a \"b\" c"},
      {"Plain", "half", nullptr, QEM_S_OK, "\"open"},
      {"Plain", "empty", "dword:00000000", 0, "dword:00000000"},
      {"Plain", "empty", nullptr, 0, ""},
      {"Plain", "missing", "fallback", 0, "fallback"},
      {"Missing", "name", nullptr, 0, ""},
      // The options script: registry key paths as sections, quoted value names as keys.
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000001", "\"Value\"", nullptr,
       QEM_S_OK, "dword:00000001"},
      {"hkey_local_machine\\software\\quillbox\\options\\0x00000001", "\"Type\"", nullptr, QEM_S_OK,
       "text"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000001", "Value", "none", 0, "none"},
      // 511 characters fill the first buffer exactly: read again with a larger one.
      {"Long", "v511", nullptr, QEM_S_OK, std::string(511, 'a')},
      {"Long", "v512", nullptr, QEM_S_OK, std::string(512, 'b')},
      {"Long", "v1023", nullptr, QEM_S_OK, std::string(1023, 'c')},
      {"Long", "v5000", nullptr, QEM_S_OK, std::string(5000, 'd')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    // The old content must be replaced in every case, even when nothing is found.
    CqemString out("stale");
    EXPECT_EQ(CqemReadIniString(s_file.c_str(), c.section, c.key, out, c.defaultText), c.result);
    // Building the string from pointer and length checks GetLength too, not just the text up to
    // the first null.
    EXPECT_EQ(std::string(out.GetText(), out.GetLength()), c.value);
  }
}

TEST_F(IniRead, MissingFileReadsAsMissingValue) {
  const std::string missing = (qem::testing::TestTempDir() / "missing.ini").string();
  CqemString out("stale");
  EXPECT_EQ(CqemReadIniString(missing.c_str(), "Plain", "name", out, "default"), 0u);
  EXPECT_STREQ(out.GetText(), "default");
  // A read must not create the file it failed to find.
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(IniRead, RefusesBadArgumentsWithTheDefault) {
  // Appending an empty name leaves a separator at the end, and size() counts it. With a folder of
  // 40 characters, 219 letters are added to reach exactly 259. The temporary folder itself has to
  // be shorter than that.
  const std::string folder = (qem::testing::TestTempDir() / "").string();
  const std::string path259 = folder + std::string(259 - folder.size(), 'p');
  const std::string path260 = path259 + "p";
  struct Case {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    DWORD result;
  };
  // The length limit lies between the two long paths: 260 is refused as an argument, while 259
  // gets through and reads as a missing file with status 0.
  const Case kCases[] = {
      {"null file", nullptr, "Plain", "name", QEM_E_INVALID_PARAMETER},
      {"empty file", "", "Plain", "name", QEM_E_INVALID_PARAMETER},
      {"path of 260", path260.c_str(), "Plain", "name", QEM_E_INVALID_PARAMETER},
      {"path of 259 (missing file)", path259.c_str(), "Plain", "name", 0},
      {"null section", s_file.c_str(), nullptr, "name", QEM_E_INVALID_PARAMETER},
      {"empty section", s_file.c_str(), "", "name", QEM_E_INVALID_PARAMETER},
      {"empty key", s_file.c_str(), "Plain", "", QEM_E_INVALID_PARAMETER},
      {"null key: no key list", s_file.c_str(), "Plain", nullptr, QEM_E_INVALID_PARAMETER},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemString out("stale");
    EXPECT_EQ(CqemReadIniString(c.file, c.section, c.key, out, "default"), c.result);
    EXPECT_STREQ(out.GetText(), "default");
    EXPECT_EQ(CqemReadIniString(c.file, c.section, c.key, out, nullptr), c.result);
    EXPECT_EQ(out.GetLength(), 0u);
  }
}

TEST_F(IniRead, NumbersInEveryBase) {
  struct Case {
    const char* key;
    DWORD result;
    DWORD value;
  };
  // The prefix picks the base, so 017 is 15, and 08 stops at the 8 and gives 0. Parsing ends at
  // the first character that doesn't fit: 12abc gives 12. A minus sign wraps into 32 bits, so
  // -0x10 becomes 0xFFFFFFF0, but 4294967296 is clamped to the maximum instead of wrapping to 0.
  // Text without digits is still a success with 0; a blank or missing value gives status 0.
  const Case kCases[] = {
      {"dec", QEM_S_OK, 1234},
      {"hex", QEM_S_OK, 0x1F},
      {"HEXUP", QEM_S_OK, 0xFF},
      {"oct", QEM_S_OK, 017},
      {"badoct", QEM_S_OK, 0},
      {"neg", QEM_S_OK, 0xFFFFFFFFu},
      {"neghex", QEM_S_OK, 0xFFFFFFF0u},
      {"junk", QEM_S_OK, 12},
      {"text", QEM_S_OK, 0},
      {"big", QEM_S_OK, 0xFFFFFFFFu},
      {"max", QEM_S_OK, 0xFFFFFFFFu},
      {"spacesign", QEM_S_OK, 0},
      {"blank", 0, 0},
      {"missing", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    // No case expects 77, so an output left untouched would fail.
    DWORD value = 77;
    EXPECT_EQ(CqemIniReadNumber(s_file.c_str(), "Numbers", c.key, value), c.result);
    EXPECT_EQ(value, c.value);
  }
  DWORD value = 77;
  EXPECT_EQ(CqemIniReadNumber(s_file.c_str(), "", "dec", value), QEM_E_INVALID_PARAMETER);
  // A refused call clears the number as well.
  EXPECT_EQ(value, 0u);
}

}  // namespace
