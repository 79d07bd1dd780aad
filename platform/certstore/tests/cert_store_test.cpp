// The certificate stores: contents, contexts, properties, store files, a second process and
// change notification.
#include "platform/certstore/cert_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/certstore/tests/store_test_util.h"
#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/sync.h"
#include "platform/os/time.h"
#include "testing/files.h"
#include "testing/killed_writer.h"

namespace {

using namespace certstore_test;
using qem::testing::kIntermediateCertDer;
using qem::testing::kRootRsaCertDer;
using qem::testing::kSignerCertDer;

// Drives the certificate stores through adding, searching, properties, saving, damage and sharing
// with other processes. Expected fingerprints and serial numbers come from the openssl command,
// and Hex brings the stores' bytes into the same upper-case form. System stores are checked
// through their files as well as through the API, with a peer program that adds certificates or is
// killed while writing. Contexts are owned handles: enumerating or finding frees the previous
// context passed in, so a test frees only those that no such call has consumed.
std::string Hex(const BYTE* p, DWORD n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (DWORD i = 0; i < n; ++i) out += std::string{digits[p[i] >> 4], digits[p[i] & 15]};
  return out;
}

// "SHA1 Fingerprint=AB:CD:..." from openssl, as hex without colons.
std::string Fingerprint(std::string_view der, const char* digest) {
  std::string out = Shell("openssl x509 -inform DER -noout -fingerprint -" + std::string(digest) +
                          " -in '" + qem::testing::PkiFile(der) + "'");
  // Drops the label up to the equals sign, so "SHA1 Fingerprint=AB:CD" ends as "ABCD". If there is
  // no equals sign, npos + 1 wraps to 0 and the whole output stays, which makes the comparison
  // fail visibly.
  out = out.substr(out.find('=') + 1);
  std::erase_if(out, [](char ch) { return ch == ':' || ch == '\n'; });
  return out;
}

// Asks for the size first and then for the value. A failure of either call gives "missing", which
// cannot be mistaken for a value because Hex yields only digits and A to F.
std::string PropertyHex(PCCERT_CONTEXT context, DWORD id) {
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(context, id, nullptr, &size)) return "missing";
  std::vector<BYTE> value(size);
  if (!CertGetCertificateContextProperty(context, id, value.data(), &size)) return "missing";
  return Hex(value.data(), size);
}

using CertStore = StoreTest;

