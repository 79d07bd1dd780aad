// qem2dgn1 on the simulated medisign E4 card (TCOS 2) in the vpcd reader: identified through the
// TCOS 2 stand-in, its tokens looked up on the kernel's card entry, the ordinary card with the
// global PIN alone, the ZOD card with four PINs, and a
// signature of the ordinary card's signature key by the built-in type "0" that openssl
// verifies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/result_codes.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "testing/cardsim/family_profiles.h"
#include "testing/pki/test_pki.h"

namespace {

using cardapp_test::Der;
using cardapp_test::Pki;
using cardapp_test::Text;
using qem::cardsim::CardProfile;

// Puts the simulated E4 card through identification and compares the keys and PINs that land on
// the card entry with fixed tables. The fixture names the modules to load and builds the card
// profile; a test may alter that profile before Identified takes it over, and afterwards looks
// keys up by select path or by certificate. The last test goes on from a key entry to a signature.
// The prefixes defined here stop after the length byte of a file SELECT, so they become whole
// commands when a file id such as C000 is appended.
constexpr const char* kE4App1 = "00A4040C07D2760001270001;00A4020C02";
constexpr const char* kE4App2 = "00A4040C07D2760001270002;00A4020C02";
constexpr const char* kE4App3 = "00A4040C07D2760001270003;00A4020C02";

class MedisignE4Card : public cardapp_test::CardRoad {
 protected:
  std::vector<std::string> ExtraModules() const override {
    return {"qem1tcos2x.so", "qem2dgn1.so"};
  }
  void TearDown() override {
    // The locale belongs to the whole process and would otherwise reach the tests that run later.
    // Unsetting a variable that was not set does no harm, so the tests that leave the locale alone
    // can share this.
    unsetenv("LC_ALL");
    CardRoad::TearDown();
  }
  static CardProfile E4() {
    return qem::cardsim::FamilyProfile("medisign-e4", qem::testing::PkiDir());
  }
};

TEST_F(MedisignE4Card, OrdinaryCardHasTheGlobalPinAlone) {
  // Has to come before Identified, because the PINs and their display names are already on the
  // entry when that returns.
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  const auto card = Identified(E4());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_pCardAppModule->m_strFileName), "qem2dgn1.so");
  EXPECT_EQ(Text(card->m_strApplicationText), "medisign Card");
  EXPECT_EQ(Text(card->m_strFolderName), Text(card->m_strCardName));

  // A path is the application select plus the file select, while apdus holds the application
  // select alone. The C00E row expects kind 0 with no PIN, no mode and no command.
  const struct {
    std::string path;
    LONG kind;
    const char *pins, *signMode, *decipherMode, *apdus;
  } kTokens[] = {
      {std::string(kE4App1) + "C000", 2, "GLOBAL0;", "0", "", "00A4040C07D2760001270001"},
      {std::string(kE4App1) + "C00E", 0, "", "", "", ""},
      {std::string(kE4App2) + "C000", 2, "GLOBAL0;", "1", "", "00A4040C07D2760001270002"},
      {std::string(kE4App3) + "C000", 2, "GLOBAL0;", "1", "1", "00A4040C07D2760001270003"},
  };
  // The count and the lookup of four distinct paths together show that no further token was
  // registered.
  ASSERT_EQ(card->m_keys.GetCount(), std::size(kTokens)) << KernelLog();
  for (const auto& expected : kTokens) {
    SCOPED_TRACE(expected.path);
    const CqemCardKeyEntry* key = ByPath(*card, expected.path);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->m_lKeyKind, expected.kind);
    EXPECT_EQ(Text(key->m_strFirstUsePins), expected.pins);
    EXPECT_EQ(Text(key->m_strKind2Text), expected.signMode);
    EXPECT_EQ(Text(key->m_strKind3Text), expected.decipherMode);
    EXPECT_EQ(Text(key->m_apdus1.Text()), expected.apdus);
  }
  ASSERT_EQ(card->m_pins.GetCount(), 1u);
  EXPECT_EQ(Text(card->m_pins.GetAt(0)->m_strName), "GLOBAL0;");
  EXPECT_EQ(Text(card->m_pins.GetAt(0)->m_strDisplayName), "globale PIN");
}

TEST_F(MedisignE4Card, ZodCardHasFourPinsAndItsSignatureKeySelectsItsApplication) {
  CardProfile profile = E4();
  // The certificate's issuer is what turns the ordinary card into the ZOD card. The file has to be
  // replaced before the profile is moved into Identified.
  profile.masterFile.children[1].children[0].data =
      cardapp_test::IssuedCertificate("zod", "Erika Mustermann", "medisign ZOD CA 1");
  const auto card = Identified(std::move(profile));
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_strApplicationText), "medisign ZOD-Card");
  const CqemCardKeyEntry* signature = ByPath(*card, std::string(kE4App1) + "C000");
  ASSERT_TRUE(signature);
  EXPECT_EQ(Text(signature->m_strFirstUsePins), "SIGG1;");
  EXPECT_EQ(Text(signature->m_apdus1.Text()), "00A4040C07D2760001270001");
  const CqemCardKeyEntry* encryption = ByPath(*card, std::string(kE4App3) + "C000");
  ASSERT_TRUE(encryption);
  EXPECT_EQ(Text(encryption->m_strFirstUsePins), "GLOBAL0;ENCR1;");
  EXPECT_EQ(Text(encryption->m_strSecondUsePins), "ENCR1;");
  // Compared by index below, so the order of registration counts as well as the names.
  const char* kNames[] = {"SIGG1;", "AUTH1;", "ENCR1;", "GLOBAL0;"};
  ASSERT_EQ(card->m_pins.GetCount(), std::size(kNames));
  for (std::size_t i = 0; i < std::size(kNames); ++i)
    EXPECT_EQ(Text(card->m_pins.GetAt(static_cast<DWORD>(i))->m_strName), kNames[i]);
}

TEST_F(MedisignE4Card, SignatureKeySignsWithTheBuiltInTypeZero) {
  const auto card = Identified(E4());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  CqemCardKeyEntry* key = KeyOf(*card, Der(qem::testing::kCardCertDer));
  ASSERT_NE(key, nullptr);
  const std::string text = "Arztbrief 7";
  std::string signature;
  EXPECT_EQ(Sign(*card, *key, std::string(qem::cardsim::kGlobalPinValue),
                 cardapp_test::DigestInfo(text), signature),
            QEM_S_OK)
      << KernelLog();
  // 256 bytes is the length of an RSA signature under a 2048-bit modulus.
  ASSERT_EQ(signature.size(), 256u) << KernelLog();
  // The verifier takes the bare hash and is told the digest's name separately, whereas the card
  // was given the complete DigestInfo.
  EXPECT_EQ(cardapp_test::OpensslVerify(Pki(qem::testing::kCardCert), cardapp_test::Sha256(text),
                                        signature, {"digest:sha256"}),
            "");
}

}  // namespace
