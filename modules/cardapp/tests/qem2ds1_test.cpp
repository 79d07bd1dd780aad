// qem2ds1 on the simulated Quorel signature card on STARCOS 2.3 ("spk23-p15") in the vpcd
// reader: identified through qem1spk23, the kernel's PKCS#15 view turned into the card's name,
// PINs and tokens (key data by key usage), a signature of the nonRepudiation key through
// qem1spk23 that openssl verifies; the labels it declines.
#include <gtest/gtest.h>

#include <algorithm>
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

// SELECT by name: 0C counts the twelve bytes of the name, whose last seven are the ASCII letters
// "PKCS-15". The registration test expects this command twice over: as the preparation of the PINs
// and as the first part of the key paths.
constexpr const char* kDs1Select = "00A4040C0CA000000063504B43532D3135";

class QuorelCard : public cardapp_test::CardRoad {
 protected:
  std::vector<std::string> ExtraModules() const override {
    return {"qem1spk23.so", "qem2ds1.so"};
  }
  static Pkcs15Tables Tables() { return qem::cardsim::QuorelTables(qem::testing::PkiDir()); }
  // The tables go into the profile when the card is inserted, so a test has to change them before
  // this call; a later change no longer reaches the card. Start comes first because the card is
  // put in front of a running kernel. The result may be null, which the tests check before they
  // use it.
  std::shared_ptr<CqemCardEntry> Identified(const Pkcs15Tables& tables) {
    Start();
    Insert(qem::cardsim::QuorelProfile(qem::testing::PkiDir(), tables));
    Identify();
    return Card();
  }
};

TEST_F(QuorelCard, RegistersPinsAndKeysByKeyUsage) {
  Pkcs15Tables tables = Tables();
  // The authentication certificate's slot holds one for signing and enciphering.
  tables.certificates[1].data = cardapp_test::IssuedCertificate(
      "ds1both", "Karla Kartenfrau", "Quillbox Test CA", "digitalSignature,keyEncipherment");
  // A reference with a leading zero byte still ends in 82.
  tables.pins[0].reference = std::string("\x00\x82", 2);
  const auto card = Identified(tables);
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_pCardAppModule->m_strFileName), "qem2ds1.so");
  EXPECT_EQ(Text(card->m_strApplicationText), qem::cardsim::kQuorelLabel);

  // "puk" names another row by its key: the PIN "01;" is unblocked with "02;". The number starts
  // with the last reference byte in decimal, so 0082 gives 130 and 83 gives 131, while the
  // reference itself keeps its leading zero. The one PIN with a PUK has 15 as functions, which is
  // the 7 of the others plus bit 8.
  const struct {
    const char *key, *reference, *name, *puk, *number;
    DWORD functions;
  } kPins[] = {{"01;", "0082", "Signatur-PIN", "02;", "130_8_0", 15},
               {"02;", "83", "PUK", "", "131_8_0", 7},
               {"03;", "81", "Karten-PIN", "", "", 7}};
  // This has to be an ASSERT: the loop below indexes the list by the table's size and would
  // otherwise run past a shorter list.
  ASSERT_EQ(card->m_pins.GetCount(), std::size(kPins));
  for (std::size_t i = 0; i < std::size(kPins); ++i) {
    SCOPED_TRACE(kPins[i].key);
    const CqemPinEntry& pin = *card->m_pins.GetAt(static_cast<DWORD>(i));
    EXPECT_EQ(Text(pin.m_strName), kPins[i].key);
    EXPECT_EQ(Text(pin.m_strCardReference), kPins[i].reference);
    EXPECT_EQ(Text(pin.m_strDisplayName), kPins[i].name);
    EXPECT_EQ(Text(pin.m_strPukName), kPins[i].puk);
    EXPECT_EQ(Text(pin.m_strReferenceId), kPins[i].number);
    EXPECT_EQ(pin.m_dwPinFunctions, kPins[i].functions);
    EXPECT_EQ(Text(pin.m_preparation.Text()), kDs1Select);
  }

  // The last file identifier is left one digit short; the row's "file" completes it, so "1" gives
  // 4411, "2" gives 4412 and "3" gives 4413.
  const std::string path = std::string(kDs1Select) + ";3F005015441";
  // The kind agrees with the commands of a row: 2 has signing commands, 1 has deciphering commands
  // and 3 has both. In the MSE commands tag 84 carries the key reference and tag 80 the algorithm,
  // so 84 01 84 80 01 02 is key 84 with algorithm 02 and fills the stated length of 06. The last
  // row sets the key reference alone, hence length 03.
  const struct {
    std::string der;
    LONG kind, flags;
    const char *file, *pins, *mseSign, *auth, *mseDecipher, *decipher;
  } kKeys[] = {
      {Der(qem::testing::kCardCertDer), 2, 3, "1", "01;", "002241A4068401848001 02", "00881000", "", ""},
      {tables.certificates[1].data, 3, 0x31100, "2", "01;", "002241A4068401858001 02", "00881000",
       "002241B8068401858001 02", "002A8086"},
      {Der("erika_enc.der"), 1, 0, "3", "03;", "", "", "002281B8038401 86", "002A8086"},
  };
  ASSERT_EQ(card->m_keys.GetCount(), 6u) << "three keys, one without, trusted and useful";
  for (const auto& expected : kKeys) {
    SCOPED_TRACE(expected.file);
    // Entries are looked up by certificate, so this test does not depend on the order in which
    // they were registered.
    const CqemCardKeyEntry* key = KeyOf(*card, expected.der);
    ASSERT_TRUE(key);
    // The blanks in the table are there for the reader. "002281B8038401 86" becomes
    // "002281B803840186" before the comparison; the registered text is not squeezed, so a blank in
    // it would fail.
    const auto squeeze = [](std::string s) {
      s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
      return s;
    };
    EXPECT_EQ(key->m_lKeyKind, expected.kind);
    EXPECT_EQ(key->m_lCertificateMark, expected.flags);
    EXPECT_EQ(Text(key->m_strSelectPath), path + expected.file);
    EXPECT_EQ(Text(key->m_strContainerName), Text(card->m_strAtrText) + ";" +
                                                 Text(card->m_strCardName) + ";" + path +
                                                 expected.file);
    EXPECT_EQ(Text(key->m_strFirstUsePins), expected.pins);
    EXPECT_EQ(Text(key->m_apdus2.Text()), squeeze(expected.mseSign));
    EXPECT_EQ(Text(key->m_strText2), expected.auth);
    EXPECT_EQ(Text(key->m_apdus3.Text()), squeeze(expected.mseDecipher));
    EXPECT_EQ(Text(key->m_strPsoHeader), expected.decipher);
  }
  // These are the other three of the six entries. They have a certificate but no key, which shows
  // as kind 0 and an empty container name.
  for (const std::string& der :
       {Der("max.der"), Der(qem::testing::kIntermediateCertDer), Der(qem::testing::kRootRsaCertDer)}) {
    const CqemCardKeyEntry* other = KeyOf(*card, der);
    ASSERT_TRUE(other);
    EXPECT_EQ(Text(other->m_strContainerName), "");
    EXPECT_EQ(other->m_lKeyKind, 0);
  }
}

