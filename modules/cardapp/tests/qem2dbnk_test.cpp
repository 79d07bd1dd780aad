// qem2dbnk on the notaries' card in the vpcd reader: identified through qem1spk35, its keys,
// certificates and PINs registered on the kernel's card entry, the variants of its option and
// settings file, and a signature with the registered key that openssl verifies.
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

// The same number is expected as card name, as folder name, as the middle part of the container
// names and in the attribute certificate's file name.
constexpr const char* kCardId = "8949000000123456789";  // EF 2F02 as qem1spk35 cuts it

// Looks at the direct children only, so a file inside a DF takes two calls, one for the DF and one
// for the file. The pointer leads into df.children and is good only while that vector is
// unchanged. A missing id gives nullptr; the callers below dereference at once, so they must ask
// for ids the profile has.
CardFile* Find(CardFile& df, std::uint16_t fid) {
  for (CardFile& child : df.children)
    if (child.fid == fid) return &child;
  return nullptr;
}

class NotaryCard : public cardapp_test::CardRoad {
 protected:
  CardProfile Notary() { return qem::cardsim::NotaryProfile(qem::testing::PkiDir()); }

  // Starts, inserts the card and identifies it; the card entry.

  static int Kind(const CqemCardEntry& card, LONG kind) {
    int n = 0;
    // The comparison counts as 1 or 0, so n ends as the number of entries of that kind; the full
    // card of the first test gives 2 for kind 2.
    for (DWORD i = 0; i < card.m_keys.GetCount(); ++i)
      n += card.m_keys.GetAt(i)->m_lKeyKind == kind;
    return n;
  }
};

TEST_F(NotaryCard, RegistersItsKeysCertificatesAndPins) {
  const auto card = Identified(Notary());
  ASSERT_TRUE(card) << KernelLog();
  ASSERT_TRUE(card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_pCardAppModule->m_strFileName), "qem2dbnk.so");
  EXPECT_EQ(Text(card->m_strApplicationText), "Signaturkarte der Bundesnotarkammer");
  EXPECT_EQ(Text(card->m_strCardName), kCardId);
  EXPECT_EQ(Text(card->m_strFolderName), kCardId);

  // ESIGN's two signature keys, the attribute certificate, C011 and C012, the second
  // application's key and its further certificate, in that order.
  const struct {
    const char* what;
    // Left empty for C013, whose bytes do not come from a PKI file; the loop then skips the
    // comparison, and the certificate is checked against the card profile at the end of the test.
    std::string der;
    LONG kind;
    const char* pins;
    // The command that selects the certificate file: in 00A4020C02C001, P1 02 selects an EF under
    // the current DF, 0C asks for no response data, and the two bytes at the end are the file id
    // C001.
    const char* certFile;
    LONG flags;
  } kKeys[] = {
      {"C001", Der(qem::testing::kCardCertDer), 2, "PIN.CH.DS;", "00A4020C02C001", 0},
      {"C002", Der(qem::testing::kSignerCertDer), 2, "PIN.CH.DS;", "00A4020C02C002", 0},
      {"C013", {}, 0, "", "", 0},
      {"C011", Der(qem::testing::kIntermediateCertDer), 0, "", "", 0},
      {"C012", Der(qem::testing::kRootRsaCertDer), 0, "", "", 0},
      {"C003", Der(qem::testing::kRevokedSignerCertDer), 3, "PIN.CH;", "00A4020C02C003", 0x31100},
      {"second C001", Der(qem::testing::kTsaCertDer), 0, "", "", 0},
  };
  // Must stop the test on a mismatch, because the loop reads the entries by index and the order of
  // the table is part of what is checked.
  ASSERT_EQ(card->m_keys.GetCount(), std::size(kKeys)) << KernelLog();
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    const auto& expected = kKeys[i];
    SCOPED_TRACE(expected.what);
    const CqemCardKeyEntry& key = *card->m_keys.GetAt(static_cast<DWORD>(i));
    if (!expected.der.empty()) {
      EXPECT_EQ(Text(key.m_certificate.m_der), expected.der);
    }
    EXPECT_EQ(key.m_lKeyKind, expected.kind);
    EXPECT_EQ(Text(key.m_strFirstUsePins), expected.pins);
    EXPECT_EQ(Text(key.m_strSecondUsePins), expected.pins);
    EXPECT_EQ(Text(key.m_strSelectPath), expected.certFile);
    EXPECT_EQ(key.m_lCertificateMark, expected.flags);
    // Entries of kind 0 carry a certificate but no PIN and no select path, so the digest and the
    // container name are checked for the others only.
    if (expected.kind) {
      // Without a settings file: SHA-256, PKCS#1 v1.5 and no signing mode.
      EXPECT_EQ(key.m_lDefaultDigest, 1216);
      EXPECT_EQ(Text(key.m_strKind2Text), "");
      EXPECT_EQ(Text(key.m_strContainerName),
                Text(card->m_strAtrText) + ";" + kCardId + ";" + expected.certFile);
    }
    if (expected.kind == 2) {
      EXPECT_EQ(Text(key.m_strSignatureScheme), "PKCS#1v1.5");
    }
  }

  ASSERT_EQ(card->m_pins.GetCount(), 2u);
  const struct {
    const char* key;
    const char* reference;
    const char* name;
    // The first four bytes of the VERIFY command; the last one is the PIN reference sent to the
    // card. For PIN.CH it is 01 although the reference text is 06, so neither value can be derived
    // from the other.
    const char* verify;
    LONG use;
  } kPins[] = {
      {"PIN.CH.DS;", "81", "PIN f\xC3\xBCr qualifizierte elektronische Signatur",
       "\x00\x20\x00\x81", 99},
      {"PIN.CH;", "06", "PIN f\xC3\xBCr Verschl\xC3\xBCsselung und Authentisierung",
       "\x00\x20\x00\x01", 0},
  };
  for (std::size_t i = 0; i < std::size(kPins); ++i) {
    SCOPED_TRACE(kPins[i].key);
    const CqemPinEntry& pin = *card->m_pins.GetAt(static_cast<DWORD>(i));
    EXPECT_EQ(Text(pin.m_strName), kPins[i].key);
    EXPECT_EQ(Text(pin.m_strCardReference), kPins[i].reference);
    EXPECT_EQ(Text(pin.m_strDisplayName), kPins[i].name);
    // The length 4 is needed because the header begins with a zero byte; without it the expected
    // string would be empty.
    EXPECT_EQ(Text(pin.m_strVerifyHeader), std::string(kPins[i].verify, 4));
    EXPECT_EQ(pin.m_lFormat, 5);
    EXPECT_EQ(pin.m_dwPinFunctions, 7u);
    EXPECT_EQ(pin.m_lMinLength, 6);
    EXPECT_EQ(pin.m_lMaxLength, 12);
    EXPECT_EQ(pin.m_lUseLimits[0], kPins[i].use);
  }

  // The kernel's certificate file of the first key, and the attribute certificate's file.
  const fs::path stored = fs::path(m_data) / "SmartCards" / kCardId / "00A4020C02C001.cer";
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(stored), Der(qem::testing::kCardCertDer)) << stored;
  // The profile that was inserted is gone, so a second one is built to read the attribute
  // certificate from; this relies on Notary() giving the same bytes each time.
  CardProfile profile = Notary();
  const std::string attribute = Find(*Find(profile.masterFile, 0x1F01), 0xC013)->data;
  // The name is made of attr, the card number and the file id, here
  // attr8949000000123456789C013.cer.
  const fs::path written =
      m_documents / "AttributeCertificates" / (std::string("attr") + kCardId + "C013.cer");
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(written), attribute) << written;
  // Index 2 is the C013 row of the table, whose bytes the loop did not compare.
  EXPECT_EQ(Text(card->m_keys.GetAt(2)->m_certificate.m_der), attribute);
  for (const auto& entry : fs::directory_iterator(m_documents / "AttributeCertificates"))
    EXPECT_EQ(entry.path().extension(), ".cer") << "no temporary file left: " << entry.path();
}

