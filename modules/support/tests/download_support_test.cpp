// The download support routines: reports, address choice, text edits, time sums, the revocation
// list of a PKCS#7 file, and tool commands run without a shell.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/der/time_value.h"
#include "modules/support/download/crl_from_pkcs7.h"
#include "modules/support/download/prefer_http_url.h"
#include "modules/support/download/report.h"
#include "modules/support/download/tool_commands.h"
#include "modules/support/tests/download_test_env.h"
#include "testing/pki/test_pki.h"

namespace {

using downloadtest::Capture;
using downloadtest::Reported;
using downloadtest::Reports;
using downloadtest::Text;
using qem::testing::PkiFile;
using qem::testing::ReadWholeFile;
using qem::testing::TempPath;
using qem::testing::WriteWholeFile;

// Empties the folder before creating it, so files from an earlier run cannot satisfy or spoil a
// check.
std::string Folder(const char* name) {
  const std::string folder = TempPath(name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(ReportToCallback, CallsTheFunctionTheFieldHolds) {
  Reports().clear();
  // Two kinds of nothing are covered: no field at all, and a field that holds a null function.
  // Neither may lead to a call.
  ReportToCallback(nullptr, kReportError, "nothing %d", 1);
  CqemMessageFunction none = nullptr;
  ReportToCallback(&none, kReportError, "nothing %d", 2);
  EXPECT_TRUE(Reports().empty());
  CqemMessageFunction function = Capture;
  ReportToCallback(&function, kReportWarning, "CreateFile '%s' failed. rv==0x%08X", "a.crl",
                   0xEFFF0005u);
  ASSERT_EQ(Reports().size(), 1u);
  // The captured text starts with the number of the level, 768 for a warning, followed by the
  // formatted message.
  EXPECT_EQ(Reports()[0], "768: CreateFile 'a.crl' failed. rv==0xEFFF0005");
}

TEST(PreferHttpUrl, ReadsTheSettingsChoice) {
  const std::string ini = Folder("prefer") + "/qemSOL.ini";
  // firstIsHttp says whether the first address on offer is an HTTP one, preferHttp is the answer
  // expected for it.
  struct Case {
    const char* file;  // null: no file
    bool firstIsHttp;
    bool preferHttp;
  };
  // The value is 4 + 60 = 64 characters long and starts with "ldap". If it were cut and matched by
  // its beginning, the answer would be false; the expected true shows that it is dropped as a
  // whole.
  const std::string longValue =
      "[SOLSettings]\nPreferredURLChoice=ldap" + std::string(60, 'x') + "\n";
  // LDAP gives false even when the first address is HTTP, http gives true even when it is not, and
  // First simply follows firstIsHttp. Without a file the answer is true.
  const Case cases[] = {
      {nullptr, false, true},
      {"[SOLSettings]\nPreferredURLChoice=LDAP\n", true, false},
      {"[SOLSettings]\nPreferredURLChoice=First\n", false, false},
      {"[SOLSettings]\nPreferredURLChoice=First\n", true, true},
      {"[SOLSettings]\nPreferredURLChoice=http\n", false, true},
      {longValue.c_str(), false, true},  // fills the buffer: the default
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    // Clears the file of the previous case, so that the case without a file does not depend on its
    // place in the table.
    std::filesystem::remove(ini);
    if (c.file) WriteWholeFile(ini, c.file);
    EXPECT_EQ(CqemPreferHttpUrl(ini.c_str(), c.firstIsHttp), c.preferHttp);
  }
}

TEST(StringEdits, PercentDecodeAndErase) {
  struct Case {
    const char* text;
    DWORD result;
    std::string decoded;
  };
  // Hex digits count in either case, as %3D and %3d show. The decoded "%00x" is built with an
  // explicit length of 2, because a string made from the bare literal would end at the zero byte.
  const Case cases[] = {
      {"cn%3DCA%201%2Co%3dTest", QEM_S_OK, "cn=CA 1,o=Test"},
      {"plain", QEM_S_OK, "plain"},
      {"%00x", QEM_S_OK, std::string("\0x", 2)},
      {"", QEM_S_OK, ""},
      {"cut%4", QEM_E_INVALID_PARAMETER, "unchanged"},
      {"cut%", QEM_E_INVALID_PARAMETER, "unchanged"},
      {"bad%G1", QEM_E_INVALID_PARAMETER, "unchanged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The preset text makes a failure visible: a bad or cut escape must leave it alone, while the
    // empty input must replace it with an empty result.
    CqemString out("unchanged");
    EXPECT_EQ(CqemString(c.text).PercentDecode(out), c.result);
    EXPECT_EQ(Text(out), c.decoded);
  }
  CqemString same("a%41b");
  // Source and destination are the same object here, so decoding must not destroy input it has yet
  // to read. %41 becomes A.
  ASSERT_EQ(same.PercentDecode(same), QEM_S_OK);
  EXPECT_EQ(Text(same), "aAb");

  struct Cut {
    DWORD from, to;
    const char* left;
  };
  // The range runs from the first index up to, but not including, the second: 0 to 6 removes
  // "proxy;" and leaves "rest". An end past the text is cut back to its length of 10, so 4 to 100
  // leaves "prox". An empty range, a reversed one and one that starts past the end change nothing.
  const Cut cuts[] = {{0, 6, "rest"},
                      {4, 100, "prox"},
                      {3, 3, "proxy;rest"},
                      {7, 2, "proxy;rest"},
                      {50, 60, "proxy;rest"}};
  for (const auto& c : cuts) {
    CqemString s("proxy;rest");
    s.Erase(c.from, c.to);
    EXPECT_EQ(Text(s), c.left);
    // The text must stay terminated at its new length, since callers read it as a C string.
    EXPECT_EQ(s.GetText()[s.GetLength()], '\0');
  }
}

TEST(TimeAddition, CarriesIntoLargerUnits) {
  struct Case {
    LONG hours, minutes, seconds, milliseconds;
    const char* expected;  // UTC
  };
  // Each sum starts at 22:00 on 28 February 2024. Adding 27 hours passes through the leap day: 24
  // hours lead to 22:00 on the 29th, 3 more to 01:00 on 1 March. 3599 seconds and 1000
  // milliseconds make one full hour, and -23 hours lead back to 23:00 on the 27th.
  const Case cases[] = {
      {0, 0, 0, 0, "20240228220000Z"},   {1, 30, 0, 0, "20240228233000Z"},
      {0, 90, 0, 0, "20240228233000Z"},  {3, 0, 0, 0, "20240229010000Z"},  // leap day
      {27, 0, 0, 0, "20240301010000Z"},  {0, 0, 3599, 1000, "20240228230000Z"},
      {-23, 0, 0, 0, "20240227230000Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    CqemTime time;
    ASSERT_EQ(time.SetText("20240228220000Z"), QEM_S_OK);
    EXPECT_EQ(time.AddTime(c.hours, c.minutes, c.seconds, c.milliseconds), QEM_S_OK);
    CqemString text;
    ASSERT_EQ(time.Format(text, nullptr), QEM_S_OK);
    EXPECT_EQ(Text(text), c.expected);
  }
  CqemTime empty;
  // A time that was never set has nothing to add to and is refused.
  EXPECT_EQ(empty.AddTime(1, 0, 0, 0), QEM_E_INVALID_PARAMETER);
  CqemTime early;
  // 1 January 1601 is where Windows file times begin, so one hour earlier cannot be expressed and
  // must fail instead of wrapping round.
  ASSERT_EQ(early.SetText("16010101000000Z"), QEM_S_OK);
  EXPECT_EQ(early.AddTime(-1, 0, 0, 0), QEM_E_INVALID_PARAMETER);
}

TEST(ExtractCrlFromPkcs7, WritesTheFirstRevocationList) {
  const std::string folder = Folder("p7crl");
  const std::string p7 = folder + "/crls.p7b";
  // Builds the input with the openssl program, which must be on the path. The result is a PKCS#7
  // file that carries a certificate beside the list, so the routine has to pick out the right
  // part.
  ASSERT_EQ(std::system(("openssl crl2pkcs7 -in " + PkiFile(qem::testing::kCrlRevokedPem) +
                         " -certfile " + PkiFile(qem::testing::kIntermediateCert) +
                         " -outform DER -out " + p7)
                            .c_str()),
            0);
  // The list goes in as PEM but is expected back byte for byte as the DER file.
  const std::string expected = ReadWholeFile(PkiFile(qem::testing::kCrlRevoked));

  CqemString named((folder + "/out.crl").c_str());
  // Old content under the target name must be replaced completely.
  WriteWholeFile(folder + "/out.crl", "old");
  ASSERT_EQ(CqemExtractCrlFromPkcs7(p7.c_str(), named), QEM_S_OK);
  EXPECT_EQ(ReadWholeFile(folder + "/out.crl"), expected);

  // An empty target asks the routine to choose a temporary file and to hand its path back in the
  // same string.
  CqemString temp;
  ASSERT_EQ(CqemExtractCrlFromPkcs7(p7.c_str(), temp), QEM_S_OK);
  // rfind with position 0 tests for a prefix: the file name must begin with "qem".
  EXPECT_EQ(std::filesystem::path(Text(temp)).filename().string().rfind("qem", 0), 0u);
  EXPECT_EQ(ReadWholeFile(Text(temp)), expected);
  std::filesystem::remove(Text(temp));

  // Not a SignedData with revocation lists: nothing is written.
  for (const std::string& source :
       {PkiFile(qem::testing::kCmsAttached), PkiFile(qem::testing::kCrlRevoked),
        PkiFile(qem::testing::kBadCertTruncated), folder + "/missing.p7b"}) {
    SCOPED_TRACE(source);
    CqemString target((folder + "/none.crl").c_str());
    EXPECT_EQ(CqemExtractCrlFromPkcs7(source.c_str(), target), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder + "/none.crl"));
  }
}

TEST(ToolCommands, RunEachProgramWithoutAShell) {
  const std::string folder = Folder("tools");
  // A file name that a shell would read as more than one command.
  const std::string name = "list $(touch pwned); rm -rf x 'q'.crl";
  WriteWholeFile(folder + "/" + name, "revocation list");
  Reports().clear();
  CqemMessageFunction function = Capture;
  // Semicolons separate the commands, and quotes keep a path with blanks together as one argument.
  // %p stands for the folder, %f for the file name and %b for the name without its extension, so
  // "%p/%b.copy" ends in "'q'.copy". The semicolon inside the file name must not split anything.
  const CqemString commands(
      "cp \"%p/%f\" \"%p/%b.copy\";  mkdir \"%p/made by %b\" ; no-such-tool-here %f -x");
  CqemRunToolCommands(&function, commands, CqemString((folder + "/" + name).c_str()));

  EXPECT_EQ(ReadWholeFile(folder + "/list $(touch pwned); rm -rf x 'q'.copy"), "revocation list");
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/made by list $(touch pwned); rm -rf x 'q'"));
  // Had a shell expanded the name, touch would have left this file in the tools folder or in the
  // current directory, so both places are checked.
  EXPECT_FALSE(std::filesystem::exists(folder + "/pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  // The copy and the new folder succeed silently; only the program that does not exist is
  // reported, with its placeholders already filled in.
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "512: Execution failed: 'no-such-tool-here " + name + " -x'");
}

}  // namespace
