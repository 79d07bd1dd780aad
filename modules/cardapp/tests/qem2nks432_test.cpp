// qem2nks432 on the simulated TCOS 3.0 signature card in the vpcd reader: identified through
// qem1tcos3x2, its PINs and the keys and certificates of the ESIGN and NKS applications
// registered on the kernel's card entry, the M variant, the card's own "TKS " certificate kept
// out of the lists, the settings file's digest names, and a qualified signature that openssl
// verifies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/result_codes.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "testing/cardsim/card_profile.h"
#include "testing/cardsim/family_profiles.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using cardapp_test::Der;
using cardapp_test::Pki;
using cardapp_test::Text;
using qem::cardsim::CardFile;
using qem::cardsim::CardProfile;

constexpr const char* kTcos3CardId = "8949017150000000001";  // EF.GDO as qem1tcos3x2 cuts it
// Both paths join the SELECT of an application by name with an unfinished SELECT by file
// identifier, to which the tests append the file, for example "C001". The length bytes 0A and 07
// count the ten and seven bytes of the names; the longer one ends in the letters "ESIGN".
constexpr const char* kEsignPath = "00A4040C0AA000000167455349474E;00A4020C02";
constexpr const char* kNksPath = "00A4040C07D2760000030102;00A4020C02";

// Searches one level, so a file inside an application takes two calls: first 1F02 in the master
// file, then C500 in the result. The pointer leads into the profile, which lets a case overwrite
// the data, and is null if no child has the identifier.
CardFile* Tcos3File(CardFile& df, std::uint16_t fid) {
  for (CardFile& child : df.children)
    if (child.fid == fid) return &child;
  return nullptr;
}

// A BER-TLV element with a short length.
std::string Tcos3Tlv(unsigned tag, const std::string& content) {
  // One byte of tag and one of length, so the content may have 127 bytes at most; from 128 on BER
  // reads the length byte differently. Tag 50 with "ESIGN-M" gives 50 07 and the seven letters.
  return std::string(1, static_cast<char>(tag)) + static_cast<char>(content.size()) + content;
}

class Tcos3Card : public cardapp_test::CardRoad {
 protected:
  std::vector<std::string> ExtraModules() const override {
    return {"qem1tcos3x2.so", "qem2nks432.so"};
  }
  void SetUp() override {
    CardRoad::SetUp();
    Settings("qem2nks432", nullptr);  // a case's settings file never outlives it
  }
  void TearDown() override {
    // LC_ALL belongs to the whole process and would otherwise carry one test's language into the
    // next. It is removed, not set back to an earlier value.
    unsetenv("LC_ALL");
    CardRoad::TearDown();
  }
  static CardProfile Tcos3() {
    return qem::cardsim::FamilyProfile("tcos3-nks", qem::testing::PkiDir());
  }
  // Starts, inserts the card and identifies it; the card entry.
  // A fresh kernel for the next case: a card the kernel knows is not offered again.
};

