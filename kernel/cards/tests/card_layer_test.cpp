// The card layer without a card: the insert-card prompt of FindCard answered by a dialog
// script, and a PIN registered through the card interface's 0x4220 job.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/config/language_dlls.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/pin_names_language.h"
#include "kernel/cards/token_list.h"
#include "kernel/host/host_card_module.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/variant.h"
#include "platform/contract/card_ids.h"
#include "platform/ui/qt/dialog_script.h"

namespace {

using namespace kernel_test;
using platform::ui::DialogScript;
using platform::ui::DialogStep;
namespace fs = std::filesystem;

// Counts how often part occurs in text. The search resumes one character after each hit, so
// overlapping hits count too: "aa" is found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::shared_ptr<CqemTokenEntry> Reader(const char* name) {
  auto entry = std::make_shared<CqemTokenEntry>();
  entry->m_lTokenKind = kQemTokenKindReader;
  entry->m_strReaderName.SetText(name);
  return entry;
}

// The token list and the card layer are process-wide, so SetUp fills them for each test and
// TearDown empties them again; an entry left behind would change the reader count and the lookups
// of the next test.
class CardLayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The staged German texts in a free slot, before the kernel reads its first text.
    const std::string german = (fs::path(std::getenv("QEM_STAGE_DIR")) / "deuSEMk.so").string();
    // The texts have to be loaded before any prompt, since the expected prompts below are the
    // German ones. QEM_STAGE_DIR must be set, as its value goes straight into a path.
    ASSERT_EQ(CqemKernelLanguageDlls().LoadModule(german.c_str(), 1), QEM_S_OK);
  }
  void SetUp() override {
    auto placeholder = std::make_shared<CqemTokenEntry>();
    // The placeholder goes in first, so the reader added after it is the entry that the test later
    // fetches with FindByHandle(1).
    ASSERT_EQ(CqemKernelTokenList().Add(placeholder), QEM_S_OK);
    ASSERT_EQ(CqemKernelTokenList().Add(Reader("QemSim 00 00")), QEM_S_OK);
    CqemKernelCardLayer().m_dwHostInterface = 1;
  }
  void TearDown() override {
    DialogScript::Deactivate();
    CqemKernelCardLayer().m_dwHostInterface = 0;
    CqemKernelCardLayer().Clear();
    CqemKernelTokenList().Clear();
  }

  // FindCard under a script of the given buttons; the prompts shown on stderr.
  DWORD FindUnderScript(const char* container, std::initializer_list<const char*> buttons,
                        std::string& shown, std::shared_ptr<CqemCardEntry>& found) {
    std::vector<DialogStep> steps;
    for (const char* button : buttons) {
      DialogStep step;
      step.match = "Varentek Quillbox";
      step.button = button;
      steps.push_back(step);
    }
    DialogScript::Activate(DialogScript(steps));
    ::testing::internal::CaptureStderr();
    const DWORD status = CqemKernelCardLayer().FindCard(container, found);
    shown = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(DialogScript::Failures().empty()) << shown;
    EXPECT_EQ(DialogScript::StepsLeft(), 0u) << "every scripted answer was asked for";
    return status;
  }
};

