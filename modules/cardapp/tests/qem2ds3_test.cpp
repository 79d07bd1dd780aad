// qem2ds3 and qem2ds2 on the simulated savings banks' card (SECCOS) in the vpcd reader: the ATR
// lists of the two modules as a table (claim, default digest and scheme by generation), the
// registration from the kernel's SigG view (names, storage name, keys, PINs with the usage
// value, the root-CA certificate), the unpersonalised card, the card without "Quorel", and a
// signature of the C000 key in mode "SECCOS" that openssl verifies.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/base/result_codes.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "testing/cardsim/card_profile.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using cardapp_test::Der;
using cardapp_test::Pki;
using cardapp_test::Text;
using qem::cardsim::CardFile;
using qem::cardsim::CardProfile;

// Two commands joined by ";": the SELECT of the application by name, and a SELECT by file
// identifier that stops after its length byte 02. Appending four hex digits such as "C000"
// completes it.
constexpr const char* kSeccosPrefix = "00A4040C06D27600006601;00A4020C02";

// Looks at the direct children of the directory and returns a reference into the tree, so an
// assignment changes the profile itself. If the file is missing the test is marked as failed and
// the directory comes back, which gives the caller something valid to refer to.
CardFile& SeccosFile(CardFile& df, std::uint16_t fid) {
  for (CardFile& child : df.children)
    if (child.fid == fid) return child;
  ADD_FAILURE() << "no file " << std::hex << fid;
  return df;
}

// Replaces the last byte of an ATR with its check byte, the XOR of what lies between the first
// byte and the last. 3B 01 02 00 loses its 00, 01 XOR 02 is 03, and the result is 3B 01 02 03. The
// input needs at least one byte, since the last is removed unasked.
std::string WithCheckByte(const std::string& hex) {
  std::string atr = qem::cardsim::FromHex(hex);
  atr.pop_back();
  unsigned char check = 0;
  for (std::size_t i = 1; i < atr.size(); ++i) check ^= static_cast<unsigned char>(atr[i]);
  return atr + static_cast<char>(check);
}

class SeccosCard : public cardapp_test::CardRoad {
 protected:
  // Both application modules are installed at first; Only then takes one away.
  std::vector<std::string> ExtraModules() const override {
    return {"qem1seccos.so", "qem1seccos.ini", "qem2ds3.so", "qem2ds2.so"};
  }
  // Only this SECCOS module in the installation (the kernel would offer qem2ds2 first).
  void Only(const std::string& module) {
    // Removing a file that is not there is no error, so this can run again on a folder that was
    // already reduced.
    for (const char* name : {"qem2ds3.so", "qem2ds2.so"})
      if (module != name) fs::remove(m_folder / name);
    // Brings back a module that an earlier call for the other name deleted; one that is still
    // there is left alone. QEM_STAGE_DIR has to be set to the folder with the modules.
    fs::copy_file(fs::path(std::getenv("QEM_STAGE_DIR")) / module, m_folder / module,
                  fs::copy_options::skip_existing);
  }
  // The card with a "Quorel" certificate (digitalSignature, keyEncipherment) in C001.
  static CardProfile Personalised() {
    // The SigG application is addressed by its place, the second child of the master file. The
    // cases further down that edit or erase it count on the same place.
    CardProfile profile = qem::cardsim::SeccosSignatureProfile(qem::testing::PkiDir());
    SeccosFile(profile.masterFile.children[1], 0xC001).data = Quorel();
    return profile;
  }
  // Issued once per run and then kept, so the bytes put on the card and the bytes a test compares
  // with are the same.
  static const std::string& Quorel() {
    static const std::string der =
        cardapp_test::IssuedCertificate("quorel", "Quorel Massensignatur 0001",
                                        "Quillbox Quorel CA", "digitalSignature,keyEncipherment");
    return der;
  }
  // Runs the fixture's own TearDown and SetUp, so several cards can follow each other within one
  // test. The calls stay paired, because gtest has done one SetUp before the test and does one
  // TearDown after it. Only stands between SetUp and Start so that the kernel starts with one of
  // the two application modules in its folder.
  std::shared_ptr<CqemCardEntry> Identified(const std::string& module, CardProfile profile) {
    TearDown();
    SetUp();
    Only(module);
    Start();
    Insert(std::move(profile));
    Identify();
    return Card();
  }
};

