// qem2vt on the simulated Varentek card (TCOS 2) in the vpcd reader: identified through the
// TCOS 2 stand-in qem1tcos2x, its tokens looked up on the kernel's card entry and given their
// values in place, the card claimed by its issuer or by a digits-only subject, its three PINs,
// a second offer that adds no token, and a signature of the SigG key by the kernel's built-in
// type "0" that openssl verifies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/result_codes.h"
#include "kernel/cards/module_list.h"
#include "kernel/testing/kernel_test_support.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "platform/contract/card_ids.h"
#include "testing/cardsim/card_profile.h"
#include "testing/cardsim/family_profiles.h"
#include "testing/pki/test_pki.h"

namespace {

using cardapp_test::Der;
using cardapp_test::Pki;
using cardapp_test::Text;
using qem::cardsim::CardFile;
using qem::cardsim::CardProfile;

// The card name expected from the serial number file. The same digits follow "NKS " in the subject
// that Issued() gives the C000 certificate.
constexpr const char* kVarentekCardId = "8949017230000000001";
constexpr const char* kVtSigG = "00A4040C06D27600006601;00A4020C02";
// The second application of the card. As with the SigG prefix, the file id is still to be
// appended: "4331" makes the path of that certificate.
constexpr const char* kVtNks = "00A4040C07D2760000030102;00A4020C02";

// Searches the direct children only, so a file inside an application takes two nested calls. When
// the id is missing it records a failure and returns df itself, which keeps the reference valid;
// the test runs on, and a write through it then lands in the directory entry.
CardFile& VtFile(CardFile& df, std::uint16_t fid) {
  for (CardFile& child : df.children)
    if (child.fid == fid) return child;
  ADD_FAILURE() << "no file " << std::hex << fid;
  return df;
}

class VarentekCard : public cardapp_test::CardRoad {
 protected:
  std::vector<std::string> ExtraModules() const override { return {"qem1tcos2x.so", "qem2vt.so"}; }
  // Undoes the setenv of the first test, so that the locale does not carry over into later tests
  // of the same process. It runs after each test of this fixture, and unsetting a variable that is
  // not set does no harm.
  void TearDown() override {
    unsetenv("LC_ALL");
    CardRoad::TearDown();
  }
  // The card as its issuer makes it: NKS 4331 issued by "VARENTEK CA", the NKS C000 certificate
  // of the card's own "NKS " key.
  static CardProfile Issued() {
    CardProfile profile = qem::cardsim::FamilyProfile("varentek", qem::testing::PkiDir());
    // A reference into profile, so the two assignments below change the card that is returned. A
    // copy would leave the profile as it was.
    CardFile& nks = VtFile(profile.masterFile, 0x1F02);
    VtFile(nks, 0x4331).data =
        cardapp_test::IssuedCertificate("vt4331", "Erika Mustermann", "VARENTEK CA 1");
    VtFile(nks, 0xC000).data =
        cardapp_test::IssuedCertificate("vtnks", "NKS 8949017230000000001", "VARENTEK CA 1");
    return profile;
  }
};

TEST_F(VarentekCard, ClaimedByItsIssuerWithTokenValuesFlagsAndPins) {
  // Set before the card is identified, as the PIN display names are compared as exact text further
  // down.
  setenv("LC_ALL", "C", 1);
  const auto card = Identified(Issued());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_pCardAppModule->m_strFileName), "qem2vt.so");
  EXPECT_EQ(Text(card->m_pCardOsModule->m_strFileName), "qem1tcos2x.so");
  EXPECT_EQ(Text(card->m_strCardName), kVarentekCardId) << "EF.GDO through the stand-in";
  EXPECT_EQ(Text(card->m_strApplicationText), "Varentek-Card");

  const std::string sigg = std::string(kVtSigG) + "C000";
  // One row for each token, found by path and so in no fixed order. The flags are compared with
  // m_lCertificateMark. 0x80000000 lies above the range of a signed 32-bit LONG, hence the cast
  // inside the braces; C000 of the NKS is the one token with a key number other than 0.
  const struct {
    std::string path;
    LONG kind, flags, keyNumber;
    const char *pins, *defaultPin, *signMode, *decipherMode;
  } kTokens[] = {
      {sigg, 2, 3, 0, "SIGG1;", "SIGG1;", "0", ""},
      {std::string(kVtNks) + "C000", 2, 0, static_cast<LONG>(0x80000000u), "GLOBAL0;NKS1;",
       "GLOBAL0;", "0", ""},
      {std::string(kVtNks) + "4331", 2, 0x100, 0, "GLOBAL0;NKS1;", "GLOBAL0;", "0", ""},
      {std::string(kVtNks) + "43B1", 3, 0x30000, 0, "GLOBAL0;NKS1;", "GLOBAL0;", "1", "1"},
      {std::string(kVtNks) + "43B2", 3, 0x1000, 0, "GLOBAL0;NKS1;", "GLOBAL0;", "1", "1"},
  };
  ASSERT_EQ(card->m_keys.GetCount(), std::size(kTokens)) << KernelLog();
  for (const auto& expected : kTokens) {
    SCOPED_TRACE(expected.path);
    const CqemCardKeyEntry* key = ByPath(*card, expected.path);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->m_lKeyKind, expected.kind);
    EXPECT_EQ(key->m_lCertificateMark, expected.flags);
    EXPECT_EQ(key->m_lKeyNumber, expected.keyNumber);
    EXPECT_EQ(Text(key->m_strFirstUsePins), expected.pins);
    EXPECT_EQ(Text(key->m_strSecondUsePins), expected.defaultPin);
    EXPECT_EQ(Text(key->m_strKind2Text), expected.signMode);
    EXPECT_EQ(Text(key->m_strKind3Text), expected.decipherMode);
    // Checked on every token, with the card name taken from the constant and not from the entry,
    // so a wrong name cannot cancel itself out.
    EXPECT_EQ(Text(key->m_strContainerName),
              Text(card->m_strAtrText) + ";" + kVarentekCardId + ";" + expected.path);
  }
  // Issued() replaces only NKS certificates, so the SigG file still has to yield the profile's
  // own.
  EXPECT_EQ(Text(ByPath(*card, sigg)->m_certificate.m_der), Der(qem::testing::kCardCertDer));

  const struct {
    const char *key, *reference, *name;
    DWORD functions;
  } kPins[] = {{"SIGG1;", "81", "SigG-PIN", 23},
               {"GLOBAL1;", "01", "PUK", 7},
               {"GLOBAL0;", "00", "global PIN", 31}};
  ASSERT_EQ(card->m_pins.GetCount(), std::size(kPins));
  for (std::size_t i = 0; i < std::size(kPins); ++i) {
    SCOPED_TRACE(kPins[i].key);
    // PINs are read by index, so their order counts: first SIGG1, then GLOBAL1 and GLOBAL0.
    const CqemPinEntry& pin = *card->m_pins.GetAt(static_cast<DWORD>(i));
    EXPECT_EQ(Text(pin.m_strName), kPins[i].key);
    EXPECT_EQ(Text(pin.m_strCardReference), kPins[i].reference);
    EXPECT_EQ(Text(pin.m_strDisplayName), kPins[i].name);
    EXPECT_EQ(pin.m_dwPinFunctions, kPins[i].functions);
    EXPECT_EQ(pin.m_lMaxLength, 16);
  }

  // A second offer finds every entry on the card entry: no card read, no further token.
  const DWORD keys = card->m_keys.GetCount();
  LONG result = 0;
  // Marks the end of the log so far; the loop below then looks only at what the second offer adds.
  // The first identification had to read the certificates, so a search from the start would fail.
  const std::size_t before = Log().size();
  // Hands the register job to the claimed module directly, with the card entry's token, instead of
  // identifying the card again. The keys are already on the entry, and their number must stay what
  // it was.
  EXPECT_EQ(card->m_pCardAppModule->m_module.SetData(
                0, kernel_test::I4(static_cast<LONG>(QEMJOB_NP_CARD_REGISTERCERTS)),
                kernel_test::I4(card->Token()), 0, &result),
            QEM_S_OK);
  EXPECT_EQ(card->m_keys.GetCount(), keys);
  for (std::size_t i = before; i < Log().size(); ++i)
    EXPECT_NE(Log()[i].command, "ReadBinary") << "nothing read again";
}