TEST_F(Tcos3Card, RegistersPinsKeysAndCertificatesOfBothApplications) {
  // The locale decides the display name of the global PIN, "global PIN" here and "globale PIN"
  // under a German one, so it is set before the card is identified.
  setenv("LC_ALL", "C", 1);
  const auto card = Identified(Tcos3());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_pCardAppModule->m_strFileName), "qem2nks432.so");
  EXPECT_EQ(Text(card->m_strApplicationText), "TCOS 3.0 Signature Card 2.0");
  EXPECT_EQ(Text(card->m_strCardName), kTcos3CardId);
  EXPECT_EQ(Text(card->m_strFolderName), "") << "no storage name";

  // The rows stand in the order of registration, first ESIGN, then NKS. The intermediate and the
  // root certificate occur once in each application, so a lookup by certificate could not tell the
  // two apart; the test goes by index instead. Rows of kind 0 are certificates without a key and
  // leave the other fields empty.
  const struct {
    const char* what;
    std::string der;
    LONG kind;
    const char* pins;
    const char* defaultPin;
    std::string certFile;
    LONG flags;
    const char* signMode;
  } kTokens[] = {
      {"ESIGN C001", Der(qem::testing::kCardCertDer), 2, "PIN1.QES;PIN2.QES;", "PIN1.QES;",
       std::string(kEsignPath) + "C001", 3, "002A9E9A"},
      {"ESIGN C000", Der(qem::testing::kIntermediateCertDer), 0, "", "", "", 0, ""},
      {"ESIGN C00E", Der(qem::testing::kRootRsaCertDer), 0, "", "", "", 0, ""},
      {"NKS C000", Der(qem::testing::kSignerCertDer), 2, "PW1.CH;PW2.CH;PW.SI_ENC_AUT;", "PW1.CH;",
       std::string(kNksPath) + "C000", 1, "002A9E9A"},
      {"NKS C200", Der(qem::testing::kEncryptionCertDer), 1,
       "PW1.CH;PW2.CH;PW.SIG_ENC_AUT;PW.ENC_AUT;", "PW1.CH;", std::string(kNksPath) + "C200", 0,
       ""},
      {"NKS C201", Der(qem::testing::kRevokedSignerCertDer), 1,
       "PW1.CH;PW2.CH;PW.SIG_ENC_AUT;PW.ENC_AUT;", "PW1.CH;", std::string(kNksPath) + "C201", 0,
       ""},
      {"NKS C500", Der("card_auth.der"), 2, "PW1.CH;PW2.CH;PW.SIG_ENC_AUT;PW.ENC_AUT", "PW1.CH;",
       std::string(kNksPath) + "C500", 0, "002A9E9A"},
      {"NKS C20E", Der(qem::testing::kIntermediateCertDer), 0, "", "", "", 0, ""},
      {"NKS C208", Der(qem::testing::kTsaCertDer), 0, "", "", "", 0, ""},
      {"NKS C10E", Der(qem::testing::kRootRsaCertDer), 0, "", "", "", 0, ""},
  };
  // Stops the test on a different count, as the loop takes its index from the table.
  ASSERT_EQ(card->m_keys.GetCount(), std::size(kTokens)) << KernelLog();
  for (std::size_t i = 0; i < std::size(kTokens); ++i) {
    const auto& expected = kTokens[i];
    SCOPED_TRACE(expected.what);
    const CqemCardKeyEntry& key = *card->m_keys.GetAt(static_cast<DWORD>(i));
    EXPECT_EQ(Text(key.m_certificate.m_der), expected.der);
    EXPECT_EQ(key.m_lKeyKind, expected.kind);
    EXPECT_EQ(Text(key.m_strFirstUsePins), expected.pins);
    EXPECT_EQ(Text(key.m_strSecondUsePins), expected.defaultPin);
    EXPECT_EQ(Text(key.m_strSelectPath), expected.certFile);
    EXPECT_EQ(key.m_lCertificateMark, expected.flags);
    EXPECT_EQ(Text(key.m_strKind2Text), expected.signMode);
    // A set bit 31 would make this signed number negative; that is how the card's own certificate
    // is marked in the next test.
    EXPECT_GE(key.m_lKeyNumber, 0) << "personal certificates stay in the lists";
    if (expected.kind) {
      EXPECT_EQ(Text(key.m_strContainerName),
                Text(card->m_strAtrText) + ";" + kTcos3CardId + ";" + expected.certFile);
    }
    // Without a settings file the signing keys default to 1216; the next test changes this through
    // the settings.
    if (expected.kind == 2) {
      EXPECT_EQ(key.m_lDefaultDigest, 1216);
    }
  }
  // Entries 4 and 5 are NKS C200 and C201. Their decipher commands differ in the final 00, so the
  // two encryption keys are not interchangeable.
  EXPECT_EQ(Text(card->m_keys.GetAt(4)->m_strKind3Text), "002A808600");
  EXPECT_EQ(Text(card->m_keys.GetAt(5)->m_strKind3Text), "002A8086");

  // The key rows name more PINs than these, but just the two that serve as default PINs are
  // registered.
  ASSERT_EQ(card->m_pins.GetCount(), 2u);
  const CqemPinEntry& global = *card->m_pins.GetAt(0);
  EXPECT_EQ(Text(global.m_strName), "PW1.CH;");
  EXPECT_EQ(Text(global.m_strCardReference), "03");
  EXPECT_EQ(Text(global.m_strDisplayName), "global PIN");
  EXPECT_EQ(global.m_lMaxLength, 64);
  EXPECT_EQ(global.m_lUseLimits[0], 0);
  const CqemPinEntry& qes = *card->m_pins.GetAt(1);
  EXPECT_EQ(Text(qes.m_strName), "PIN1.QES;");
  EXPECT_EQ(Text(qes.m_strCardReference), "81");
  EXPECT_EQ(Text(qes.m_strDisplayName), "QES-PIN");
  EXPECT_EQ(qes.m_lFormat, 1);
  // Together with the M variant in the next test, which expects 0 in this place, this pins down
  // that the limit depends on the variant.
  EXPECT_EQ(qes.m_lUseLimits[0], 1) << "restrictions only on the M variant";
}

