// qem2dgn2 on the simulated medisign card on STARCOS 3 ("medisign-starcos3") in the vpcd
// reader: identified through qem1spk3, named by its number without a command or by its
// signature certificate's issuer after one, its three keys and the attribute certificate (also
// written as a file), the two PINs, the default digest of the settings file, and a signature
// of the C000 key through qem1spk3 that openssl verifies.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <filesystem>
#include <string>

#include "core/base/result_codes.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/second_family_profiles.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using cardapp_test::Der;
using cardapp_test::Pki;
using cardapp_test::Text;
using qem::cardsim::CardProfile;

// Checks how a STARCOS 3 card is recognised, what its keys and PINs look like on the card entry,
// how a settings file changes the default digest, and that a key signs with the right PIN but not
// with a wrong one. Control runs through the fixture's Identified, which writes the settings,
// starts the kernel, inserts the card and identifies it, in that order. Tests that loop over
// several cards call Fresh between them. Besides the entry, the command log serves as evidence,
// since it tells whether recognition needed an extra read of the card.
constexpr const char* kDgn2Esign = "00A4040C0AA000000167455349474E";

// Returns the 20 raw digest bytes, not hex, because the result is appended to a DigestInfo header
// and also handed to the verifier as it is.
std::string Sha1Of(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, EVP_sha1(), nullptr);
  return std::string(reinterpret_cast<char*>(out), n);
}

class MedisignStarcosCard : public cardapp_test::CardRoad {
 protected:
  std::vector<std::string> ExtraModules() const override { return {"qem2dgn2.so"}; }
  void TearDown() override {
    unsetenv("LC_ALL");
    CardRoad::TearDown();
  }
  // Hides the base fixture's Identified in order to take a settings text. The settings go in
  // before Start and the card before Identify, so the running kernel finds both in place; a null
  // settings pointer is passed on as it is.
  std::shared_ptr<CqemCardEntry> Identified(CardProfile profile, const char* settings = nullptr) {
    Settings("qem2dgn2", settings);
    Start();
    Insert(std::move(profile));
    Identify();
    return Card();
  }
  // Declaring this overload hides the base's Card without arguments, which Identified returns. The
  // using declaration below brings that one back, so both can be called.
  static CardProfile Card(std::string_view number) {
    return qem::cardsim::MedisignStarcosProfile(qem::testing::PkiDir(), number);
  }
  using CardRoad::Card;
  // How often the signature certificate's EF was selected: once to register it, once more
  // when it told the card.
  std::size_t C000Selects() const {
    std::size_t n = 0;
    // The comparison adds 0 or 1. All seven command bytes must match, so selects of C200 or CA00
    // are not counted.
    for (const auto& record : Log())
      n += record.command == "Select" && record.apdu == qem::cardsim::FromHex("00A4020C02C000");
    return n;
  }
};

