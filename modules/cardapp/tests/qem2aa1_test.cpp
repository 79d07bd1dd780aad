// qem2aa1 on the simulated A-Trust card on ACOS ("acos-atrust") in the vpcd reader: identified
// through qem1acos, known by the 8-byte card number of EF D001 (a 7-byte one is declined), the
// card number as storage name, the three tokens and two PINs, and a signature of C002 in mode
// "2A9E9A" through qem1acos that openssl verifies.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>

#include "core/base/result_codes.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "testing/cardsim/second_family_profiles.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using cardapp_test::Der;
using cardapp_test::Text;
using qem::cardsim::CardProfile;

// Returns the raw 20 bytes of the SHA-1 hash, not hex, so that the result can be put straight
// behind a DigestInfo prefix. The buffer has room for the longest digest, and n, which EVP_Digest
// sets, cuts it to the real length.
std::string AtrustSha1(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, EVP_sha1(), nullptr);
  return std::string(reinterpret_cast<char*>(out), n);
}

class AtrustCard : public cardapp_test::CardRoad {
 protected:
  std::vector<std::string> ExtraModules() const override { return {"qem1acos.so", "qem2aa1.so"}; }
  // The certificate is issued on the first call and kept, so a later call in the same test puts
  // the same bytes on the card. Tests that look a key up by m_c002 must call this first, because
  // the member is empty until then.
  CardProfile Atrust() {
    if (m_c002.empty())
      m_c002 = cardapp_test::IssuedCertificate("aa1", "Max Muster", "a-sign Premium Test",
                                               "nonRepudiation");
    return qem::cardsim::AtrustProfile(qem::testing::PkiDir(), m_c002,
                                       qem::testing::TempPath("made_aa1.key"));
  }
  std::string m_c002;
};

TEST_F(AtrustCard, CardNumberAsStorageNameThreeTokensTwoPins) {
  const auto card = Identified(Atrust());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_pCardAppModule->m_strFileName), "qem2aa1.so");
  EXPECT_EQ(Text(card->m_strApplicationText), "A-Trust Signaturkarte");
  EXPECT_EQ(Text(card->m_strFolderName), qem::cardsim::kAtrustCardNumber);

  // A container name is the ATR text, the card name and the select path, joined by semicolons. The
  // first two are the same for the three tokens, so just the path varies in the table.
  const std::string prefix = Text(card->m_strAtrText) + ";" + Text(card->m_strCardName) + ";";
  const struct {
    std::string der;
    const char* file;
    // The MSE commands are checked byte for byte. In 002281B606800114840188, B6 names the digital
    // signature template, 06 is the length, 80 01 14 sets algorithm reference 14 and 84 01 88 sets
    // key reference 88. The second and third rows sign through template A4, for authentication,
    // and decipher through B8.
    LONG kind, flags, digest;
    const char *pins, *signMode, *mseSign, *decipherMode, *mseDecipher;
  } kKeys[] = {
      {m_c002, "00A4040C07A0000001184543;00A4000C02C002", 2, 3, 1212, "SIG;", "2A9E9A",
       "002281B606800114840188", "", ""},
      {Der("erika_enc.der"), "00A4040C07A000000118454E;00A4000C02C001", 3, 0, 0, "DECR;", "88",
       "002241A406800101840188", "2A8086", "002281B803840188"},
      {Der(qem::testing::kSignerCertDer), "00A4040C07A000000118454E;00A4000C02B001", 2, 0, 0, "SIG;",
       "88", "002241A406840188800101", "", "002281B803840185"},
  };
  // The loop finds tokens by certificate, so it would not notice an extra one; this count does.
  ASSERT_EQ(card->m_keys.GetCount(), std::size(kKeys)) << KernelLog();
  for (const auto& expected : kKeys) {
    SCOPED_TRACE(expected.file);
    // Looking the entry up by its certificate leaves the order of registration open, unlike the
    // PINs below, which are taken by index.
    const CqemCardKeyEntry* key = KeyOf(*card, expected.der);
    ASSERT_TRUE(key);
    EXPECT_EQ(Text(key->m_strSelectPath), expected.file);
    EXPECT_EQ(Text(key->m_strContainerName), prefix + expected.file);
    EXPECT_EQ(key->m_lKeyKind, expected.kind);
    EXPECT_EQ(key->m_lCertificateMark, expected.flags);
    EXPECT_EQ(key->m_lDefaultDigest, expected.digest);
    EXPECT_EQ(Text(key->m_strFirstUsePins), expected.pins);
    EXPECT_EQ(Text(key->m_strKind2Text), expected.signMode);
    EXPECT_EQ(Text(key->m_apdus2.Text()), expected.mseSign);
    EXPECT_EQ(Text(key->m_strKind3Text), expected.decipherMode);
    EXPECT_EQ(Text(key->m_apdus3.Text()), expected.mseDecipher);
  }
  ASSERT_EQ(card->m_pins.GetCount(), 2u);
  const CqemPinEntry& signature = *card->m_pins.GetAt(0);
  EXPECT_EQ(Text(signature.m_strName), "SIG;");
  // The name is UTF-8, with C3 BC for the umlaut. A hex escape runs on until the first character
  // that is not a hex digit; here r and s end it, so the literals need no splitting.
  EXPECT_EQ(Text(signature.m_strDisplayName), "PIN f\xC3\xBCr Signaturschl\xC3\xBCssel");
  EXPECT_EQ(signature.m_lMinLength, 6);
  EXPECT_EQ(signature.m_lUseLimits[0], 1) << "no restrict-usage";
  const CqemPinEntry& decipher = *card->m_pins.GetAt(1);
  EXPECT_EQ(Text(decipher.m_strName), "DECR;");
  EXPECT_EQ(Text(decipher.m_preparation.Text()), "00A4040C07A000000118454E");
  EXPECT_EQ(decipher.m_lMinLength, 4);
  EXPECT_EQ(decipher.m_lUseLimits[2], 0);
}

