// qem2spk23 on the simulated SigG card on STARCOS 2.3 ("spk23-sigg") in the vpcd reader:
// identified through qem1spk23 with the kernel's SigG view, the signature PIN from EF 1F00, the
// storage name from the chip serial number, 16 of the 17 certificates (the key data on the
// nonRepudiation one), and a SHA-1 DigestInfo signed in mode "0" through qem1spk23 that openssl
// verifies.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>

#include "core/base/result_codes.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/second_family_profiles.h"
#include "testing/pki/test_pki.h"

namespace {

using cardapp_test::Der;
using cardapp_test::Pki;
using cardapp_test::Text;
using qem::cardsim::CardFile;
using qem::cardsim::CardProfile;

constexpr const char* kSpk23SigG = "00A4040C06D27600006601;00A4020C02";

// Returns the raw digest, 20 bytes and not hex text. EVP_Digest reports the length in n, and the
// buffer has room for the longest digest OpenSSL knows.
std::string Spk23Sha1(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, EVP_sha1(), nullptr);
  return std::string(reinterpret_cast<char*>(out), n);
}

class Spk23SigGCard : public cardapp_test::CardRoad {
 protected:
  std::vector<std::string> ExtraModules() const override {
    return {"qem1spk23.so", "qem2spk23.so"};
  }
  static CardProfile Spk23() { return qem::cardsim::Spk23SigGProfile(qem::testing::PkiDir()); }
};

TEST_F(Spk23SigGCard, OnePinSixteenCertificatesAndTheStorageNameFrom5A) {
  const auto card = Identified(Spk23());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_pCardAppModule->m_strFileName), "qem2spk23.so");
  EXPECT_EQ(Text(card->m_strApplicationText), "Signaturkarte (SPK2.3)");
  EXPECT_EQ(Text(card->m_strFolderName), qem::cardsim::kStarcosCardNumber);

  ASSERT_EQ(card->m_pins.GetCount(), 1u);
  const CqemPinEntry& pin = *card->m_pins.GetAt(0);
  EXPECT_EQ(Text(pin.m_strName), "SIGG;");
  // Format 5 and the stored length 8 belong to the profile's unchanged PIN description; the
  // shorter description in the next test leads to format 1.
  EXPECT_EQ(pin.m_lFormat, 5);
  EXPECT_EQ(Text(pin.m_strCardReference), "81");
  EXPECT_EQ(pin.m_lStoredLength, 8);

  ASSERT_EQ(card->m_keys.GetCount(), 16u) << KernelLog();
  // Found by the certificate's DER bytes, so the path can then be checked as a result and not be
  // taken as given.
  const CqemCardKeyEntry* qualified = KeyOf(*card, Der(qem::testing::kCardCertDer));
  ASSERT_TRUE(qualified);
  const std::string file = std::string(kSpk23SigG) + "C000";
  EXPECT_EQ(Text(qualified->m_strSelectPath), file);
  // The container name is ATR text, card name and select path joined by ";". The path comes last
  // and keeps the ";" between its own two commands.
  EXPECT_EQ(Text(qualified->m_strContainerName),
            Text(card->m_strAtrText) + ";" + Text(card->m_strCardName) + ";" + file);
  EXPECT_EQ(qualified->m_lKeyKind, 2);
  EXPECT_EQ(qualified->m_lCertificateMark, 3);
  EXPECT_EQ(Text(qualified->m_strFirstUsePins), "SIGG;");
  EXPECT_EQ(Text(qualified->m_strKind2Text), "0");
  EXPECT_EQ(Text(qualified->m_apdus2.Text()), "002281B606840184800112");
  // This certificate is registered with a container name but with kind 0 and no PIN, so a
  // container name alone does not tell that a token has key data.
  const CqemCardKeyEntry* authentication = KeyOf(*card, Der("card_auth.der"));
  ASSERT_TRUE(authentication);
  EXPECT_NE(Text(authentication->m_strContainerName), "") << "digitalSignature: a container";
  EXPECT_EQ(Text(authentication->m_strFirstUsePins), "") << "but no key data";
  EXPECT_EQ(authentication->m_lKeyKind, 0);
}

TEST_F(Spk23SigGCard, PinDescriptionsAndSerialNumberVariants) {
  {
    SCOPED_TRACE("a serial number not led by 5A: no storage name; 82 and 24 describe no PIN");
    CardProfile profile = Spk23();
    // Only the leading byte changes; length and number stay as they were. The card is still
    // claimed with its 16 tokens, so only the storage name depends on this byte.
    profile.masterFile.children[0].data[0] = '\x5B';
    // The PIN description has to be the last file of the profile's second directory; a file added
    // after it would be changed here in its place.
    CardFile& pinInfo = profile.masterFile.children[1].children.back();
    // Replaces what comes before the first A4 byte and keeps the rest. The length 0C covers two
    // entries of six bytes each (80 04 and four bytes). The file has to contain an A4 byte, as
    // substr throws when find gives npos.
    pinInfo.data = qem::cardsim::FromHex("A0 0C 80 04 00 20 00 82 80 04 00 24 00 81") +
                   pinInfo.data.substr(pinInfo.data.find('\xA4'));
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    EXPECT_EQ(Text(card->m_strFolderName), "");
    // No PIN is found, yet the card is claimed and keeps its tokens, so a usable PIN description
    // is no condition for the claim.
    EXPECT_EQ(card->m_pins.GetCount(), 0u);
    EXPECT_EQ(card->m_keys.GetCount(), 16u);
  }
  {
    SCOPED_TRACE("8A replaces the reference, the format stays 1");
    Fresh();
    CardProfile profile = Spk23();
    CardFile& pinInfo = profile.masterFile.children[1].children.back();
    // The length 09 is the six-byte entry plus the three bytes 8A 01 91. The entry alone would
    // give the reference 81; the 91 after it is what must end up in the PIN entry.
    pinInfo.data = qem::cardsim::FromHex("A0 09 80 04 00 20 00 81 8A 01 91") +
                   pinInfo.data.substr(pinInfo.data.find('\xA4'));
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    ASSERT_EQ(card->m_pins.GetCount(), 1u);
    EXPECT_EQ(Text(card->m_pins.GetAt(0)->m_strCardReference), "91");
    EXPECT_EQ(card->m_pins.GetAt(0)->m_lFormat, 1);
  }
}

TEST_F(Spk23SigGCard, SigGKeySignsASha1DigestInfoInModeZero) {
  const auto card = Identified(Spk23());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  CqemCardKeyEntry* key = KeyOf(*card, Der(qem::testing::kCardCertDer));
  ASSERT_NE(key, nullptr);
  const std::string text = "Zustellung 7";
  // The length 15 is given because the header contains a zero byte, at which a plain C string
  // would end. The outer length 21 hex is 33: the 13 header bytes after it and the 20 hash bytes,
  // so 35 bytes go to the card.
  const std::string info =
      std::string("\x30\x21\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00\x04\x14", 15) +
      Spk23Sha1(text);
  std::string signature;
  EXPECT_EQ(Sign(*card, *key, std::string(qem::cardsim::kSigGPinValue), info, signature), QEM_S_OK)
      << KernelLog();
  // 256 bytes is the signature length of a 2048-bit RSA key; the assertion stops the test before
  // openssl is run on anything else.
  ASSERT_EQ(signature.size(), 256u) << KernelLog();
  EXPECT_EQ(cardapp_test::OpensslVerify(Pki(qem::testing::kCardCert), Spk23Sha1(text), signature,
                                        {"digest:sha1"}),
            "");
}

}  // namespace
