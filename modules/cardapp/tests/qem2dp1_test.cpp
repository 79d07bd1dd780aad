// qem2dp1 on the simulated Signtrust card (TCOS 2) in the vpcd reader: identified through the
// TCOS 2 stand-in, its three tokens each with its DF's select list, the card-holder PIN once per
// key, a card without DF 8300 declined, and signatures of the authentication key (the kernel's
// type "1" with the key 80 of DF 8300, which DF 8200 holds too) and of the SigG key (type "0")
// that openssl verifies.
#include <gtest/gtest.h>

#include <string>

#include "core/base/result_codes.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "testing/cardsim/second_family_profiles.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using cardapp_test::Der;
using cardapp_test::Pki;
using cardapp_test::Text;
using qem::cardsim::CardProfile;

// Checks the three keys and three PINs of the Signtrust card, its refusal when one directory is
// missing, and signatures by two of the keys. The fixture issues an authentication certificate and
// keeps it in m_auth, so that the profile, the key lookups and the verification all speak of the
// same one. Signtrust therefore has to run before m_auth or its files in the temporary folder are
// used. The constant selects the master file and then DF 8000, and ends with a semicolon so that
// further selects can be appended.
constexpr const char* kDp1Local = "00A40000023F0000;00A4010002800000;";

class SigntrustCard : public cardapp_test::CardRoad {
 protected:
  std::vector<std::string> ExtraModules() const override {
    return {"qem1tcos2x.so", "qem2dp1.so"};
  }
  CardProfile Signtrust() {
    // Issued once per fixture object. Issuing it again would replace the certificate that a test
    // still compares with, while the card held an earlier one.
    if (m_auth.empty())
      m_auth = cardapp_test::IssuedCertificate("dp1auth", "Signtrust Authentisierung",
                                               "Signtrust CA", "digitalSignature");
    return qem::cardsim::SigntrustProfile(qem::testing::PkiDir(), m_auth,
                                          qem::testing::TempPath("made_dp1auth.key"));
  }
  // Empty until Signtrust has run.
  std::string m_auth;
};

TEST_F(SigntrustCard, ThreeTokensWithTheirDfsAndThePinOncePerKey) {
  const auto card = Identified(Signtrust());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_pCardAppModule->m_strFileName), "qem2dp1.so");
  const std::string prefix = Text(card->m_strAtrText) + ";" + Text(card->m_strCardName) + ";";
  // In each row file equals apdus plus the select of the certificate's file. The encryption and
  // the authentication key share the same MSE command with key 80, but in different lists; the
  // preceding directory select decides which key 80 is meant.
  const struct {
    std::string der, file, apdus;
    LONG kind;
    const char *pins, *signMode, *decipherMode, *mseSign, *mseDecipher, *decipher;
  } kKeys[] = {
      {Der(qem::testing::kCardCertDer), "00A4040C06D27600006601;00A4020C02C000",
       "00A4040C06D27600006601", 2, "SIGG1;", "0", "", "", "", ""},
      {Der("erika_enc.der"), std::string(kDp1Local) + "00A4010002820000;00A4020002822000",
       std::string(kDp1Local) + "00A4010002820000", 3, "LOCAL1D;", "", "0", "",
       "0022C1B806800110840180", "002A8084"},
      {m_auth, std::string(kDp1Local) + "00A4010002830000;00A4020002832000",
       std::string(kDp1Local) + "00A4010002830000", 2, "LOCAL1A;", "1", "",
       "0022C1B806800110840180", "", ""},
  };
  ASSERT_EQ(card->m_keys.GetCount(), std::size(kKeys)) << KernelLog();
  for (const auto& expected : kKeys) {
    SCOPED_TRACE(expected.file);
    // Found by certificate, so the select path compared below is an independent check and not the
    // search key.
    const CqemCardKeyEntry* key = KeyOf(*card, expected.der);
    ASSERT_TRUE(key);
    EXPECT_EQ(Text(key->m_strSelectPath), expected.file);
    EXPECT_EQ(Text(key->m_strContainerName), prefix + expected.file);
    EXPECT_EQ(Text(key->m_apdus1.Text()), expected.apdus);
    EXPECT_EQ(key->m_lKeyKind, expected.kind);
    EXPECT_EQ(Text(key->m_strFirstUsePins), expected.pins);
    EXPECT_EQ(Text(key->m_strKind2Text), expected.signMode);
    EXPECT_EQ(Text(key->m_strKind3Text), expected.decipherMode);
    EXPECT_EQ(Text(key->m_apdus2.Text()), expected.mseSign);
    EXPECT_EQ(Text(key->m_apdus3.Text()), expected.mseDecipher);
    EXPECT_EQ(Text(key->m_strPsoHeader), expected.decipher);
  }
  const struct {
    const char *key, *name;
    bool restrictsThird;
  } kPins[] = {{"SIGG1;", "PIN f\xC3\xBCr qualifizierte elektronische Signatur", false},
               {"LOCAL1D;", "PIN f\xC3\xBCr Verschl\xC3\xBCsselung", true},
               {"LOCAL1A;", "PIN f\xC3\xBCr Authentisierung", true}};
  // The PINs must come in the order of the keys above.
  ASSERT_EQ(card->m_pins.GetCount(), std::size(kPins));
  for (std::size_t i = 0; i < std::size(kPins); ++i) {
    const CqemPinEntry& pin = *card->m_pins.GetAt(static_cast<DWORD>(i));
    EXPECT_EQ(Text(pin.m_strName), kPins[i].key);
    EXPECT_EQ(Text(pin.m_strDisplayName), kPins[i].name);
    // All three PINs carry the reference 81, so the reference alone does not tell them apart; the
    // names and the directory selected before do.
    EXPECT_EQ(Text(pin.m_strCardReference), "81");
    EXPECT_EQ(pin.m_lMaxLength, 6);
    EXPECT_EQ(pin.m_lUseLimits[2] == 0, kPins[i].restrictsThird);
  }
}

