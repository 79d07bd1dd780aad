// qem2pks on the simulated PKS card (TCOS 2) in the vpcd reader: identified through the TCOS 2
// stand-in, claimed by its chip serial number's prefix alone (also without any certificate),
// the two keys' values set on the kernel's token entries, the SigG PIN, and a signature of the
// C000 key by the kernel's built-in type "0" that openssl verifies; a wrong PIN signs nothing.
#include <gtest/gtest.h>

#include <string>

#include "core/base/result_codes.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "testing/cardsim/card_profile.h"
#include "testing/cardsim/family_profiles.h"
#include "testing/pki/test_pki.h"

namespace {

using cardapp_test::Der;
using cardapp_test::Pki;
using cardapp_test::Text;
using qem::cardsim::CardProfile;

// The second select command is left without its file id. The tests append four hex digits, so
// "C000" gives the full path ending in "00A4020C02C000", and the result has to match the kernel's
// path text exactly for ByPath to find the token.
constexpr const char* kPksSigG = "00A4040C06D27600006601;00A4020C02";

class PksCard : public cardapp_test::CardRoad {
 protected:
  std::vector<std::string> ExtraModules() const override {
    return {"qem1tcos2x.so", "qem2pks.so"};
  }
  static CardProfile Pks() { return qem::cardsim::FamilyProfile("pks", qem::testing::PkiDir()); }
  // Rewrites the first file of the master file as tag 5A, length 0A and the number. The length is
  // fixed, so the number has to be twenty hex digits (ten bytes), and the serial number file has
  // to stay the first child in the profile.
  static void Number(CardProfile& profile, std::string_view number) {
    profile.masterFile.children[0].data =
        std::string("\x5A\x0A", 2) + qem::cardsim::FromHex(std::string(number));
  }
  // The count is asserted first because GetAt(0) needs an entry. A failing ASSERT ends only this
  // helper, and the calling test goes on after it.
  static void ExpectSigGPin(const CqemCardEntry& card) {
    ASSERT_EQ(card.m_pins.GetCount(), 1u);
    const CqemPinEntry& pin = *card.m_pins.GetAt(0);
    EXPECT_EQ(Text(pin.m_strName), "SIGG1;");
    EXPECT_EQ(Text(pin.m_strDisplayName), "SigG-PIN");
    EXPECT_EQ(Text(pin.m_strCardReference), "81");
    EXPECT_EQ(pin.m_dwPinFunctions, 23u);
  }
};

TEST_F(PksCard, KeysGetTheirValuesAndTheSigGPinIsRegistered) {
  const auto card = Identified(Pks());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_pCardAppModule->m_strFileName), "qem2pks.so");
  EXPECT_EQ(Text(card->m_strApplicationText), "TeleSec-PKS-Karte");
  // The two keys differ in kind and in what they can do: C000 has an empty decipher mode and so
  // only signs, while C200 has "1" there as well as a sign mode.
  const struct {
    std::string path;
    LONG kind;
    const char *signMode, *decipherMode;
    std::string der;
  } kTokens[] = {
      {std::string(kPksSigG) + "C000", 2, "0", "", Der(qem::testing::kCardCertDer)},
      {std::string(kPksSigG) + "C200", 1, "0", "1", Der("erika_enc.der")},
  };
  // Checked against the table's size so that a surplus token fails too; the loop below would
  // notice only a missing one.
  ASSERT_EQ(card->m_keys.GetCount(), std::size(kTokens)) << KernelLog();
  for (const auto& expected : kTokens) {
    SCOPED_TRACE(expected.path);
    // Looked up by path, so the order in which the kernel registered the tokens plays no part.
    const CqemCardKeyEntry* key = ByPath(*card, expected.path);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->m_lKeyKind, expected.kind);
    EXPECT_EQ(Text(key->m_strFirstUsePins), "SIGG1;");
    EXPECT_EQ(Text(key->m_strSecondUsePins), "SIGG1;");
    EXPECT_EQ(Text(key->m_strKind2Text), expected.signMode);
    EXPECT_EQ(Text(key->m_strKind3Text), expected.decipherMode);
    EXPECT_EQ(Text(key->m_certificate.m_der), expected.der);
  }
  ExpectSigGPin(*card);
}

TEST_F(PksCard, ClaimedByEitherPrefixAloneNotByAnotherCardsNumber) {
  {
    SCOPED_TRACE("the second prefix, no certificate at all: the name and the SigG PIN");
    CardProfile profile = Pks();
    Number(profile, qem::cardsim::kPksOtherCardNumber);
    // Empties the directory after the serial number file, so the number is all that is left to
    // claim the card by. The PIN is still expected, which shows that its registration does not
    // hang on a certificate.
    profile.masterFile.children[1].children.clear();
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    EXPECT_EQ(Text(card->m_strApplicationText), "TeleSec-PKS-Karte");
    EXPECT_EQ(card->m_keys.GetCount(), 0u);
    ExpectSigGPin(*card);
  }
  {
    SCOPED_TRACE("the Varentek card's prefix: not claimed, nothing registered");
    // A further Identified in the same test comes after Fresh(), so that the second card does not
    // meet the entry of the first.
    Fresh();
    CardProfile profile = Pks();
    // The certificates stay those of the claimed card and only the number changes, so a claim made
    // on the certificates would show up here.
    Number(profile, qem::cardsim::kVarentekCardNumber);
    const auto card = Identified(std::move(profile));
    // The card entry itself still exists; a card that was not claimed is told by its null
    // application module.
    ASSERT_TRUE(card) << KernelLog();
    EXPECT_FALSE(card->m_pCardAppModule);
    EXPECT_EQ(card->m_keys.GetCount(), 0u);
    EXPECT_EQ(card->m_pins.GetCount(), 0u);
  }
}

TEST_F(PksCard, SignatureKeySignsWithTypeZeroAndAWrongPinSignsNothing) {
  const auto card = Identified(Pks());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  CqemCardKeyEntry* key = KeyOf(*card, Der(qem::testing::kCardCertDer));
  ASSERT_NE(key, nullptr);
  std::string signature;
  // The wrong PIN goes first, on the same card and key that sign below, so the test also shows
  // that one failed try leaves the key usable.
  EXPECT_EQ(Sign(*card, *key, "999999", cardapp_test::DigestInfo("x"), signature), 0xE100FFF5u)
      << KernelLog();
  EXPECT_TRUE(signature.empty());
  // The log carries a different code from the one Sign returns: 0xE1401001 here, 0xE100FFF5 to the
  // caller.
  EXPECT_NE(KernelLog().find("0xE1401001"), std::string::npos) << KernelLog();
  EXPECT_EQ(KernelLog().find("999999"), std::string::npos) << "no PIN bytes in the log";

  const std::string text = "Steuerbescheid 2026";
  EXPECT_EQ(Sign(*card, *key, std::string(qem::cardsim::kSigGPinValue),
                 cardapp_test::DigestInfo(text), signature),
            QEM_S_OK)
      << KernelLog();
  ASSERT_EQ(signature.size(), 256u) << KernelLog();
  // openssl gets the hash and not the text; "digest:sha256" names the algorithm that the
  // DigestInfo in the signature must carry. An empty result means that it verified.
  EXPECT_EQ(cardapp_test::OpensslVerify(Pki(qem::testing::kCardCert), cardapp_test::Sha256(text),
                                        signature, {"digest:sha256"}),
            "");
}

}  // namespace
