// EstablishPACEChannel on the PIN-pad reader inside a private pcscd: the card access number
// given in the command or typed on the pad, checked against the script's; the pad's cancel and
// time-out; inputs the reader cannot take.
#include <gtest/gtest.h>

#include <PCSC/winscard.h>

#include <string>

#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/files.h"
#include "testing/ifd_pinpad/pinpad_reader.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace qem::testing;
const auto PaceHex = qem::cardsim::FromHex;

// Function 02, the CAN (password id 02) with the signature terminal's CHAT, no certificate
// description.
std::string Establish(const std::string& can) {
  std::string data = PaceHex("02 11 7F4C0E060904007F000703010203530103");
  data.push_back(static_cast<char>(can.size()));
  data += can + PaceHex("00 00");
  std::string command = PaceHex("02");
  command.push_back(static_cast<char>(data.size() & 0xFF));
  command.push_back(static_cast<char>(data.size() >> 8));
  return command + data;
}

class PaceReader : public ::testing::Test {
 protected:
  PaceReader()
      : m_script(TempPath("pace.script")),
        m_daemon({PinpadLine("REINER SCT cyberJack RFID komfort", m_port, m_script)}),
        m_engine(qem::cardsim::BaseProfile(PkiDir())),
        m_card(m_engine, m_port) {
    m_card.Insert();
    const std::string reader = PinpadReaderName("REINER SCT cyberJack RFID komfort");
    EXPECT_TRUE(WaitForCard(reader, true)) << m_daemon.Output();
    EXPECT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &m_context),
              SCARD_S_SUCCESS);
    DWORD protocol = 0;
    EXPECT_EQ(SCardConnect(m_context, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1,
                           &m_handle, &protocol),
              SCARD_S_SUCCESS);
    m_script.Set("can", "123456");
  }
  ~PaceReader() override {
    if (m_handle) SCardDisconnect(m_handle, SCARD_LEAVE_CARD);
    SCardReleaseContext(m_context);
  }

  // The control call's answer; empty when the call failed.
  std::string Pace(const std::string& input) {
    unsigned char out[1026];
    DWORD returned = 0;
    if (SCardControl(m_handle, kPinpadPaceControl, input.data(), static_cast<DWORD>(input.size()),
                     out, sizeof out, &returned) != SCARD_S_SUCCESS)
      return {};
    return std::string(reinterpret_cast<char*>(out), returned);
  }

  int m_port = FreePortPair();
  PinpadScript m_script;
  PcscDaemon m_daemon;
  qem::cardsim::CardEngine m_engine;
  qem::cardsim::VpcdCard m_card;
  SCARDCONTEXT m_context = 0;
  SCARDHANDLE m_handle = 0;
};

TEST_F(PaceReader, EstablishChannelChecksTheCardAccessNumber) {
  const struct {
    const char* name;
    const char* pad;  // null: not set
    const char* typed;
    std::string input;
    const char* answer;  // result code little-endian, then an empty output
  } kCases[] = {
      {"the right CAN", nullptr, nullptr, Establish("123456"), "00000000 0000"},
      {"a wrong CAN", nullptr, nullptr, Establish("123457"), "006306F0 0000"},
      {"typed on the pad", "ok", "123456", Establish(""), "00000000 0000"},
      {"typed wrong on the pad", "ok", "654321", Establish(""), "006306F0 0000"},
      {"the pad cancelled", "cancel", nullptr, Establish(""), "010020F0 0000"},
      {"the pad timed out", "timeout", nullptr, Establish(""), "020020F0 0000"},
      {"another function", nullptr, nullptr, PaceHex("01 00 00"), "020010F0 0000"},
      {"a length past the data", nullptr, nullptr, Establish("123456").substr(0, 20),
       "020010F0 0000"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_script.Set("pad", c.pad ? c.pad : "ok");
    m_script.Set("pin", c.typed ? c.typed : "");
    EXPECT_EQ(qem::cardsim::ToHex(Pace(c.input)), qem::cardsim::ToHex(PaceHex(c.answer)));
  }
  const auto log = m_script.TakeLog();
  ASSERT_EQ(log.size(), std::size(kCases));
  EXPECT_EQ(log[0], "42000DCC " + qem::cardsim::ToHex(Establish("123456")));
}

}  // namespace