TEST_F(MedisignStarcosCard, KnownByNumberWithKeysAttributeCertificateAndPins) {
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  const auto card = Identified(Card(qem::cardsim::kMedisignNumber));
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_pCardAppModule->m_strFileName), "qem2dgn2.so");
  EXPECT_EQ(Text(card->m_strApplicationText), "medisignCard");
  EXPECT_EQ(Text(card->m_strFolderName), qem::cardsim::kMedisignNumber);

  const std::string id(qem::cardsim::kMedisignNumber);
  // Three rows for the keys proper; the fourth entry that the count below asks for is the
  // attribute certificate, checked after the loop.
  const struct {
    std::string der, file;
    LONG kind, digest;
    const char *pins, *signMode, *decipherMode, *mse;
  } kKeys[] = {
      {Der(qem::testing::kCardCertDer), "00A4020C02C000", 2, 1216, "SIGG1;", "0", "",
       "002241B6058403800400"},
      {Der("erika_enc.der"), "00A4020C02C200", 1, 0, "GLOBAL1;", "", "1", ""},
      {Der("card_auth.der"), "00A4020C02C500", 3, 0, "GLOBAL1;", "88", "", "002241A4058403800200"},
  };
  ASSERT_EQ(card->m_keys.GetCount(), 4u) << KernelLog();
  for (const auto& expected : kKeys) {
    SCOPED_TRACE(expected.file);
    const CqemCardKeyEntry* key = KeyOf(*card, expected.der);
    ASSERT_TRUE(key);
    EXPECT_EQ(Text(key->m_strSelectPath), expected.file);
    EXPECT_EQ(key->m_lKeyKind, expected.kind);
    EXPECT_EQ(key->m_lDefaultDigest, expected.digest);
    EXPECT_EQ(Text(key->m_strFirstUsePins), expected.pins);
    EXPECT_EQ(Text(key->m_strKind2Text), expected.signMode);
    EXPECT_EQ(Text(key->m_strKind3Text), expected.decipherMode);
    EXPECT_EQ(Text(key->m_apdus1.Text()), kDgn2Esign);
    // The container name joins the ATR, the card number and the select path with semicolons, which
    // keeps the keys of one card apart by their file.
    EXPECT_EQ(Text(key->m_strContainerName),
              Text(card->m_strAtrText) + ";" + id + ";" + expected.file);
  }
  // The commands sit in different lists by purpose: B6 marks the template for digital signatures,
  // in m_apdus2, and B8 the one for confidentiality, in m_apdus3 of the encryption key.
  EXPECT_EQ(Text(KeyOf(*card, Der(qem::testing::kCardCertDer))->m_apdus2.Text()),
            "002241B6058403800400");
  EXPECT_EQ(Text(KeyOf(*card, Der("erika_enc.der"))->m_apdus3.Text()), "002241B8058403800300");
  // An attribute certificate appears among the keys but has no container name. Its bytes are also
  // written to a file whose name joins the card number and the file id CA00.
  const CqemCardKeyEntry* attribute = KeyOf(*card, Der("erika_ac1.der"));
  ASSERT_TRUE(attribute);
  EXPECT_EQ(Text(attribute->m_strContainerName), "");
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(m_documents / "AttributeCertificates" /
                                          ("attr" + id + "CA00.cer")),
            Der("erika_ac1.der"));

  // In a restricted row the first use limit must be zero, in the other row it must not be. The PUK
  // named for GLOBAL1 is GLOBAL0, which is not itself registered, as the count of two shows.
  const struct {
    const char *key, *reference, *name, *puk;
    bool restricted;
  } kPins[] = {{"SIGG1;", "81", "SigG-PIN", "", false}, {"GLOBAL1;", "01", "globale PIN", "GLOBAL0;", true}};
  ASSERT_EQ(card->m_pins.GetCount(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const CqemPinEntry& pin = *card->m_pins.GetAt(static_cast<DWORD>(i));
    EXPECT_EQ(Text(pin.m_strName), kPins[i].key);
    EXPECT_EQ(Text(pin.m_strCardReference), kPins[i].reference);
    EXPECT_EQ(Text(pin.m_strDisplayName), kPins[i].name);
    EXPECT_EQ(Text(pin.m_strPukName), kPins[i].puk);
    EXPECT_EQ(pin.m_lFormat, 5);
    EXPECT_EQ(pin.m_lMaxLength, 12);
    EXPECT_EQ(pin.m_lUseLimits[0] == 0, kPins[i].restricted);
  }
}

TEST_F(MedisignStarcosCard, NamedByNumberWithoutACommandElseByTheIssuer) {
  // The first number is enough by itself. The other number leaves the decision to the issuer, and
  // there the spelling counts: "DGN Service GmbH CA 3" is accepted, the same words in lower case
  // are declined.
  const struct {
    std::string_view number;
    std::string issuer;  // empty: the test PKI's card.der
    const char* name;    // null: declined
    bool commandsForRecognition;
  } kCases[] = {
      {qem::cardsim::kDgnServiceNumber, "", "dgnserviceCard", false},
      {qem::cardsim::kOtherStarcosNumber, "DGN Service GmbH CA 3", "dgnserviceCard", true},
      {qem::cardsim::kOtherStarcosNumber, "dgn service gmbh CA 3", nullptr, true},
      {qem::cardsim::kOtherStarcosNumber, "", nullptr, true},
  };
  bool first = true;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.number) + " " + c.issuer);
    // A fixture serves one card, so each case after the first needs a new start; the first uses
    // what SetUp left. The exact select counts below also depend on a log that does not carry
    // over.
    if (!first) Fresh();
    first = false;
    CardProfile profile = Card(c.number);
    // Without an issuer the profile keeps its own signature certificate, which leads to a refusal
    // when the number does not settle the matter.
    if (!c.issuer.empty())
      profile.masterFile.children[1].children[0].data =
          cardapp_test::IssuedCertificate("dgn", "Erika Mustermann", c.issuer);
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card) << KernelLog();
    // A refusal still leaves a card entry, but with no module, keys or PINs on it. Leaving the
    // loop turn here also keeps the null name out of the text comparison below.
    if (!c.name) {
      EXPECT_FALSE(card->m_pCardAppModule);
      EXPECT_EQ(card->m_keys.GetCount(), 0u);
      EXPECT_EQ(card->m_pins.GetCount(), 0u);
      continue;
    }
    ASSERT_TRUE(card->m_pCardAppModule) << KernelLog();
    EXPECT_EQ(Text(card->m_strApplicationText), c.name);
    EXPECT_EQ(card->m_keys.GetCount(), 4u);
    // Reached by the accepted cases alone. A card known by its number has C000 selected once, for
    // registration; one named by its issuer has it selected twice.
    EXPECT_EQ(C000Selects(), c.commandsForRecognition ? 2u : 1u);
  }
}

