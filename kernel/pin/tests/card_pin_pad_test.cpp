// The PIN routines on the PIN-pad reader of testing/ifd_pinpad behind the staged qem0ccid: the
// PIN typed on the pad reaches the card, never the kernel; the tray shows text 5449 during the
// entry; the pad's cancel and time-out; a PIN change and a signature with the pad's PIN.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kernel/base/tray_client.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/pin/card_pin.h"
#include "kernel/testing/card_pin_fixture.h"
#include "testing/bytes.h"
#include "testing/cardsim/card_engine.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace kernel_test;
using qem::cardsim::FromHex;

size_t LinesOf(const std::string& path) {
  std::ifstream in(path);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

// Records each information call with the number of the pad's control calls made before it.
class PadTray final : public CqemTrayClient {
 public:
  explicit PadTray(std::string padLog) : CqemTrayClient(1), m_padLog(std::move(padLog)) {}
  LONG ShowInformation(LONG textId) noexcept override {
    calls.push_back("show " + std::to_string(textId) + " after " + std::to_string(LinesOf(m_padLog)));
    return 0;
  }
  LONG HideInformation() noexcept override {
    calls.push_back("hide after " + std::to_string(LinesOf(m_padLog)));
    return 0;
  }
  std::vector<std::string> calls;

 private:
  std::string m_padLog;
};

class CardPinPad : public CardPinTest {
 protected:
  CardPinPad() { m_bPinPadReader = true; }
  void SetUp() override {
    CardPinTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(m_entry->m_lCapabilities & 0x10, 0x10) << "qem0ccid reports secure PIN entry";
    m_pad->Set("pin", "1234");
    auto tray = std::make_unique<PadTray>(m_pad->Path() + ".log");
    m_tray = tray.get();
    CqemSetKernelTray(std::move(tray));
  }
  void TearDown() override {
    CqemSetKernelTray(nullptr);
    CardPinTest::TearDown();
  }
  // The pad's control calls since the last look, their inputs in hex.
  std::string PadCalls() {
    std::string all;
    for (const std::string& line : m_pad->TakeLog()) all += line + "\n";
    return all;
  }

  PadTray* m_tray = nullptr;
};

// PIN 82 of the simulator is "1234" in an 8-byte field padded with 00: the table's "130_8_0".
TEST_F(CardPinPad, PinWithoutPadBitsIsTypedOnThePadWhileTheTrayTellsSo) {
  CqemPinEntry* pin = AddPin("SigG;", "130_8_0", "Signatur-PIN");
  PadCalls();
  CqemCardPin op;
  DWORD result = 0;
  std::string shown = WithBoxes([&] {
    result = op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &pin, 0x80000000u);
  });
  EXPECT_EQ(result, 0x21000001u) << shown;
  EXPECT_TRUE(Prompts().prompts.empty()) << "no dialog";
  EXPECT_EQ(shown.find("[unscripted]"), std::string::npos) << "no notice: " << shown;
  ASSERT_EQ(m_tray->calls.size(), 2u);
  EXPECT_EQ(m_tray->calls[0], "show 5449 after 0");
  EXPECT_NE(m_tray->calls[1], "hide after 0") << "hidden after the pad's entry";
  const auto verifies = Sent("Verify");
  ASSERT_EQ(verifies.size(), 1u);
  EXPECT_EQ(Hex(verifies[0].apdu), "002000820831323334" "00000000");
  EXPECT_EQ(verifies[0].sw, 0x9000u);
  const std::string calls = PadCalls();
  EXPECT_EQ(calls.find("31323334"), std::string::npos) << "the PIN never came from the kernel: " << calls;
  EXPECT_EQ(pin->m_lStatus, 0x21000001);
  CloseAll();

  // The pad's time-out: text 4855 once, 0xE100FFF6, the session closed; its cancel: 0xE100FFF5
  // without a message. Nothing reached the card.
  m_engine->ClearLog();
  m_pad->Set("pad", "timeout");
  shown = WithBoxes([&] {
    result = op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &pin, 0);
  }, {"IDOK", "IDOK"});
  EXPECT_EQ(result, 0xE100FFF6u) << shown;
  EXPECT_EQ(CountOf(shown, "am Kartenleser ist abgelaufen"), 1u) << shown;
  EXPECT_FALSE(SessionHeld());
  m_pad->Set("pad", "cancel");
  shown = WithBoxes([&] {
    result = op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &pin, 0);
  });
  EXPECT_EQ(result, 0xE100FFF5u) << shown;
  EXPECT_EQ(shown.find("[unscripted]"), std::string::npos) << shown;
  EXPECT_FALSE(SessionHeld());
  EXPECT_TRUE(Sent("Verify").empty());
  EXPECT_EQ(m_engine->Retries(0x82), 3);
}

