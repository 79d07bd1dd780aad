// qem2dv on the simulated DATEV card (TCOS 2) in the vpcd reader: identified through the TCOS 2
// stand-in, DF02's keys and the SigG application's, the storage name from the C500
// certificate's serialNumber (made safe as a folder name), the variants without DF02 and
// without the SigG application, and signatures of C500 (the kernel's type "2") and C000 (type
// "0") that openssl verifies.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/base/result_codes.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "testing/cardsim/second_family_profiles.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using cardapp_test::Der;
using cardapp_test::Pki;
using cardapp_test::Text;
using qem::cardsim::CardProfile;

// SELECT by path from the master file with the two bytes DF02 and a final 00 for the expected
// length. The file paths of DF02's keys begin with this same command.
constexpr const char* kDvDf02 = "00A4080002DF0200";

// The card is built from the certificate and key that MakeC500 leaves in the members, so each test
// calls MakeC500 before Datev().
class DatevCard : public cardapp_test::CardRoad {
 protected:
  std::vector<std::string> ExtraModules() const override {
    return {"qem1tcos2x.so", "qem2dv.so"};
  }
  // The C500 certificate of a 1024-bit key (the kernel's type "2" pads a 128-byte block),
  // self-signed, with the subject's serialNumber when one is given.
  void MakeC500(const std::string& serialNumber) {
    // The three members describe one key pair and are replaced together; a card built before a
    // later call keeps the old certificate.
    m_c500Key = qem::testing::TempPath("dv_c500.key");
    const std::string pem = qem::testing::TempPath("dv_c500.pem");
    m_c500Pem = pem;
    std::string subject = "/CN=Steuerberaterin Muster";
    // With "DV:4711" the subject is "/CN=Steuerberaterin Muster/serialNumber=DV:4711". openssl
    // splits it at the slashes, so a slash in the number would start a new attribute.
    if (!serialNumber.empty()) subject += "/serialNumber=" + serialNumber;
    const auto made = qem::testing::RunCommand(
        {"openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", m_c500Key, "-out",
         pem, "-days", "2", "-subj", subject, "-addext", "keyUsage=digitalSignature"});
    // An ASSERT leaves just this function and not the test that called it. After a failure the
    // test goes on with the m_c500 it had, which is empty at the first call.
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string der = qem::testing::TempPath("dv_c500.der");
    // The card and the key lookup use the DER form, while the PEM file is kept for verifying with
    // openssl.
    ASSERT_EQ(qem::testing::RunCommand({"openssl", "x509", "-in", pem, "-outform", "DER", "-out", der})
                  .exitCode,
              0);
    m_c500 = qem::testing::ReadFileOrEmpty(der);
  }
  CardProfile Datev() { return qem::cardsim::DatevProfile(qem::testing::PkiDir(), m_c500, m_c500Key); }
  // m_c500 holds the certificate's DER bytes; the other two are file paths, to the private key and
  // to the PEM certificate.
  std::string m_c500, m_c500Key, m_c500Pem;
};

