// The card engine in-process: files, end of file, records, PIN counters, keys, the log.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "testing/bytes.h"
#include "testing/cardsim/card_engine.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace qem::cardsim;
using qem::testing::Hex;

unsigned EngineSw(const std::string& answer) {
  return static_cast<unsigned char>(answer[answer.size() - 2]) << 8 |
         static_cast<unsigned char>(answer.back());
}

std::string EngineData(const std::string& answer) { return answer.substr(0, answer.size() - 2); }

class CardEngineTest : public ::testing::Test {
 protected:
  CardEngine m_card{BaseProfile(qem::testing::PkiDir())};
  unsigned Send(std::string_view hex) { return EngineSw(m_card.Transmit(Hex(hex))); }
};

TEST_F(CardEngineTest, CommandsAnswerTheirStatusWords) {
  struct Case {
    const char* name;
    const char* apdu;
    unsigned sw;
  };
  const Case kCases[] = {
      {"too short", "00 A4 04", 0x6700},
      {"unknown instruction", "00 CA 00 00 00", 0x6D00},
      {"read without a file", "00 B0 00 00 10", 0x6986},
      {"select the SigG application", "00 A4 04 0C 06 D2 76 00 00 66 01", 0x9000},
      {"select its directory", "00 A4 02 0C 02 1F 00", 0x9000},
      {"short file id refused", "00 B0 81 00 10", 0x6A86},
      {"absent file", "00 A4 02 0C 02 AB CD", 0x6A82},
      {"back to the MF", "00 A4 00 0C 02 3F 00", 0x9000},
      {"path from the MF", "00 A4 08 0C 04 50 15 50 31", 0x9000},
      {"unknown PIN", "00 20 00 77", 0x6A88},
      {"PIN status", "00 20 00 81", 0x63C3},
      {"signature before MSE", "00 2A 9E 9A 04 01 02 03 04", 0x6985},
      {"MSE with an unknown key", "00 22 41 B6 03 84 01 99", 0x6A88},
      {"Lc beyond the data", "00 D6 00 00 05 01 02", 0x6700},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Send(c.apdu), c.sw);
  }
}

TEST(CardProfiles, NotaryAndPkcs15CardsByName) {
  CardEngine notary(ProfileByName("notary", qem::testing::PkiDir()));
  const std::string probe = notary.Transmit(Hex("A0 CA 9F 67 00"));
  EXPECT_EQ(qem::cardsim::ToHex(probe), "0200000900019000");
  EXPECT_EQ(EngineSw(notary.Transmit(Hex("00 CA 9F 68 00"))), 0x6A88u) << "another tag";
  EXPECT_EQ(EngineSw(notary.Transmit(Hex("00 A4 04 0C 0A A0 00 00 01 67 45 53 49 47 4E"))),
            0x9000u);
  EXPECT_EQ(EngineSw(notary.Transmit(Hex("00 A4 02 0C 02 C0 13"))), 0x9000u);
  EXPECT_EQ(EngineSw(notary.Transmit(Hex("00 A4 02 0C 02 C0 14"))), 0x6A82u);
  EXPECT_EQ(notary.Retries(kNotaryEncryptionPin), 3);

  CardEngine pkcs15(ProfileByName("pkcs15-starcos3", qem::testing::PkiDir()));
  EXPECT_EQ(EngineSw(pkcs15.Transmit(Hex("00 A4 04 0C 0C A0 00 00 00 63 50 4B 43 53 2D 31 35"))),
            0x9000u);
  EXPECT_EQ(EngineSw(pkcs15.Transmit(Hex("00 A4 02 0C 02 50 32"))), 0x9000u);
  const std::string info = EngineData(pkcs15.Transmit(Hex("00 B0 00 00 00")));
  EXPECT_NE(info.find(std::string(kPkcs15CardLabel) + "   "), std::string::npos);
}

