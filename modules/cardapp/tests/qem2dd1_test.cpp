// qem2dd1 on the simulated office identity card ("office-id", TCOS 2 and the multicard's ATR)
// in the vpcd reader: identified through the TCOS 2 stand-in, the kernel's PKCS#15 view turned
// into PINs with the cards' reference rules and tokens with key data by key usage, signatures
// by the kernel's built-in types "6" and "5" that openssl verifies; the labels it declines; the
// card on CardOS M4.4 claimed too.
#include <gtest/gtest.h>

#include <string>

#include "core/base/result_codes.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "testing/cardsim/pkcs15_profiles.h"
#include "testing/pki/test_pki.h"

namespace {

using cardapp_test::Der;
using cardapp_test::Pki;
using cardapp_test::Text;
using qem::cardsim::Pkcs15Tables;

// Two commands joined by a semicolon: select the master file 3F00, then the DF 5015 below it. The
// closing 00 of each is the expected length. It is the start of several paths and PIN preparations
// below.
constexpr const char* kDd1Mf = "00A40000023F0000;00A4010002501500";

class OfficeCard : public cardapp_test::CardRoad {
 protected:
  std::vector<std::string> ExtraModules() const override {
    return {"qem1tcos2x.so", "qem2dd1.so"};
  }
  static Pkcs15Tables Tables() { return qem::cardsim::OfficeTables(qem::testing::PkiDir()); }
  // Hides the fixture's own Identified and takes the PKCS#15 tables, so that a test can change a
  // label or a PIN before the card is built from them. The card must be inserted after Start and
  // before Identify. The fixture is not reset here, so each test calls it once.
  std::shared_ptr<CqemCardEntry> Identified(const Pkcs15Tables& tables, bool multicard = false) {
    Start();
    Insert(qem::cardsim::OfficeProfile(qem::testing::PkiDir(), tables, multicard));
    Identify();
    return Card();
  }
  // A PIN counts as restricted when its three use limits are all zero; a single other value makes
  // it unrestricted.
  static bool Restricted(const CqemPinEntry& pin) {
    return pin.m_lUseLimits[0] == 0 && pin.m_lUseLimits[1] == 0 && pin.m_lUseLimits[2] == 0;
  }
};

TEST_F(OfficeCard, PinsFollowTheReferenceRulesAndKeysTheirKeyUsage) {
  const auto card = Identified(Tables());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_pCardAppModule->m_strFileName), "qem2dd1.so");
  EXPECT_EQ(Text(card->m_strApplicationText), qem::cardsim::kOfficeLabel);

  const struct {
    // The puk column holds the key of another PIN entry: 02; names 01;, the first row. The number
    // 130_8_0 starts with the card reference in decimal, 0x82 = 130.
    const char *key, *reference, *name, *puk, *number;
    std::string apdus;
    DWORD functions;
    // A pad of -1 stands for no pad character; only the second row has one, 0xFF.
    LONG stored, pad;
    bool restricted;
  } kPins[] = {
      {"01;", "00", "PUK", "", "", kDd1Mf, 5, 8, -1, false},
      {"02;", "82", "specific PIN for DS", "01;", "130_8_0", std::string(kDd1Mf) + ";00A4010002010000",
       7, 6, 0xFF, false},
      {"03;", "81", "basic", "", "", "00A4010002010000", 7, 8, -1, true},
  };
  ASSERT_EQ(card->m_pins.GetCount(), std::size(kPins));
  // Compared by index, so the PINs must be registered in the order of the table.
  for (std::size_t i = 0; i < std::size(kPins); ++i) {
    SCOPED_TRACE(kPins[i].key);
    const CqemPinEntry& pin = *card->m_pins.GetAt(static_cast<DWORD>(i));
    EXPECT_EQ(Text(pin.m_strName), kPins[i].key);
    EXPECT_EQ(Text(pin.m_strCardReference), kPins[i].reference);
    EXPECT_EQ(Text(pin.m_strDisplayName), kPins[i].name);
    EXPECT_EQ(Text(pin.m_strPukName), kPins[i].puk);
    EXPECT_EQ(Text(pin.m_strReferenceId), kPins[i].number);
    EXPECT_EQ(Text(pin.m_preparation.Text()), kPins[i].apdus);
    EXPECT_EQ(pin.m_dwPinFunctions, kPins[i].functions);
    EXPECT_EQ(pin.m_lStoredLength, kPins[i].stored);
    EXPECT_EQ(pin.m_lReferenceNumber, kPins[i].pad) << "the pad character";
    EXPECT_EQ(pin.m_lFormat, 1);
    EXPECT_EQ(Restricted(pin), kPins[i].restricted);
  }

  const std::string erika = Der(qem::testing::kSignerCertDer);
  const struct {
    std::string der;
    LONG kind;
    // The signing mode and the MSE template belong together: 6 goes with A4, authentication, and 5
    // with B6, digital signature. In 002241A4058303808200 the 05 is the length and 83 03 808200
    // the key reference; the three keys differ in it by 8082, 8083 and 8084.
    const char *pins, *signMode, *mse;
    bool selects;  // TOKEN_APDUS: the key's PIN has a global reference
  } kKeys[] = {
      {Der("card_auth.der"), 2, "02;", "6", "002241A4058303808200", false},
      {erika, 2, "02;", "5", "002241B6058303808300", false},
      {Der("erika_enc.der"), 1, "01;", "", "002241B6058303808400", true},
  };
  // The three keys of the table and the trusted certificate that is checked at the end of the
  // test.
  ASSERT_EQ(card->m_keys.GetCount(), 4u) << KernelLog();
  for (const auto& expected : kKeys) {
    SCOPED_TRACE(expected.mse);
    const CqemCardKeyEntry* key = KeyOf(*card, expected.der);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->m_lKeyKind, expected.kind);
    EXPECT_EQ(Text(key->m_strFirstUsePins), expected.pins);
    EXPECT_EQ(Text(key->m_strKind2Text), expected.signMode);
    EXPECT_EQ(Text(key->m_apdus2.Text()), expected.mse);
    // Only the key under PIN 01; has to repeat its select path before use. That PIN's reference is
    // 00, while 02; has 82 with the high bit set.
    EXPECT_EQ(Text(key->m_apdus1.Text()), expected.selects ? Text(key->m_strSelectPath) : "");
    EXPECT_EQ(Text(key->m_strContainerName), Text(card->m_strAtrText) + ";" +
                                                 Text(card->m_strCardName) + ";" +
                                                 Text(key->m_strSelectPath));
  }
  EXPECT_EQ(Text(KeyOf(*card, Der("card_auth.der"))->m_strSelectPath),
            std::string(kDd1Mf) + ";00A4020002441100");
  // This path starts by selecting the PKCS#15 application by its 12-byte AID, not the master file,
  // and then goes to DF 5015 and the EF 4413.
  EXPECT_EQ(Text(KeyOf(*card, Der("erika_enc.der"))->m_strSelectPath),
            "00A4040C0CA000000063504B43532D3135;00A4010002501500;00A4020002441300");
  // The path of this certificate also carries an offset and, after the number sign, the length of
  // the certificate in decimal, so the expected text is built from the real size.
  const std::string offsetPath = Text(KeyOf(*card, erika)->m_strSelectPath);
  EXPECT_NE(offsetPath.find("+100#" + std::to_string(erika.size())), std::string::npos)
      << offsetPath;
  const CqemCardKeyEntry* trusted = KeyOf(*card, Der(qem::testing::kIntermediateCertDer));
  ASSERT_TRUE(trusted);
  // The trusted certificate has an entry of its own but no container name, as it belongs to no key
  // on the card.
  EXPECT_EQ(Text(trusted->m_strContainerName), "");
}