TEST_F(DatevCard, RegistersBothApplicationsWithTheSerialNumberAsStorageName) {
  MakeC500("DV:4711");
  const auto card = Identified(Datev());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_pCardAppModule->m_strFileName), "qem2dv.so");
  EXPECT_EQ(Text(card->m_strApplicationText), "DATEV-SmartCard");
  // The colon becomes an underscore, and the folder of that name is really created below the data
  // folder.
  EXPECT_EQ(Text(card->m_strFolderName), "DV_4711") << "the serialNumber made safe";
  EXPECT_TRUE(fs::is_directory(fs::path(m_data) / "SmartCards" / "DV_4711"));

  const std::string prefix = Text(card->m_strAtrText) + ";" + Text(card->m_strCardName) + ";";
  // The expected container names are put together from these same two fields, so two empty ones
  // would match each other unnoticed. These checks rule that out.
  EXPECT_FALSE(Text(card->m_strAtrText).empty());
  EXPECT_FALSE(Text(card->m_strCardName).empty());
  // Both DF02 keys share the PIN "GLOBAL1;" and need DF02 selected first; the SigG key has no such
  // command. The last two columns are m_strKind2Text for signing and m_strKind3Text for
  // deciphering. The C200 key has kind 3 and still no signing mode.
  const struct {
    std::string der, file;
    LONG kind;
    const char *pins, *apdus, *signMode, *decipherMode;
  } kKeys[] = {
      {m_c500, "00A4080002DF0200;00A4020002C50000", 2, "GLOBAL1;", kDvDf02, "2", ""},
      {Der("erika_enc.der"), "00A4080002DF0200;00A4020002C20000", 3, "GLOBAL1;", kDvDf02, "", "1"},
      {Der(qem::testing::kCardCertDer), "00A4040C06D27600006601;00A4020C02C000", 2, "SIGG1;", "",
       "0", ""},
  };
  // Three entries with keys from the table and the four certificates of the loop below it.
  ASSERT_EQ(card->m_keys.GetCount(), 7u) << KernelLog();
  for (const auto& expected : kKeys) {
    SCOPED_TRACE(expected.file);
    const CqemCardKeyEntry* key = KeyOf(*card, expected.der);
    ASSERT_TRUE(key);
    EXPECT_EQ(Text(key->m_strSelectPath), expected.file);
    EXPECT_EQ(Text(key->m_strContainerName), prefix + expected.file);
    EXPECT_EQ(key->m_lKeyKind, expected.kind);
    EXPECT_EQ(Text(key->m_strFirstUsePins), expected.pins);
    EXPECT_EQ(Text(key->m_apdus1.Text()), expected.apdus);
    EXPECT_EQ(Text(key->m_strKind2Text), expected.signMode);
    EXPECT_EQ(Text(key->m_strKind3Text), expected.decipherMode);
  }
  for (const char* name : {"ca1.der", "tsa.der", "root_rsa.der", "max.der"}) {
    const CqemCardKeyEntry* only = KeyOf(*card, Der(name));
    ASSERT_TRUE(only) << name;
    EXPECT_EQ(only->m_lKeyKind, 0) << name;
  }
  ASSERT_EQ(card->m_pins.GetCount(), 2u);
  EXPECT_EQ(Text(card->m_pins.GetAt(0)->m_strName), "GLOBAL1;");
  // C3 BC is the letter ü in UTF-8, so the name is expected in that encoding.
  EXPECT_EQ(Text(card->m_pins.GetAt(0)->m_strDisplayName),
            "PIN f\xC3\xBCr Verschl\xC3\xBCsselung und Anwendung");
  EXPECT_EQ(Text(card->m_pins.GetAt(1)->m_strName), "SIGG1;");
  EXPECT_EQ(Text(card->m_pins.GetAt(1)->m_strCardReference), "81");
  EXPECT_EQ(card->m_pins.GetAt(1)->m_lMaxLength, 16);
}

