// CardOS file administration of the simulator: the life-cycle phase, CREATE FILE, UPDATE
// BINARY into the new file, its security attributes by PUT DATA, DELETE FILE.
#include <gtest/gtest.h>

#include <string>

#include "testing/bytes.h"
#include "testing/cardsim/card_engine.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace qem::cardsim;
using qem::testing::Hex;

class FileAdministrationTest : public ::testing::Test {
 protected:
  CardEngine m_card{ProfileByName("cardos-m44-office", qem::testing::PkiDir())};
  unsigned Send(std::string_view hex) {
    const std::string answer = m_card.Transmit(Hex(hex));
    return static_cast<unsigned char>(answer[answer.size() - 2]) << 8 |
           static_cast<unsigned char>(answer.back());
  }
  std::string Answer(std::string_view hex) { return ToHex(m_card.Transmit(Hex(hex))); }
};

// The FCP of a transparent file 5C02 of four bytes with the security attributes of writing.
constexpr const char* kCreate5C02 =
    "00 E0 00 00 1B 62 19 80 02 00 04 82 01 01 83 02 5C 02 85 01 00 "
    "86 09 FF 00 FF FF FF 00 00 FF FF";

TEST_F(FileAdministrationTest, PhaseGuardsCreateAndDelete) {
  EXPECT_EQ(Answer("00 CA 01 83 01"), "109000") << "operational at delivery";
  ASSERT_EQ(Send("00 A4 08 0C 04 50 15 44 44"), 0x9000u);
  EXPECT_EQ(Send(kCreate5C02), 0x6985u) << "no file is created while operational";
  EXPECT_EQ(Send("80 10 00 00"), 0x9000u);
  EXPECT_EQ(Answer("00 CA 01 83 01"), "209000");
  EXPECT_EQ(m_card.Phase(), 0x20);
  EXPECT_EQ(Send(kCreate5C02), 0x9000u);
  EXPECT_EQ(Send(kCreate5C02), 0x6A89u) << "the file exists";
  EXPECT_EQ(Send("80 10 00 00"), 0x9000u);
  EXPECT_EQ(Send("00 E4 00 00 02 5C 02"), 0x6985u);
  EXPECT_EQ(Send("80 10 00 00"), 0x9000u);
  EXPECT_EQ(Send("00 E4 00 00 02 5C 02"), 0x9000u);
  EXPECT_EQ(Send("00 E4 00 00 02 5C 02"), 0x6A82u);
  EXPECT_EQ(Send("00 A4 08 0C 06 50 15 44 44 5C 02"), 0x6A82u);
}

TEST_F(FileAdministrationTest, WrittenFileKeepsItsSecurityAttributes) {
  ASSERT_EQ(Send("80 10 00 00"), 0x9000u);
  ASSERT_EQ(Send("00 A4 08 0C 04 50 15 44 44"), 0x9000u);
  ASSERT_EQ(Send(kCreate5C02), 0x9000u);
  EXPECT_EQ(Send("00 D6 00 00 04 01 02 03 04"), 0x9000u) << "the new file is the current one";
  EXPECT_EQ(Send("00 B0 00 00 04"), 0x6982u) << "unreadable while it is being written";
  EXPECT_EQ(Send("00 DA 01 6F 0B 86 09 01 01 FF FF FF 01 01 FF FF"), 0x9000u);
  EXPECT_EQ(m_card.FileData({0x5015, 0x4444, 0x5C02}), Hex("01 02 03 04"));

  // A private file: its size in the FCP, its bytes only after the card's PIN 00 (the global
  // PIN 81 does not open it).
  EXPECT_EQ(Answer("00 A4 08 00 06 50 15 44 44 5C 02 00").substr(4, 8), "80020004");
  EXPECT_EQ(Send("00 B0 00 00 04"), 0x6982u);
  ASSERT_EQ(Send("00 20 00 81 06 36 35 34 33 32 31"), 0x9000u);
  EXPECT_EQ(Send("00 B0 00 00 04"), 0x6982u);
  ASSERT_EQ(Send("00 20 00 00 08 31 32 33 34 35 36 37 38"), 0x9000u);
  EXPECT_EQ(Answer("00 B0 00 00 04"), "010203049000");
}

TEST_F(FileAdministrationTest, MalformedOrOversizedCreateIsRefused) {
  ASSERT_EQ(Send("80 10 00 00"), 0x9000u);
  ASSERT_EQ(Send("00 A4 08 0C 04 50 15 44 44"), 0x9000u);
  EXPECT_EQ(Send("00 E0 00 00 04 62 05 80 02"), 0x6A80u) << "the template runs past its data";
  EXPECT_EQ(Send("00 E0 00 00 06 62 04 80 02 00 04"), 0x6A80u) << "no file id";
  EXPECT_EQ(Send("00 E0 00 00 10 62 0E 80 02 FF FF 82 01 01 83 02 5C 03 85 01 00"), 0x6A84u)
      << "more than the card holds";
  EXPECT_EQ(Send("00 DA 01 6F 0B 86 09 00 00 FF FF FF 00 00 FF FF"), 0x6986u)
      << "no current file";
  EXPECT_EQ(Send("00 DA 01 70 02 86 00"), 0x6A88u);
}

TEST(FileAdministrationOff, OtherCardsDoNotKnowTheCommands) {
  CardEngine card(BaseProfile(qem::testing::PkiDir()));
  for (const char* apdu : {"00 E0 00 00 04 62 02 82 00", "00 E4 00 00 02 5C 02", "80 10 00 00"}) {
    const std::string answer = card.Transmit(Hex(apdu));
    EXPECT_EQ(ToHex(answer.substr(answer.size() - 2)), "6D00") << apdu;
  }
}

}  // namespace
