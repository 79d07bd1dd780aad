// qem2dp2 on the simulated postal service card on STARCOS 3 ("postal-starcos3") in the vpcd
// reader: identified through qem1spk3, named by its C000 issuer and the GET DATA sub-type, the
// slots the card has (of 34 probed), the attribute certificates as tokens and files, the two
// PINs with the sub-type's restrict-usage, and a signature of the C000 key through qem1spk3
// that openssl verifies.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <set>
#include <string>

#include "core/base/result_codes.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "testing/bytes.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/second_family_profiles.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using cardapp_test::Der;
using cardapp_test::Text;
using qem::cardsim::CardProfile;

// Tests a card whose name depends on two things, the issuer of its C000 certificate and a sub-type
// byte in a data object, and whose tokens depend on which file slots it has. Postal issues the
// certificate and builds the profile around it; Identified then writes the settings, starts the
// kernel, inserts the card and identifies it. Because Postal also stores the certificate in
// m_c000, the tests can look the key up by it. The command log shows which slots were tried, the
// card entry which of them were filled.
constexpr const char* kDp2Esign = "00A4040C0AA000000167455349474E";

// Gives the raw 20 bytes, ready to follow a DigestInfo header or to go to the verifier alone.
std::string PostalSha1(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, EVP_sha1(), nullptr);
  return std::string(reinterpret_cast<char*>(out), n);
}

class PostalCard : public cardapp_test::CardRoad {
 protected:
  std::vector<std::string> ExtraModules() const override { return {"qem2dp2.so"}; }
  // Issues a new certificate on each call, since the issuer may change, and overwrites m_c000 and
  // the files named made_dp2. They belong to the latest call, so a lookup through m_c000 has to
  // follow the profile that is on the card.
  CardProfile Postal(const std::string& issuer = "Deutsche Post Com GmbH Signtrust CA 5",
                     std::uint8_t subType = qem::cardsim::kPostalMCard) {
    m_c000 = cardapp_test::IssuedCertificate("dp2", "Erika Mustermann", issuer, "nonRepudiation");
    return qem::cardsim::PostalProfile(qem::testing::PkiDir(), m_c000,
                                       qem::testing::TempPath("made_dp2.key"), subType);
  }
  // Replaces the base version to accept a settings text, which must be written before Start.
  std::shared_ptr<CqemCardEntry> Identified(CardProfile profile, const char* settings = nullptr) {
    Settings("qem2dp2", settings);
    Start();
    Insert(std::move(profile));
    Identify();
    return Card();
  }
  std::string m_c000;
};