TEST_F(SeccosCard, AtrListsGiveClaimDigestAndScheme) {
  // The last byte of these ATRs is a filler that WithCheckByte replaces. Bytes are counted from
  // one: byte 3 is the 18 or 11, and bytes 15 to 22 are the eight before the 06 or 50 near the
  // end. Digest 1216 is SHA-256 and 1211 is RIPEMD-160. Digest and scheme of an unclaimed row are
  // not compared.
  const struct {
    const char* atr;
    const char* module;
    bool claimed;
    LONG digest;
    const char* scheme;
  } kCases[] = {
      // On every list: third generation (SHA-256 and the scheme).
      {"3BFF1800FF8131FE4565631108500000000000000000060000", "qem2ds3.so", true, 1216,
       "PKCS#1v1.5"},
      {"3BFF1800FF8131FE4565631108500000000000000000060000", "qem2ds2.so", true, 1216,
       "PKCS#1v1.5"},
      // Bytes 15 to 22 are free.
      {"3BFF1800FF8131FE4565631108501122334455667788060000", "qem2ds2.so", true, 1216,
       "PKCS#1v1.5"},
      // First generation: RIPEMD-160, no scheme.
      {"3BFF1800FF8131FE4565631106620000000000000000061300", "qem2ds3.so", true, 1211, ""},
      {"3BFF1800FF8131FE4565631106620000000000000000061300", "qem2ds2.so", true, 1211, ""},
      // Second generation: SHA-256, no scheme.
      {"3BFF1800FF8131FE4565631108660000000000000000062000", "qem2ds2.so", true, 1216, ""},
      // A third-generation row of qem2ds3 alone.
      {"3BFF1800FF8131FE4565631A02620000000000000000064100", "qem2ds3.so", true, 1216,
       "PKCS#1v1.5"},
      {"3BFF1800FF8131FE4565631A02620000000000000000064100", "qem2ds2.so", false, 0, ""},
      // Byte 3 differs: only the mask-B row takes it.
      {"3BFF1100FF8131FE4565631901500000000000000000501200", "qem2ds3.so", true, 1216, ""},
      {"3BFF1100FF8131FE4565631108500000000000000000060000", "qem2ds3.so", false, 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.module) + " " + c.atr);
    // The files are the same in each case and just the ATR changes, so the claim can be put down
    // to the ATR. The personalised card is needed here, since a card whose second certificate
    // lacks "Quorel" is declined whatever its ATR.
    CardProfile profile = Personalised();
    profile.atr = WithCheckByte(c.atr);
    const auto card = Identified(c.module, std::move(profile));
    ASSERT_TRUE(card) << KernelLog();
    EXPECT_EQ(card->m_pCardAppModule != nullptr, c.claimed) << KernelLog();
    if (!c.claimed) {
      EXPECT_EQ(card->m_keys.GetCount(), 0u);
      continue;
    }
    // The completed SELECT path finds the signature key's entry; digest and scheme are checked on
    // this key alone.
    const CqemCardKeyEntry* key = ByPath(*card, std::string(kSeccosPrefix) + "C000");
    ASSERT_TRUE(key) << KernelLog();
    EXPECT_EQ(key->m_lDefaultDigest, c.digest);
    EXPECT_EQ(Text(key->m_strSignatureScheme), c.scheme);
  }
}