TEST_F(VarentekCard, ClaimedByADigitsOnlySubjectElseLeftWithItsValues) {
  {
    SCOPED_TRACE("another issuer, NKS 43B2 of a subject of digits and blanks: claimed");
    CardProfile profile = qem::cardsim::FamilyProfile("varentek", qem::testing::PkiDir());
    // Changes this one certificate and leaves the others as the profile has them. The issuer is a
    // foreign one, so the claim can come only from the subject "1234 5678", whose blank must not
    // count against it.
    VtFile(VtFile(profile.masterFile, 0x1F02), 0x43B2).data =
        cardapp_test::IssuedCertificate("vtdigits", "1234 5678", "Quillbox Other CA");
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    EXPECT_EQ(card->m_pins.GetCount(), 3u);
  }
  {
    SCOPED_TRACE("a subject with letters: not claimed, the looked-up entries keep their values");
    Fresh();
    // The plain profile, without the certificates that Issued() puts in.
    const auto card = Identified(qem::cardsim::FamilyProfile("varentek", qem::testing::PkiDir()));
    ASSERT_TRUE(card) << KernelLog();
    EXPECT_FALSE(card->m_pCardAppModule);
    EXPECT_EQ(card->m_pins.GetCount(), 0u);
    // The values are given to the entries before the claim is decided and are not taken back: kind
    // and PIN are there, while the mark is 0 where the claimed card has 3.
    const CqemCardKeyEntry* sigg = ByPath(*card, std::string(kVtSigG) + "C000");
    ASSERT_TRUE(sigg);
    EXPECT_EQ(sigg->m_lKeyKind, 2);
    EXPECT_EQ(Text(sigg->m_strFirstUsePins), "SIGG1;");
    EXPECT_EQ(sigg->m_lCertificateMark, 0) << "usage flags only on a claimed card";
  }
  {
    SCOPED_TRACE("another chip serial prefix: no lookup at all");
    Fresh();
    // Starts from the card that the first test shows to be claimed, so the serial number alone
    // decides here.
    CardProfile profile = Issued();
    // Twenty hex digits make the ten bytes that 0A announces. The number parts from the card's own
    // at the eighth digit: 89490171 against 89490172.
    VtFile(profile.masterFile, 0x2F02).data =
        std::string("\x5A\x0A", 2) + qem::cardsim::FromHex("89490171500000000012");
    const auto card = Identified(std::move(profile));
    ASSERT_TRUE(card) << KernelLog();
    EXPECT_FALSE(card->m_pCardAppModule);
    // No entries at all, unlike the unclaimed card above, which keeps its looked-up ones: the
    // prefix is tested before the lookup.
    EXPECT_EQ(card->m_keys.GetCount(), 0u);
  }
}