TEST_F(NotaryCard, VariantsOfOptionSettingsAndCard) {
  // Each case its own card in a fresh kernel: a card the kernel knows is not offered again.
  const auto cardOf = [this](CardProfile profile) {
    // Called by hand between cases. gtest has already run SetUp once and will run TearDown once at
    // the end, so this order keeps the two in pairs. The first case needs no reset, as it uses the
    // fixture as gtest set it up.
    TearDown();
    SetUp();
    return profile;
  };
  {
    SCOPED_TRACE("option 0x14 = 1: the signature certificates only");
    SelectionOption(1);
    const auto card = Identified(Notary());
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    // Of the seven entries of the full card just C001 and C002 remain, while both PINs are still
    // registered.
    EXPECT_EQ(card->m_keys.GetCount(), 2u);
    EXPECT_EQ(Kind(*card, 2), 2);
    EXPECT_EQ(card->m_pins.GetCount(), 2u);
    EXPECT_FALSE(fs::exists(m_documents / "AttributeCertificates"));
  }
  {
    SCOPED_TRACE("an empty settings file: PSS");
    // The reset in cardOf has to come before Settings, so that the file is written for the fresh
    // kernel and not for the one being torn down.
    CardProfile profile = cardOf(Notary());
    Settings("qem2dbnk", "");
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card && card->m_keys.GetCount() > 0) << KernelLog();
    const CqemCardKeyEntry& key = *card->m_keys.GetAt(0);
    // An empty file is not the same as none: without the file the first test gets PKCS#1v1.5 and
    // an empty signing mode, with it both texts become PKCS#1-PSS. The default digest stays 1216.
    EXPECT_EQ(Text(key.m_strSignatureScheme), "PKCS#1-PSS");
    EXPECT_EQ(Text(key.m_strKind2Text), "PKCS#1-PSS");
    EXPECT_EQ(key.m_lDefaultDigest, 1216);
  }
  {
    SCOPED_TRACE("EF C002 holding C001's certificate: one signature token");
    CardProfile profile = cardOf(Notary());
    CardFile& esign = *Find(profile.masterFile, 0x1F01);
    // Both files now hold the same bytes, so the second is a duplicate and the count of kind 2
    // drops from 2 to 1.
    Find(esign, 0xC002)->data = Find(esign, 0xC001)->data;
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    EXPECT_EQ(Kind(*card, 2), 1);
  }
  {
    SCOPED_TRACE("9F67 beginning otherwise: not claimed");
    CardProfile profile = cardOf(Notary());
    // Replaces the value of the profile's first data object, the one the module probes for; the
    // rest of the card stays as it was.
    profile.dataObjects[0].value = qem::cardsim::FromHex("02 00 00 08 00 01");
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card) << KernelLog();
    EXPECT_FALSE(card->m_pCardAppModule);
    EXPECT_EQ(card->m_keys.GetCount(), 0u);
    // Both flags are needed: without probed, a module that never ran would also leave selected
    // false and pass.
    bool probed = false, selected = false;
    for (const auto& record : Log()) {
      // Each flag keeps its value once set, so one matching command anywhere in the log is enough.
      probed = probed || qem::cardsim::ToHex(record.apdu) == "A0CA9F6700";
      selected = selected || qem::cardsim::ToHex(record.apdu) == "00A4040C0AA000000167455349474E";
    }
    EXPECT_TRUE(probed);
    EXPECT_FALSE(selected) << "nothing read after the probe";
  }
}

