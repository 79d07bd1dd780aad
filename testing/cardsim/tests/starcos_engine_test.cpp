// The STARCOS cards of the simulator in-process: ATRs, PIN forms and counters, the proprietary
// commands, and signatures and cryptograms checked against the openssl command line.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>

#include "testing/bytes.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/family_profiles.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace qem::cardsim;
using qem::testing::Hex;

unsigned SwOf(const std::string& answer) {
  return static_cast<unsigned char>(answer[answer.size() - 2]) << 8 |
         static_cast<unsigned char>(answer.back());
}

std::string Data(const std::string& answer) { return answer.substr(0, answer.size() - 2); }

std::string Pki(std::string_view name) { return qem::testing::PkiDir() + "/" + std::string(name); }

std::string Digest(const char* name, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, EVP_get_digestbyname(name), nullptr);
  return std::string(reinterpret_cast<char*>(out), n);
}

const std::string kSha256Info = Hex("3031300d060960864801650304020105000420");
const std::string kSha1Info = Hex("3021300906052b0e03021a05000414");

// openssl pkeyutl -verify with the card certificate; extra: the padding options.
bool OpensslVerifies(const std::string& signature, const std::string& hash,
                     std::vector<std::string> extra) {
  const std::string sig = qem::testing::TempPath("card.sig"),
                    in = qem::testing::TempPath("card.in");
  qem::testing::WriteWholeFile(sig, signature);
  qem::testing::WriteWholeFile(in, hash);
  std::vector<std::string> args = {"openssl", "pkeyutl", "-verify",  "-certin", "-inkey",
                                   Pki(qem::testing::kCardCert), "-sigfile", sig, "-in", in};
  args.insert(args.end(), extra.begin(), extra.end());
  const auto result = qem::testing::RunCommand(args);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return result.exitCode == 0;
}

std::string OpensslEncrypt(const std::string& plain) {
  const std::string in = qem::testing::TempPath("plain.bin"),
                    out = qem::testing::TempPath("crypt.bin");
  qem::testing::WriteWholeFile(in, plain);
  const auto result = qem::testing::RunCommand({"openssl", "pkeyutl", "-encrypt", "-certin",
                                                "-inkey", Pki(qem::testing::kCardCert), "-in", in,
                                                "-out", out});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return qem::testing::ReadFileOrEmpty(out);
}

std::string Short(std::string_view header, const std::string& data, bool le = true) {
  return Hex(header) + static_cast<char>(data.size()) + data + (le ? std::string(1, '\0') : "");
}

std::string Extended(std::string_view header, const std::string& data) {
  const std::size_t n = data.size();
  return Hex(header) + '\0' + static_cast<char>(n >> 8) + static_cast<char>(n & 255) + data +
         std::string(2, '\0');
}

std::string Block2(std::string_view pin) {
  std::string nibbles = "2" + std::string(1, static_cast<char>("0123456789ABCDEF"[pin.size()])) +
                        std::string(pin);
  nibbles.resize(16, 'F');
  return Hex(nibbles);
}

class StarcosCard : public ::testing::Test {
 protected:
  CardEngine m_card{StarcosProfile("starcos35", qem::testing::PkiDir())};
  std::string Send(const std::string& apdu) { return m_card.Transmit(apdu); }
  unsigned Sw(std::string_view hex) { return SwOf(Send(Hex(hex))); }
  void Login() { ASSERT_EQ(SwOf(Send(Short("00200081", Block2("123456"), false))), 0x9000u); }
};

