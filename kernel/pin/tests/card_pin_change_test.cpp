// PIN change, unblocking and activation on the simulated card and the test module's PIN pad.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "kernel/pin/card_pin.h"
#include "kernel/testing/card_pin_fixture.h"

namespace {

using namespace kernel_test;

using CardPinChange = CardPinTest;

TEST_F(CardPinChange, TypedChangeSendsOldAndNewAndCancelSendsNothing) {
  CqemPinEntry* pin = AddPin("GLOBAL0;", "5", "globale PIN");
  Prompts().answers = {"654321", "112233", "112233"};
  CqemCardPin op;
  DWORD result = 0;
  std::string shown = WithBoxes([&] { result = op.ChangePin(nullptr, m_cardEntry.get(), pin); },
                                {"IDOK", "IDOK"});
  EXPECT_EQ(result, 0x21000001u) << shown;
  const auto changes = Sent("ChangeReferenceData");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(Hex(changes[0].apdu), "002400010C" "363534333231" "313132323333");
  EXPECT_EQ(CountOf(shown, "Die globale PIN wurde erfolgreich geändert."), 1u) << shown;
  EXPECT_EQ(pin->m_lStatus, 0) << "a changed PIN is not counted as verified";
  EXPECT_EQ(pin->m_bChangeInProgress, 0);
  EXPECT_FALSE(SessionHeld());
  EXPECT_TRUE(op.m_strPinText.IsEmpty());
  ASSERT_EQ(Prompts().prompts.size(), 3u);
  EXPECT_NE(Prompts().prompts[1].find("neue globale PIN"), std::string::npos);
  EXPECT_NE(Prompts().prompts[2].find("wiederholen"), std::string::npos);

  // The second new-PIN dialog cancelled: nothing is sent, nothing shown.
  m_engine->ClearLog();
  Prompts() = PromptLog{};
  Prompts().answers = {"112233", "445566", ""};
  shown = WithBoxes([&] { result = op.ChangePin(nullptr, m_cardEntry.get(), pin); });
  EXPECT_EQ(result, 0xE100FFF5u);
  EXPECT_TRUE(Sent("ChangeReferenceData").empty());
  EXPECT_EQ(shown.find("[unscripted]"), std::string::npos) << "no box: " << shown;
  EXPECT_FALSE(SessionHeld());

  // Two different entries: text 4853, nothing sent.
  Prompts().answers = {"112233", "445566", "445567"};
  shown = WithBoxes([&] { result = op.ChangePin(nullptr, m_cardEntry.get(), pin); }, {"IDOK"});
  EXPECT_EQ(result, 0xE100FFF5u);
  EXPECT_EQ(CountOf(shown, "stimmen nicht überein"), 1u) << shown;
  EXPECT_TRUE(Sent("ChangeReferenceData").empty());
}

TEST_F(CardPinChange, PinPadChangeWithoutModuleSendsTheReaderCommand) {
  const std::string tokenLog = TestFile("token_pin.log");
  std::remove(tokenLog.c_str());
  setenv("QEM_TOKEN_LOG", tokenLog.c_str(), 1);
  m_entry->m_lCapabilities = 0x10;
  CqemPinEntry* pin = AddPin("SigG;", "131_8_0", "Signatur-PIN");
  CqemCardPin op;
  DWORD result = 0;
  const std::string shown =
      WithBoxes([&] { result = op.ChangePin(nullptr, m_cardEntry.get(), pin); }, {"IDOK"});
  unsetenv("QEM_TOKEN_LOG");
  EXPECT_EQ(result, 0x21000001u) << shown;
  EXPECT_TRUE(Prompts().prompts.empty()) << "the PIN pad, no dialog";
  std::ifstream in(tokenLog);
  const std::string log{std::istreambuf_iterator<char>(in), {}};
  const std::string command = "2019010" "01A521801060E00240083" "10" + std::string(32, '0');
  EXPECT_EQ(command.size(), 62u) << "31 bytes";
  EXPECT_NE(log.find("reader-command " + command + "\n"), std::string::npos) << log;
  EXPECT_EQ(CountOf(shown, "Die Signatur-PIN wurde erfolgreich geändert."), 1u) << shown;
  EXPECT_TRUE(Sent("Verify").empty() && Sent("ChangeReferenceData").empty())
      << "nothing reached the card itself";
}

TEST_F(CardPinChange, UnblockWithoutPukAndActivationOfAnActivePin) {
  CqemPinEntry* pin = AddPin("SigG;", "129", "Signatur-PIN");
  CqemCardPin op;
  DWORD result = 0;
  std::string shown = WithBoxes([&] { result = op.UnblockPin(nullptr, m_cardEntry.get(), pin); });
  EXPECT_EQ(result, 0xE100FFF9u);
  EXPECT_EQ(shown.find("[unscripted]"), std::string::npos) << "nothing shown: " << shown;
  pin->m_strPukName.SetText("PUK;");
  shown = WithBoxes([&] { result = op.UnblockPin(nullptr, m_cardEntry.get(), pin); });
  EXPECT_EQ(result, 0xE100FFF9u) << "a PUK name without its entry";

  shown = WithBoxes([&] { result = op.ActivatePin(nullptr, m_cardEntry.get(), pin); }, {"IDOK"});
  EXPECT_EQ(result, 0xE100FFFFu);
  EXPECT_EQ(CountOf(shown, "wartet nicht auf eine Freischaltung"), 1u) << shown;
  EXPECT_TRUE(Prompts().prompts.empty());
  EXPECT_FALSE(SessionHeld());
}

}  // namespace