TEST_F(CardEngineTest, ReadBinaryEndsWith6282AndUpdateWritesInPlace) {
  ASSERT_EQ(Send("00 A4 02 0C 02 03 00"), 0x9000u);
  std::string whole;
  unsigned offset = 0, sw = 0;
  for (; offset < 1000; offset += 125) {
    const std::string answer = m_card.Transmit(
        Hex("00 B0") + std::string{char(offset >> 8), char(offset & 0xFF)} + Hex("7D"));
    sw = EngineSw(answer);
    whole += EngineData(answer);
    if (sw != 0x9000) break;
  }
  EXPECT_EQ(sw, 0x6282u);
  EXPECT_EQ(offset, 250u);
  ASSERT_EQ(whole.size(), 300u);
  EXPECT_EQ(static_cast<unsigned char>(whole[299]), 299 & 0xFF);
  EXPECT_EQ(Send("00 B0 01 2C 10"), 0x6B00u) << "offset 300 lies past the end";

  EXPECT_EQ(Send("00 D6 01 2A 02 AA BB"), 0x9000u);
  EXPECT_EQ(Send("00 D6 01 2B 02 AA BB"), 0x6A84u) << "a file keeps its size";
  EXPECT_EQ(m_card.FileData({kFile300}).substr(298), Hex("AA BB"));
  const auto log = m_card.Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[1].command, "ReadBinary");
  EXPECT_EQ(log[3].offset, 250u);
  EXPECT_EQ(log[3].length, 50u);
}

TEST_F(CardEngineTest, PinCountersBlockAndUnblock) {
  EXPECT_EQ(Send("00 20 00 01 06 31 31 31 31 31 31"), 0x63C2u);
  EXPECT_EQ(Send("00 20 00 01 06 31 31 31 31 31 31"), 0x63C1u);
  EXPECT_EQ(Send("00 20 00 01 06 36 35 34 33 32 31"), 0x9000u)
      << "the right PIN restores the counter";
  EXPECT_EQ(m_card.Retries(kGlobalPin), 3);
  for (unsigned expected : {0x63C2u, 0x63C1u, 0x6983u, 0x6983u})
    EXPECT_EQ(Send("00 20 00 01 02 30 30"), expected);
  EXPECT_EQ(Send("00 20 00 01 06 36 35 34 33 32 31"), 0x6983u)
      << "blocked: even the right PIN fails";
  // PUK, then the new PIN.
  EXPECT_EQ(Send("00 2C 00 01 0A 31 32 33 34 35 36 37 38 39 39"), 0x9000u);
  EXPECT_EQ(Send("00 20 00 01 02 39 39"), 0x9000u);
  EXPECT_EQ(Send("00 24 00 01 04 39 39 37 37"), 0x9000u);
  EXPECT_EQ(Send("00 20 00 01 02 37 37"), 0x9000u);
}

TEST_F(CardEngineTest, SignatureNeedsItsPinAndVerifiesWithTheCertificate) {
  const std::string digestInfo =
      Hex("3031300D060960864801650304020105000420") + std::string(32, '\x11');
  const std::string pso =
      Hex("00 2A 9E 9A") + std::string(1, char(digestInfo.size())) + digestInfo + Hex("00");
  ASSERT_EQ(Send("00 22 41 B6 03 84 01 84"), 0x9000u);
  EXPECT_EQ(EngineSw(m_card.Transmit(pso)), 0x6982u);
  ASSERT_EQ(Send("00 20 00 81 06 31 32 33 34 35 36"), 0x9000u);
  const std::string answer = m_card.Transmit(pso);
  ASSERT_EQ(EngineSw(answer), 0x9000u);
  m_card.PowerOff();
  EXPECT_EQ(Send("00 22 41 B6 03 84 01 84"), 0x9000u);
  EXPECT_EQ(EngineSw(m_card.Transmit(pso)), 0x6982u) << "power-off forgets the PIN";

  // openssl recovers the DigestInfo with Erika's certificate.
  const std::string tmp = std::getenv("QEM_TEST_TMP");
  std::ofstream(tmp + "/sig.bin", std::ios::binary) << EngineData(answer);
  const std::string command = "openssl pkeyutl -verifyrecover -certin -inkey " +
                              qem::testing::PkiFile(qem::testing::kSignerCert) + " -in " + tmp +
                              "/sig.bin -out " + tmp + "/recovered.bin 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(tmp + "/recovered.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), digestInfo);
}

}  // namespace