TEST_F(Tcos3Card, VariantsOfTheCardAndTheSettingsFile) {
  {
    SCOPED_TRACE("ESIGN-M, a TKS certificate, a German locale, digest names of the settings");
    // Locale, settings and file contents all have to be in place before Identified, which starts
    // the kernel and reads the card.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    Settings("qem2nks432",
             "[PSO_QES]\nTOKEN_DEFAULTALGDIGEST=sha256\n"
             "[PSO_ADS]\nTOKEN_DEFAULTALGDIGEST=SHA512\n");
    CardProfile profile = Tcos3();
    // The inner elements are 12 bytes (4F, 0A and the ten-byte name) and 9 bytes (50, 07 and the
    // label), so the outer 61 gets the length 21, hex 15. The label "ESIGN-M" is what makes this
    // card the M variant.
    const std::string dir =
        Tcos3Tlv(0x61, Tcos3Tlv(0x4F, qem::cardsim::FromHex("A0 00 00 01 67 45 53 49 47 4E")) +
                           Tcos3Tlv(0x50, "ESIGN-M"));
    Tcos3File(profile.masterFile, 0x2F00)->data = dir;
    // The name is "TKS " followed by the number this card is known by, the same digits as
    // kTcos3CardId.
    const std::string component = cardapp_test::IssuedCertificate("tks", "TKS 8949017150000000001");
    ASSERT_FALSE(component.empty());
    // Takes the place of the authentication certificate in the NKS application; the key behind the
    // file stays the same.
    Tcos3File(*Tcos3File(profile.masterFile, 0x1F02), 0xC500)->data = component;
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    EXPECT_EQ(Text(card->m_strApplicationText), "TCOS 3.0 Signature Card 2.0 M");
    ASSERT_EQ(card->m_pins.GetCount(), 2u);
    EXPECT_EQ(Text(card->m_pins.GetAt(0)->m_strDisplayName), "globale PIN");
    EXPECT_EQ(card->m_pins.GetAt(1)->m_lUseLimits[0], 0);
    EXPECT_EQ(card->m_pins.GetAt(1)->m_lUseLimits[1], 0);
    const CqemCardKeyEntry* qes = KeyOf(*card, Der(qem::testing::kCardCertDer));
    const CqemCardKeyEntry* nks = KeyOf(*card, Der(qem::testing::kSignerCertDer));
    const CqemCardKeyEntry* tks = KeyOf(*card, component);
    ASSERT_TRUE(qes && nks && tks);
    // A name the module does not know does not lead back to the 1216 used without settings:
    // "sha256" in small letters ends at 1212, while "SHA512" is taken and gives 1218.
    EXPECT_EQ(qes->m_lDefaultDigest, 1212) << "\"sha256\" is no name of this module";
    EXPECT_EQ(nks->m_lDefaultDigest, 1218);
    // The authentication key of a card component: FLAGS 0 and EXTFLAGS bit 31, which the
    // kernel's certificate collection leaves out; the personal keys stay in.
    EXPECT_EQ(tks->m_lKeyKind, 2);
    EXPECT_EQ(tks->m_lKeyNumber, static_cast<LONG>(0x80000000u)) << "kept out of the lists";
    EXPECT_EQ(tks->m_lCertificateMark, 0);
    EXPECT_GE(nks->m_lKeyNumber, 0);
    EXPECT_EQ(nks->m_lCertificateMark, 1);
  }
  {
    SCOPED_TRACE("the NKS application alone, with its key only: claimed, no QES PIN");
    Fresh();
    CardProfile profile = Tcos3();
    auto& mf = profile.masterFile.children;
    mf.erase(mf.begin() + 2);  // the ESIGN application
    // Looked up after the erase on purpose: erasing moves the children behind the gap, so a
    // reference taken before could point to another file.
    CardFile& nks = *Tcos3File(profile.masterFile, 0x1F02);
    // Cuts the application down to its first file, which leaves one key and, with ESIGN gone, the
    // global PIN alone.
    nks.children.resize(1);  // EF C000
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    EXPECT_EQ(card->m_keys.GetCount(), 1u);
    EXPECT_EQ(card->m_pins.GetCount(), 1u);
  }
  {
    SCOPED_TRACE("another chip serial prefix: not claimed, nothing sent after the reads");
    Fresh();
    CardProfile profile = Tcos3();
    // The number now begins 89490172 instead of 89490171. The card is still identified, so this
    // shows the application module declining it and not the card system module.
    Tcos3File(profile.masterFile, 0x2F02)->data =
        Tcos3Tlv(0x5A, qem::cardsim::FromHex("89490172300000000012"));
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card) << KernelLog();
    EXPECT_FALSE(card->m_pCardAppModule);
    // The log holds the commands the card received. That none of them selects 2F00 shows that the
    // module gives up on the number before it reads the directory.
    for (const auto& record : Log())
      EXPECT_NE(qem::cardsim::ToHex(record.apdu), "00A4020C022F00") << "EF.DIR not selected";
  }
}

