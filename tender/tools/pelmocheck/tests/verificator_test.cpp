/*
 * Tests the installation verifier in three layers: the checking class, its texts and language
 * choice, and the finished program with its exit code. MakeInstallation builds a signed folder
 * from the class's own list of required files, a test then spoils one thing in it, and the check
 * must name that file and give the matching overall status. The language is one setting for the
 * whole process, so a test that reads a text sets it beforehand. The program tests look at exit
 * codes alone and so need no language.
 */
#include "tender/tools/pelmocheck/pelmoware_verificator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tender/tools/pelmocheck/verifier_texts.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;
using qem::testing::RunCommand;

// A detached DER signature beside the file, by the named signers of the test PKI.
void SignFile(const fs::path& file, const std::vector<std::string>& signers) {
  // Without -nodetach openssl leaves the content out of the .pcheck file, and -binary keeps it
  // from converting line ends before hashing. Signing a file again replaces its earlier signature.
  std::vector<std::string> command{"openssl", "cms", "-sign", "-binary", "-outform", "DER", "-md", "sha256",
                                   "-in", file.string(), "-out", file.string() + ".pcheck"};
  // openssl ties each -inkey to the -signer before it, so the two go in as a pair. Two names give
  // one signature file with two signers in it.
  for (const std::string& signer : signers) {
    command.insert(command.end(), {"-signer", PkiFile(signer + ".pem"), "-inkey", PkiFile(signer + ".key")});
  }
  const auto result = RunCommand(command);
  // ASSERT needs a function returning void and leaves only this one; the caller carries on, with
  // the failure recorded.
  ASSERT_EQ(result.exitCode, 0) << result.output;
}

// An installation folder: the required files, a library and a language file, all signed by
// the maker.
fs::path MakeInstallation(const std::string& name) {
  const fs::path dir = qem::testing::FreshTempPath(name);
  fs::create_directories(dir / "language");
  std::vector<fs::path> files;
  // Asking the class for the list keeps the folder complete when a required file is added, but the
  // fixed positions and the count in SignedByTheMaker then have to move.
  for (const std::string& required : pelmocheck::PelmowareVerificator::requiredFiles())
    files.push_back(dir / required);
  files.push_back(dir / "extra.so");
  files.push_back(dir / "language/tenmark_de.qm");
  for (const fs::path& file : files) {
    // The length 16 is the byte 0x7f plus the 15 characters up to the last space. The literal is
    // split because the E would otherwise be read as part of the hex escape. The file name at the
    // end makes the contents differ.
    qem::testing::WriteWholeFile(file, std::string("\x7f" "ELF content of ", 16) + file.filename().string());
    SignFile(file, {"maker_signer"});
  }
  return dir;
}

// A file absent from the results yields a text of its own, so the comparison fails with a readable
// message.
std::string ResultOf(const pelmocheck::PelmowareVerificator& verificator, const std::string& name) {
  for (const auto& result : verificator.results())
    if (result.fileName.toStdString() == name) return result.resultText.toStdString();
  return "(not listed)";
}

// German is set for each test and English, the value at program start, put back afterwards, so the
// order of the tests does not matter.
class PelmocheckVerificator : public ::testing::Test {
 protected:
  void SetUp() override { pelmocheck::setLanguage("de"); }
  void TearDown() override { pelmocheck::setLanguage("en"); }
};

TEST_F(PelmocheckVerificator, SignedByTheMaker) {
  ASSERT_NE(pelmocheck::makerCertificate().object, nullptr);
  const fs::path dir = MakeInstallation("good");
  pelmocheck::PelmowareVerificator verificator;
  verificator.check(QDir(QString::fromStdString(dir.string())));
  EXPECT_EQ(verificator.status(), pelmocheck::kStatusOk);
  EXPECT_EQ(pelmocheck::verifierText(verificator.status()).toStdString(), "Prüfung erfolgreich");
  // Seven required files come first, then the language file, then the extra library. This has to
  // be an ASSERT, since the fixed positions below would otherwise read past the end of a shorter
  // list.
  ASSERT_EQ(verificator.results().size(), 9u);
  EXPECT_EQ(verificator.results()[0].fileName.toStdString(), "tenmark");
  EXPECT_EQ(verificator.results()[7].fileName.toStdString(), "language/tenmark_de.qm");
  EXPECT_EQ(verificator.results()[8].fileName.toStdString(), "extra.so");
  for (const auto& result : verificator.results()) EXPECT_EQ(result.resultText.toStdString(), "OK");
}