TEST_F(AtrustCard, ASevenByteCardNumberIsDeclined) {
  CardProfile profile = Atrust();
  // The file is reached by its position in the profile's tree, so a change to the order of files
  // in AtrustProfile must be followed here. The reference points into profile and must not be used
  // after the move below.
  std::string& number = profile.masterFile.children[2].children[0].children[0].data;
  number.pop_back();
  const auto card = Identified(std::move(profile));
  // Declining concerns the application module alone: the kernel still has an entry for the card,
  // but with no module, keys or PINs attached.
  ASSERT_TRUE(card) << KernelLog();
  EXPECT_FALSE(card->m_pCardAppModule);
  EXPECT_EQ(card->m_keys.GetCount(), 0u);
  EXPECT_EQ(card->m_pins.GetCount(), 0u);
}

TEST_F(AtrustCard, C002SignsInModeHashThenSignature) {
  const auto card = Identified(Atrust());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  CqemCardKeyEntry* key = KeyOf(*card, m_c002);
  ASSERT_NE(key, nullptr);
  const std::string text = "Bescheid 12";
  // The prefix is the DER head of a SHA-1 DigestInfo: a sequence of 0x21 = 33 bytes, the algorithm
  // identifier, and an octet string of 0x14 = 20 bytes. With the hash that makes 15 + 20 = 35
  // bytes. The length 15 has to be given, since the prefix holds a zero byte at which a plain C
  // string would end after 12 bytes.
  const std::string info =
      std::string("\x30\x21\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00\x04\x14", 15) +
      AtrustSha1(text);
  std::string signature;
  // The refused attempt comes first and uses the same key entry as the good one, so the test also
  // shows that a failed PIN does not keep the key from signing afterwards.
  EXPECT_NE(Sign(*card, *key, std::string(qem::cardsim::kGlobalPinValue), info, signature), QEM_S_OK)
      << "the second application's PIN does not open the first's key";
  EXPECT_TRUE(signature.empty());
  EXPECT_EQ(Sign(*card, *key, std::string(qem::cardsim::kSigGPinValue), info, signature), QEM_S_OK)
      << KernelLog();
  ASSERT_FALSE(signature.empty()) << KernelLog();
  // The issued certificate is a DER file, so it is converted to PEM before it is handed to the
  // verification.
  const std::string pem = qem::testing::TempPath("aa1_c002.pem");
  ASSERT_EQ(qem::testing::RunCommand({"openssl", "x509", "-inform", "DER", "-in",
                                      qem::testing::TempPath("made_aa1.der"), "-out", pem})
                .exitCode,
            0);
  // The hash is passed rather than the text, so openssl has to be told which digest it is. The
  // expected result is an empty string.
  EXPECT_EQ(cardapp_test::OpensslVerify(pem, AtrustSha1(text), signature, {"digest:sha1"}), "");
}

}  // namespace