TEST_F(DatevCard, VariantsWithoutDf02WithoutSigGAndWithoutSerialNumber) {
  // The cases below share this certificate without a serialNumber, except the one that makes its
  // own.
  MakeC500("");
  {
    SCOPED_TRACE("no serialNumber: no storage name, the key stays");
    const auto card = Identified(Datev());
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    EXPECT_EQ(Text(card->m_strFolderName), "") << "the card number stands for it";
    EXPECT_TRUE(KeyOf(*card, m_c500));
  }
  {
    SCOPED_TRACE("no DF02: the SigG application's entries with the card's ATR and number");
    Fresh();
    CardProfile profile = Datev();
    // DF02 is the second child of the master file. It takes three of the seven entries with it and
    // leaves four; the classic card below keeps just those three.
    profile.masterFile.children.erase(profile.masterFile.children.begin() + 1);
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    ASSERT_EQ(card->m_keys.GetCount(), 4u);
    const CqemCardKeyEntry* key = KeyOf(*card, Der(qem::testing::kCardCertDer));
    ASSERT_TRUE(key);
    // rfind with position 0 can match at the very start and nowhere else, so this asks whether the
    // name begins with ATR and card number.
    EXPECT_EQ(Text(key->m_strContainerName).rfind(Text(card->m_strAtrText) + ";" +
                                                      Text(card->m_strCardName) + ";", 0),
              0u)
        << "not \";;\"";
    ASSERT_EQ(card->m_pins.GetCount(), 1u);
    EXPECT_EQ(Text(card->m_pins.GetAt(0)->m_strName), "SIGG1;");
  }
  {
    SCOPED_TRACE("no SigG application: the classic card");
    Fresh();
    CardProfile profile = Datev();
    // The SigG application is the last child of the master file, and its PIN goes with it.
    profile.masterFile.children.pop_back();
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    EXPECT_EQ(Text(card->m_strApplicationText), "DATEV-SmartCard classic");
    EXPECT_EQ(card->m_keys.GetCount(), 3u);
    ASSERT_EQ(card->m_pins.GetCount(), 1u);
    EXPECT_EQ(Text(card->m_pins.GetAt(0)->m_strName), "GLOBAL1;");
  }
  {
    SCOPED_TRACE("a serialNumber of dots names no folder above");
    Fresh();
    // The new certificate has to exist before Datev() builds the card. Two dots would name the
    // parent folder; as "__" they are an ordinary name.
    MakeC500("..");
    const auto card = Identified(Datev());
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    EXPECT_EQ(Text(card->m_strFolderName), "__");
    // Puts the certificate without a serialNumber back for the case that follows.
    MakeC500("");
  }
  {
    SCOPED_TRACE("a file that is no certificate is left out");
    Fresh();
    CardProfile profile = Datev();
    // This file holds max.der. A DER certificate begins with 30, not 5A, so the entry is dropped
    // and six of seven remain, without stopping the registration of the others.
    profile.masterFile.children[2].children[3].data = std::string(64, '\x5A');
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    EXPECT_EQ(card->m_keys.GetCount(), 6u);
    EXPECT_FALSE(KeyOf(*card, Der("max.der")));
  }
}

TEST_F(DatevCard, C500SignsWithTypeTwoAndC000WithTypeZero) {
  MakeC500("DV-4712");
  const auto card = Identified(Datev());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  // Each key comes with its own PIN: the global one for C500, the signature PIN for C000. The
  // certificate column is a PEM path for openssl, not the DER bytes.
  const struct {
    std::string der, certificate, pin;
  } kSigners[] = {{m_c500, m_c500Pem, std::string(qem::cardsim::kGlobalPinValue)},
                  {Der(qem::testing::kCardCertDer), Pki(qem::testing::kCardCert),
                   std::string(qem::cardsim::kSigGPinValue)}};
  for (const auto& signer : kSigners) {
    SCOPED_TRACE(signer.certificate);
    CqemCardKeyEntry* key = KeyOf(*card, signer.der);
    ASSERT_NE(key, nullptr);
    // The PIN in the text makes the two messages differ, so a signature left over from the first
    // key could not verify for the second.
    const std::string text = "Steuererklaerung " + signer.pin;
    std::string signature;
    EXPECT_EQ(Sign(*card, *key, signer.pin, cardapp_test::DigestInfo(text), signature), QEM_S_OK)
        << KernelLog();
    // No fixed length is asked for, since the keys differ in size: the 1024-bit C500 key gives 128
    // bytes.
    ASSERT_FALSE(signature.empty()) << KernelLog();
    EXPECT_EQ(cardapp_test::OpensslVerify(signer.certificate, cardapp_test::Sha256(text),
                                          signature, {"digest:sha256"}),
              "");
  }
}

}  // namespace
