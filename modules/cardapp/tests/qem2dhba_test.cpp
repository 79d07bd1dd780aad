// qem2dhba on the simulated health professional card in the vpcd reader: identified through
// qem1dhba, named by its identifier's prefix, its QES key read by short file id in pages, the
// ESIGN keys by key usage (and EF C500 when short file 01 is missing), the attribute
// certificates as files, the two PINs with the usage value, and a mode "2" signature that
// openssl verifies.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/base/result_codes.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "testing/cardsim/card_profile.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using cardapp_test::Der;
using cardapp_test::Pki;
using cardapp_test::Text;
using qem::cardsim::CardFile;
using qem::cardsim::CardProfile;

// Follows a health professional card from identification to its tokens, attribute certificate
// files, PINs and a signature. The tests start from one profile and change single files in it, so
// each variant shows which file steers the name or a token. Edits address files by their position
// in the profile tree and must be finished before the profile is moved into Identified. Afterwards
// the card entry and the documents folder are inspected, and a test that uses several cards calls
// Fresh between them.
constexpr const char* kHbaCardId = "80276001081610012345";

class HealthProfessionalCard : public cardapp_test::CardRoad {
 protected:
  std::vector<std::string> ExtraModules() const override { return {"qem1dhba.so", "qem2dhba.so"}; }
  static CardProfile Hba() {
    return qem::cardsim::HealthProfessionalSignatureProfile(qem::testing::PkiDir());
  }
};

TEST_F(HealthProfessionalCard, RegistersNameKeysAttributeFilesAndPins) {
  const auto card = Identified(Hba());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_pCardAppModule->m_strFileName), "qem2dhba.so");
  EXPECT_EQ(Text(card->m_strCardName), kHbaCardId);
  EXPECT_EQ(Text(card->m_strApplicationText), "medisign eArztausweis HBA qSig 1.1");
  EXPECT_EQ(Text(card->m_strFolderName), kHbaCardId);

  // The paths are READ BINARY commands with a short file id. The high bit of the third byte marks
  // that form and the low five bits are the id, so 90 is file 16, 81 is file 1 and 82 is file 2.
  const struct {
    const char* path;
    std::string der;
    LONG kind, flags;
    const char *pins, *signMode, *mse;
    LONG digest;
  } kTokens[] = {
      {"00B0900000", Der(qem::testing::kCardCertDer), 2, 0, "QES-PIN;", "2",
       "002241B606840184800142", 1216},
      {"00B0810000", Der("card_auth.der"), 2, 0x100, "PIN;", "", "", 0},
      {"00B0820000", Der(qem::testing::kEncryptionCertDer), 1, 0x30000, "PIN;", "88",
       "0022F301;002241A406840182800105", 0},
  };
  ASSERT_EQ(card->m_keys.GetCount(), std::size(kTokens)) << KernelLog();
  // Lookup goes by path and not by certificate here, so a certificate read from the wrong file
  // shows up as a DER mismatch.
  for (const auto& expected : kTokens) {
    SCOPED_TRACE(expected.path);
    const CqemCardKeyEntry* key = ByPath(*card, expected.path);
    ASSERT_TRUE(key);
    EXPECT_EQ(Text(key->m_certificate.m_der), expected.der) << "the DER without the padding";
    EXPECT_EQ(key->m_lKeyKind, expected.kind);
    EXPECT_EQ(key->m_lCertificateMark, expected.flags);
    EXPECT_EQ(Text(key->m_strFirstUsePins), expected.pins);
    EXPECT_EQ(Text(key->m_strKind2Text), expected.signMode);
    EXPECT_EQ(key->m_lDefaultDigest, expected.digest);
    EXPECT_EQ(Text(key->m_strContainerName),
              Text(card->m_strAtrText) + ";" + kHbaCardId + ";" + expected.path);
  }

  // C001 and C002 hold different certificates, so swapped files would be noticed. The check after
  // the loop makes sure that no file is made for C003.
  for (const char* fid : {"C001", "C002"}) {
    const fs::path file = m_documents / "AttributeCertificates" /
                          (std::string("attr") + kHbaCardId + "_" + fid + ".cer");
    EXPECT_EQ(qem::testing::ReadFileOrEmpty(file),
              Der(std::string(fid) == "C001" ? "erika_ac1.der" : "erika_ac2.der"))
        << file;
  }
  EXPECT_FALSE(fs::exists(m_documents / "AttributeCertificates" /
                          (std::string("attr") + kHbaCardId + "_C003.cer")));

  // The entries are fetched by index, so the PIN for the ESIGN keys must be registered before the
  // QES PIN. The assertion keeps both lookups within range.
  ASSERT_EQ(card->m_pins.GetCount(), 2u);
  const CqemPinEntry& global = *card->m_pins.GetAt(0);
  EXPECT_EQ(Text(global.m_strName), "PIN;");
  EXPECT_EQ(Text(global.m_strCardReference), "01");
  EXPECT_EQ(global.m_lMinLength, 5);
  const CqemPinEntry& qes = *card->m_pins.GetAt(1);
  EXPECT_EQ(Text(qes.m_strName), "QES-PIN;");
  EXPECT_EQ(Text(qes.m_strCardReference), "81");
  EXPECT_EQ(qes.m_lUseLimits[0], 5) << "7B A4 9F22 of EF 0015";
  EXPECT_EQ(qes.m_lUseLimits[1], 5);
}