TEST_F(CertStore, AddEnumerateFindDelete) {
  HCERTSTORE store = CertOpenSystemStoreA(0, "My");
  ASSERT_NE(store, nullptr);
  const Bytes erika = Pki(kSignerCertDer), ca = Pki(kIntermediateCertDer),
              root = Pki(kRootRsaCertDer);
  // Each returned context is freed at once, as the store keeps the certificate itself. Contents is
  // compared as an ordered list, so the order of these additions matters.
  for (const Bytes* der : {&erika, &ca, &root}) CertFreeCertificateContext(Add(store, *der));
  EXPECT_EQ(Contents(store), (std::vector<Bytes>{erika, ca, root}));

  // Dispositions on a certificate already there.
  PCCERT_CONTEXT context = nullptr;
  EXPECT_FALSE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, ca.data(),
                                                static_cast<DWORD>(ca.size()), CERT_STORE_ADD_NEW,
                                                &context));
  EXPECT_EQ(GetLastError(), CRYPT_E_EXISTS);
  EXPECT_EQ(context, nullptr);
  // Returns the entry that is already there, so the name set next lands on the stored certificate,
  // where the replacement below has to find it.
  context = Add(store, ca, CERT_STORE_ADD_USE_EXISTING);
  SetFriendlyName(context, u"kept");
  CertFreeCertificateContext(context);
  // Replaces the entry but carries its properties over, so the name set through the earlier
  // context must still be there.
  context = Add(store, ca, CERT_STORE_ADD_REPLACE_EXISTING_INHERIT_PROPERTIES);
  EXPECT_EQ(NameOf(context, CERT_NAME_FRIENDLY_DISPLAY_TYPE), "kept");
  CertFreeCertificateContext(context);
  CertFreeCertificateContext(Add(store, ca, CERT_STORE_ADD_ALWAYS));  // one copy per file
  EXPECT_EQ(Contents(store), (std::vector<Bytes>{erika, ca, root}));

  // Searches.
  Bytes sha1(20);
  const std::string hex = Fingerprint(kSignerCertDer, "sha1");
  // Characters 2i and 2i+1 make byte i: "4F" becomes 0x4F, or 79. The search needs the 20 raw
  // bytes, not the text.
  for (size_t i = 0; i < 20; ++i)
    sha1[i] = static_cast<BYTE>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  CRYPT_HASH_BLOB hash{20, sha1.data()};
  PCCERT_CONTEXT found =
      CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &hash, nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(NameOf(found, CERT_NAME_SIMPLE_DISPLAY_TYPE), "Erika Mustermann");
  // Erika's issuer is the CA's subject.
  CERT_NAME_BLOB issuer = found->pCertInfo->Issuer;
  // The issuer blob only points into found's decoded data, so found has to stay alive until the
  // last search that uses it.
  PCCERT_CONTEXT issuerCert = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                         CERT_FIND_SUBJECT_NAME, &issuer, nullptr);
  ASSERT_NE(issuerCert, nullptr);
  EXPECT_EQ(Bytes(issuerCert->pbCertEncoded, issuerCert->pbCertEncoded + issuerCert->cbCertEncoded),
            ca);
  EXPECT_EQ(NameOf(found, CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_ISSUER_FLAG),
            NameOf(issuerCert, CERT_NAME_SIMPLE_DISPLAY_TYPE));
  // Passing issuerCert as the previous context continues the search behind it, so null means there
  // is no second match. The pointer must not be used after this call.
  EXPECT_EQ(CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_NAME, &issuer,
                                       issuerCert),
            nullptr);  // frees issuerCert
  EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);
  // Here found is the thing searched for, not the previous context, so it is not consumed. The
  // result is a context of its own, and both have to be freed.
  PCCERT_CONTEXT same =
      CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, found, nullptr);
  ASSERT_NE(same, nullptr);
  EXPECT_NE(same, found);
  EXPECT_EQ(same->pbCertEncoded, found->pbCertEncoded);  // the store's one copy
  CertFreeCertificateContext(same);
  CertFreeCertificateContext(found);

  // Deleting the current certificate (through a duplicate) keeps the walk going.
  std::vector<Bytes> seen;
  PCCERT_CONTEXT walk = nullptr;
  // Each step frees the context it is given and the last one returns null, so nothing is left to
  // free after the loop.
  while ((walk = CertEnumCertificatesInStore(store, walk)) != nullptr) {
    seen.emplace_back(walk->pbCertEncoded, walk->pbCertEncoded + walk->cbCertEncoded);
    if (seen.back() == ca) {
      // Deleting frees the context passed to it. The duplicate takes that loss, so walk is still
      // valid for the next enumeration step.
      EXPECT_TRUE(CertDeleteCertificateFromStore(CertDuplicateCertificateContext(walk)));
    }
  }
  // The root comes after the deleted CA and must still be visited, while the CA itself was seen
  // before it went.
  EXPECT_EQ(seen, (std::vector<Bytes>{erika, ca, root}));
  EXPECT_EQ(Contents(store), (std::vector<Bytes>{erika, root}));

  // Not one certificate: refused, nothing added.
  const Bytes truncated = Pki(qem::testing::kBadCertTruncated);
  // A whole certificate with one extra byte behind it. It must be refused like the truncated one,
  // so the encoding has to end exactly where the buffer does.
  Bytes trailing = root;
  trailing.push_back(0);
  for (const Bytes* bad : {&truncated, static_cast<const Bytes*>(&trailing)}) {
    EXPECT_FALSE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, bad->data(),
                                                  static_cast<DWORD>(bad->size()),
                                                  CERT_STORE_ADD_NEW, nullptr));
    EXPECT_EQ(GetLastError(), CRYPT_E_ASN1_BADTAG);
  }
  EXPECT_EQ(Contents(store).size(), 2u);
  EXPECT_TRUE(CertCloseStore(store, 0));
}

