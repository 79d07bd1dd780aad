// A person who cancels the soft token's PIN prompt at start (or gives a wrong PIN three times):
// the token stays closed, and a signature asked for later says why in a message box, once per
// job, instead of ending without a word. No further PIN prompt comes, and the kernel keeps
// serving. A wrong PIN is said at once and asked again in the same prompt; the right one then
// opens the token, which signs, after the kernel's signature request has named the PIN it needs
// as the soft token's card application names it. The programs run under the user's German locale
// and under CI's; with English chosen in the kernel's settings (option 2) the prompt, the messages
// and the request are English under either locale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "connector/tests/closed_soft_token.h"
#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"
#include "testing/desktop/private_locale.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/german_words.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::StagedRoad;

constexpr DWORD kPinCancelOk = 0x21000001u, kPinCancelCancelled = 0xE100FFF5u;
constexpr DWORD kPinCancelSignFile = 0x2000, kPinCancelCardReport = 0x3202;
constexpr DWORD kPinCancelInputFile = 0x80001030u, kPinCancelFormat = 0x80001090u,
                kPinCancelReader = 0x80001110u, kPinCancelContainer = 0x80001310u;
// The prompt's answers of a wrong PIN, and of the box that says so.
constexpr const char* kPinCancelWrong = "IDC_PIN=falsch99\nbutton=IDOK\n[Quillbox]\nbutton=IDOK\n";
constexpr LONG kPinCancelDetached = 1;
constexpr const char* kPinCancelNoKeyGerman = qem::testing::kClosedTokenMessage;
constexpr const char* kPinCancelTokenGerman = "Soft-Token im Leser „Soft-Slot“";

struct PinCancelCase {
  const char* name;
  std::string prompt;  // the script's answer to the PIN prompt
  const char* reason;  // what the job's message says of the soft token
  const char* locale;  // the programs' locale: the user's, or CI's
  const char* language;  // option 2; "" keeps the stage's German
  const char* button;    // the prompt's button the script pressed, as the prompt labels it
  const char* noKey;     // the message's first sentence
  const char* token;     // how it names the soft token
  std::size_t prompts;   // how often the start asked for the PIN
};

// The kernel host's dialog script lines about the dialog named by mark.
std::vector<std::string> PinCancelLines(const std::string& log, const std::string& mark) {
  std::vector<std::string> found;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.find("dialog script: ") != std::string::npos && line.find(mark) != std::string::npos)
      found.push_back(line);
  return found;
}

// The answered message boxes whose text begins with first: their text up to the button (a box
// of several lines spans several lines of the log).
std::vector<std::string> PinCancelBoxes(const std::string& log, const std::string& first) {
  std::vector<std::string> found;
  for (std::size_t at = log.find(first); at != std::string::npos; at = log.find(first, at + 1))
    found.push_back(log.substr(at, log.find("\": -> ", at) - at));
  return found;
}

class StagedPinCancel : public testing::TestWithParam<PinCancelCase> {};

TEST_P(StagedPinCancel, ASignatureAfterwardsSaysTheSoftTokenIsClosedAndWhy) {
  const PinCancelCase& c = GetParam();
  const std::filesystem::path dir = qem::testing::TestTempDir() / c.name;
  const qem::testing::PrivateInstallation installation(std::getenv("QEM_STAGE_DIR"),
                                                       (dir / "installation").string());
  // No PIN stored: the kernel asks for it while it starts.
  qem::testing::StoreNoSoftTokenPin(installation.Folder());
  const std::string locales = qem::testing::PrivateLocale(c.locale, (dir / "locales").string());
  ASSERT_FALSE(locales.empty()) << "no " << c.locale << " and localedef could not make one";
  qem::testing::UseLocaleForPrograms(c.locale, locales);
  const std::string runDir = (dir / "road").string();
  std::vector<std::pair<DWORD, std::string>> textOptions;
  if (*c.language) textOptions.emplace_back(2, c.language);
  StagedRoad road(installation.Folder(), runDir, {}, {}, std::string("[dialog1000]\n") + c.prompt,
                  textOptions);

  // The card report of the soft token's reader: no card, no key.
  std::string container = "unread";
  EXPECT_NE(road.Run(kPinCancelCardReport, {{kPinCancelReader, std::string("Soft-Slot")}},
                     [&] { container = road.Item(kPinCancelContainer); }),
            kPinCancelOk);
  EXPECT_EQ(container, "") << "the closed soft token reported a key";

  // A file to sign, without a key named: the choice finds none and says why; twice, once each.
  const std::string document = (dir / "Angebot.txt").string();
  qem::testing::WriteWholeFile(document, std::string("Los 4, Dachdecker.\n"));
  for (int job = 1; job <= 2; ++job) {
    SCOPED_TRACE(job);
    EXPECT_EQ(road.Run(kPinCancelSignFile, {{kPinCancelInputFile, document},
                                            {kPinCancelFormat, kPinCancelDetached}}),
              kPinCancelCancelled);
    const std::string log = qem::testing::ReadFileOrEmpty(runDir + "/runtime/quillbox/qemSEMx.log");
    const auto boxes = PinCancelBoxes(log, c.noKey);
    ASSERT_EQ(boxes.size(), static_cast<std::size_t>(job)) << log;
    EXPECT_NE(boxes.back().find(c.token), std::string::npos) << boxes.back();
    EXPECT_NE(boxes.back().find(c.reason), std::string::npos) << boxes.back();
    const auto prompts = PinCancelLines(log, "dialog 'dialog1000'");
    ASSERT_EQ(prompts.size(), c.prompts) << "the PIN was asked again after the start";
    for (const std::string& prompt : prompts)
      EXPECT_NE(prompt.find(std::string("(\"") + c.button + "\")"), std::string::npos) << prompt;
  }
  EXPECT_FALSE(std::filesystem::exists(document + ".p7s"));
  EXPECT_TRUE(road.Shutdown()) << "the road's servers did not end by themselves";
  qem::testing::UseLocaleForPrograms("C.UTF-8", "");
}