TEST_F(HealthProfessionalCard, VariantsOfNameFilesAndCardOsModule) {
  {
    SCOPED_TRACE("ESIGN short file 01 missing: the third token from EF C500");
    CardProfile profile = Hba();
    CardFile& esign = profile.masterFile.children.back();
    // Removes the second file of the last application. The token keeps its path 00B0820000, but
    // the certificate behind it must now be the one from EF C500.
    esign.children.erase(esign.children.begin() + 1);
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    const CqemCardKeyEntry* third = ByPath(*card, "00B0820000");
    ASSERT_TRUE(third);
    EXPECT_EQ(Text(third->m_certificate.m_der), Der(qem::testing::kRevokedSignerCertDer));
  }
  {
    SCOPED_TRACE("a group prefix without an entry: the default name");
    // The kernel has already seen a card in this test, so each further variant begins with a fresh
    // one.
    Fresh();
    CardProfile profile = Hba();
    // Tag 5A and length 0A precede the ten bytes of the identifier. It differs from the usual one
    // in a single digit, 0817 in place of 0816, and that is enough to lose the specific name.
    profile.masterFile.children[0].data =
        std::string("\x5A\x0A", 2) + qem::cardsim::FromHex("80276001081710012345");
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    EXPECT_EQ(Text(card->m_strApplicationText), "Heilberufsausweis");
  }
  {
    SCOPED_TRACE("the QES certificate's first READ BINARY ends with 6282: no QES token");
    Fresh();
    CardProfile profile = Hba();
    CardFile& qesFile = profile.masterFile.children[1].children[0];
    // 200 bytes are less than one page of 256, so the first read meets the end of the file and
    // draws the warning 6282.
    qesFile.data = Der(qem::testing::kCardCertDer).substr(0, 200);
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    EXPECT_FALSE(ByPath(*card, "00B0900000"));
    EXPECT_EQ(card->m_pins.GetCount(), 2u) << "the PINs stand without a token";
  }
}

TEST_F(HealthProfessionalCard, EaLightCardIsNamedByItsLabelAndGetsItsFourthCertificate) {
  CardProfile profile = Hba();
  // The PKCS#15 label the kernel reads, and the ESIGN files of the eA-light card.
  const std::string label = "eA-light Karte";
  // A hand-built DER sequence. For the 14-character label the outer length is 3 for the version, 2
  // for the label's tag and length, 14 and 3 blanks, together 22; the label's own length is 17.
  // The blanks have to be gone from the application text, which is compared with the bare label.
  const std::string tokenInfo =
      std::string("\x30", 1) + static_cast<char>(3 + 2 + label.size() + 3) +
      std::string("\x02\x01\x00", 3) + '\x80' + static_cast<char>(label.size() + 3) + label + "   ";
  profile.masterFile.children.push_back(CardFile::Dedicated(
      0x5015, std::string(qem::cardsim::kPkcs15Aid), {CardFile::Transparent(0x5032, tokenInfo)}));
  // Taken after the push_back, since that may move the children and would leave an earlier
  // reference dangling. The new application is now last, so ESIGN is the one before it.
  CardFile& esign = profile.masterFile.children[profile.masterFile.children.size() - 2];
  std::string both = cardapp_test::IssuedCertificate("light", "Karla Kartenfrau", "Quillbox eA CA",
                                                     "digitalSignature,keyEncipherment");
  ASSERT_FALSE(both.empty());
  const std::string bothDer = both;
  // Rounds up to whole pages of 256 bytes: 700 becomes 955 / 256 = 3 pages, thus 768, and a size
  // of 768 stays as it is. The unpadded copy is kept for the comparison with the registered DER.
  both.resize((both.size() + 255) / 256 * 256, '\0');
  esign.children[1].data = both;
  esign.children.push_back(CardFile::Transparent(0xC100, Der(qem::testing::kTsaCertDer)));

  const auto card = Identified(std::move(profile));
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_strApplicationText), label);
  EXPECT_FALSE(ByPath(*card, "00B0900000")) << "the SigG application is not touched";
  // Not even the folder may exist, which shows that no attribute certificate was written for this
  // card.
  EXPECT_FALSE(fs::exists(m_documents / "AttributeCertificates"));
  const CqemCardKeyEntry* third = ByPath(*card, "00B0820000");
  ASSERT_TRUE(third) << KernelLog();
  EXPECT_EQ(Text(third->m_certificate.m_der), bothDer);
  // A certificate with both key usages gives kind 3 and a default digest, where the encryption
  // certificate of the first test gives kind 1 and digest 0 under the same path.
  EXPECT_EQ(third->m_lKeyKind, 3);
  EXPECT_EQ(third->m_lCertificateMark, 0x21101);
  EXPECT_EQ(third->m_lDefaultDigest, 1216);
  ASSERT_EQ(card->m_keys.GetCount(), 3u);
  // The fourth certificate sits at index 2, because this card has no QES token. The count asserted
  // above keeps the access in range.
  const CqemCardKeyEntry& fourth = *card->m_keys.GetAt(2);
  EXPECT_EQ(Text(fourth.m_certificate.m_der), Der(qem::testing::kTsaCertDer));
  EXPECT_EQ(fourth.m_lKeyKind, 0);
  EXPECT_EQ(card->m_pins.GetCount(), 2u);
}

TEST_F(HealthProfessionalCard, QesKeySignsInModeTwo) {
  const auto card = Identified(Hba());
  ASSERT_TRUE(card) << KernelLog();
  ExpectCardKeySigns(*card, "Rezept 2026/0815");
}

}  // namespace