TEST_F(CertStore, CertInfoAgreesWithOpenssl) {
  PCCERT_CONTEXT context =
      CertCreateCertificateContext(X509_ASN_ENCODING, Pki(kSignerCertDer).data(),
                                   static_cast<DWORD>(Pki(kSignerCertDer).size()));
  ASSERT_NE(context, nullptr);
  const CERT_INFO& info = *context->pCertInfo;
  EXPECT_EQ(info.dwVersion, 2u);  // v3
  // openssl prints the serial most significant byte first; CryptoAPI keeps it the other way.
  std::string serial = Shell("openssl x509 -inform DER -noout -serial -in '" +
                             qem::testing::PkiFile(kSignerCertDer) + "'");
  // Takes what lies between the equals sign and the line end: "serial=0A1B" followed by a newline
  // gives "0A1B".
  serial = serial.substr(serial.find('=') + 1, serial.find('\n') - serial.find('=') - 1);
  Bytes reversed(info.SerialNumber.pbData, info.SerialNumber.pbData + info.SerialNumber.cbData);
  std::reverse(reversed.begin(), reversed.end());
  std::string ours = Hex(reversed.data(), static_cast<DWORD>(reversed.size()));
  // Leading zeros are dropped on both sides, since the two forms may pad differently. The bound of
  // size - 1 keeps one digit: for "000" the search gives npos, the minimum is 2, and "0" remains.
  ours.erase(0, std::min(ours.find_first_not_of('0'), ours.size() - 1));
  serial.erase(0, std::min(serial.find_first_not_of('0'), serial.size() - 1));
  EXPECT_EQ(ours, serial);
  EXPECT_STREQ(info.SignatureAlgorithm.pszObjId,
               "1.2.840.113549.1.1.11");  // sha256WithRSAEncryption
  EXPECT_STREQ(info.SubjectPublicKeyInfo.Algorithm.pszObjId, "1.2.840.113549.1.1.1");
  SYSTEMTIME from{}, to{};
  ASSERT_TRUE(FileTimeToSystemTime(&info.NotBefore, &from));
  ASSERT_TRUE(FileTimeToSystemTime(&info.NotAfter, &to));
  EXPECT_EQ(from.wYear, 2024);
  EXPECT_EQ(to.wYear, 2040);
  EXPECT_GT(info.cExtension, 0u);
  EXPECT_TRUE(std::any_of(
      info.rgExtension, info.rgExtension + info.cExtension, [](const CERT_EXTENSION& e) {
        return std::strcmp(e.pszObjId, "2.5.29.15") == 0 && e.fCritical;  // keyUsage
      }));
  EXPECT_NE(context->hCertStore, nullptr);  // a store of its own, alive with the context

  // Names: a buffer too short cuts and terminates; a null buffer asks for the size.
  EXPECT_EQ(CertGetNameStringA(context, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0),
            17u);
  // Six bytes hold five characters and the terminator. "Erika Mustermann" needs 17 with its
  // terminator, as the size query above returned, so it is cut to "Erika" and the count is 6.
  char shortName[6];
  EXPECT_EQ(CertGetNameStringA(context, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, shortName,
                               sizeof shortName),
            6u);
  EXPECT_STREQ(shortName, "Erika");
  char country[8];
  CertGetNameStringA(context, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>("2.5.4.6"), country,
                     sizeof country);
  EXPECT_STREQ(country, "DE");
  // An unknown name type gives an empty string, and the count of 1 is its terminator alone.
  EXPECT_EQ(CertGetNameStringA(context, 99, 0, nullptr, country, sizeof country), 1u);
  EXPECT_TRUE(CertFreeCertificateContext(context));
}

