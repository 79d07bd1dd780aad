// qem2degk on the simulated health insurance card in the vpcd reader: identified through
// qem1degk, its three tokens read by short file id, the sign values by the 23-byte EF 5032, the
// three PINs, the card without its health-care application, and a QES signature that openssl
// verifies.
#include <gtest/gtest.h>

#include <string>

#include "core/base/result_codes.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "testing/cardsim/family_profiles.h"
#include "testing/pki/test_pki.h"

namespace {

using cardapp_test::Der;
using cardapp_test::Pki;
using cardapp_test::Text;
using qem::cardsim::CardFile;
using qem::cardsim::CardProfile;

class HealthInsuranceCard : public cardapp_test::CardRoad {
 protected:
  std::vector<std::string> ExtraModules() const override { return {"qem1degk.so", "qem2degk.so"}; }
  static CardProfile Egk() {
    return qem::cardsim::FamilyProfile("egk-qes", qem::testing::PkiDir());
  }
};

TEST_F(HealthInsuranceCard, RegistersThreeTokensAndThreePins) {
  const auto card = Identified(Egk());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_pCardAppModule->m_strFileName), "qem2degk.so");
  EXPECT_EQ(Text(card->m_strApplicationText), "Gesundheitskarte") << "the module's text";

  const struct {
    // READ BINARY with a short file id: the high bit of P1 is set and the low five bits are the
    // id. So 90 reads file 10, 81 file 01 and 82 file 02, each from offset 0, with no SELECT
    // before.
    const char* path;
    std::string der;
    LONG kind;
    const char *pins, *signMode, *mse;
    // Only the QES token, the first row, has a default digest of its own; the other two are left
    // at 0.
    LONG digest;
  } kTokens[] = {
      {"00B0900000", Der(qem::testing::kCardCertDer), 2, "SIGG1;", "2", "002241B606840184800112",
       1212},
      {"00B0810000", Der(qem::testing::kEncryptionCertDer), 3, "PIN.home;", "", "", 0},
      {"00B0820000", Der("card_auth.der"), 2, "PIN.home;", "", "002241B606840182800102", 0},
  };
  ASSERT_EQ(card->m_keys.GetCount(), std::size(kTokens)) << KernelLog();
  for (const auto& expected : kTokens) {
    SCOPED_TRACE(expected.path);
    // The read command doubles as the token's select path, so it serves as the key for finding the
    // entry, and the order of the tokens is not checked.
    const CqemCardKeyEntry* key = ByPath(*card, expected.path);
    ASSERT_TRUE(key);
    EXPECT_EQ(Text(key->m_certificate.m_der), expected.der);
    EXPECT_EQ(key->m_lKeyKind, expected.kind);
    EXPECT_EQ(Text(key->m_strFirstUsePins), expected.pins);
    // The message concerns the third token: with 23 bytes in EF 5032 its signing mode is empty,
    // while the QES token has mode 2.
    EXPECT_EQ(Text(key->m_strKind2Text), expected.signMode) << "23-byte EF 5032: empty sign mode";
    EXPECT_EQ(key->m_lDefaultDigest, expected.digest);
    EXPECT_EQ(key->m_lCertificateMark, 0);
  }

  const struct {
    const char *key, *reference, *name;
  } kPins[] = {{"PIN;", "01", "Praxis PIN"},
               {"PIN.home;", "02", "Privat PIN"},
               {"SIGG1;", "81", "Signatur PIN"}};
  ASSERT_EQ(card->m_pins.GetCount(), std::size(kPins));
  // The PINs, unlike the tokens, are compared by index and so must come in the order of the table.
  for (std::size_t i = 0; i < std::size(kPins); ++i) {
    const CqemPinEntry& pin = *card->m_pins.GetAt(static_cast<DWORD>(i));
    EXPECT_EQ(Text(pin.m_strName), kPins[i].key);
    EXPECT_EQ(Text(pin.m_strCardReference), kPins[i].reference);
    EXPECT_EQ(Text(pin.m_strDisplayName), kPins[i].name);
  }
}

TEST_F(HealthInsuranceCard, TokenInfoLengthAndTheHealthCareApplication) {
  {
    SCOPED_TRACE("a 24-byte EF 5032: mode 88 and the other MSE SET");
    CardProfile profile = Egk();
    // One more byte takes EF 5032 from 23 to 24 bytes. The file is found as the first child of the
    // last directory in the profile, so the order there matters.
    profile.masterFile.children.back().children[0].data.push_back('\x01');
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    const CqemCardKeyEntry* third = ByPath(*card, "00B0820000");
    ASSERT_TRUE(third);
    // Only the length of the file was changed, and the signing mode of this token goes from empty
    // to 88.
    EXPECT_EQ(Text(third->m_strKind2Text), "88");
  }
  {
    SCOPED_TRACE("no health-care application D27600000102: not claimed");
    // The kernel has already seen this card in the case above, so the second case needs a fresh
    // one.
    Fresh();
    CardProfile profile = Egk();
    // Only the last byte of the AID changes, from 02 to 09, so the directory and its files stay
    // but can no longer be selected by the expected name.
    for (CardFile& df : profile.masterFile.children)
      if (df.aid == std::string(qem::cardsim::kEgkAid)) df.aid = "\xD2\x76\x00\x00\x01\x09";
    const auto card = Identified(std::move(profile));
    // Either outcome will do, no card entry or one without an application module; what counts is
    // that no token gets registered.
    if (card) {
      EXPECT_FALSE(card->m_pCardAppModule);
      EXPECT_EQ(card->m_keys.GetCount(), 0u);
    }
  }
}

TEST_F(HealthInsuranceCard, QesKeySignsAndOpensslVerifies) {
  const auto card = Identified(Egk());
  ASSERT_TRUE(card) << KernelLog();
  // Signing and verifying are left to the fixture; this test supplies only the identified card and
  // the text to be signed.
  ExpectCardKeySigns(*card, "Verordnung 4711");
}

}  // namespace