TEST_F(PostalCard, SlotsTheCardHasAttributeFilesAndPins) {
  const auto card = Identified(Postal());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_pCardAppModule->m_strFileName), "qem2dp2.so");
  EXPECT_EQ(Text(card->m_strApplicationText), "Signtrust MCard (Deutsche Post Com GmbH)");
  const std::string id = Text(card->m_strCardName);
  EXPECT_EQ(Text(card->m_strFolderName), id);

  // The list for card_auth.der holds two commands joined by a semicolon, the first with template
  // AA for the hash and the second with B6 for the signature. The other rows need a single
  // command, kept under signing or deciphering according to the key.
  const struct {
    std::string der, file;
    LONG kind, digest;
    const char *pins, *signMode, *decipherMode, *mseSign, *mseDecipher;
  } kKeys[] = {
      {m_c000, "00A4020C02C000", 2, 1216, "SIGG1;", "0", "", "002241B6058403800400", ""},
      {Der(qem::testing::kSignerCertDer), "00A4020C02C001", 2, 1216, "SIGG1;", "0", "",
       "002241B6058403800500", ""},
      {Der("erika_enc.der"), "00A4020C02C202", 1, 0, "GLOBAL1;", "", "1", "",
       "002241B8058403801500"},
      {Der("card_auth.der"), "00A4020C02C500", 3, 1216, "GLOBAL1;", "0", "",
       "002241AA0489021410;002241B60A84038006008903132310", ""},
  };
  // Four rows plus the two attribute certificates in CA00 and CA0A make six.
  ASSERT_EQ(card->m_keys.GetCount(), std::size(kKeys) + 2) << KernelLog();
  for (const auto& expected : kKeys) {
    SCOPED_TRACE(expected.file);
    const CqemCardKeyEntry* key = KeyOf(*card, expected.der);
    ASSERT_TRUE(key);
    EXPECT_EQ(Text(key->m_strSelectPath), expected.file);
    EXPECT_EQ(Text(key->m_strContainerName),
              Text(card->m_strAtrText) + ";" + id + ";" + expected.file);
    EXPECT_EQ(key->m_lKeyKind, expected.kind);
    EXPECT_EQ(key->m_lDefaultDigest, expected.digest);
    EXPECT_EQ(Text(key->m_strFirstUsePins), expected.pins);
    EXPECT_EQ(Text(key->m_strKind2Text), expected.signMode);
    EXPECT_EQ(Text(key->m_strKind3Text), expected.decipherMode);
    EXPECT_EQ(Text(key->m_apdus1.Text()), kDp2Esign);
    EXPECT_EQ(Text(key->m_apdus2.Text()), expected.mseSign);
    EXPECT_EQ(Text(key->m_apdus3.Text()), expected.mseDecipher);
  }
  // Each attribute certificate is expected twice, as a token found by its bytes and as a file
  // named after the card number and the slot. CA0A lies beyond CA00 with empty slots between, so a
  // search that stopped at the first gap would miss it.
  for (const char* slot : {"CA00", "CA0A"}) {
    SCOPED_TRACE(slot);
    const std::string ac = Der(std::string(slot) == "CA00" ? "erika_ac1.der" : "erika_ac2.der");
    const CqemCardKeyEntry* only = KeyOf(*card, ac);
    ASSERT_TRUE(only);
    EXPECT_EQ(Text(only->m_strSelectPath), std::string("00A4020C02") + slot);
    EXPECT_EQ(qem::testing::ReadFileOrEmpty(m_documents / "AttributeCertificates" /
                                            ("attr" + id + slot + ".cer")),
              ac);
  }
  // The 34 slots probed: C000, C001, C200 to C207, C500 to C507, CA00 to CA0F.
  std::set<std::string> probed;
  for (const auto& record : Log()) {
    // Seven bytes are the five of the header and a two-byte file id. The size is tested first,
    // which keeps the accesses to bytes 5 and 6 within the command.
    if (record.command != "Select" || record.apdu.size() != 7 ||
        record.apdu.compare(0, 5, qem::cardsim::FromHex("00A4020C02")) != 0)
      continue;
    // Without the cast a signed char would turn C0 into a negative number and the comparisons
    // below would fail.
    const unsigned high = static_cast<unsigned char>(record.apdu[5]);
    const unsigned low = static_cast<unsigned char>(record.apdu[6]);
    // Keeps the slot ranges alone, 2 + 8 + 8 + 16 = 34, so selects of other files do not count.
    if ((high == 0xC0 && low < 2) || ((high == 0xC2 || high == 0xC5) && low < 8) ||
        (high == 0xCA && low < 16))
      probed.insert(record.apdu.substr(5));
  }
  EXPECT_EQ(probed.size(), 34u);

  ASSERT_EQ(card->m_pins.GetCount(), 2u);
  const CqemPinEntry& signature = *card->m_pins.GetAt(0);
  EXPECT_EQ(Text(signature.m_strName), "SIGG1;");
  EXPECT_EQ(Text(signature.m_strDisplayName), "PIN f\xC3\xBCr qualifizierte elektronische Signatur");
  EXPECT_EQ(signature.m_lUseLimits[0], 0) << "the MCard's restrict-usage";
  EXPECT_EQ(signature.m_lUseLimits[1], 0);
  const CqemPinEntry& global = *card->m_pins.GetAt(1);
  EXPECT_EQ(Text(global.m_strName), "GLOBAL1;");
  EXPECT_EQ(Text(global.m_strPukName), "GLOBAL0;");
  EXPECT_EQ(global.m_lUseLimits[2], 0);
}