TEST_F(CertStore, PropertiesAndTheirForms) {
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  ASSERT_NE(store, nullptr);
  PCCERT_CONTEXT context = Add(store, Pki(kSignerCertDer));
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(PropertyHex(context, CERT_SHA1_HASH_PROP_ID), Fingerprint(kSignerCertDer, "sha1"));
  EXPECT_EQ(PropertyHex(context, CERT_MD5_HASH_PROP_ID), Fingerprint(kSignerCertDer, "md5"));
  BYTE sha1[20] = {};
  CRYPT_DATA_BLOB blob{20, sha1};
  // The blob has the right length of 20, so it is the property itself that cannot be set: the hash
  // follows from the certificate's bytes.
  EXPECT_FALSE(
      CertSetCertificateContextProperty(context, CERT_SHA1_HASH_PROP_ID, 0, &blob));  // computed
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));

  // Size query, short buffer, missing property.
  DWORD size = 0;
  EXPECT_TRUE(CertGetCertificateContextProperty(context, CERT_SHA1_HASH_PROP_ID, nullptr, &size));
  EXPECT_EQ(size, 20u);
  // Four bytes are too few for a SHA-1 value. The call fails but writes the needed 20 into size,
  // so a caller can allocate and try again.
  size = 4;
  EXPECT_FALSE(CertGetCertificateContextProperty(context, CERT_SHA1_HASH_PROP_ID, sha1, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 20u);
  // Nothing has given this certificate a key yet. The same property is found further down, once
  // the key provider information is set.
  EXPECT_FALSE(CertGetCertificateContextProperty(context, CERT_KEY_SPEC_PROP_ID, nullptr, &size));
  EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);

  // The key provider information comes back as one block with its strings, and gives the key type.
  std::u16string container = u"card-container", provider = u"Quillbox Card Provider";
  CRYPT_KEY_PROV_INFO info{container.data(), provider.data(), 1, 0, 0, nullptr, AT_SIGNATURE};
  ASSERT_TRUE(CertSetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
  ASSERT_TRUE(
      CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size));
  std::vector<BYTE> buffer(size);
  ASSERT_TRUE(
      CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size));
  CRYPT_KEY_PROV_INFO back{};
  // Copied out because a byte vector is not a CRYPT_KEY_PROV_INFO object. The copied string
  // pointers still lead into buffer, so buffer must outlive back.
  std::memcpy(&back, buffer.data(), sizeof back);
  EXPECT_EQ(std::u16string(back.pwszContainerName), container);
  EXPECT_EQ(std::u16string(back.pwszProvName), provider);
  // Both strings must lie inside the returned block, not in the store's memory or in the caller's
  // original strings. Hence the size asked for above covers the structure and its strings.
  EXPECT_GE(reinterpret_cast<BYTE*>(back.pwszContainerName), buffer.data());
  EXPECT_LT(reinterpret_cast<BYTE*>(back.pwszProvName), buffer.data() + buffer.size());
  EXPECT_EQ(back.dwKeySpec, AT_SIGNATURE);
  DWORD keyType = 0;
  size = sizeof keyType;
  // The key type was not set by itself. It is derived from dwKeySpec in the provider information
  // set above.
  ASSERT_TRUE(CertGetCertificateContextProperty(context, CERT_KEY_SPEC_PROP_ID, &keyType, &size));
  EXPECT_EQ(keyType, AT_SIGNATURE);

  // A second context of the same certificate sees the same properties; removing one removes it.
  PCCERT_CONTEXT again = CertEnumCertificatesInStore(store, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(PropertyHex(again, CERT_KEY_PROV_INFO_PROP_ID), "missing");
  // A null value removes the property. It is removed through one context and looked up through the
  // other, since both refer to the same stored certificate.
  EXPECT_TRUE(CertSetCertificateContextProperty(again, CERT_KEY_PROV_INFO_PROP_ID, 0, nullptr));
  EXPECT_EQ(PropertyHex(context, CERT_KEY_PROV_INFO_PROP_ID), "missing");
  CertFreeCertificateContext(again);

  // Found by property, friendly name shown by the friendly display type.
  DWORD id = CERT_FRIENDLY_NAME_PROP_ID;
  EXPECT_EQ(
      CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_PROPERTY, &id, nullptr),
      nullptr);
  SetFriendlyName(context, u"Erika (Karte)");
  PCCERT_CONTEXT named =
      CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_PROPERTY, &id, nullptr);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(NameOf(named, CERT_NAME_FRIENDLY_DISPLAY_TYPE), "Erika (Karte)");
  EXPECT_EQ(NameOf(named, CERT_NAME_SIMPLE_DISPLAY_TYPE), "Erika Mustermann");
  CertFreeCertificateContext(named);
  CertFreeCertificateContext(context);

  // Contexts outlive their store and keep it; a pointer that is no context is refused.
  context = CertEnumCertificatesInStore(store, nullptr);
  // The context just taken is still open, so the check flag makes the call report a pending close.
  // The handle counts as closed all the same, and the force flag does not take the context away.
  EXPECT_FALSE(CertCloseStore(store, CERT_CLOSE_STORE_CHECK_FLAG | CERT_CLOSE_STORE_FORCE_FLAG));
  EXPECT_EQ(GetLastError(), CRYPT_E_PENDING_CLOSE);
  EXPECT_FALSE(CertCloseStore(store, 0));  // closed already, though its context still holds it
  EXPECT_EQ(PropertyHex(context, CERT_SHA1_HASH_PROP_ID), Fingerprint(kSignerCertDer, "sha1"));
  // The store can still be walked through the context's own hCertStore, although its handle was
  // closed above.
  PCCERT_CONTEXT held = CertEnumCertificatesInStore(context->hCertStore, nullptr);
  EXPECT_NE(held, nullptr);
  CertFreeCertificateContext(held);
  // The copy has the same fields but another address. Its refusal shows that a context is
  // recognised by its pointer and not by what it contains.
  CERT_CONTEXT fake = *context;
  EXPECT_FALSE(CertFreeCertificateContext(&fake));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_TRUE(CertFreeCertificateContext(context));
  EXPECT_FALSE(CertCloseStore(store, 0));  // gone with its last context
}