TEST_F(CardPinPad, ChangeOnThePadSendsTheOldAndNewPinTypedThere) {
  CqemPinEntry* pin = AddPin("SigG;", "130_8_0", "Signatur-PIN");
  m_pad->Set("new", "5678");
  CqemCardPin op;
  DWORD result = 0;
  std::string shown =
      WithBoxes([&] { result = op.ChangePin(nullptr, m_cardEntry.get(), pin); }, {"IDOK"});
  EXPECT_EQ(result, 0x21000001u) << shown;
  EXPECT_TRUE(Prompts().prompts.empty()) << "the PIN pad, no dialog";
  EXPECT_EQ(CountOf(shown, "Die Signatur-PIN wurde erfolgreich geändert."), 1u) << shown;
  const auto changes = Sent("ChangeReferenceData");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(Hex(changes[0].apdu), "0024008210" "3132333400000000" "3536373800000000");
  EXPECT_EQ(changes[0].sw, 0x9000u);
  EXPECT_EQ(PadCalls().find("35363738"), std::string::npos) << "the new PIN stayed in the pad";
  EXPECT_FALSE(SessionHeld());

  // The card takes the new PIN from the pad now.
  CloseAll();
  m_pad->Set("pin", "5678");
  shown = WithBoxes([&] {
    result = op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &pin, 0);
  });
  EXPECT_EQ(result, 0x21000001u) << shown;
}

// 00 01 FF .. FF 00 data: the PKCS#1 v1.5 signature block of a 2048-bit key.
std::string SignatureBlock(const std::string& data) {
  return std::string("\x00\x01", 2) + std::string(256 - 3 - data.size(), '\xFF') + '\0' + data;
}

// The card type "5": MSE SET with the algorithm reference, then PSO COMPUTE DIGITAL SIGNATURE
// over the DigestInfo, answered by the simulator's key 0x84 under the SigG PIN.
void AnswerSignatureCommands(qem::cardsim::CardEngine& card) {
  card.SetCommandHook([](qem::cardsim::CardEngine& engine, const std::string& apdu,
                         std::string& answer) {
    if (apdu == FromHex("00 22 41 B6 05 83 03 80 50 00")) return answer = FromHex("90 00"), true;
    if (apdu.rfind(FromHex("00 2A 9E 9A"), 0) == 0 && apdu.size() > 6) {
      answer = engine.RawKeyOperation(
          0x84, SignatureBlock(apdu.substr(5, static_cast<unsigned char>(apdu[4]))));
      return true;
    }
    return false;
  });
}

TEST_F(CardPinPad, SignatureWithThePadsPinVerifiesWithOpenssl) {
  AnswerSignatureCommands(*m_engine);
  AddPin("SigG;", "130_8_0", "Signatur-PIN");
  const std::string erika = qem::testing::PkiFile("erika.der");
  CqemCardKeyEntry* key = nullptr;
  ASSERT_NO_FATAL_FAILURE(AddErikaKey("SigG;", key));
  key->m_strKind3Text.SetText("5");

  const std::string digestInfo =
      FromHex("30 31 30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00 04 20") + std::string(32, 'p');
  PadCalls();
  CqemCardPin op;
  op.m_dwFlags = 0x80000000u;
  CqemString signature;
  DWORD result = 0;
  const std::string shown = WithBoxes([&] {
    result = op.DoSignFile(nullptr, m_cardEntry.get(), key, qem::testing::Bytes(digestInfo), signature);
  }, {"IDOK"});
  EXPECT_EQ(result, 0x21000001u) << shown;
  EXPECT_TRUE(Prompts().prompts.empty()) << "the PIN pad, no dialog";
  EXPECT_EQ(m_tray->calls.front(), "show 5449 after 0");
  EXPECT_EQ(PadCalls().find("31323334"), std::string::npos);
  ASSERT_EQ(signature.GetLength(), 256u);
  const std::string in = TestFile("pad_signed.bin"), sig = TestFile("pad_signature.bin");
  std::ofstream(in, std::ios::binary) << digestInfo;
  std::ofstream(sig, std::ios::binary) << qem::testing::ToStd(signature);
  const std::string verified =
      Openssl("pkeyutl -verify -certin -inkey " + erika + " -keyform DER -in " + in + " -sigfile " + sig);
  EXPECT_NE(verified.find("Signature Verified Successfully"), std::string::npos) << verified;
}

