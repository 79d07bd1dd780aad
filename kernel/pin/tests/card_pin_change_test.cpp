// PIN change, unblocking and activation on the simulated card and the test module's PIN pad.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/token_entry.h"
#include "kernel/pin/card_pin.h"
#include "kernel/testing/card_pin_fixture.h"
#include "testing/bytes.h"

namespace {

using namespace kernel_test;

using CardPinChange = CardPinTest;

// Runs the PIN routines of CqemCardPin against the simulated card and compares three results: the
// returned code, the commands that reached the card and the text of the message boxes. Typed PINs
// are queued in Prompts().answers before a call, and the dialogs shown are recorded in
// Prompts().prompts. WithBoxes runs the call, answers its boxes from the given list and returns
// their text, with "[unscripted]" marking a box that had no answer. The later tests take the card,
// the reader or the card service away and check that the box names the cause while the session is
// still given back.
TEST_F(CardPinChange, TypedChangeSendsOldAndNewAndCancelSendsNothing) {
  CqemPinEntry* pin = AddPin("GLOBAL0;", "5", "globale PIN");
  // Answers are used in dialog order: the old PIN, the new one, then its repetition. The
  // repetition is only compared in the kernel, so the card sees two PINs, not three.
  Prompts().answers = {"654321", "112233", "112233"};
  CqemCardPin op;
  DWORD result = 0;
  std::string shown = WithBoxes([&] { result = op.ChangePin(nullptr, m_cardEntry.get(), pin); },
                                {"IDOK", "IDOK"});
  EXPECT_EQ(result, 0x21000001u) << shown;
  const auto changes = Sent("ChangeReferenceData");
  ASSERT_EQ(changes.size(), 1u);
  // Lc is 0C, or 12 bytes: six ASCII digits of the old PIN directly followed by six of the new
  // one, without padding or separator. "654321" becomes 36 35 34 33 32 31.
  EXPECT_EQ(Hex(changes[0].apdu), "002400010C" "363534333231" "313132323333");
  EXPECT_EQ(CountOf(shown, "Die globale PIN wurde erfolgreich geändert."), 1u) << shown;
  EXPECT_EQ(pin->m_lStatus, 0) << "a changed PIN is not counted as verified";
  EXPECT_EQ(pin->m_bChangeInProgress, 0);
  EXPECT_FALSE(SessionHeld());
  // The typed PIN must not stay in the object once the change is over, since the same object
  // serves the next calls.
  EXPECT_TRUE(op.m_strPinText.IsEmpty());
  ASSERT_EQ(Prompts().prompts.size(), 3u);
  EXPECT_NE(Prompts().prompts[1].find("neue globale PIN"), std::string::npos);
  EXPECT_NE(Prompts().prompts[2].find("wiederholen"), std::string::npos);

  // The second new-PIN dialog cancelled: nothing is sent, nothing shown.
  m_engine->ClearLog();
  // Starts a new record, so that prompts and unused answers of the first change cannot mix with
  // this one.
  Prompts() = PromptLog{};
  // The empty third answer acts as the cancel of the repeat dialog.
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
  // The engine's log was last cleared before the cancelled change, so this covers both refused
  // attempts.
  EXPECT_TRUE(Sent("ChangeReferenceData").empty());
}

TEST_F(CardPinChange, PinPadChangeWithoutModuleSendsTheReaderCommand) {
  const std::string tokenLog = TestFile("token_pin.log");
  // A log left by an earlier run could satisfy the search below without any command being sent.
  std::remove(tokenLog.c_str());
  setenv("QEM_TOKEN_LOG", tokenLog.c_str(), 1);
  // Bit 0x10 tells the kernel that the reader takes the PIN itself, which is why no typed answers
  // are queued here.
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
  // The pieces of this literal do not end on byte boundaries; only the joined string is
  // meaningful. Its end is the card command 00 24 00 83 10 with 16 zero bytes: 0x83 is the 131 of
  // the entry, and 16 is two 8-byte fields, old and new PIN, left for the reader to fill.
  const std::string command = "2019010" "01A521801060E00240083" "10" + std::string(32, '0');
  EXPECT_EQ(command.size(), 62u) << "31 bytes";
  // The line break belongs to the search: a command with extra bytes behind the expected 31 would
  // not match.
  EXPECT_NE(log.find("reader-command " + command + "\n"), std::string::npos) << log;
  EXPECT_EQ(CountOf(shown, "Die Signatur-PIN wurde erfolgreich geändert."), 1u) << shown;
  EXPECT_TRUE(Sent("Verify").empty() && Sent("ChangeReferenceData").empty())
      << "nothing reached the card itself";
}

// Unblocking needs two things, a PUK name on the PIN entry and a PIN entry of that name. The test
// takes them away one after the other and expects the same silent code, while the refused
// activation does show a box.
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

// The change command itself fails on the way to the card, after the PIN was verified: the box
// says why as a signature's would (the card service, the reader, else the card's communication),
// once, and the answer is neither a success nor a cancel.
enum class ChangeFault { kCardPulled, kReaderGone, kServiceStops };

// GetParam() selects both how the connection breaks and which text has to appear, so one test body
// serves the three faults.
class CardPinChangeLost : public CardPinTest, public ::testing::WithParamInterface<ChangeFault> {};

TEST_P(CardPinChangeLost, AChangeThatLosesTheCardSaysWhy) {
  const ChangeFault fault = GetParam();
  std::atomic<bool> armed{true};
  // Thrown out of the engine, the exception ends the card's connection at that command.
  m_engine->SetCommandHook([&](qem::cardsim::CardEngine&, const std::string& apdu, std::string&) {
    // The length 4 is needed because the prefix starts with a zero byte; as a plain C string it
    // would be empty and match any command. The prefix is tested first, so the preceding VERIFY
    // leaves the fault armed, and exchange lets it strike only once.
    if (apdu.rfind(std::string("\x00\x24\x00\x01", 4), 0) != 0 || !armed.exchange(false)) return false;
    // The reader flag, or the end of the service below, has to be in place before the throw,
    // because the kernel looks for the cause as soon as the command fails.
    if (fault == ChangeFault::kReaderGone) m_entry->m_bReaderGone = true;  // as the watch reports it
    if (fault == ChangeFault::kServiceStops) m_daemon.reset();
    throw std::runtime_error("the card is gone");
  });
  const std::string said =
      fault == ChangeFault::kCardPulled ? "Bei der Kommunikation mit der Karte ist ein Fehler aufgetreten."
      : fault == ChangeFault::kReaderGone ? "Der Kartenleser " + m_reader + " ist nicht verf"
                                          : "Die Verbindung zum Kartendienst (pcscd) ist abgebrochen";
  CqemPinEntry* pin = AddPin("GLOBAL0;", "5", "globale PIN");
  Prompts().answers = {"654321", "112233", "112233"};
  CqemCardPin op;
  DWORD result = 0;
  const std::string shown =
      WithBoxes([&] { result = op.ChangePin(nullptr, m_cardEntry.get(), pin); }, {"IDOK"});
  m_entry->m_bReaderGone = false;
  // Without this check, a failure before the change command, such as a refused PIN, could pass for
  // the fault under test.
  EXPECT_FALSE(armed.load()) << "the change command never came";
  EXPECT_FALSE(CqemSucceeded(result)) << shown;
  EXPECT_NE(result, QEM_E_CANCELLED);
  EXPECT_EQ(CountOf(shown, said), 1u) << shown;
  EXPECT_EQ(CountOf(shown, "geändert"), 0u) << shown;
  EXPECT_FALSE(SessionHeld());
}

// Supplies the last part of the test name. GoogleTest requires these names to be unique and made
// of letters, digits or underscores, so a new fault needs its own case here.
std::string ChangeFaultName(const ::testing::TestParamInfo<ChangeFault>& info) {
  switch (info.param) {
    case ChangeFault::kCardPulled: return "CardPulled";
    case ChangeFault::kReaderGone: return "ReaderGone";
    case ChangeFault::kServiceStops: break;
  }
  return "ServiceStops";
}

INSTANTIATE_TEST_SUITE_P(Faults, CardPinChangeLost,
                         ::testing::Values(ChangeFault::kCardPulled, ChangeFault::kReaderGone,
                                           ChangeFault::kServiceStops),
                         ChangeFaultName);

// pcscd restarted with no reader event handled (no kernel window here): the first PIN change
// right away works on a new context. Then the card service stopped: every road that needs the
// card session says so once (never that a PIN is wrong), and answers neither a success nor a
// cancel.
TEST_F(CardPinChange, ARestartedCardServiceChangesAtOnceAndAStoppedOneIsNamedOnEveryRoad) {
  CqemPinEntry* pin = AddPin("GLOBAL0;", "5", "globale PIN");
  // The card goes before the service it is connected to, and comes back after the new one is
  // running. The engine and the port are kept, so the card's PIN survives the restart.
  m_card.reset();
  m_daemon.reset();
  m_daemon = std::make_unique<qem::testing::PcscDaemon>(
      std::vector{qem::testing::VpcdLine("QemSim", m_port)});
  m_card = std::make_unique<qem::cardsim::VpcdCard>(*m_engine, m_port);
  m_card->Insert();
  ASSERT_TRUE(qem::testing::WaitForCard(m_reader, true)) << m_daemon->Output();
  Prompts().answers = {"654321", "112233", "112233"};
  CqemCardPin op;
  DWORD result = 0;
  std::string shown =
      WithBoxes([&] { result = op.ChangePin(nullptr, m_cardEntry.get(), pin); }, {"IDOK"});
  EXPECT_EQ(result, 0x21000001u) << shown;
  EXPECT_EQ(CountOf(shown, "Die globale PIN wurde erfolgreich geändert."), 1u) << shown;
  EXPECT_EQ(CountOf(shown, "ist falsch"), 0u) << shown;

  // With the PUK name and its entry both present, unblocking gets past its early refusal and
  // really needs the card session.
  pin->m_strPukName.SetText("PUK;");
  AddPin("PUK;", "1", "PUK");
  CqemCardKeyEntry* key = nullptr;
  ASSERT_NO_FATAL_FAILURE(AddErikaKey("GLOBAL0;", key));
  CqemWrapIqemJob job;
  const CqemString data = qem::testing::Bytes(std::string(51, 'd'));
  CqemString out;
  CqemPinEntry* verified = pin;
  // The calls are stored, not run: the lambdas hold references and execute in the loop below,
  // after the service has stopped. They share op and out, so leftovers of one road would show in
  // the next.
  const struct {
    const char* road;
    std::function<DWORD()> run;
  } roads[] = {
      {"change", [&] { return op.ChangePin(nullptr, m_cardEntry.get(), pin); }},
      {"unblock", [&] { return op.UnblockPin(nullptr, m_cardEntry.get(), pin); }},
      {"activation", [&] { return op.ActivatePin(nullptr, m_cardEntry.get(), pin); }},
      {"verification", [&] { return op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &verified, 0); }},
      {"signature", [&] { return op.DoSignFile(nullptr, m_cardEntry.get(), key, data, out); }},
      {"deciphering", [&] { return op.DecipherData(&job, m_cardEntry.get(), key, data, out); }},
  };
  m_card.reset();
  m_daemon.reset();
  for (const auto& row : roads) {
    SCOPED_TRACE(row.road);
    Prompts() = PromptLog{};
    Prompts().answers = {"112233", "445566", "445566"};
    // One box is expected but two answers are given, so a second box would be closed and then
    // caught by the counts below.
    shown = WithBoxes([&] { result = row.run(); }, {"IDOK", "IDOK"});
    EXPECT_FALSE(CqemSucceeded(result)) << shown;
    EXPECT_NE(result, QEM_E_CANCELLED);
    EXPECT_EQ(CountOf(shown, "Die Verbindung zum Kartendienst (pcscd) ist abgebrochen"), 1u) << shown;
    EXPECT_EQ(CountOf(shown, "ist falsch"), 0u) << shown;
    EXPECT_EQ(CountOf(shown, "[unscripted]"), 0u) << shown;
    EXPECT_TRUE(Prompts().prompts.empty()) << "no PIN asked for a card out of reach";
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_FALSE(SessionHeld());
  }
}

}  // namespace