TEST(StarcosProfiles, EachCarriesItsModulesAtrAndTheCardNumber) {
  const std::pair<const char*, const char*> kAtrs[] = {
      {"starcos35", "3BD996FF8131FE458031B8738601E0810522"},
      {"starcos35-signtrust", "3BDD96FF8131FE4580595369676E74727573748105A5"},
      {"starcos35-bnotk", "3BDF96FF8131FE45805B44452E424E4F544B3130308105A0"},
      {"starcos34", "3BD818FF81B1FE451F038064041AB403810561"},
      {"starcos32", "3B9F9681B1FE451F070064051EB20031B0739621DB0590005C"},
      {"starcos3", "3BBB1800C01031FE4580670412B00304001081052B"},
      {"spk23", "3BB794008131FE6553504B32339000D1"},
  };
  ASSERT_EQ(StarcosProfileNames().size(), std::size(kAtrs));
  for (const auto& [name, atr] : kAtrs) {
    SCOPED_TRACE(name);
    const CardProfile profile = ProfileByName(name, qem::testing::PkiDir());
    EXPECT_EQ(ToHex(profile.atr), ToHex(Hex(atr)));
    CardEngine card(profile);
    EXPECT_EQ(ToHex(card.FileData({kSerialFile})), "5A0A" + std::string(kStarcosCardNumber));
    EXPECT_EQ(ToHex(card.Transmit(Hex("80 F6 00 00 00"))),
              std::string(kStarcosCardNumber) + "9000");
  }
}

TEST_F(StarcosCard, PinFormsCountersAndUnblocking) {
  struct Step {
    const char* name;
    std::string apdu;
    unsigned sw;
    std::string data = {};
  };
  const Step kSteps[] = {
      {"status by VERIFY without data", Hex("00 20 00 81"), 0x63C3},
      {"status by 80 20", Hex("80 20 00 81"), 0x63C3},
      {"status by 80 F2: tries and tries left", Hex("80 F2 00 81 01"), 0x9000, Hex("33")},
      {"wrong block", Short("00200081", Block2("654321"), false), 0x63C2},
      {"80 F2 after a wrong PIN", Hex("80 F2 00 81 01"), 0x9000, Hex("32")},
      {"right block", Short("00200081", Block2("123456"), false), 0x9000},
      {"verified", Hex("00 20 00 81"), 0x9000},
      {"unblocking a PIN that is not blocked", Short("002C0081", Block2("12345678") +
                                                                     Block2("111111"), false),
       0x6985},
      {"change by two blocks", Short("00240081", Block2("123456") + Block2("222222"), false),
       0x9000},
      {"plain field padded with 00", Short("00200081", std::string("222222\0\0", 8), false),
       0x9000},
      {"wrong", Short("00200081", "000000", false), 0x63C2},
      {"wrong", Short("00200081", "000000", false), 0x63C1},
      {"wrong, now blocked", Short("00200081", "000000", false), 0x6983},
      {"blocked even with the right PIN", Short("00200081", "222222", false), 0x6983},
      {"status when blocked", Hex("80 F2 00 81 01"), 0x6983},
      {"unblock: PUK block and new block", Short("002C0081", Block2("12345678") +
                                                                 Block2("333333"), false),
       0x9000},
      {"the new PIN", Short("00200081", Block2("333333"), false), 0x9000},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    const std::string answer = Send(s.apdu);
    EXPECT_EQ(SwOf(answer), s.sw);
    if (!s.data.empty()) {
      EXPECT_EQ(ToHex(Data(answer)), ToHex(s.data));
    }
  }
  m_card.Reset();
  EXPECT_EQ(Sw("00 20 00 81"), 0x63C3u) << "reset forgets the verification";
}

TEST(StarcosSpk23, UnblockBy80F4AfterThePuk) {
  CardEngine card(StarcosProfile("spk23", qem::testing::PkiDir()));
  for (int i = 0; i < 3; ++i) card.Transmit(Short("00200081", std::string(8, '\0'), false));
  EXPECT_EQ(card.Retries(kSigGPin), 0);
  const std::string unblock = Hex("80 F4 01 00 0D C2 0B 81 00 00") + std::string("4444\0\0\0\0", 8);
  EXPECT_EQ(SwOf(card.Transmit(unblock)), 0x6982u) << "PUK not verified";
  EXPECT_EQ(SwOf(card.Transmit(Short("00200002", "12345678", false))), 0x9000u);
  EXPECT_EQ(SwOf(card.Transmit(unblock)), 0x9000u);
  EXPECT_EQ(SwOf(card.Transmit(Short("00200081", std::string("4444\0\0\0\0", 8), false))),
            0x9000u);
}