TEST_F(CertStore, SystemStoresPersistAsFiles) {
  const Bytes erika = Pki(kSignerCertDer), root = Pki(kRootRsaCertDer);
  // Opened in lower case, yet the file checked below is My.store and the store is later reopened
  // as "MY", so the spelling of this name must not select a different file.
  HCERTSTORE my = CertOpenSystemStoreA(0, "my");
  ASSERT_NE(my, nullptr);
  PCCERT_CONTEXT context = Add(my, erika);
  SetFriendlyName(context, u"Erika");
  // Replaces the name for this open store only. The provider information set next is saved to the
  // file, and that save must not carry this name along: after reopening, the name is "Erika"
  // again.
  SetFriendlyName(context, u"only in memory", CERT_SET_PROPERTY_INHIBIT_PERSIST_FLAG);
  std::u16string container = u"c1", provider = u"p1";
  CRYPT_KEY_PROV_INFO info{container.data(), provider.data(), 1, 0, 0, nullptr, AT_KEYEXCHANGE};
  ASSERT_TRUE(CertSetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
  EXPECT_EQ(NameOf(context, CERT_NAME_FRIENDLY_DISPLAY_TYPE), "only in memory");
  CertFreeCertificateContext(context);
  EXPECT_TRUE(CertCloseStore(my, 0));
  EXPECT_TRUE(std::filesystem::exists(platform::UserConfigDir() + "certstore/My.store"));

  // The machine's stores live below RootDir and the user's below UserConfigDir, so this root
  // certificate must not turn up in the user's Root store opened later.
  HCERTSTORE machine =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, u"ROOT");
  ASSERT_NE(machine, nullptr);
  CertFreeCertificateContext(Add(machine, root));
  EXPECT_TRUE(CertCloseStore(machine, 0));
  EXPECT_TRUE(std::filesystem::exists(platform::RootDir() + "certstore/Root.store"));

  // Reopened under another spelling: the certificate and its persisted properties are there.
  HCERTSTORE again =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_STORE_OPEN_EXISTING_FLAG, "MY");
  ASSERT_NE(again, nullptr);
  context = CertEnumCertificatesInStore(again, nullptr);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(NameOf(context, CERT_NAME_FRIENDLY_DISPLAY_TYPE), "Erika");
  DWORD keyType = 0, size = sizeof keyType;
  EXPECT_TRUE(CertGetCertificateContextProperty(context, CERT_KEY_SPEC_PROP_ID, &keyType, &size));
  EXPECT_EQ(keyType, AT_KEYEXCHANGE);
  // Null shows that the store holds exactly one certificate. Passing context as the previous one
  // also frees it, so it is not held when the store is closed.
  EXPECT_EQ(CertEnumCertificatesInStore(again, context), nullptr);
  EXPECT_TRUE(CertCloseStore(again, 0));
  HCERTSTORE userRoot = CertOpenSystemStoreA(0, "Root");  // the user's root store is another file
  EXPECT_TRUE(Contents(userRoot).empty());
  EXPECT_TRUE(CertCloseStore(userRoot, 0));

  // Opening flags and names.
  EXPECT_EQ(CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_STORE_OPEN_EXISTING_FLAG, "Custom"),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // My.store was saved earlier in this test, so creating it as new has to fail. The "Custom" case
  // before it is the reverse: opening only what exists, where nothing does.
  EXPECT_EQ(CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_STORE_CREATE_NEW_FLAG, "My"),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  // A store's name becomes part of a file name. Names with a slash or a leading dot and the empty
  // name are refused before any store is opened.
  for (const char* bad : {"../My", "a/b", ".hidden", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(CertOpenSystemStoreA(0, bad), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  }
  // Reading through this handle works, while adding and deleting are refused. The context passed
  // to the failing delete is consumed by that call, so nothing is freed here.
  HCERTSTORE readOnly =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_STORE_READONLY_FLAG, "My");
  ASSERT_NE(readOnly, nullptr);
  EXPECT_FALSE(CertAddEncodedCertificateToStore(readOnly, X509_ASN_ENCODING, root.data(),
                                                static_cast<DWORD>(root.size()), CERT_STORE_ADD_NEW,
                                                nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_ACCESSDENIED));
  EXPECT_FALSE(CertDeleteCertificateFromStore(CertEnumCertificatesInStore(readOnly, nullptr)));
  EXPECT_TRUE(CertCloseStore(readOnly, 0));
  // Deleting a store yields no handle, so null is returned on success too. Only a last error of 0
  // tells it from a failure.
  EXPECT_EQ(CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_STORE_DELETE_FLAG, "My"), nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_FALSE(std::filesystem::exists(platform::UserConfigDir() + "certstore/My.store"));
}