TEST_F(QuorelCard, LabelsItTakesAndDeclines) {
  // The last row has the same word as the first, but at the end of the label and in capitals, and
  // is declined. Its flagsOfBoth is never compared, because the loop leaves a declined card early.
  const struct {
    const char* label;
    bool claimed;
    LONG flagsOfBoth;
  } kLabels[] = {{"secude card", true, 0}, {"RMA Karte", true, 0}, {"Karte SECUDE", false, 0}};
  bool first = true;
  for (const auto& c : kLabels) {
    SCOPED_TRACE(c.label);
    // The first case uses the kernel the fixture has just set up; the later ones need a new one
    // before their card goes in.
    if (!first) Fresh();
    first = false;
    Pkcs15Tables tables = Tables();
    tables.label = c.label;
    tables.certificates[1].data = cardapp_test::IssuedCertificate(
        "ds1both", "Karla Kartenfrau", "Quillbox Test CA", "digitalSignature,keyEncipherment");
    const auto card = Identified(tables);
    ASSERT_TRUE(card) << KernelLog();
    EXPECT_EQ(card->m_pCardAppModule != nullptr, c.claimed);
    // A declined card is still identified and has an entry, but no application module, keys or
    // PINs. The key lookup below would find nothing, hence the continue.
    if (!c.claimed) {
      EXPECT_EQ(card->m_keys.GetCount(), 0u);
      EXPECT_EQ(card->m_pins.GetCount(), 0u);
      continue;
    }
    const CqemCardKeyEntry* both = KeyOf(*card, tables.certificates[1].data);
    ASSERT_TRUE(both);
    // The kind comes from the key usage and stays 3 whatever the label; the registration test
    // finds 0x31100 as the mark of such a certificate, here it is 0.
    EXPECT_EQ(both->m_lKeyKind, 3);
    EXPECT_EQ(both->m_lCertificateMark, c.flagsOfBoth) << "flags only on the Quorel label";
  }
}

TEST_F(QuorelCard, NonRepudiationKeySignsThroughTheCardOsModule) {
  const auto card = Identified(Tables());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  CqemCardKeyEntry* key = KeyOf(*card, Der(qem::testing::kCardCertDer));
  ASSERT_NE(key, nullptr);
  std::string signature;
  // The wrong PIN goes first, while the signature is still empty, so the next check can tell that
  // a refused attempt leaves no output behind. The right PIN must then still work on the same
  // card.
  EXPECT_NE(Sign(*card, *key, "999999", cardapp_test::DigestInfo("x"), signature), QEM_S_OK);
  EXPECT_TRUE(signature.empty());
  EXPECT_EQ(KernelLog().find("999999"), std::string::npos) << "no PIN bytes in the log";

  const std::string text = "Vergabeakte 12";
  EXPECT_EQ(Sign(*card, *key, std::string(qem::cardsim::kSigGPinValue),
                 cardapp_test::DigestInfo(text), signature),
            QEM_S_OK)
      << KernelLog();
  ASSERT_EQ(signature.size(), 256u) << KernelLog();
  // Sign gets the DigestInfo around the hash, the verifier the bare SHA-256 of the same text. An
  // empty result means that openssl accepted the signature.
  EXPECT_EQ(cardapp_test::OpensslVerify(Pki(qem::testing::kCardCert), cardapp_test::Sha256(text),
                                        signature, {"digest:sha256"}),
            "");
  // One matching record is enough. It ties the signature to the INTERNAL AUTHENTICATE command, the
  // 0088 the key was registered with, and not to another signing command.
  bool authenticated = false;
  for (const auto& record : Log()) authenticated = authenticated || record.command == "InternalAuthenticate";
  EXPECT_TRUE(authenticated);
}

}  // namespace