TEST_F(StarcosCard, SignaturesVerifyWithOpenssl) {
  const std::string hash256 = Digest("SHA256", "Dokument"), hash1 = Digest("SHA1", "Dokument");
  EXPECT_EQ(SwOf(Send(Short("002A9E9A", kSha256Info + hash256))), 0x6982u) << "PIN first";
  Login();

  // STARCOS 3.5 default: PKCS#1 v1.5 over the DigestInfo as given.
  ASSERT_EQ(Sw("00 22 41 B6 04 89 02 13 23"), 0x9000u);
  std::string answer = Send(Short("002A9E9A", kSha256Info + hash256));
  ASSERT_EQ(SwOf(answer), 0x9000u);
  EXPECT_TRUE(OpensslVerifies(Data(answer), hash256, {"-pkeyopt", "digest:sha256"}));

  // PSS with SHA-256 named by the MSE SET: the bare hash.
  ASSERT_EQ(Sw("00 22 41 B6 05 89 03 13 33 30"), 0x9000u);
  answer = Send(Short("002A9E9A", hash256));
  ASSERT_EQ(SwOf(answer), 0x9000u);
  EXPECT_TRUE(OpensslVerifies(Data(answer), hash256,
                              {"-pkeyopt", "digest:sha256", "-pkeyopt", "rsa_padding_mode:pss",
                               "-pkeyopt", "rsa_pss_saltlen:32"}));

  // STARCOS 3: hash algorithm, then PSO HASH and a signature without data.
  EXPECT_EQ(Sw("00 2A 9E 9A 00"), 0x6985u) << "no hash yet";
  ASSERT_EQ(Sw("00 22 41 AA 04 89 02 14 10"), 0x9000u);
  ASSERT_EQ(Sw("00 22 41 B6 05 89 03 13 23 10"), 0x9000u);
  EXPECT_EQ(SwOf(Send(Short("002A90A0", Hex("90 20") + hash256, false))), 0x6A80u)
      << "a SHA-256 hash after SHA-1 was named";
  ASSERT_EQ(SwOf(Send(Short("002A90A0", Hex("90 14") + hash1, false))), 0x9000u);
  answer = Send(Hex("00 2A 9E 9A 00"));
  ASSERT_EQ(SwOf(answer), 0x9000u);
  EXPECT_TRUE(OpensslVerifies(Data(answer), hash1, {"-pkeyopt", "digest:sha1"}));
  EXPECT_EQ(Sw("00 2A 9E 9A 00"), 0x6985u) << "a hash serves one signature";

  // STARCOS 3.2: key reference 84 80 xx 00 and algorithm 80 45 (SHA-256, PSS).
  ASSERT_EQ(Sw("00 22 41 AA 04 89 02 14 30"), 0x9000u);
  ASSERT_EQ(Sw("00 22 41 B6 08 84 03 80 84 00 80 01 45"), 0x9000u);
  ASSERT_EQ(SwOf(Send(Short("002A90A0", Hex("90 20") + hash256, false))), 0x9000u);
  answer = Send(Hex("00 2A 9E 9A 00"));
  ASSERT_EQ(SwOf(answer), 0x9000u);
  EXPECT_TRUE(OpensslVerifies(Data(answer), hash256,
                              {"-pkeyopt", "digest:sha256", "-pkeyopt", "rsa_padding_mode:pss"}));
  EXPECT_EQ(Sw("00 22 41 B6 05 84 03 80 99 00"), 0x6A88u) << "unknown key";

  // Raw RSA by PSO DECIPHER: a type-1 block, extended length and in chained halves.
  std::string block(256, '\xFF');
  block[0] = 0, block[1] = 1;
  const std::string info = kSha256Info + hash256;
  block.replace(256 - info.size() - 1, info.size() + 1, std::string(1, '\0') + info);
  answer = Send(Extended("002A8086", std::string(1, '\0') + block));
  ASSERT_EQ(SwOf(answer), 0x9000u);
  EXPECT_TRUE(OpensslVerifies(Data(answer), hash256, {"-pkeyopt", "digest:sha256"}));
  EXPECT_EQ(SwOf(Send(Short("102A8086", std::string(1, '\0') + block.substr(0, 128), false))),
            0x9000u);
  const std::string chained = Send(Short("002A8086", block.substr(128)));
  EXPECT_EQ(ToHex(chained), ToHex(answer)) << "the halves sign the same block";

  // INTERNAL AUTHENTICATE: PKCS#1 v1.5 over the data.
  answer = Send(Short("00880081", info));
  ASSERT_EQ(SwOf(answer), 0x9000u);
  EXPECT_TRUE(OpensslVerifies(Data(answer), hash256, {"-pkeyopt", "digest:sha256"}));
}