TEST_F(PostalCard, NamesAndRestrictUsageBySubTypeAndIssuer) {
  // Builds one data element of tag 9F68, a single length byte and the content. One length byte is
  // enough for the 7 and 8 bytes used here.
  const auto nineF68 = [](std::string content) {
    return qem::testing::Hex("9F 68") + std::string(1, static_cast<char>(content.size())) + content;
  };
  // The sub-type is the eighth byte of the content. With six filler bytes and 10 there are just
  // seven, so the plain card name and limit 1 result; of two full elements ending in 14 and 10 the
  // second decides, giving the MCard and limit 0. The last row has a known sub-type and is still
  // declined for its issuer.
  const struct {
    const char* label;
    std::string issuer;
    std::string cardData;  // empty: the profile's
    std::uint8_t subType;
    const char* name;  // null: declined
    LONG restrict;
  } kCases[] = {
      {"MCard 100", "Deutsche Post Com GmbH CA", "", 0x14,
       "Signtrust MCard 100 (Deutsche Post Com GmbH)", 100},
      {"seven bytes are ignored", "Deutsche Post Com GmbH CA", nineF68(std::string(6, '\1') + "\x10"),
       0, "Signtrust Card (Deutsche Post Com GmbH)", 1},
      {"the last element wins", "Deutsche Post Com GmbH CA",
       nineF68(std::string(7, '\1') + "\x14") + nineF68(std::string(7, '\1') + "\x10"), 0,
       "Signtrust MCard (Deutsche Post Com GmbH)", 0},
      {"DATEV", "DATEV eG CA 2", "", 0x10, "Signaturkarte  (Datev eG)", 0},
      {"notaries", "Bundesnotarkammer CA", "", 0x10, "Signaturkarte  (Bundesnotarkammer)", 0},
      {"another issuer", "Quillbox Other CA", "", 0x10, nullptr, 0},
  };
  bool first = true;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // Each further case needs a fresh kernel and reader; the first takes the ones from SetUp.
    if (!first) Fresh();
    first = false;
    CardProfile profile = Postal(c.issuer, c.subType);
    // An empty entry keeps the object that the profile built from subType. Otherwise the whole
    // value is replaced, so the 0 given as sub-type in those rows has no effect.
    if (!c.cardData.empty()) profile.dataObjects[0].value = c.cardData;
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card) << KernelLog();
    // Refusal leaves an entry without module, keys and PINs, and the checks below would
    // dereference a null name.
    if (!c.name) {
      EXPECT_FALSE(card->m_pCardAppModule);
      EXPECT_EQ(card->m_keys.GetCount(), 0u);
      EXPECT_EQ(card->m_pins.GetCount(), 0u);
      continue;
    }
    ASSERT_TRUE(card->m_pCardAppModule) << KernelLog();
    EXPECT_EQ(Text(card->m_strApplicationText), c.name);
    ASSERT_EQ(card->m_pins.GetCount(), 2u);
    // The limit from the table is expected in the first slot of the signature PIN, for example 100
    // for sub-type 14.
    EXPECT_EQ(card->m_pins.GetAt(0)->m_lUseLimits[0], c.restrict);
  }
}

TEST_F(PostalCard, C000SignsThroughTheCardOsModule) {
  const auto card = Identified(Postal(), "[PSO_CDS]\nTOKEN_DEFAULTALGDIGEST=SHA1\n");
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  CqemCardKeyEntry* key = KeyOf(*card, m_c000);
  ASSERT_NE(key, nullptr);
  // Confirms that the settings took effect before anything is signed, as the same key has 1216
  // without them.
  EXPECT_EQ(key->m_lDefaultDigest, 1212);
  const std::string text = "Einschreiben 2026";
  // The explicit 15 keeps the zero byte in the header from ending the string early. With the hash
  // the block is 35 bytes long.
  const std::string info =
      std::string("\x30\x21\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00\x04\x14", 15) +
      PostalSha1(text);
  std::string signature;
  EXPECT_EQ(Sign(*card, *key, std::string(qem::cardsim::kSigGPinValue), info, signature), QEM_S_OK)
      << KernelLog();
  ASSERT_FALSE(signature.empty()) << KernelLog();
  const std::string pem = qem::testing::TempPath("dp2_c000.pem");
  // Turns the issued DER certificate into PEM for the verifier. The source file comes from the
  // Postal call at the top of this test, so it matches the key on the card.
  ASSERT_EQ(qem::testing::RunCommand({"openssl", "x509", "-inform", "DER", "-in",
                                      qem::testing::TempPath("made_dp2.der"), "-out", pem})
                .exitCode,
            0);
  // The hash goes in without its header, and the digest is named separately.
  EXPECT_EQ(cardapp_test::OpensslVerify(pem, PostalSha1(text), signature, {"digest:sha1"}), "");
}

}  // namespace