// Each case spoils a fresh installation once and checks it in both languages. A critical finding
// carries one "!" more than its row in the text table: the row for a foreign signature ends in
// one, so two are expected here. The unsigned text file is not critical and keeps the bare text.
TEST_F(PelmocheckVerificator, FaultsAndTheirStatus) {
  struct FaultCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*spoil)(const fs::path& dir);
    const char* file;
    const char* text;
    int status;
    const char* english;  // the same fault as an English user reads it
  };
  const FaultCase cases[] = {
      {"changed",
       [](const fs::path& d) {
         std::string bytes = qem::testing::ReadWholeFile(d / "pelmocs2.so");
         // Byte 5 is the "c" of "content", which turns from 0x63 into 0x62. The length and the
         // signature file stay as they were.
         bytes[5] ^= 0x01;  // one byte
         qem::testing::WriteWholeFile(d / "pelmocs2.so", bytes);
       },
       "pelmocs2.so", "Datei verändert!", pelmocheck::kStatusCritical, "File changed!"},
      {"foreign", [](const fs::path& d) { SignFile(d / "pelmodoc2.so", {"erika"}); },
       "pelmodoc2.so", "Datei verändert, nicht von pelmoware signiert!!",
       pelmocheck::kStatusCritical, "File changed, not signed by pelmoware!!"},
      {"both",
       [](const fs::path& d) {
         // The maker's signature does not make up for a second, foreign signer: the result is the
         // same as for the foreign one alone.
         SignFile(d / "pelmodoc2.so", {"maker_signer", "erika"});
       },
       "pelmodoc2.so", "Datei verändert, nicht von pelmoware signiert!!",
       pelmocheck::kStatusCritical, "File changed, not signed by pelmoware!!"},
      {"unsigned", [](const fs::path& d) { fs::remove(d / "pelmozip2.so.pcheck"); }, "pelmozip2.so",
       "Signatur nicht gefunden!", pelmocheck::kStatusCritical, "Signature not found!"},
      {"missing", [](const fs::path& d) { fs::remove(d / "tenmark"); }, "tenmark",
       "Datei nicht gefunden!", pelmocheck::kStatusCritical, "File not found!"},
      {"language",
       [](const fs::path& d) { qem::testing::WriteWholeFile(d / "language/tenmark_de.qm", "x"); },
       "language/tenmark_de.qm", "Datei verändert!", pelmocheck::kStatusCritical, "File changed!"},
      {"planted",
       [](const fs::path& d) {
         // Not a required file, yet reported, and as critical. The unsigned text file in the next
         // case gives only the milder status.
         qem::testing::WriteWholeFile(d / "libplanted.so",
                                      "\x7f"
                                      "ELF planted");
       },
       "libplanted.so", "Signatur nicht gefunden!", pelmocheck::kStatusCritical,
       "Signature not found!"},
      {"text", [](const fs::path& d) { qem::testing::WriteWholeFile(d / "liesmich.txt", "Hallo"); },
       "liesmich.txt", "Signatur nicht gefunden", pelmocheck::kStatusProblems,
       "Signature not found"},
      {"envelope",
       [](const fs::path& d) {
         // Puts a well-formed CMS message of another kind, encrypted instead of signed, in the
         // signature's place. It has to count as no signature at all.
         RunCommand({"openssl", "cms", "-encrypt", "-binary", "-outform", "DER", "-in", (d / "pelmocip2.so").string(),
                     "-out", (d / "pelmocip2.so.pcheck").string(), PkiFile("erika.pem")});
       },
       "pelmocip2.so", "Signatur nicht gefunden!", pelmocheck::kStatusCritical,
       "Signature not found!"},
  };
  // The overall status as each language says it: the same finding in both.
  const std::map<int, std::pair<std::string, std::string>> statusTexts = {
      {pelmocheck::kStatusCritical,
       {"Kritischer Fehler, bitte sehen Sie im Handbuch nach!",
        "Critical Error, please consult the manual!"}},
      {pelmocheck::kStatusProblems,
       {"nicht kritischer Fehler, bitte sehen Sie im Handbuch nach!",
        "Non-critical error, please consult the manual!"}},
  };
  for (const FaultCase& c : cases) {
    const fs::path dir = MakeInstallation(std::string("fault_") + c.name);
    c.spoil(dir);
    for (const bool english : {false, true}) {
      // The results carry finished text, not an index, so the language is chosen before the check
      // runs.
      pelmocheck::setLanguage(english ? "en" : "de");
      pelmocheck::PelmowareVerificator verificator;
      verificator.check(QDir(QString::fromStdString(dir.string())));
      EXPECT_EQ(ResultOf(verificator, c.file), english ? c.english : c.text) << c.name;
      EXPECT_EQ(verificator.status(), c.status) << c.name;
      // at() throws for a status without a row, so a case with a new status needs its texts in
      // statusTexts too.
      const auto& [german, englishStatus] = statusTexts.at(c.status);
      EXPECT_EQ(pelmocheck::verifierText(verificator.status()).toStdString(),
                english ? englishStatus : german)
          << c.name;
    }
    // The inner loop ends in English; this returns to the fixture's language.
    pelmocheck::setLanguage("de");
  }
}

