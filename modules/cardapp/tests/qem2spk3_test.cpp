// qem2spk3 on a PKCS#15 card on STARCOS 3 in the vpcd reader: identified through qem1spk3, the
// kernel's PKCS#15 view turned into the card's name, PINs and tokens, a signature with the key
// that openssl verifies; and the select lists it builds from the view's paths.
#include <gtest/gtest.h>

#include <string>

#include "core/base/result_codes.h"
#include "modules/cardapp/qem2spk3/select_lists.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "testing/cardsim/card_profile.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using cardapp_test::Der;
using cardapp_test::Pki;
using cardapp_test::Text;

// Pins how a path of four-digit file ids becomes a list of select commands, without a card. 3F00
// is selected with 00 as its third byte and the ids after it with 01, but the certificate list
// uses 02 for the last id of a longer path. A certificate path that does not start at 3F00 gets a
// select of the PKCS#15 application in front, and an empty path gives that select alone for a PIN
// and nothing for a certificate. The ids keep their letter case, and a suffix such as "+0#1234"
// stays on the last command.
TEST(Qem2spk3SelectLists, FromThePathsOfTheView) {
  const struct {
    const char* path;
    const char* pinList;
    const char* certificateList;
  } kCases[] = {
      {"3F0050154401", "00A40000023F0000;00A4010002501500;00A4010002440100",
       "00A40000023F0000;00A4010002501500;00A4020002440100"},
      {"3f005015", "00A40000023f0000;00A4010002501500", "00A40000023f0000;00A4020002501500"},
      {"4401", "00A4010002440100", "00A4040C0CA000000063504B43532D3135;00A4010002440100"},
      {"50154401", "00A4010002501500;00A4010002440100",
       "00A4040C0CA000000063504B43532D3135;00A4010002501500;00A4020002440100"},
      {"", "00A4040C0CA000000063504B43532D3135", ""},
      {"3F0050154401+0#1234", "", "00A40000023F0000;00A4010002501500;00A4020002440100+0#1234"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    // An empty pinList means that the row has no expectation for PINs, not that the list should be
    // empty. The certificate column has no such exception: its "" for the empty path is a real
    // expected value.
    if (*c.pinList) {
      EXPECT_EQ(qem::spk3::PinSelectList(c.path), c.pinList);
    }
    EXPECT_EQ(qem::spk3::CertificateSelectList(c.path), c.certificateList);
  }
}

// Adds no modules to those of the base fixture. Its tests take the steps one by one: Start,
// Insert, Identify, and only then Card for the entry.
class Pkcs15Card : public cardapp_test::CardRoad {};

TEST_F(Pkcs15Card, RegistersTheViewAndItsKeySigns) {
  Start();
  Insert(qem::cardsim::Pkcs15StarcosProfile(qem::testing::PkiDir()));
  Identify();
  const auto card = Card();
  ASSERT_TRUE(card) << KernelLog();
  ASSERT_TRUE(card->m_pCardAppModule) << KernelLog();
  EXPECT_EQ(Text(card->m_pCardAppModule->m_strFileName), "qem2spk3.so");
  EXPECT_EQ(Text(card->m_strApplicationText), qem::cardsim::kPkcs15CardLabel);

  // Sixteen of the AODF's seventeen objects.
  ASSERT_EQ(card->m_pins.GetCount(), 16u);
  // PINs are checked by position here, so the order in which they are registered is part of what
  // the test holds fast.
  const CqemPinEntry& global = *card->m_pins.GetAt(0);
  EXPECT_EQ(Text(global.m_strName), "01;");
  EXPECT_EQ(Text(global.m_strDisplayName), "globale PIN");
  EXPECT_EQ(Text(global.m_strCardReference), "01");
  EXPECT_EQ(global.m_dwPinFunctions, 15u);
  // The link to the PUK is by name: "02;" is the name of the next entry, whose own PUK name is
  // empty.
  EXPECT_EQ(Text(global.m_strPukName), "02;");
  EXPECT_EQ(global.m_lMinLength, 6);
  EXPECT_EQ(global.m_lMaxLength, 8);
  EXPECT_EQ(global.m_lReferenceNumber, 0xFF) << "the pad character as the option word";
  const CqemPinEntry& puk = *card->m_pins.GetAt(1);
  EXPECT_EQ(Text(puk.m_strName), "02;");
  EXPECT_EQ(puk.m_dwPinFunctions, 7u);
  EXPECT_EQ(Text(puk.m_strPukName), "");
  // The names count in hex: the first entry is "01;" and the sixteenth, at index 15, is "10;".
  EXPECT_EQ(Text(card->m_pins.GetAt(15)->m_strName), "10;");

  // The certificate with a key, the one without (no key 46), the trusted and the useful one.
  ASSERT_EQ(card->m_keys.GetCount(), 4u) << KernelLog();
  const CqemCardKeyEntry& key = *card->m_keys.GetAt(0);
  // The same list that the first row of the select list test gives for the certificate path
  // 3F0050154401.
  const std::string list = "00A40000023F0000;00A4010002501500;00A4020002440100";
  EXPECT_EQ(Text(key.m_certificate.m_der), Der(qem::testing::kCardCertDer));
  EXPECT_EQ(Text(key.m_strSelectPath), list);
  EXPECT_EQ(Text(key.m_strContainerName),
            Text(card->m_strAtrText) + ";" + Text(card->m_strCardName) + ";" + list);
  EXPECT_EQ(key.m_lKeyKind, 2);
  EXPECT_EQ(Text(key.m_strFirstUsePins), "01;");
  EXPECT_EQ(Text(key.m_strKind2Text), "88") << "key information 00";
  EXPECT_EQ(key.m_lDefaultDigest, 1212) << "no settings file: SHA-1";
  // In the order of registration: entry i of the card is compared with unkeyed[i - 1], as entry 0
  // is the certificate with the key.
  const std::string unkeyed[] = {Der(qem::testing::kSignerCertDer),
                                 Der(qem::testing::kIntermediateCertDer),
                                 Der(qem::testing::kRootRsaCertDer)};
  for (DWORD i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CqemCardKeyEntry& other = *card->m_keys.GetAt(i);
    EXPECT_EQ(Text(other.m_certificate.m_der), unkeyed[i - 1]);
    // Unlike on the SigG card, a certificate without a key gets no container name at all.
    EXPECT_EQ(Text(other.m_strContainerName), "");
    EXPECT_EQ(other.m_lKeyKind, 0);
  }

  const std::string text = "Angebot Los 3";
  std::string signature;
  // Signs with the value of the global PIN, since "01;" is the PIN that the key names for its use.
  EXPECT_EQ(Sign(*card, *card->m_keys.GetAt(0), std::string(qem::cardsim::kGlobalPinValue),
                 cardapp_test::DigestInfo(text), signature),
            QEM_S_OK)
      << KernelLog();
  ASSERT_EQ(signature.size(), 256u) << KernelLog();
  EXPECT_EQ(cardapp_test::OpensslVerify(Pki(qem::testing::kCardCert), cardapp_test::Sha256(text),
                                        signature, {"digest:sha256"}),
            "");
}

TEST_F(Pkcs15Card, ACardWithoutThePkcs15ApplicationIsNotClaimed) {
  Start();
  // A STARCOS 3 card too, so the operating system alone must not be enough for the module to claim
  // a card.
  Insert(qem::cardsim::StarcosProfile("starcos3", qem::testing::PkiDir()));
  Identify();
  const auto card = Card();
  ASSERT_TRUE(card) << KernelLog();
  EXPECT_FALSE(card->m_pCardAppModule);
  EXPECT_EQ(card->m_keys.GetCount(), 0u);
  EXPECT_EQ(card->m_pins.GetCount(), 0u);
}

}  // namespace