TEST_F(CardLayerTest, FindCardPromptsForAnAbsentCardUntilCancelled) {
  // The first two parts are the ATR text and the card name given to the card below; the third has
  // no counterpart there, and the card is found all the same. The card name has 23 digits ending
  // in 123456; cut to 19 it ends in 12, the number the prompts show.
  const char* container = "3B8F8001;89490000000000000123456;SIGG_C000";
  const std::string one = "Bitte legen Sie die Karte 8949000000000000012 in den Kartenleser ein.";
  const std::string several =
      "Bitte legen Sie die Karte 8949000000000000012 in einen der Kartenleser ein.";
  std::shared_ptr<CqemCardEntry> found;
  std::string shown;
  // Each Retry searches again and, with the card still absent, prompts again, so Retry, Retry,
  // Cancel shows three prompts. Cancel ends the search with 0xE100FFF5 and leaves found empty.
  EXPECT_EQ(FindUnderScript(container, {"IDRETRY", "IDRETRY", "IDCANCEL"}, shown, found),
            0xE100FFF5u);
  EXPECT_FALSE(found);
  EXPECT_EQ(Count(shown, one), 3u) << "text 5079, the card number cut to 19 characters: " << shown;
  EXPECT_EQ(Count(shown, "8949000000000000012345"), 0u);

  // A second reader changes the prompt to the other text. The placeholder was in the list before
  // as well and did not bring that text up, so it does not count as a reader.
  ASSERT_EQ(CqemKernelTokenList().Add(Reader("QemSim 00 01")), QEM_S_OK);
  EXPECT_EQ(FindUnderScript(container, {"IDCANCEL"}, shown, found), 0xE100FFF5u);
  EXPECT_EQ(Count(shown, several), 1u) << "text 5078 with two readers: " << shown;

  // A card that is known but in no reader (the placeholder's) is absent; once in a reader it
  // is found without a prompt.
  auto card = std::make_shared<CqemCardEntry>();
  card->m_strAtrText.SetText("3B8F8001");
  card->m_strCardName.SetText("89490000000000000123456");
  ASSERT_EQ(CqemKernelCardLayer().AddCard(card), QEM_S_OK);
  EXPECT_EQ(FindUnderScript(container, {"IDRETRY", "IDCANCEL"}, shown, found), 0xE100FFF5u);
  EXPECT_EQ(Count(shown, several), 2u) << "shown again after Retry";
  std::shared_ptr<CqemTokenEntry> reader;
  ASSERT_EQ(CqemKernelTokenList().FindByHandle(1, reader), QEM_S_OK);
  // The layer holds this same object, so setting the reader here is enough to make the known card
  // a present one.
  card->m_pTokenEntry = reader;
  EXPECT_EQ(FindUnderScript(container, {}, shown, found), QEM_S_OK);
  EXPECT_EQ(found, card);
  EXPECT_EQ(shown.find("Bitte legen"), std::string::npos) << "no prompt for a present card";

  // The status equals that after Cancel, so it does not tell whether a prompt was shown; the empty
  // script does, as a prompt would find no step to answer it.
  CqemKernelCardLayer().m_dwHostInterface = 0;
  EXPECT_EQ(FindUnderScript("3B;other;x", {}, shown, found), 0xE100FFF5u)
      << "no box without a host interface";
}

// The job collects PIN values one SetData at a time and hands them over in DoJob, which needs the
// target card to be named first. Refused calls in between must not lose what was collected.
TEST_F(CardLayerTest, PinRegistrationJobAddsThePinToItsCard) {
  auto card = std::make_shared<CqemCardEntry>();
  ASSERT_EQ(CqemKernelCardLayer().AddCard(card), QEM_S_OK);
  CqemHostCardModule cards;
  LONG job = 0, result = 0;
  cards.SetJob(I4(static_cast<LONG>(kQemCardJobRegisterPin)), 0, &job, &result);
  ASSERT_EQ(result, kOk);
  struct Item {
    DWORD id;
    VARIANT value;
    LONG expected;
  };
  const Item kItems[] = {
      {0x80001410u, Text(u"SigG-PIN"), kOk},
      {0x80001440u, Text(u"Signatur-PIN"), kOk},
      {0x80001400u, I4(1), kOk},
      {0x80001480u, I4(6), kOk},
      {0x800014A0u, I4(8), kOk},
      {0x80001450u, Text(u"00200081"), kOk},
      {0x80001530u, I4(3), kOk},
      {0x80001999u, I4(1), kBadParameter},  // no PIN item
  };
  for (const auto& item : kItems) {
    // A plain copy shares its BSTR with the table, so clearing it also frees the table's string.
    // Each item must therefore be used only once.
    VARIANT value = item.value;
    cards.SetData(job, I4(static_cast<LONG>(item.id)), value, 0, &result);
    EXPECT_EQ(result, item.expected) << std::hex << item.id;
    VariantClear(&value);
  }
  // This refusal keeps the collected PIN in the job: the DoJob after the card is named still
  // delivers every value.
  cards.DoJob(job, Empty(), 0, &result);
  EXPECT_EQ(result, kBadParameter) << "no card named yet";
  cards.SetData(job, I4(static_cast<LONG>(QEMJOB_NP_CARD_REGISTERCERTS)), I4(12345), 0, &result);
  EXPECT_EQ(result, kBadHandle) << "a card that is not in the card list";
  cards.SetData(job, I4(static_cast<LONG>(QEMJOB_NP_CARD_REGISTERCERTS)),
                I4(static_cast<LONG>(card->Token())), 0, &result);
  EXPECT_EQ(result, kOk);
  cards.DoJob(job, Empty(), 0, &result);
  EXPECT_EQ(result, kOk);
  cards.DoJob(job, Empty(), 0, &result);
  EXPECT_EQ(result, kBadParameter) << "the PIN went to the card once";
  cards.CloseJob(job, 0, &result);
  EXPECT_EQ(result, kOk);

  ASSERT_EQ(card->m_pins.GetCount(), 1u);
  CqemPinEntry* pin = nullptr;
  ASSERT_EQ(card->m_pins.FindByName("SigG-PIN", &pin), QEM_S_OK);
  EXPECT_STREQ(pin->m_strDisplayName.GetText(), "Signatur-PIN");
  EXPECT_EQ(pin->m_lFormat, 1);
  EXPECT_EQ(pin->m_lMinLength, 6);
  EXPECT_EQ(pin->m_lMaxLength, 8);
  EXPECT_EQ(pin->m_strVerifyHeader.GetLength(), 4u);
  // The eight hex digits 00200081 became four bytes. The length is given explicitly because the
  // first byte is zero and would end a C string at once.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pin->m_strVerifyHeader.GetData()), 4),
            std::string("\x00\x20\x00\x81", 4));
  EXPECT_EQ(pin->m_lUseLimits[0], 3);
}