// A signature whose card cannot be reached: the card service restarted under a held session
// (the job in flight), and the reader gone. Each says why in a box; the code is not a cancel's;
// after the restart the next signature works without anything started anew, and so does the
// first one after a restart with no session held.
TEST_F(CardPinPad, ALostCardServiceAndAGoneReaderSayWhyAndTheNextSignatureWorks) {
  AnswerSignatureCommands(*m_engine);
  AddPin("SigG;", "130_8_0", "Signatur-PIN");
  CqemCardKeyEntry* key = nullptr;
  ASSERT_NO_FATAL_FAILURE(AddErikaKey("SigG;", key));
  const std::string digestInfo =
      FromHex("30 31 30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00 04 20") + std::string(32, 'p');
  auto sign = [&](std::string& shown) {
    CqemCardPin op;
    op.m_dwFlags = 0x80000000u;
    CqemString signature;
    DWORD result = 0;
    shown = WithBoxes([&] {
      result = op.DoSignFile(nullptr, m_cardEntry.get(), key, qem::testing::Bytes(digestInfo), signature);
    }, {"IDOK", "IDOK"});
    EXPECT_EQ(signature.GetLength(), result == QEM_S_OK ? 256u : 0u) << "nothing half-made";
    return result;
  };
  std::string shown;
  ASSERT_EQ(sign(shown), QEM_S_OK) << shown;

  // The job in flight: its session open on the old service when pcscd restarts.
  ASSERT_TRUE(CqemSucceeded(CqemReaderMutex::Acquire(*m_entry, 2)));
  m_card.reset();
  m_daemon.reset();
  m_daemon = std::make_unique<qem::testing::PcscDaemon>(
      std::vector{qem::testing::PinpadLine("QemPad", m_port, *m_pad)});
  m_card = std::make_unique<qem::cardsim::VpcdCard>(*m_engine, m_port);
  m_card->Insert();
  ASSERT_TRUE(qem::testing::WaitForCard(m_reader, true)) << m_daemon->Output();
  DWORD result = sign(shown);
  EXPECT_FALSE(CqemSucceeded(result));
  EXPECT_NE(result, QEM_E_CANCELLED);
  EXPECT_EQ(CountOf(shown, "Kartendienst"), 1u) << shown;
  EXPECT_EQ(CountOf(shown, "Kommunikation mit der Karte"), 0u) << shown;
  CloseAll();
  EXPECT_EQ(sign(shown), QEM_S_OK) << "the next job, on a new context: " << shown;

  // The reader gone (as the watch reports it): the box names it.
  m_pad->Set("reader", "gone");
  m_entry->m_bReaderGone = true;
  result = sign(shown);
  EXPECT_FALSE(CqemSucceeded(result));
  EXPECT_NE(result, QEM_E_CANCELLED);
  EXPECT_NE(shown.find("Der Kartenleser " + m_reader + " ist nicht verf"), std::string::npos)
      << shown;
  m_pad->Set("reader", "present");
  m_entry->m_bReaderGone = false;

  // Restarted with no session held and no reader event handled: the module's connect takes a
  // new context at once, and the signature works.
  m_card.reset();
  m_daemon.reset();
  m_daemon = std::make_unique<qem::testing::PcscDaemon>(
      std::vector{qem::testing::PinpadLine("QemPad", m_port, *m_pad)});
  m_card = std::make_unique<qem::cardsim::VpcdCard>(*m_engine, m_port);
  m_card->Insert();
  ASSERT_TRUE(qem::testing::WaitForCard(m_reader, true)) << m_daemon->Output();
  EXPECT_EQ(sign(shown), QEM_S_OK) << shown;
}

}  // namespace