TEST_F(SigntrustCard, ACardWithoutDf8300IsDeclined) {
  CardProfile profile = Signtrust();
  // Takes away one directory and leaves the other two. Nothing may be registered for those either:
  // the card is accepted whole or not at all.
  profile.masterFile.children[1].children.pop_back();
  const auto card = Identified(std::move(profile));
  ASSERT_TRUE(card) << KernelLog();
  EXPECT_FALSE(card->m_pCardAppModule);
  EXPECT_EQ(card->m_keys.GetCount(), 0u);
  EXPECT_EQ(card->m_pins.GetCount(), 0u);
}

TEST_F(SigntrustCard, AuthenticationKeySignsWithTypeOneAndTheSigGKeyWithTypeZero) {
  const auto card = Identified(Signtrust());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  const std::string authPem = qem::testing::TempPath("dp1auth.pem");
  // The verifier is given a PEM certificate, while the issued one was left as DER under the name
  // made_dp1auth. That file exists because Signtrust ran at the start of the test.
  ASSERT_EQ(qem::testing::RunCommand({"openssl", "x509", "-inform", "DER", "-in",
                                      qem::testing::TempPath("made_dp1auth.der"), "-out", authPem})
                .exitCode,
            0);
  // Built after Signtrust has filled m_auth, because the rows copy the certificate bytes.
  const struct {
    std::string der, certificate;
  } kSigners[] = {{m_auth, authPem}, {Der(qem::testing::kCardCertDer), Pki(qem::testing::kCardCert)}};
  for (const auto& signer : kSigners) {
    SCOPED_TRACE(signer.certificate);
    CqemCardKeyEntry* key = KeyOf(*card, signer.der);
    ASSERT_NE(key, nullptr);
    // The path makes the signed text differ between the two keys, so a signature of one cannot
    // pass for the other.
    const std::string text = "Auftrag " + signer.certificate;
    std::string signature;
    // Both keys are opened with the same PIN value, although their PIN entries have different
    // names.
    EXPECT_EQ(Sign(*card, *key, std::string(qem::cardsim::kSigGPinValue),
                   cardapp_test::DigestInfo(text), signature),
              QEM_S_OK)
        << KernelLog();
    ASSERT_FALSE(signature.empty()) << KernelLog();
    EXPECT_EQ(cardapp_test::OpensslVerify(signer.certificate, cardapp_test::Sha256(text),
                                          signature, {"digest:sha256"}),
              "");
  }
}

}  // namespace