TEST_F(CertStore, DamagedFileIsRefusedAndKept) {
  const std::string path = platform::UserConfigDir() + "certstore/CA.store";
  std::filesystem::create_directories(platform::UserConfigDir() + "certstore");
  const std::string damaged = "certificate MIIB!!notbase64\nproperty 11 AAAA\n";
  // The temporary stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before the store is opened.
  std::ofstream(path) << damaged;
  EXPECT_EQ(CertOpenSystemStoreA(0, "CA"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  // The failed open must leave the file byte for byte as it was, so that its content can still be
  // recovered and is not replaced by an empty store.
  EXPECT_EQ(qem::testing::ReadWholeFile(path), damaged);
}

TEST_F(CertStore, WriterKilledMidWriteLeavesTheStoreAbsentOrWhole) {
  // A writer killed at any moment leaves the store file as it was or whole (never empty or
  // cut), and at most one temporary file, however many writers died. Even rounds start
  // without a store file, so their first write is a first save.
  const std::string folder = platform::UserConfigDir() + "certstore";
  const std::string path = folder + "/churn.store";
  // The friendly name the peer is told to write, in characters. As a property it is UTF-16 with a
  // terminator, so the size expected below is (4000 + 1) * 2 = 8002 bytes.
  constexpr std::size_t kNameLength = 4000;
  const std::string line = std::string("\"") + QEM_CERTSTORE_PEER + "\" churn Churn \"" +
                           qem::testing::PkiFile(kSignerCertDer) + "\" " +
                           std::to_string(kNameLength);
  int absent = 0;
  // Odd rounds keep the file left by the round before, so their writer replaces an existing store
  // instead of creating one.
  const auto before = [&](int round) {
    if (round % 2 == 0) std::filesystem::remove(path);
  };
  const auto after = [&](int round) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // No file is a valid outcome, when the kill came before a first save was complete. It is
    // counted, so that the end of the test can tell whether this case came up at all.
    if (!in.is_open()) {
      ++absent;
    } else {
      // The header at the start and the newline at the end show that the file was cut at neither
      // side. The empty case is handled apart because back() on an empty string is undefined.
      EXPECT_EQ(text.rfind("# Quillbox certificate store", 0), 0u) << "size " << text.size();
      EXPECT_EQ(text.empty() ? '\0' : text.back(), '\n');
      HCERTSTORE store = CertOpenSystemStoreA(0, "Churn");
      // ASSERT_NE returns from this lambda only, not from the test body.
      ASSERT_NE(store, nullptr) << "the file reads as a store: " << GetLastError();
      const auto contents = Contents(store);
      EXPECT_EQ(contents.size(), 1u);
      PCCERT_CONTEXT context = CertEnumCertificatesInStore(store, nullptr);
      DWORD size = 0;
      // The name may be absent, since the certificate can be saved before its name is. If the
      // property is there, it has to have its full length.
      if (context &&
          CertGetCertificateContextProperty(context, CERT_FRIENDLY_NAME_PROP_ID, nullptr, &size)) {
        EXPECT_EQ(size, (kNameLength + 1) * 2);
      }
      if (context) CertFreeCertificateContext(context);
      EXPECT_TRUE(CertCloseStore(store, 0));
    }
    EXPECT_LE(qem::testing::FilesStartingWith(folder, ".~qem"), 1u);
  };
  std::filesystem::create_directories(folder);
  qem::testing::KillWhileWriting(line, platform::UserConfigDir() + "churn-ready", 300,
                                 std::chrono::milliseconds(3), before, after);
  EXPECT_GT(absent, 0) << "some kills landed before a first save ended";
  // Only the store, its lock file and at most one temporary file are there.
  EXPECT_LE(std::distance(std::filesystem::directory_iterator(folder), {}), 3);
}

TEST_F(CertStore, SecondProcessChangesAreSeenAndKept) {
  HCERTSTORE store = CertOpenSystemStoreA(0, "AddressBook");
  ASSERT_NE(store, nullptr);
  // An auto-reset event: a successful wait clears it, so each later wait needs a change signalled
  // after the previous one.
  HANDLE changed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(CertControlStore(store, 0, CERT_STORE_CTRL_NOTIFY_CHANGE, &changed));
  CertFreeCertificateContext(Add(store, Pki(kRootRsaCertDer)));
  // The signal comes from the watcher's thread, hence the wait. It also uses up the signal of this
  // addition before the peers start, so that the later wait is meant for their changes.
  ASSERT_EQ(WaitForSingleObject(changed, 10000), WAIT_OBJECT_0);  // our own change counts too

  // Peers add at the same time; the file lock keeps every one and the certificate added here.
  const std::string peer = QEM_CERTSTORE_PEER;
  // The names go into a shell command, so those with a space carry their own single quotes.
  const std::pair<std::string_view, const char*> added[] = {
      {kSignerCertDer, "Erika"},
      {kIntermediateCertDer, "'Test CA'"},
      {qem::testing::kRevokedSignerCertDer, "Max"},
      {qem::testing::kEcSignerCertDer, "Eva"},
      {qem::testing::kRootEcCertDer, "'EC root'"}};
  // Each command ends in "&" and runs in the background, so the five peers compete for the store
  // file. The final "wait" holds the shell until all have ended; the count of six below shows that
  // each one's certificate arrived.
  std::string parallel;
  for (const auto& [file, name] : added)
    parallel += peer + " add AddressBook '" + qem::testing::PkiFile(file) + "' " + name + " & ";
  int status = 0;
  Shell(parallel + "wait", &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(WaitForSingleObject(changed, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(Contents(store).size(), 1u);  // the snapshot until it is resynchronised
  ASSERT_TRUE(CertControlStore(store, 0, CERT_STORE_CTRL_RESYNC, nullptr));
  // One certificate added here plus five from the peers. A lost update, where one writer
  // overwrites another's addition, would make the number smaller.
  EXPECT_EQ(Contents(store).size(), 6u);
  // The search gives the first context and the loop walks on from it, freeing each one it leaves.
  // If the name is not found, erika ends as null and the assertion stops the test.
  PCCERT_CONTEXT erika =
      CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_ANY, nullptr, nullptr);
  while (erika && NameOf(erika, CERT_NAME_SIMPLE_DISPLAY_TYPE) != "Erika Mustermann")
    erika = CertEnumCertificatesInStore(store, erika);
  ASSERT_NE(erika, nullptr);
  EXPECT_EQ(NameOf(erika, CERT_NAME_FRIENDLY_DISPLAY_TYPE), "Erika");
  CertFreeCertificateContext(erika);

  // With auto-resync a walk from the start sees the other process's changes at once.
  ASSERT_TRUE(CertControlStore(store, 0, CERT_STORE_CTRL_AUTO_RESYNC, nullptr));
  Shell(peer + " add AddressBook '" + qem::testing::PkiFile(qem::testing::kTsaCertDer) + "' TSA",
        &status);
  ASSERT_EQ(status, 0);
  // Six and the one just added make seven, this time without an explicit resync.
  EXPECT_EQ(Contents(store).size(), 7u);
  const std::string listed = Shell(peer + " list AddressBook", &status);
  EXPECT_EQ(status, 0);
  // The peer prints one line per certificate, the simple name and the friendly name with a bar
  // between them, so the seven line ends counted below stand for seven certificates.
  EXPECT_NE(listed.find("Erika Mustermann|Erika\n"), std::string::npos);
  EXPECT_NE(listed.find("|Test CA\n"), std::string::npos);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 7);

  // Cancelled: no more signals.
  ASSERT_TRUE(CertControlStore(store, 0, CERT_STORE_CTRL_CANCEL_NOTIFY, &changed));
  // The peer's last addition may have left the event signalled. It is reset after the
  // cancellation, not before, so that no late signal for this registration can set it again.
  ResetEvent(changed);
  Shell(peer + " add AddressBook '" + qem::testing::PkiFile(qem::testing::kOcspCertDer) + "' OCSP",
        &status);
  ASSERT_EQ(status, 0);
  // Here the timeout is the expected result: the peer has finished its addition, and the event
  // must still be unsignalled after 200 ms.
  EXPECT_EQ(WaitForSingleObject(changed, 200), static_cast<DWORD>(WAIT_TIMEOUT));
  HCERTSTORE memory = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  // A memory store has no file that could be watched, so asking for change notification is
  // refused.
  EXPECT_FALSE(CertControlStore(memory, 0, CERT_STORE_CTRL_NOTIFY_CHANGE, &changed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_TRUE(CertCloseStore(memory, 0));
  EXPECT_TRUE(CertCloseStore(store, 0));
  EXPECT_TRUE(CloseHandle(changed));
}

}  // namespace