TEST_F(SeccosCard, RegistersNamesKeysPinsAndTheRootCertificate) {
  const auto card = Identified("qem2ds2.so", Personalised());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_strApplicationText),
            "SparkassenCard / GeldKarte mit elektronischer Signaturfunktion (SECCOS)");
  EXPECT_EQ(Text(card->m_strFolderName), "9012345678") << "characters 9 to 18 of 20";

  // The entries are read by index from here on, so their order is part of what is tested: C000,
  // C001, the authentication certificate and last the root certificate.
  ASSERT_EQ(card->m_keys.GetCount(), 4u) << KernelLog();
  const CqemCardKeyEntry& signature = *card->m_keys.GetAt(0);
  EXPECT_EQ(Text(signature.m_certificate.m_der), Der(qem::testing::kCardCertDer));
  EXPECT_EQ(Text(signature.m_strSelectPath), std::string(kSeccosPrefix) + "C000");
  EXPECT_EQ(signature.m_lKeyKind, 2);
  EXPECT_EQ(signature.m_lCertificateMark, 3);
  // This is the mode name the signature test at the end of the file relies on; the authentication
  // key has its mode "PI1" in the other text, m_strKind3Text.
  EXPECT_EQ(Text(signature.m_strKind2Text), "SECCOS");
  EXPECT_EQ(Text(signature.m_strFirstUsePins), "SIGG;");
  EXPECT_EQ(
      Text(signature.m_strContainerName),
      Text(card->m_strAtrText) + ";" + Text(card->m_strCardName) + ";" + kSeccosPrefix + "C000");
  // C001: another path than C000 and C500, so certificate, file and container only.
  const CqemCardKeyEntry& quorel = *card->m_keys.GetAt(1);
  EXPECT_EQ(Text(quorel.m_certificate.m_der), Quorel());
  EXPECT_EQ(Text(quorel.m_strSelectPath), std::string(kSeccosPrefix) + "C001");
  EXPECT_EQ(quorel.m_lKeyKind, 0);
  EXPECT_EQ(
      Text(quorel.m_strContainerName),
      Text(card->m_strAtrText) + ";" + Text(card->m_strCardName) + ";" + kSeccosPrefix + "C001");
  const CqemCardKeyEntry& second = *card->m_keys.GetAt(2);
  EXPECT_EQ(Text(second.m_certificate.m_der), Der("card_auth.der"));
  // Kind 3 with the mark 0x31100 and the card's own PIN "03;", where the signature key has kind 2,
  // mark 3 and "SIGG;".
  EXPECT_EQ(second.m_lKeyKind, 3);
  EXPECT_EQ(second.m_lCertificateMark, 0x31100);
  EXPECT_EQ(Text(second.m_strFirstUsePins), "03;");
  EXPECT_EQ(Text(second.m_strKind3Text), "PI1");
  const CqemCardKeyEntry& root = *card->m_keys.GetAt(3);
  EXPECT_EQ(Text(root.m_certificate.m_der), Der(qem::testing::kRootRsaCertDer));
  EXPECT_EQ(root.m_lKeyKind, 0);

  ASSERT_EQ(card->m_pins.GetCount(), 2u);
  // use0 and use1 are the first two entries of m_lUseLimits. The signature PIN has 1 there, the
  // card PIN 255 and then 0; the third entry is 0 for both and is checked apart from the table.
  const struct {
    const char *key, *reference, *name;
    LONG format, maxLength, use0, use1;
  } kPins[] = {{"SIGG;", "81", "Signatur-PIN", 5, 12, 1, 1},
               {"03;", "03", "PIN (CSA-Passwort)", 1, 8, 255, 0}};
  for (std::size_t i = 0; i < std::size(kPins); ++i) {
    SCOPED_TRACE(kPins[i].key);
    const CqemPinEntry& pin = *card->m_pins.GetAt(static_cast<DWORD>(i));
    EXPECT_EQ(Text(pin.m_strName), kPins[i].key);
    EXPECT_EQ(Text(pin.m_strCardReference), kPins[i].reference);
    EXPECT_EQ(Text(pin.m_strDisplayName), kPins[i].name);
    EXPECT_EQ(pin.m_lFormat, kPins[i].format);
    EXPECT_EQ(pin.m_lMaxLength, kPins[i].maxLength);
    EXPECT_EQ(pin.m_lUseLimits[0], kPins[i].use0);
    EXPECT_EQ(pin.m_lUseLimits[1], kPins[i].use1);
    EXPECT_EQ(pin.m_lUseLimits[2], 0) << "the decryption scope's limit";
  }
}