TEST_F(VarentekCard, SigGKeySignsWithTheBuiltInTypeZeroAndAWrongPinSignsNothing) {
  const auto card = Identified(Issued());
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  CqemCardKeyEntry* key = KeyOf(*card, Der(qem::testing::kCardCertDer));
  ASSERT_NE(key, nullptr);
  std::string signature;
  // The refusal has to come from the PIN check; the key and the DigestInfo are of the kind that
  // signs below.
  EXPECT_EQ(Sign(*card, *key, "999999", cardapp_test::DigestInfo("x"), signature), 0xE100FFF5u)
      << KernelLog();
  EXPECT_TRUE(signature.empty());
  EXPECT_NE(KernelLog().find("0xE1401001"), std::string::npos) << KernelLog();
  // Goes through the whole log since the start of the test, so it has to stay ahead of the good
  // signature, which needs that command.
  for (const auto& record : Log())
    EXPECT_NE(record.command, "PerformSecurityOperation") << "nothing signed";

  const std::string text = "Lieferschein 4711";
  // The same key entry is used again after the refused PIN, so nothing left over from the failed
  // try may get in the way.
  EXPECT_EQ(Sign(*card, *key, std::string(qem::cardsim::kSigGPinValue),
                 cardapp_test::DigestInfo(text), signature),
            QEM_S_OK)
      << KernelLog();
  ASSERT_EQ(signature.size(), 256u) << KernelLog();
  // Checked against the certificate by which the key was found, so a signature by another of the
  // card's keys would not verify.
  EXPECT_EQ(cardapp_test::OpensslVerify(Pki(qem::testing::kCardCert), cardapp_test::Sha256(text),
                                        signature, {"digest:sha256"}),
            "");
}

}  // namespace