TEST_F(OfficeCard, MulticardRestrictsEveryPinAndTheDsRuleNeedsItsLengths) {
  Pkcs15Tables tables = Tables();
  tables.label = "OFFICE IDENTITY CARD multi";
  // Only the maximum length of the DS PIN is changed. That is enough to drop the special rule: the
  // reference becomes 02 in place of 82, and the number 130_8_0 becomes empty.
  tables.pins[1].maxLength = 12;
  const auto card = Identified(tables, true);
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_strApplicationText), "Taveno multicard");
  ASSERT_EQ(card->m_pins.GetCount(), 3u);
  // On the ordinary card just the third PIN is restricted; here the first two are as well.
  for (DWORD i = 0; i < 3; ++i) EXPECT_TRUE(Restricted(*card->m_pins.GetAt(i))) << i;
  const CqemPinEntry& ds = *card->m_pins.GetAt(1);
  EXPECT_EQ(Text(ds.m_strCardReference), "02");
  EXPECT_EQ(Text(ds.m_strReferenceId), "");
}

TEST_F(OfficeCard, ALabelWithoutThePrefixIsDeclined) {
  Pkcs15Tables tables = Tables();
  // The words are still in the label but no longer at its beginning, so finding them somewhere in
  // the text must not be enough.
  tables.label = "My office identity card";
  const auto card = Identified(tables);
  ASSERT_TRUE(card) << KernelLog();
  EXPECT_FALSE(card->m_pCardAppModule);
  EXPECT_EQ(card->m_keys.GetCount(), 0u);
  EXPECT_EQ(card->m_pins.GetCount(), 0u);
}

