// qem2dd3 on the simulated trust-centre card (STARCOS 3.4) in the vpcd reader: identified
// through qem1spk34, the certificates of DF 1501 by variant code, the two PINs with the
// variant's use limits, DF 1501 missing, and a signature of the advanced key through qem1spk34
// that openssl verifies.
#include <gtest/gtest.h>

#include <string>

#include "core/base/result_codes.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "testing/cardsim/card_profile.h"
#include "testing/pki/test_pki.h"

namespace {

using cardapp_test::Der;
using cardapp_test::Pki;
using cardapp_test::Text;
using qem::cardsim::CardProfile;

class TrustCentreCard : public cardapp_test::CardRoad {
 protected:
  std::vector<std::string> ExtraModules() const override { return {"qem1spk34.so", "qem2dd3.so"}; }
  // Resets the fixture before each card, because the variants run in one loop and every case needs
  // a kernel that has not seen a card yet. TearDown comes first to match the SetUp that gtest has
  // already run.
  std::shared_ptr<CqemCardEntry> Identified(CardProfile profile) {
    TearDown();
    SetUp();
    Start();
    Insert(std::move(profile));
    Identify();
    return Card();
  }
};

TEST_F(TrustCentreCard, VariantsGiveCertificatesAndPinLimits) {
  const struct {
    const char* variant;
    bool dfPresent;
    DWORD keys;
    // Whether a qualified certificate is expected at index 3; it goes with the variants that have
    // six keys.
    bool qualified;
    LONG limit;  // the signature PIN's first two use limits (1: the kernel's default)
  } kCases[] = {
      {"01", true, 3, false, 1}, {"03", true, 6, true, 0},     {"04", true, 6, true, 100},
      {"07", true, 6, true, 1},  {"04", false, 0, false, 100},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.variant) + (c.dfPresent ? "" : " without DF 1501"));
    CardProfile profile = qem::cardsim::TrustCentreProfile(qem::testing::PkiDir(), c.variant);
    // Giving the DF another id leaves its content on the card but out of the module's reach. The
    // card is still claimed and both PINs are registered, with the limit 100 of variant 04, yet
    // there are no keys.
    if (!c.dfPresent)
      for (auto& df : profile.masterFile.children)
        if (df.fid == 0x1501) df.fid = 0x1502;
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    EXPECT_EQ(Text(card->m_pCardAppModule->m_strFileName), "qem2dd3.so");
    EXPECT_EQ(Text(card->m_strApplicationText), "Morvane Card V3.0");
    // The card name starts with nine fixed digits followed by the variant code, so 11 characters
    // are compared, such as 92760032104 for variant 04.
    EXPECT_EQ(Text(card->m_strCardName).substr(0, 11), std::string("927600321") + c.variant);
    ASSERT_EQ(card->m_keys.GetCount(), c.keys) << KernelLog();
    // Without DF 1501 the list is empty and there is no entry 0 to read.
    if (c.keys) {
      const CqemCardKeyEntry& advanced = *card->m_keys.GetAt(0);
      EXPECT_EQ(Text(advanced.m_certificate.m_der), Der(qem::testing::kCardCertDer));
      // Two steps: select DF 1501 below the current directory, then the certificate file C100 in
      // it.
      EXPECT_EQ(Text(advanced.m_strSelectPath), "00A4010C021501;00A4020C02C100");
      EXPECT_EQ(advanced.m_lKeyKind, 3);
      EXPECT_EQ(Text(advanced.m_strFirstUsePins), "PIN;");
      EXPECT_EQ(advanced.m_lDefaultDigest, 1216);
    }
    if (c.qualified) {
      // Variant 01 has only the indexes 0 to 2, so this entry may be read only where six keys were
      // counted.
      const CqemCardKeyEntry& qualified = *card->m_keys.GetAt(3);
      EXPECT_EQ(Text(qualified.m_certificate.m_der), Der(qem::testing::kSignerCertDer));
      EXPECT_EQ(Text(qualified.m_strFirstUsePins), "QES-PIN;");
    }
    ASSERT_EQ(card->m_pins.GetCount(), 2u);
    EXPECT_EQ(Text(card->m_pins.GetAt(0)->m_strName), "PIN;");
    EXPECT_EQ(Text(card->m_pins.GetAt(0)->m_strDisplayName), "Karten-PIN");
    const CqemPinEntry& signature = *card->m_pins.GetAt(1);
    EXPECT_EQ(Text(signature.m_strName), "QES-PIN;");
    // The first two limits carry the same value, which depends on the variant alone: 0 for 03, 100
    // for 04 and 1 for 01 and 07.
    EXPECT_EQ(signature.m_lUseLimits[0], c.limit);
    EXPECT_EQ(signature.m_lUseLimits[1], c.limit);
  }
}

TEST_F(TrustCentreCard, AdvancedKeySignsThroughTheCardOsModule) {
  const auto card = Identified(qem::cardsim::TrustCentreProfile(qem::testing::PkiDir(), "04"));
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  CqemCardKeyEntry* key = KeyOf(*card, Der(qem::testing::kCardCertDer));
  ASSERT_NE(key, nullptr);
  const std::string text = "Zertifikatsantrag 2026";
  std::string signature;
  // The advanced key is registered under PIN;, the card PIN, so its value is given here and not
  // that of the QES-PIN.
  EXPECT_EQ(Sign(*card, *key, std::string(qem::cardsim::kGlobalPinValue),
                 cardapp_test::DigestInfo(text), signature),
            QEM_S_OK)
      << KernelLog();
  ASSERT_EQ(signature.size(), 256u) << KernelLog();
  // The card was given the DigestInfo, openssl gets the bare hash of the same text with the digest
  // named; an empty result is expected.
  EXPECT_EQ(cardapp_test::OpensslVerify(Pki(qem::testing::kCardCert), cardapp_test::Sha256(text),
                                        signature, {"digest:sha256"}),
            "");
}

}  // namespace