TEST_F(StarcosCard, DecipherOpensslCryptograms) {
  const std::string plain = "Angebot 2026: geheim";
  const std::string cryptogram = OpensslEncrypt(plain);
  ASSERT_EQ(cryptogram.size(), 256u);
  EXPECT_EQ(SwOf(Send(Extended("002A8086", std::string(1, '\0') + cryptogram))), 0x6982u);
  Login();
  struct Case {
    const char* name;
    std::vector<std::string> apdus;
  };
  const Case kCases[] = {
      {"extended, indicator 00", {Extended("002A8086", std::string(1, '\0') + cryptogram)}},
      {"extended, indicator 81", {Extended("002A8086", Hex("81") + cryptogram)}},
      {"chained halves",
       {Short("102A8086", std::string(1, '\0') + cryptogram.substr(0, 128), false),
        Short("002A8086", cryptogram.substr(128))}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string answer;
    for (const std::string& apdu : c.apdus) answer = Send(apdu);
    EXPECT_EQ(SwOf(answer), 0x9000u);
    EXPECT_EQ(Data(answer), plain);
  }
  EXPECT_EQ(SwOf(Send(Short("102A8086", std::string(1, '\0') + cryptogram.substr(0, 128),
                            false))),
            0x9000u);
  EXPECT_EQ(Sw("00 2A 9E 9A 00"), 0x6883u) << "a chain broken by another instruction";
  EXPECT_EQ(SwOf(Send(Extended("002A8086", Hex("81") + std::string(256, '\x01')))), 0x6A80u);
}

}  // namespace

namespace {

// The CardOS M4.3 card's signature DF: key 20 is named by MSE SET with tag 83 and usable only in
// DF 4000, after the MSE RESTORE that CardOS signing sends first.
TEST(CardOsM43, KeyTwentyOfDf4000SignsAfterItsSelect) {
  CardEngine card(FamilyProfile("cardos-m43", qem::testing::PkiDir()));
  const auto sw = [&](const std::string& apdu) { return SwOf(card.Transmit(apdu)); };
  const std::string hash = Digest("SHA1", "Angebot Los 2");
  const std::string sign = Short("002A9E9A", kSha1Info + hash);
  ASSERT_EQ(sw(Short("00200081", "123456", false)), 0x9000u);
  ASSERT_EQ(sw(Hex("00 22 01 B6 03 83 01 20")), 0x9000u);
  EXPECT_EQ(sw(sign), 0x6985u) << "key 20 outside DF 4000";
  ASSERT_EQ(sw(Hex("00 A4 01 00 02 40 00")), 0x9000u);
  ASSERT_EQ(sw(Hex("00 22 03 30")), 0x9000u);
  ASSERT_EQ(sw(Hex("00 22 01 B6 03 83 01 20")), 0x9000u);
  const std::string answer = card.Transmit(sign);
  ASSERT_EQ(SwOf(answer), 0x9000u);
  EXPECT_TRUE(OpensslVerifies(Data(answer), hash, {"-pkeyopt", "digest:sha1"}));
}

}  // namespace