TEST_F(Tcos3Card, QualifiedKeySignsASha256DigestThatOpensslVerifies) {
  const auto card = Identified(Tcos3());
  ASSERT_TRUE(card) << KernelLog();
  CqemCardKeyEntry* key = KeyOf(*card, Der(qem::testing::kCardCertDer));
  ASSERT_NE(key, nullptr) << KernelLog();
  const std::string text = "Angebot 2026-17";
  std::string signature;
  // The qualified key takes the signature PIN, the NKS key further down the global PIN; the three
  // signatures are made on one inserted card, so state left by one can affect the next.
  EXPECT_EQ(Sign(*card, *key, std::string(qem::cardsim::kSigGPinValue),
                 cardapp_test::DigestInfo(text), signature),
            QEM_S_OK)
      << KernelLog();
  ASSERT_EQ(signature.size(), 256u) << KernelLog();
  EXPECT_EQ(cardapp_test::OpensslVerify(Pki(qem::testing::kCardCert), cardapp_test::Sha256(text),
                                        signature, {"digest:sha256"}),
            "");

  // After the NKS key signed (its MSE SET names key 80), the qualified key still signs with its
  // own key: the ESIGN application is selected again before it signs (each application has its
  // own security environment on this card).
  CqemCardKeyEntry* nks = KeyOf(*card, Der(qem::testing::kSignerCertDer));
  ASSERT_NE(nks, nullptr);
  EXPECT_EQ(Sign(*card, *nks, std::string(qem::cardsim::kGlobalPinValue),
                 cardapp_test::DigestInfo(text), signature),
            QEM_S_OK)
      << KernelLog();
  // Checked against the NKS key's own certificate, which proves that the key really changed in
  // between. Otherwise the last signature would show nothing about switching back.
  EXPECT_EQ(cardapp_test::OpensslVerify(Pki(qem::testing::kSignerCert), cardapp_test::Sha256(text),
                                        signature, {"digest:sha256"}),
            "");
  // Same text and same key as the first time. Had the card kept the NKS key, the command could
  // still succeed, so it takes the verification against the qualified certificate to notice it.
  EXPECT_EQ(Sign(*card, *key, std::string(qem::cardsim::kSigGPinValue),
                 cardapp_test::DigestInfo(text), signature),
            QEM_S_OK)
      << KernelLog();
  EXPECT_EQ(cardapp_test::OpensslVerify(Pki(qem::testing::kCardCert), cardapp_test::Sha256(text),
                                        signature, {"digest:sha256"}),
            "")
      << "signed by the qualified key, not by the NKS key of the last MSE SET";
}

}  // namespace