TEST_F(NotaryCard, RegisteredKeySignsADigestInfoThatOpensslVerifies) {
  for (const bool pss : {false, true}) {
    SCOPED_TRACE(pss ? "PSS (an empty settings file)" : "PKCS#1 v1.5 (no settings file)");
    // The first round runs on the fixture as gtest set it up; the second needs a fresh kernel, as
    // the card is already known, and the settings file has to be there before the card is
    // identified.
    if (pss) {
      TearDown();
      SetUp();
      Settings("qem2dbnk", "");
    }
    const auto card = Identified(Notary());
    ASSERT_TRUE(card) << KernelLog();
    CqemCardKeyEntry* key = KeyOf(*card, Der(qem::testing::kCardCertDer));
    ASSERT_NE(key, nullptr) << KernelLog();

    const std::string text = "Urkunde Nr. 17/2026";
    std::string signature;
    // The key is given a whole DigestInfo in both rounds, whereas the verification below takes the
    // bare SHA-256 hash of the same text.
    EXPECT_EQ(Sign(*card, *key, "123456", cardapp_test::DigestInfo(text), signature), QEM_S_OK)
        << KernelLog();
    // 256 bytes is the signature length of a 2048-bit RSA key.
    ASSERT_EQ(signature.size(), 256u) << KernelLog();
    std::vector<std::string> options = {"digest:sha256"};
    // PKCS#1 v1.5 is openssl's default padding for RSA, so only PSS has to be named.
    if (pss) options.push_back("rsa_padding_mode:pss");
    EXPECT_EQ(cardapp_test::OpensslVerify(Pki(qem::testing::kCardCert), cardapp_test::Sha256(text),
                                          signature, options),
              "");
  }
}

TEST_F(NotaryCard, AWrongPinGivesNoSignature) {
  const auto card = Identified(Notary());
  ASSERT_TRUE(card) << KernelLog();
  CqemCardKeyEntry* key = KeyOf(*card, Der(qem::testing::kCardCertDer));
  ASSERT_NE(key, nullptr) << KernelLog();
  // The wrong PIN's verification fails with 0xE1401001; asked again, the prompt cancels.
  std::string signature;
  // The caller sees the code of the cancelled prompt, not that of the wrong PIN. The latter shows
  // up only in the kernel log, which is why the log is searched as well.
  EXPECT_EQ(Sign(*card, *key, "999999", cardapp_test::DigestInfo("x"), signature), 0xE100FFF5u)
      << KernelLog();
  EXPECT_TRUE(signature.empty());
  EXPECT_NE(KernelLog().find("VerifyPin, rv == 0xE1401001"), std::string::npos) << KernelLog();
  // The trailing underscore is there because signed is a keyword.
  bool wrong = false, signed_ = false;
  for (const auto& record : Log()) {
    // In a status word 63Cx the last digit is the number of tries left, so 63C2 means that one
    // attempt was used and two remain.
    wrong = wrong || (record.command == "Verify" && record.sw == 0x63C2);
    signed_ = signed_ || record.command == "PerformSecurityOperation";
  }
  EXPECT_TRUE(wrong) << "63C2 after the wrong PIN";
  // An empty signature alone would not show whether the card had been asked to sign; the command
  // log does.
  EXPECT_FALSE(signed_);
}

}  // namespace
