// The PIN-pad reader driver inside a private pcscd: its feature answer follows the script, the
// verify and modify structures reach the card with the typed PIN placed by their format bytes,
// the pad's cancel and time-out answer 64 01 and 64 00, and the reader leaves and returns.
#include <gtest/gtest.h>

#include <PCSC/reader.h>
#include <PCSC/winscard.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/files.h"
#include "testing/ifd_pinpad/pinpad_reader.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace qem::testing;
using qem::cardsim::CardEngine;
const auto Hex = qem::cardsim::FromHex;

// PIN 81 of the base profile as the format-2 block the pad makes of "123456".
qem::cardsim::CardProfile BlockProfile() {
  auto profile = qem::cardsim::BaseProfile(PkiDir());
  for (auto& pin : profile.pins)
    if (pin.reference == 0x81) pin.value = Hex("26 12 34 56 FF FF FF FF");
  return profile;
}

// The verification structure for the card command 00 20 00 81 with a format-2 block.
std::string VerifyStructure() {
  return Hex(
      "15 05 89 47 04 0C 04 02 FF 09 04 00 00 00 00 0D 00 00 00"
      " 00 20 00 81 08 20 FF FF FF FF FF FF FF");
}

class PinpadReader : public ::testing::Test {
 protected:
  PinpadReader()
      : m_script(TempPath("pad.script")),
        m_daemon({PinpadLine("QemPad", m_port, m_script)}),
        m_engine(BlockProfile()),
        m_card(m_engine, m_port) {
    m_card.Insert();
    EXPECT_TRUE(WaitForCard(PinpadReaderName("QemPad"), true)) << m_daemon.Output();
    EXPECT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &m_context),
              SCARD_S_SUCCESS);
    DWORD protocol = 0;
    EXPECT_EQ(SCardConnect(m_context, PinpadReaderName("QemPad").c_str(), SCARD_SHARE_SHARED,
                           SCARD_PROTOCOL_T1, &m_handle, &protocol),
              SCARD_S_SUCCESS);
  }
  ~PinpadReader() override {
    if (m_handle) SCardDisconnect(m_handle, SCARD_LEAVE_CARD);
    SCardReleaseContext(m_context);
  }

  // The control call's result and answer.
  std::pair<LONG, std::string> Control(unsigned long code, const std::string& input) {
    unsigned char out[1026];
    DWORD returned = 0;
    const LONG rv = SCardControl(m_handle, code, input.data(), static_cast<DWORD>(input.size()),
                                 out, sizeof out, &returned);
    return {rv, std::string(reinterpret_cast<char*>(out), returned)};
  }

  // The last command the card received.
  std::string LastApdu() {
    const auto log = m_engine.Log();
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      if (!it->apdu.empty()) return it->apdu;
    return {};
  }

  int m_port = FreePortPair();
  PinpadScript m_script;
  PcscDaemon m_daemon;
  CardEngine m_engine;
  qem::cardsim::VpcdCard m_card;
  SCARDCONTEXT m_context = 0;
  SCARDHANDLE m_handle = 0;
};

TEST_F(PinpadReader, FeatureAnswerFollowsTheScript) {
  const auto [rv, answer] = Control(CM_IOCTL_GET_FEATURE_REQUEST, {});
  ASSERT_EQ(rv, SCARD_S_SUCCESS);
  EXPECT_EQ(answer, Hex("06 04 42 33 00 06 07 04 42 33 00 07")) << "the default set";
  m_script.Set("features", "1 2 5 8");
  EXPECT_EQ(Control(CM_IOCTL_GET_FEATURE_REQUEST, {}).second,
            Hex("01 04 42 33 00 01 02 04 42 33 00 02 05 04 42 33 00 05 08 04 42 33 00 08"));
  EXPECT_EQ(Control(PinpadFeatureCode(6), VerifyStructure()).first,
            static_cast<LONG>(SCARD_E_UNSUPPORTED_FEATURE))
      << "a feature the reader does not offer";
  const auto log = m_script.TakeLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2], "42330006 " + qem::cardsim::ToHex(VerifyStructure()));
}