TEST_F(MedisignStarcosCard, DefaultDigestOfTheSettingsFile) {
  // SHA224 and the lower-case sha256 both end at 1212, while the same key shows 1216 in the first
  // test, which passes no settings.
  const struct {
    const char* settings;
    LONG digest;
  } kCases[] = {{"[PSO_CDS]\nTOKEN_DEFAULTALGDIGEST=SHA224\n", 1212},
                {"[PSO_CDS]\nTOKEN_DEFAULTALGDIGEST=sha256\n", 1212},
                {"[PSO_CDS]\nTOKEN_DEFAULTALGDIGEST=RIPEMD160\n", 1211},
                {"[PSO_CDS]\nTOKEN_DEFAULTALGDIGEST=SHA512\n", 1218}};
  bool first = true;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.settings);
    if (!first) Fresh();
    first = false;
    // The settings are handed over anew for each case, because Identified writes them before it
    // starts the kernel.
    const auto card = Identified(Card(qem::cardsim::kMedisignNumber), c.settings);
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    const CqemCardKeyEntry* key = KeyOf(*card, Der(qem::testing::kCardCertDer));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->m_lDefaultDigest, c.digest);
  }
}

TEST_F(MedisignStarcosCard, SignatureKeySignsThroughTheCardOsModuleAndAWrongPinSignsNothing) {
  const auto card =
      Identified(Card(qem::cardsim::kMedisignNumber), "[PSO_CDS]\nTOKEN_DEFAULTALGDIGEST=SHA1\n");
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  CqemCardKeyEntry* key = KeyOf(*card, Der(qem::testing::kCardCertDer));
  ASSERT_NE(key, nullptr);
  const std::string text = "Rezept 2026";
  // The length 15 must be given, since the header contains a zero byte and a plain C string would
  // end after 12 bytes. The second byte, hex 21, is 33: the 13 header bytes that follow it plus 20
  // bytes of hash.
  const std::string info =
      std::string("\x30\x21\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00\x04\x14", 15) + Sha1Of(text);
  std::string signature;
  // The wrong PIN goes first and on the same key, so the later success also shows that one failed
  // attempt does not block it. The signature string is shared by both calls and must still be
  // empty in between.
  EXPECT_NE(Sign(*card, *key, "999999", info, signature), QEM_S_OK);
  EXPECT_TRUE(signature.empty());
  // The failure must leave its code in the log, yet the log must not contain the PIN that was
  // tried.
  EXPECT_NE(KernelLog().find("0xE1401001"), std::string::npos) << KernelLog();
  EXPECT_EQ(KernelLog().find("999999"), std::string::npos) << "no PIN bytes in the log";

  EXPECT_EQ(Sign(*card, *key, std::string(qem::cardsim::kSigGPinValue), info, signature), QEM_S_OK)
      << KernelLog();
  ASSERT_EQ(signature.size(), 256u) << KernelLog();
  // The hash is computed again from the text and passed without the header, so the header given to
  // the card has to agree with the digest named here.
  EXPECT_EQ(cardapp_test::OpensslVerify(Pki(qem::testing::kCardCert), Sha1Of(text), signature,
                                        {"digest:sha1"}),
            "");
}

}  // namespace
