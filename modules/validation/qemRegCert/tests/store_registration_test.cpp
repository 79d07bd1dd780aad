// The store registration of a card's certificates and its removal pass, in the stores of the
// test's own folders, with certificates of testing/pki.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/validation/qemRegCert/cert_store.h"
#include "modules/validation/qemRegCert/store_registration.h"
#include "platform/certstore/cert_store.h"
#include "platform/os/text.h"
#include "testing/pki/test_pki.h"

namespace {

// The entries hold DER as a string. Building it from the iterators keeps zero bytes, which a
// conversion from a C string would cut off.
std::string Pki(std::string_view name) {
  const auto bytes = qem::testing::ReadPkiFile(name);
  return {bytes.begin(), bytes.end()};
}

// Container and provider stay empty when the certificate is in the store without a key link, so a
// test can tell a plain copy from a linked one.
struct StoreCopy {
  bool present = false;
  std::string container;  // of its key link
  std::string provider;
};

// Looks for exactly this certificate in the current user's store and reads its key link. A store
// that can't be opened gives the same result as a missing certificate, so a negative expectation
// alone does not prove that the store was readable.
StoreCopy InStore(const char* store, const std::string& der) {
  StoreCopy copy;
  HCERTSTORE handle = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, store);
  if (!handle) return copy;
  PCCERT_CONTEXT probe = CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
  PCCERT_CONTEXT found =
      CertFindCertificateInStore(handle, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, probe, nullptr);
  if (found) {
    copy.present = true;
    DWORD size = 0;
    // The first call only asks for the size and fails when the copy has no key link; the second
    // fills the buffer.
    if (CertGetCertificateContextProperty(found, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
      std::vector<BYTE> buffer(size);
      if (CertGetCertificateContextProperty(found, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size)) {
        // The structure's name pointers lead into the same buffer, so both names are converted to
        // strings of their own before the buffer goes out of scope.
        const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
        copy.container = platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(info->pwszContainerName));
        copy.provider = platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(info->pwszProvName));
      }
    }
    (void)CertFreeCertificateContext(found);
  }
  (void)CertFreeCertificateContext(probe);
  (void)CertCloseStore(handle, 0);
  return copy;
}

// Puts in a bare certificate without a key link, as another program might have left it. A failed
// ASSERT leaves only this helper, and the calling test goes on.
void Add(const char* store, const std::string& der) {
  HCERTSTORE handle = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, store);
  ASSERT_TRUE(handle);
  ASSERT_TRUE(CertAddEncodedCertificateToStore(handle, X509_ASN_ENCODING,
                                               reinterpret_cast<const BYTE*>(der.data()),
                                               static_cast<DWORD>(der.size()),
                                               CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
  (void)CertCloseStore(handle, 0);
}

// With the delete flag the call removes the store and hands back no usable handle, so there is
// nothing to close. The result is ignored because the store may not exist yet.
void Clear(const char* store) {
  (void)CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_DELETE_FLAG, store);
}

class RegCertStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts without copies from the one before. "Root" is cleared too, because tests
    // check that nothing arrives there.
    for (const char* store : {"My", "CA", "Root", "AddressBook"}) Clear(store);
  }
  // A card: its signature and encryption certificates, and the two CA certificates above them.
  std::vector<CqemRegCertEntry> Card() {
    // Tests address these entries by position: 0 signature, 1 encryption, 2 intermediate CA, 3
    // root. The CA entries have neither container nor usage.
    return {
        {Pki(qem::testing::kCardCertDer), "QemSim Leser 1;4711;SIG", CqemRegCertEntry::kUsageSignatureProper, 2, 0},
        {Pki(qem::testing::kEncryptionCertDer), "QemSim Leser 1;4711;ENC", 0x10000, 1, 0},
        {Pki(qem::testing::kIntermediateCertDer), "", 0, 0, 0},
        {Pki(qem::testing::kRootRsaCertDer), "", 0, 0, 0},
    };
  }
};

TEST_F(RegCertStore, EndEntitiesGoToMyWithTheProviderLinkAndCasToCa) {
  auto card = Card();
  // Registration reports back through the entries: it sets registrationFlags in the vector passed
  // in, and the removal pass later decides by them.
  CqemRegisterCardCertificates(card, "Signaturkarte");
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    const auto copy = InStore("My", card[i].der);
    EXPECT_TRUE(copy.present);
    EXPECT_EQ(copy.container, card[i].container);
    EXPECT_EQ(copy.provider, "Quillbox CSP");
    // Equality, not a bit test: the stores were empty, so the flags for an earlier copy or an
    // earlier link must not be set.
    EXPECT_EQ(card[i].registrationFlags, CqemRegCertEntry::kWrittenToMy);
  }
  for (int i : {2, 3}) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(InStore("My", card[i].der).present) << "a CA certificate never goes to My";
    EXPECT_TRUE(InStore("CA", card[i].der).present);
    EXPECT_FALSE(InStore("Root", card[i].der).present) << "a card plants no trust anchor";
  }
}