void PrintTo(const PinCancelCase& c, std::ostream* out) { *out << c.name; }

std::string PinCancelName(const testing::TestParamInfo<PinCancelCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    StartPrompt, StagedPinCancel,
    testing::Values(PinCancelCase{"Cancelled", "button=IDCANCEL\n", "PIN-Eingabe abgebrochen",
                                  "de_DE.UTF-8", "", "Abbrechen", kPinCancelNoKeyGerman,
                                  kPinCancelTokenGerman, 1},
                    PinCancelCase{"WrongPinThreeTimes",
                                  (std::string(kPinCancelWrong) + "[dialog1000]\n" +
                                   kPinCancelWrong + "[dialog1000]\n" + kPinCancelWrong),
                                  "PIN falsch war", "C.UTF-8", "", "OK", kPinCancelNoKeyGerman,
                                  kPinCancelTokenGerman, 3},
                    PinCancelCase{"CancelledInEnglish", "button=IDCANCEL\n",
                                  "PIN entry was cancelled", "de_DE.UTF-8", "eng", "Cancel",
                                  "No usable certificate was found.",
                                  "soft token in the reader \"Soft-Slot\"", 1}),
    PinCancelName);

struct WrongPinCase {
  const char* name;
  const char* locale;
  const char* language;  // option 2; "" keeps the stage's German
  const char* said;      // the box after the wrong PIN
  const char* pinName;   // the PIN the signature request names
};

class StagedWrongPin : public testing::TestWithParam<WrongPinCase> {};

// A wrong PIN, the box that says so, the prompt again, the right PIN: the token opens, and signs
// once its request has been confirmed.
TEST_P(StagedWrongPin, IsSaidAndAskedAgainAndTheRightPinSigns) {
  const WrongPinCase& c = GetParam();
  const std::filesystem::path dir = qem::testing::TestTempDir() / c.name;
  const qem::testing::PrivateInstallation installation(std::getenv("QEM_STAGE_DIR"),
                                                       (dir / "installation").string());
  qem::testing::StoreNoSoftTokenPin(installation.Folder());
  const std::string locales = qem::testing::PrivateLocale(c.locale, (dir / "locales").string());
  ASSERT_FALSE(locales.empty()) << "no " << c.locale << " and localedef could not make one";
  qem::testing::UseLocaleForPrograms(c.locale, locales);
  const std::string runDir = (dir / "road").string();
  std::vector<std::pair<DWORD, std::string>> textOptions;
  if (*c.language) textOptions.emplace_back(2, c.language);
  StagedRoad road(installation.Folder(), runDir, {}, {},
                  std::string("[dialog1000]\n") + kPinCancelWrong +
                      "[dialog1000]\nIDC_PIN=" + qem::testing::TestPin() + "\nbutton=IDOK\n" +
                      "[dialog544]\nshow=5441\nshow=5443\nbutton=IDOK\n",
                  textOptions);
  const std::string container = road.SoftTokenContainer();
  ASSERT_FALSE(container.empty()) << "the right PIN did not open the soft token";
  const std::string log = qem::testing::ReadFileOrEmpty(runDir + "/runtime/quillbox/qemSEMx.log");
  const auto prompts = PinCancelLines(log, "dialog 'dialog1000'");
  EXPECT_EQ(prompts.size(), 2u) << log;
  const auto said = PinCancelLines(log, std::string("(\"Quillbox\") \"") + c.said + "\"");
  EXPECT_EQ(said.size(), 1u) << log;

  const std::string document = (dir / "Angebot.txt").string();
  qem::testing::WriteWholeFile(document, std::string("Los 4, Dachdecker.\n"));
  EXPECT_EQ(road.Run(kPinCancelSignFile, {{kPinCancelInputFile, document},
                                          {kPinCancelContainer, container},
                                          {kPinCancelFormat, kPinCancelDetached}}),
            kPinCancelOk);
  // The request's "Required PIN" line: the soft token's PIN by its card application's name.
  EXPECT_EQ(road.ShownInDialogs("dialog544", "5443"), std::vector<std::string>{c.pinName});
  const auto requests =
      PinCancelLines(qem::testing::ReadFileOrEmpty(runDir + "/runtime/quillbox/qemSEMx.log"),
                     "dialog 'dialog544'");
  ASSERT_EQ(requests.size(), 1u);
  if (std::string(c.language) == "eng") {
    EXPECT_EQ(qem::testing::GermanWordIn(requests.front()), "") << requests.front();
  }
  const auto verified = qem::testing::RunCommand(
      {"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", document + ".p7s",
       "-content", document, "-CAfile", qem::testing::PkiFile(qem::testing::kRootRsaCert), "-out",
       "/dev/null"});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_TRUE(road.Shutdown()) << "the road's servers did not end by themselves";
  qem::testing::UseLocaleForPrograms("C.UTF-8", "");
}

void PrintTo(const WrongPinCase& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(
    StartPrompt, StagedWrongPin,
    testing::Values(WrongPinCase{"German", "de_DE.UTF-8", "", "Die PIN ist falsch.", "globale PIN"},
                    WrongPinCase{"English", "C.UTF-8", "eng", "The PIN is wrong.", "global PIN"},
                    WrongPinCase{"EnglishUnderTheGermanLocale", "de_DE.UTF-8", "eng",
                                 "The PIN is wrong.", "global PIN"}),
    [](const testing::TestParamInfo<WrongPinCase>& info) { return std::string(info.param.name); });

}  // namespace