TEST_F(PinpadReader, VerifyDirectPlacesThePinByFormat) {
  m_script.Set("pin", "123456");
  EXPECT_EQ(Control(PinpadFeatureCode(6), VerifyStructure()), std::make_pair(0L, Hex("90 00")));
  EXPECT_EQ(LastApdu(), Hex("00 20 00 81 08 26 12 34 56 FF FF FF FF"));

  m_script.Set("pin", "123455");
  EXPECT_EQ(Control(PinpadFeatureCode(6), VerifyStructure()).second, Hex("63 C2"));

  // ASCII digits at the data field's start (control byte 1).
  m_script.Set("pin", "1234");
  const std::string ascii =
      Hex("15 05 82 08 00 08 04 02 FF 09 04 00 00 00 00 0D 00 00 00"
          " 00 20 00 01 08 FF FF FF FF FF FF FF FF");
  Control(PinpadFeatureCode(6), ascii);
  EXPECT_EQ(LastApdu(), Hex("00 20 00 01 08 31 32 33 34 FF FF FF FF"));

  for (const auto& [pad, sw] : {std::pair{"cancel", "64 01"}, std::pair{"timeout", "64 00"}}) {
    m_script.Set("pad", pad);
    m_engine.ClearLog();
    EXPECT_EQ(Control(PinpadFeatureCode(6), VerifyStructure()), std::make_pair(0L, Hex(sw)));
    EXPECT_TRUE(LastApdu().empty()) << pad << ": nothing reaches the card";
  }
}

TEST_F(PinpadReader, ModifyDirectPlacesOldAndNewPin) {
  m_script.Set("pin", "123456");
  m_script.Set("new", "654321");
  // Card command 00 24 00 81 with two format-2 blocks at offsets 0 and 8, current PIN asked.
  const std::string modify =
      Hex("15 05 89 47 04 00 08 0C 04 03 02 03 09 04 00 01 02 00 00 00 15 00 00 00"
          " 00 24 00 81 10 20 FF FF FF FF FF FF FF 20 FF FF FF FF FF FF FF");
  Control(PinpadFeatureCode(7), modify);
  EXPECT_EQ(LastApdu(), Hex("00 24 00 81 10 26 12 34 56 FF FF FF FF 26 65 43 21 FF FF FF FF"));
}

TEST_F(PinpadReader, KeyModeAnswersTheScriptedKeys) {
  m_script.Set("features", "1 2 5");
  m_script.Set("keys", "2B 2B 0D");
  m_script.Set("pin", "123456");
  EXPECT_EQ(Control(PinpadFeatureCode(1), VerifyStructure()), std::make_pair(0L, std::string()));
  for (const char* key : {"2B", "2B", "0D", "00"})
    EXPECT_EQ(Control(PinpadFeatureCode(5), VerifyStructure()).second, Hex(key));
  EXPECT_EQ(Control(PinpadFeatureCode(2), VerifyStructure()).second, Hex("90 00"));
}

// pcscd keeps a configured reader listed when its driver reports the device gone: clients see
// it unavailable until the driver answers again, then with the card it kept.
TEST_F(PinpadReader, ReaderLeavesAndReturns) {
  SCARD_READERSTATE state{};
  const std::string name = PinpadReaderName("QemPad");
  state.szReader = name.c_str();
  state.dwCurrentState = SCARD_STATE_UNAWARE;
  ASSERT_EQ(SCardGetStatusChange(m_context, 0, &state, 1), SCARD_S_SUCCESS);
  EXPECT_TRUE(state.dwEventState & SCARD_STATE_PRESENT);

  m_script.Set("reader", "gone");
  state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
  ASSERT_EQ(SCardGetStatusChange(m_context, 5000, &state, 1), SCARD_S_SUCCESS);
  EXPECT_TRUE(state.dwEventState & SCARD_STATE_UNAVAILABLE) << std::hex << state.dwEventState;

  m_script.Set("reader", "present");
  state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
  ASSERT_EQ(SCardGetStatusChange(m_context, 5000, &state, 1), SCARD_S_SUCCESS);
  EXPECT_TRUE(state.dwEventState & SCARD_STATE_PRESENT) << std::hex << state.dwEventState;
  EXPECT_FALSE(state.dwEventState & SCARD_STATE_UNAVAILABLE);
}

}  // namespace