TEST_F(PelmocheckVerificator, MissingFolderGivesFourForEachRequiredFile) {
  pelmocheck::PelmowareVerificator verificator;
  verificator.check(QDir(QString::fromStdString((qem::testing::TestTempDir() / "no such folder").string())));
  EXPECT_EQ(verificator.status(), pelmocheck::kStatusCritical);
  // The equal count shows that nothing beyond the required files is listed when there is no folder
  // to search.
  ASSERT_EQ(verificator.results().size(), pelmocheck::PelmowareVerificator::requiredFiles().size());
  for (const auto& result : verificator.results()) EXPECT_EQ(result.resultText.toStdString(), "Datei nicht gefunden!");
}

TEST(PelmocheckTexts, LanguagesAndUnknownCodes) {
  pelmocheck::setLanguage("en");
  EXPECT_EQ(pelmocheck::verifierText(7).toStdString(), "Critical Error, please consult the manual!");
  pelmocheck::setLanguage("fr");
  EXPECT_EQ(pelmocheck::verifierText(16).toStdString(), "Fermer");
  // An unknown code changes nothing, so the French set just before still answers.
  pelmocheck::setLanguage("xx");
  EXPECT_EQ(pelmocheck::verifierText(16).toStdString(), "Fermer");
  pelmocheck::setLanguage("en");
  // The table goes from 10 to 12, so 11 has no text.
  EXPECT_EQ(pelmocheck::verifierText(11).toStdString(), "");
}

TEST(PelmocheckTexts, TheStoredChoiceThenTheSystemLocaleThenEnglish) {
  // "de_CH" is cut at the underscore and "DE" lowered, so both give "de". "xx" is no known
  // language and gives way to the locale de_AT, while "C" and "it_IT" match nothing and end in
  // English.
  const struct {
    const char* stored;
    const char* locale;
    const char* language;
  } cases[] = {{"", "de_DE", "de"},  {"", "fr_CH", "fr"},   {"", "C", "en"},      {"", "it_IT", "en"},
               {"fr", "de_DE", "fr"}, {"de", "C", "de"},    {"DE", "en_US", "de"}, {"xx", "de_AT", "de"},
               {"de_CH", "C", "de"}};
  for (const auto& c : cases)
    EXPECT_EQ(pelmocheck::languageFor(c.stored, c.locale).toStdString(), c.language) << c.stored << " " << c.locale;
  pelmocheck::setLanguage("en");
  EXPECT_EQ(pelmocheck::verifierText(1).toStdString(), "Verification successful");
}

TEST(PelmocheckProgram, SilentRunExitsWithTheStatus) {
  const fs::path dir = MakeInstallation("silent");
  auto run = [&](const std::string& flag) {
    // Taking DISPLAY out of the environment makes the silent run manage without a desktop.
    return RunCommand({"env", "-u", "DISPLAY", QEM_PELMOCHECK_PROGRAM, flag, dir.string()}).exitCode;
  };
  // The steps build on each other in one folder: 0 when intact, 6 once an unsigned text file lies
  // there, 7 when a library no longer fits its signature. The text file is still there at the end,
  // so the graver finding decides. Success exits with 0, although its text has index 1.
  EXPECT_EQ(run("-s"), 0);
  qem::testing::WriteWholeFile(dir / "liesmich.txt", "Hallo");
  EXPECT_EQ(run("/S"), 6);
  qem::testing::WriteWholeFile(dir / "pelmover2.so", "changed");
  EXPECT_EQ(run("-s"), 7);
}

TEST(PelmocheckProgram, TheBuildsOwnInstallationPassesAndAChangedCopyDoesNot) {
  // The staged program over the stage it lies in: every file signed by the build.
  const std::string stage = std::getenv("QEM_STAGE_DIR");
  const auto staged = RunCommand({"env", "-u", "DISPLAY", stage + "/pelmocheck", "-s", stage});
  EXPECT_EQ(staged.exitCode, 0) << staged.output;
  // A copy of one of its libraries with a byte changed is refused, as critical.
  const fs::path dir = qem::testing::FreshTempPath("stage_copy");
  fs::create_directories(dir);
  for (const std::string& name : pelmocheck::PelmowareVerificator::requiredFiles())
    for (const std::string& file : {name, name + ".pcheck"}) fs::copy_file(fs::path(stage) / file, dir / file);
  // The untouched copy has to pass first, so that the 7 below can only come from the changed byte.
  EXPECT_EQ(RunCommand({"env", "-u", "DISPLAY", stage + "/pelmocheck", "-s", dir.string()}).exitCode, 0);
  {
    // Opening for both reading and writing keeps the content, where writing alone would empty the
    // file. The enclosing block closes the stream, so the byte is on disk before the program reads
    // it.
    std::fstream library(dir / "pelmozip2.so", std::ios::in | std::ios::out | std::ios::binary);
    library.seekp(200);
    library.put('\x5a');
  }
  EXPECT_EQ(RunCommand({"env", "-u", "DISPLAY", stage + "/pelmocheck", "-s", dir.string()}).exitCode, 7);
}

}  // namespace