// A language chosen while the kernel runs: the PINs the card applications named (their staged
// language modules) take the names in that language, back and forth; a name of another origin
// stays; without the modules nothing changes.
TEST_F(CardLayerTest, RegisteredPinNamesFollowTheLanguageChosen) {
  auto card = std::make_shared<CqemCardEntry>();
  ASSERT_EQ(CqemKernelCardLayer().AddCard(card), QEM_S_OK);
  for (const char* name : {"globale PIN", "PIN f\xC3\xBCr qualifizierte elektronische Signatur", "Hausmarke PIN"}) {
    auto pin = std::make_unique<CqemPinEntry>();
    pin->m_strDisplayName.SetText(name);
    card->m_pins.Add(std::move(pin));
  }
  const auto names = [&card] {
    std::vector<std::string> shown;
    for (DWORD i = 0; i < card->m_pins.GetCount(); ++i) shown.emplace_back(card->m_pins.GetAt(i)->m_strDisplayName.GetText());
    return shown;
  };
  const std::string stage = (fs::path(std::getenv("QEM_STAGE_DIR")) / "").string();
  // Two of the three names are known to the modules, so a real change renames two. The second step
  // asks for the current language and renames none; ENG and eng act alike, and fra brings the
  // German names back.
  const struct {
    const char* language;
    int renamed;
    std::vector<std::string> names;
  } kSteps[] = {
      {"ENG", 2, {"global PIN", "PIN for qualified electronic signature", "Hausmarke PIN"}},
      {"eng", 0, {"global PIN", "PIN for qualified electronic signature", "Hausmarke PIN"}},
      {"deu", 2, {"globale PIN", "PIN f\xC3\xBCr qualifizierte elektronische Signatur", "Hausmarke PIN"}},
      {"eng", 2, {"global PIN", "PIN for qualified electronic signature", "Hausmarke PIN"}},
      {"fra", 2, {"globale PIN", "PIN f\xC3\xBCr qualifizierte elektronische Signatur", "Hausmarke PIN"}},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.language);
    EXPECT_EQ(CqemPinNamesFollowLanguage(CqemKernelCardLayer(), stage, step.language), step.renamed);
    EXPECT_EQ(names(), step.names);
  }
  // Both the count and the names show that nothing happened: the card still has the names the last
  // step, index 4, left.
  EXPECT_EQ(CqemPinNamesFollowLanguage(CqemKernelCardLayer(), "/nonexistent/", "eng"), 0);
  EXPECT_EQ(names(), kSteps[4].names);
}

}  // namespace