// Removal takes out only what the registration wrote and copies the front-most candidate into
// the address book; a certificate that was in My with a link before insertion stays.
TEST_F(RegCertStore, RemovalTakesOutOnlyWhatItWrote) {
  auto card = Card();
  {
    // The encryption certificate is in My already, linked by someone else.
    CqemRegCertEntry earlier = card[1];
    // A different container name makes this link someone else's. The block ends the store object's
    // life before the registration works on "My" itself.
    earlier.container = "elsewhere";
    CqemCertStore my;
    ASSERT_EQ(my.Open(CqemCertStore::Kind::My), 0x21000001u);
    ASSERT_EQ(my.AddCardCertificate(earlier), 1u);
  }
  CqemRegisterCardCertificates(card, "Signaturkarte");
  // All three marks are set: the certificate was there, it had a link, and the registration wrote
  // it nevertheless. The earlier link outweighs the written mark, so the removal below leaves this
  // copy in "My".
  EXPECT_EQ(card[1].registrationFlags, CqemRegCertEntry::kFoundInStore | CqemRegCertEntry::kHadKeyLink |
                                           CqemRegCertEntry::kWrittenToMy);
  EXPECT_EQ(CqemRemoveCardCertificates(card), 0x21000001u);
  EXPECT_FALSE(InStore("My", card[0].der).present);
  EXPECT_TRUE(InStore("My", card[1].der).present);
  EXPECT_TRUE(InStore("CA", card[2].der).present);
  EXPECT_FALSE(InStore("AddressBook", card[1].der).present);
  EXPECT_FALSE(InStore("AddressBook", card[0].der).present)
      << "the signature certificate was neither found before nor an encryption key";

  // A card whose encryption certificate is written and removed: it goes to the address book.
  auto second = Card();
  // The encryption certificate is still in "My" from the first half, so this registration finds it
  // again and marks it as found.
  CqemRegisterCardCertificates(second, "Signaturkarte");
  ASSERT_EQ(second[1].registrationFlags & CqemRegCertEntry::kWrittenToMy, CqemRegCertEntry::kWrittenToMy);
  // Reduces the marks to those of a card registered into an empty store. Without this, the marks
  // of the earlier copy could keep the certificate in "My" and out of the address book.
  second[1].registrationFlags = CqemRegCertEntry::kWrittenToMy;
  EXPECT_EQ(CqemRemoveCardCertificates(second), 0x21000001u);
  EXPECT_FALSE(InStore("My", second[1].der).present);
  EXPECT_TRUE(InStore("AddressBook", second[1].der).present);
}

// A copy in My without a link is replaced by the linked one and removed with the card.
TEST_F(RegCertStore, UnlinkedCopyIsReplacedAndRemoved) {
  auto card = Card();
  Add("My", card[0].der);
  CqemRegisterCardCertificates(card, "Signaturkarte");
  // Found but without kHadKeyLink, which is the difference from the encryption certificate in the
  // test above: nobody else's link is at stake, so removal may take the copy out.
  EXPECT_EQ(card[0].registrationFlags, CqemRegCertEntry::kFoundInStore | CqemRegCertEntry::kWrittenToMy);
  EXPECT_EQ(InStore("My", card[0].der).container, card[0].container);
  EXPECT_EQ(CqemRemoveCardCertificates(card), 0x21000001u);
  EXPECT_FALSE(InStore("My", card[0].der).present);
}

TEST_F(RegCertStore, WhatIsNeverWrittenToMy) {
  struct NotWrittenCase {
    const char* name;
    CqemRegCertEntry entry;
    std::string cardName;
  };
  // Each row has one reason to be refused. The medical card's reason hangs on the card name, which
  // is why the name is part of the case.
  const NotWrittenCase kCases[] = {
      {"EC key", {Pki(qem::testing::kEcSignerCertDer), "R;1;EC", 2, 2, 0}, "Signaturkarte"},
      {"MSCAPI container, lower case", {Pki(qem::testing::kCardCertDer), "4d5343415049;x", 2, 2, 0}, "Signaturkarte"},
      {"no usage flags", {Pki(qem::testing::kCardCertDer), "R;1;SIG", 0, 2, 0}, "Signaturkarte"},
      {"no container", {Pki(qem::testing::kCardCertDer), "", 2, 2, 0}, "Signaturkarte"},
      {"medical card without client auth", {Pki(qem::testing::kCardCertDer), "R;1;SIG", 2, 2, 0}, "MDK-Karte"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Several rows use the same certificate, so a copy left by one row would make the next one
    // fail.
    Clear("My");
    // The registration changes the entries it is given, so it works on a copy and the table stays
    // as written.
    std::vector<CqemRegCertEntry> card{c.entry};
    CqemRegisterCardCertificates(card, c.cardName);
    EXPECT_FALSE(InStore("My", c.entry.der).present);
    EXPECT_EQ(card[0].registrationFlags & CqemRegCertEntry::kWrittenToMy, 0u);
  }
}

// One container, one linked certificate: a certificate linked to the same container goes.
TEST_F(RegCertStore, ContainerLinksOneCertificate) {
  // Two different certificates share the container "R;1;SIG". Adding the second also returns 1,
  // and it pushes the first out of "My".
  CqemRegCertEntry first{Pki(qem::testing::kSignerCertDer), "R;1;SIG", 2, 2, 0};
  CqemRegCertEntry second{Pki(qem::testing::kCardCertDer), "R;1;SIG", 2, 2, 0};
  CqemCertStore my;
  ASSERT_EQ(my.Open(CqemCertStore::Kind::My), 0x21000001u);
  ASSERT_EQ(my.AddCardCertificate(first), 1u);
  ASSERT_EQ(my.AddCardCertificate(second), 1u);
  (void)my.Close();
  EXPECT_FALSE(InStore("My", first.der).present);
  EXPECT_TRUE(InStore("My", second.der).present);
  // A store object that was never opened refuses the certificate with an error code instead of the
  // 1 returned above.
  CqemCertStore closed;
  EXPECT_EQ(closed.AddCardCertificate(first), 0xE100FFF2u);
  // Bytes that hold no certificate give an empty string, not a failure.
  EXPECT_EQ(CqemCardCertificateDer("\x04\x02\x01\x02"), "");
}

}  // namespace