// A fixture of its own, because the modules to load are fixed per class by ExtraModules; only the
// card operating system module differs from OfficeCard.
class OfficeCardOnCardOs : public cardapp_test::CardRoad {
 protected:
  std::vector<std::string> ExtraModules() const override { return {"qem1cm44.so", "qem2dd1.so"}; }
};

TEST_F(OfficeCardOnCardOs, ClaimedOnCardOsM44Too) {
  Start();
  Insert(qem::cardsim::OfficeCardOsProfile(qem::testing::PkiDir(),
                                           qem::cardsim::OfficeTables(qem::testing::PkiDir())));
  Identify();
  const auto card = Card();
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  // Checks which module recognised the operating system, so that the claim is known to have come
  // by way of CardOS. The PIN and key counts below are the same 3 and 4 as on the TCOS card.
  EXPECT_EQ(Text(card->m_pCardOsModule->m_strFileName), "qem1cm44.so");
  EXPECT_EQ(Text(card->m_pCardAppModule->m_strFileName), "qem2dd1.so");
  EXPECT_EQ(Text(card->m_strApplicationText), qem::cardsim::kOfficeLabel);
  EXPECT_EQ(card->m_pins.GetCount(), 3u);
  EXPECT_EQ(card->m_keys.GetCount(), 4u);
}

TEST_F(OfficeCard, KeysSignWithTheBuiltInTypesSixAndFive) {
  const auto card = Identified(Tables());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  const struct {
    std::string der, certificate;
    // The command the card must have received: signing type 6 leads to InternalAuthenticate and
    // type 5 to PerformSecurityOperation, as the first test pairs the types with the same two
    // certificates.
    const char* command;
  } kSigners[] = {{Der("card_auth.der"), "card_auth.pem", "InternalAuthenticate"},
                  {Der(qem::testing::kSignerCertDer), std::string(qem::testing::kSignerCert),
                   "PerformSecurityOperation"}};
  for (const auto& signer : kSigners) {
    SCOPED_TRACE(signer.certificate);
    CqemCardKeyEntry* key = KeyOf(*card, signer.der);
    ASSERT_NE(key, nullptr);
    const std::string text = "Dienstausweis " + signer.certificate;
    std::string signature;
    // The log goes on growing over both signers, so the search below starts at this mark;
    // otherwise a command from an earlier step could satisfy the check.
    const std::size_t before = Log().size();
    // One PIN value serves both keys, since both are registered under PIN 02;.
    EXPECT_EQ(Sign(*card, *key, std::string(qem::cardsim::kSigGPinValue),
                   cardapp_test::DigestInfo(text), signature),
              QEM_S_OK)
        << KernelLog();
    ASSERT_EQ(signature.size(), 256u) << KernelLog();
    EXPECT_EQ(cardapp_test::OpensslVerify(Pki(signer.certificate), cardapp_test::Sha256(text),
                                          signature, {"digest:sha256"}),
              "");
    bool used = false;
    for (std::size_t i = before; i < Log().size(); ++i) used = used || Log()[i].command == signer.command;
    EXPECT_TRUE(used);
  }
}

}  // namespace