TEST_F(SeccosCard, UsageZeroUnpersonalisedAndForeignCards) {
  {
    SCOPED_TRACE("usage 0: the mass-signature card");
    CardProfile profile = Personalised();
    CardFile& directory = SeccosFile(profile.masterFile.children[1], 0x1F00);
    // Swaps two bytes for two, so the lengths stored around them still hold. If the pattern were
    // missing, find would return npos and replace would throw, so the case cannot pass on an
    // unchanged card. 80 11 stands for a limit of 1 in the registration test; 80 10 must give 0.
    directory.data.replace(directory.data.find(std::string("\x80\x11", 2)), 2,
                           std::string("\x80\x10", 2));
    const auto card = Identified("qem2ds3.so", std::move(profile));
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    EXPECT_EQ(Text(card->m_strApplicationText), "Quorel Massensignaturkarte");
    ASSERT_GE(card->m_pins.GetCount(), 1u);
    EXPECT_EQ(card->m_pins.GetAt(0)->m_lUseLimits[0], 0);
  }
  {
    SCOPED_TRACE("no usage template: one signature per PIN entry, not 255");
    CardProfile profile = Personalised();
    CardFile& directory = SeccosFile(profile.masterFile.children[1], 0x1F00);
    // The explicit length 5 matters: the new bytes end in a zero, and without the length the
    // string would stop before it, one byte short. The search starts with the tag 5F 2F to hit
    // this very element.
    directory.data.replace(directory.data.find(std::string("\x5F\x2F\x02\x80\x11", 5)), 5,
                           std::string("\x5F\x2F\x02\x80\x00", 5));
    const auto card = Identified("qem2ds3.so", std::move(profile));
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    ASSERT_GE(card->m_pins.GetCount(), 1u);
    EXPECT_EQ(card->m_pins.GetAt(0)->m_lUseLimits[0], 1);
  }
  {
    SCOPED_TRACE("no SigG certificates: the names only");
    CardProfile profile = Personalised();
    // Erasing has to follow Personalised, which writes its certificate into this same child.
    profile.masterFile.children.erase(profile.masterFile.children.begin() + 1);
    const auto card = Identified("qem2ds3.so", std::move(profile));
    // Without the SigG application the card is still claimed and named, but gets no keys or PINs.
    // The next case ends with empty lists too, but there the module declines the card and leaves
    // its name empty.
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    EXPECT_EQ(Text(card->m_strApplicationText),
              "Unpersonalisierte Signaturkarte (Karte ohne Zertifikate)");
    EXPECT_EQ(Text(card->m_strFolderName), "9012345678");
    EXPECT_EQ(card->m_keys.GetCount(), 0u);
    EXPECT_EQ(card->m_pins.GetCount(), 0u);
  }
  {
    SCOPED_TRACE("a second certificate without \"Quorel\": not claimed, nothing registered");
    // The profile is used as it comes, without the certificate that Personalised puts into C001.
    const auto card =
        Identified("qem2ds3.so", qem::cardsim::SeccosSignatureProfile(qem::testing::PkiDir()));
    ASSERT_TRUE(card) << KernelLog();
    EXPECT_FALSE(card->m_pCardAppModule);
    EXPECT_EQ(card->m_keys.GetCount(), 0u);
    EXPECT_EQ(Text(card->m_strApplicationText), "");
  }
}

TEST_F(SeccosCard, SignatureKeySignsInModeSeccos) {
  const auto card = Identified("qem2ds3.so", Personalised());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  // Looked up by certificate, because Sign needs the entry itself and not a constant view of it.
  CqemCardKeyEntry* key = KeyOf(*card, Der(qem::testing::kCardCertDer));
  ASSERT_NE(key, nullptr);
  const std::string text = "Kontoauszug 12/2026";
  std::string signature;
  // The card gets the hash wrapped in a DigestInfo. The check below hashes the same text again and
  // hands openssl the bare digest, so a wrong wrapping would make the verification fail.
  EXPECT_EQ(Sign(*card, *key, std::string(qem::cardsim::kSigGPinValue),
                 cardapp_test::DigestInfo(text), signature),
            QEM_S_OK)
      << KernelLog();
  // 256 bytes is what a 2048-bit RSA key produces. It stops the test here, as openssl could say
  // nothing useful about a signature of another length.
  ASSERT_EQ(signature.size(), 256u) << KernelLog();
  EXPECT_EQ(cardapp_test::OpensslVerify(Pki(qem::testing::kCardCert), cardapp_test::Sha256(text),
                                        signature, {"digest:sha256"}),
            "");
}

}  // namespace
