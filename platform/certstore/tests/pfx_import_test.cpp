// PFX import of the test PKI's soft token, and of PKCS#12 files made by the openssl command line.
#include "platform/certstore/cert_store.h"

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <algorithm>
#include <string>

#include "platform/certstore/internal/key_containers.h"
#include "platform/certstore/tests/store_test_util.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"
#include "testing/files.h"

namespace {

using namespace certstore_test;

CRYPT_DATA_BLOB BlobOf(Bytes& bytes) {
  return CRYPT_DATA_BLOB{static_cast<DWORD>(bytes.size()), bytes.data()};
}

// The key container named by a context's key provider information, or "".
std::string ContainerOf(PCCERT_CONTEXT context, std::u16string* provider = nullptr,
                        DWORD* keySpec = nullptr) {
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
    return "";
  std::vector<BYTE> buffer(size);
  if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size))
    return "";
  const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
  if (provider) *provider = info->pwszProvName;
  if (keySpec) *keySpec = info->dwKeySpec;
  return platform::Utf16ToUtf8(info->pwszContainerName);
}

Bytes SubjectPublicKeyInfo(const Bytes& certificate) {
  const unsigned char* p = certificate.data();
  X509* x509 = d2i_X509(nullptr, &p, static_cast<long>(certificate.size()));
  unsigned char* der = nullptr;
  const int n = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x509), &der);
  Bytes out(der, der + n);
  OPENSSL_free(der);
  X509_free(x509);
  return out;
}

using PfxImport = StoreTest;

TEST_F(PfxImport, SoftTokenWithTheTestPin) {
  Bytes p12 = Pki(qem::testing::kSignerP12);
  CRYPT_DATA_BLOB blob = BlobOf(p12);
  ASSERT_TRUE(PFXIsPFXBlob(&blob));
  const std::u16string pin = platform::Utf8ToUtf16(qem::testing::TestPin());
  HCERTSTORE store = PFXImportCertStore(&blob, pin.c_str(), 0);
  ASSERT_NE(store, nullptr);

  // Erika with her key, then the chain, in the file's order.
  const Bytes erika = Pki(qem::testing::kSignerCertDer);
  const std::vector<Bytes> contents = Contents(store);
  ASSERT_EQ(contents.size(), 3u);
  EXPECT_EQ(contents[0], erika);
  EXPECT_EQ(std::count(contents.begin(), contents.end(), Pki(qem::testing::kIntermediateCertDer)),
            1);
  EXPECT_EQ(std::count(contents.begin(), contents.end(), Pki(qem::testing::kRootRsaCertDer)), 1);

  PCCERT_CONTEXT context = CertEnumCertificatesInStore(store, nullptr);
  std::u16string provider;
  DWORD keySpec = 0;
  const std::string container = ContainerOf(context, &provider, &keySpec);
  ASSERT_FALSE(container.empty());
  EXPECT_EQ(provider, u"Microsoft Enhanced Cryptographic Provider v1.0");
  EXPECT_EQ(keySpec, AT_KEYEXCHANGE);
  EXPECT_EQ(NameOf(context, CERT_NAME_FRIENDLY_DISPLAY_TYPE),
            "Erika Mustermann");  // -name of the export
  {
    const auto key = platform::certstore::FindKeyContainer(container);
    ASSERT_NE(key, nullptr);
    Bytes spki;
    ASSERT_TRUE(platform::certstore::GetKeyContainerPublicKey(key.get(), spki));
    EXPECT_EQ(spki, SubjectPublicKeyInfo(erika));  // the key belongs to the certificate
  }
  PCCERT_CONTEXT next =
      CertEnumCertificatesInStore(store, CertDuplicateCertificateContext(context));
  EXPECT_EQ(ContainerOf(next), "");  // CA certificates come without a key
  CertFreeCertificateContext(next);

  // Into the user's "My": the link to the container goes along and persists.
  HCERTSTORE my = CertOpenSystemStoreA(0, "My");
  ASSERT_TRUE(
      CertAddCertificateContextToStore(my, context, CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
  CertFreeCertificateContext(context);
  EXPECT_TRUE(CertCloseStore(my, 0));
  EXPECT_TRUE(CertCloseStore(store, 0));
  // Nothing holds the key any more: the container is gone, never written anywhere.
  EXPECT_EQ(platform::certstore::FindKeyContainer(container), nullptr);
  my = CertOpenSystemStoreA(0, "My");
  context = CertEnumCertificatesInStore(my, nullptr);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(ContainerOf(context), container);
  CertFreeCertificateContext(context);
  EXPECT_TRUE(CertCloseStore(my, 0));
  int status = 0;
  Shell("grep -rq 'PRIVATE' '" + platform::UserConfigDir() + "' ", &status);
  EXPECT_NE(status, 0);
}

TEST_F(PfxImport, RefusesWrongPinsAndOtherFiles) {
  Bytes p12 = Pki(qem::testing::kSignerP12);
  CRYPT_DATA_BLOB blob = BlobOf(p12);
  for (const char16_t* wrong : {u"000000", u"", static_cast<const char16_t*>(nullptr)}) {
    EXPECT_EQ(PFXImportCertStore(&blob, wrong, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PASSWORD));
  }
  Bytes certificate = Pki(qem::testing::kSignerCertDer);
  CRYPT_DATA_BLOB notPfx = BlobOf(certificate);
  EXPECT_FALSE(PFXIsPFXBlob(&notPfx));
  EXPECT_EQ(PFXImportCertStore(&notPfx, u"123456", 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_EQ(PFXImportCertStore(nullptr, u"123456", 0), nullptr);
}

TEST_F(PfxImport, EmptyPasswordAndCertificatesOnly) {
  const std::string dir = qem::testing::TempPath("");
  const std::string pki = qem::testing::PkiDir() + "/";
  int status = 0;
  Shell("openssl pkcs12 -export -inkey '" + pki + "erika.key' -in '" + pki +
            "erika.pem' -passout pass: -out '" + dir +
            "empty.p12' && openssl pkcs12 -export -nokeys -in '" + pki +
            "chain_rsa.pem' -passout pass:x -out '" + dir + "chain.p12'",
        &status);
  ASSERT_EQ(status, 0);

  Bytes empty = qem::testing::ReadWholeFileBytes(dir + "empty.p12");
  CRYPT_DATA_BLOB blob = BlobOf(empty);
  for (const char16_t* none : {u"", static_cast<const char16_t*>(nullptr)}) {
    HCERTSTORE store = PFXImportCertStore(&blob, none, PKCS12_NO_PERSIST_KEY);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(Contents(store).size(), 1u);
    EXPECT_TRUE(CertCloseStore(store, 0));
  }
  Bytes chain = qem::testing::ReadWholeFileBytes(dir + "chain.p12");
  blob = BlobOf(chain);
  HCERTSTORE store = PFXImportCertStore(&blob, u"x", 0);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(Contents(store).size(), 2u);
  PCCERT_CONTEXT context = CertEnumCertificatesInStore(store, nullptr);
  EXPECT_EQ(ContainerOf(context), "");
  CertFreeCertificateContext(context);
  EXPECT_TRUE(CertCloseStore(store, 0));
}

}  // namespace
