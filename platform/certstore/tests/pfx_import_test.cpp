// PFX import of the test PKI's soft token, and of PKCS#12 files made by the openssl command line.
#include "platform/certstore/cert_store.h"
#include "platform/certstore/crypt_provider.h"

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "platform/certstore/internal/key_containers.h"
#include "platform/certstore/tests/store_test_util.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"
#include "testing/files.h"

namespace {

using namespace certstore_test;

// The blob only points into the vector. The vector must outlive it and must not be resized while
// the blob is in use.
CRYPT_DATA_BLOB BlobOf(Bytes& bytes) {
  return CRYPT_DATA_BLOB{static_cast<DWORD>(bytes.size()), bytes.data()};
}

// The key container named by a context's key provider information, or "".
std::string ContainerOf(PCCERT_CONTEXT context, std::u16string* provider = nullptr,
                        DWORD* keySpec = nullptr) {
  // The first call only asks for the size. A certificate without the property ends here, and the
  // caller's provider and keySpec then keep their old values.
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
    return "";
  std::vector<BYTE> buffer(size);
  if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size))
    return "";
  // The structure's string pointers lead into this same buffer, so the names are copied into
  // strings before the buffer goes out of scope.
  const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
  if (provider) *provider = info->pwszProvName;
  if (keySpec) *keySpec = info->dwKeySpec;
  return platform::Utf16ToUtf8(info->pwszContainerName);
}

// Returns the DER form of the certificate's public key, which the tests compare byte by byte with
// what GetKeyContainerPublicKey delivers for a container.
Bytes SubjectPublicKeyInfo(const Bytes& certificate) {
  // d2i_X509 advances the pointer it is given, hence the separate variable.
  const unsigned char* p = certificate.data();
  X509* x509 = d2i_X509(nullptr, &p, static_cast<long>(certificate.size()));
  unsigned char* der = nullptr;
  // With der null, OpenSSL allocates the output itself, so it has to be freed with OPENSSL_free.
  // The X509_PUBKEY still belongs to x509 and is not freed on its own.
  const int n = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x509), &der);
  Bytes out(der, der + n);
  OPENSSL_free(der);
  X509_free(x509);
  return out;
}

using PfxImport = StoreTest;

// Follows one import through its whole life: store contents, key container, copy into the user's
// "My" store, and what remains once everything is closed.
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
  // Only the signer's position is fixed, because the enumeration below takes the first context as
  // the one with the key. The two CA certificates are merely counted.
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
    // The inner block ends the lifetime of key before the later lookup that expects the container
    // to be gone; a key still held here could keep it alive.
    const auto key = platform::certstore::FindKeyContainer(container);
    ASSERT_NE(key, nullptr);
    Bytes spki;
    ASSERT_TRUE(platform::certstore::GetKeyContainerPublicKey(key.get(), spki));
    EXPECT_EQ(spki, SubjectPublicKeyInfo(erika));  // the key belongs to the certificate
  }
  // CertEnumCertificatesInStore frees the context passed to it. Handing over a duplicate keeps the
  // original usable for the copy into "My" below.
  PCCERT_CONTEXT next =
      CertEnumCertificatesInStore(store, CertDuplicateCertificateContext(context));
  EXPECT_EQ(ContainerOf(next), "");  // CA certificates come without a key
  CertFreeCertificateContext(next);

  // Into the user's "My": the link to the container goes along and persists.
  HCERTSTORE my = CertOpenSystemStoreA(0, "My");
  ASSERT_TRUE(
      CertAddCertificateContextToStore(my, context, CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
  CertFreeCertificateContext(context);
  // The context and both stores must be released before the container is looked up again, since
  // any of them may still hold the key.
  EXPECT_TRUE(CertCloseStore(my, 0));
  EXPECT_TRUE(CertCloseStore(store, 0));
  // Nothing holds the key any more: the container is gone, never written anywhere.
  EXPECT_EQ(platform::certstore::FindKeyContainer(container), nullptr);
  // Reopening the store shows what was persisted: the certificate still names its container
  // although that container no longer exists.
  my = CertOpenSystemStoreA(0, "My");
  context = CertEnumCertificatesInStore(my, nullptr);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(ContainerOf(context), container);
  CertFreeCertificateContext(context);
  EXPECT_TRUE(CertCloseStore(my, 0));
  int status = 0;
  // grep exits with 0 when it finds a match, so a nonzero status is the wanted result: no private
  // key text under the configuration directory.
  Shell("grep -rq 'PRIVATE' '" + platform::UserConfigDir() + "' ", &status);
  EXPECT_NE(status, 0);
}

TEST_F(PfxImport, RefusesWrongPinsAndOtherFiles) {
  Bytes p12 = Pki(qem::testing::kSignerP12);
  CRYPT_DATA_BLOB blob = BlobOf(p12);
  // A wrong PIN, an empty one and none at all must give the same error. The cast is needed because
  // a bare nullptr would keep the list from deducing a single element type.
  for (const char16_t* wrong : {u"000000", u"", static_cast<const char16_t*>(nullptr)}) {
    EXPECT_EQ(PFXImportCertStore(&blob, wrong, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PASSWORD));
  }
  Bytes certificate = Pki(qem::testing::kSignerCertDer);
  CRYPT_DATA_BLOB notPfx = BlobOf(certificate);
  EXPECT_FALSE(PFXIsPFXBlob(&notPfx));
  // A plain certificate is refused as invalid data, not as a wrong password, so callers can tell a
  // bad file from a bad PIN.
  EXPECT_EQ(PFXImportCertStore(&notPfx, u"123456", 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_EQ(PFXImportCertStore(nullptr, u"123456", 0), nullptr);
}

TEST_F(PfxImport, EmptyPasswordAndCertificatesOnly) {
  const std::string dir = qem::testing::TempPath("");
  const std::string pki = qem::testing::PkiDir() + "/";
  int status = 0;
  // Makes two files: empty.p12 holds a key and its certificate under an empty password, chain.p12
  // holds certificates alone under the password "x". The && lets one status cover both exports.
  Shell("openssl pkcs12 -export -inkey '" + pki + "erika.key' -in '" + pki +
            "erika.pem' -passout pass: -out '" + dir +
            "empty.p12' && openssl pkcs12 -export -nokeys -in '" + pki +
            "chain_rsa.pem' -passout pass:x -out '" + dir + "chain.p12'",
        &status);
  ASSERT_EQ(status, 0);

  Bytes empty = qem::testing::ReadWholeFileBytes(dir + "empty.p12");
  CRYPT_DATA_BLOB blob = BlobOf(empty);
  // PKCS#12 derives different keys from an empty password and from none, so a file made with one
  // does not open with the other by itself. The import has to accept both spellings for the same
  // file.
  for (const char16_t* none : {u"", static_cast<const char16_t*>(nullptr)}) {
    HCERTSTORE store = PFXImportCertStore(&blob, none, PKCS12_NO_PERSIST_KEY);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(Contents(store).size(), 1u);
    EXPECT_TRUE(CertCloseStore(store, 0));
  }
  Bytes chain = qem::testing::ReadWholeFileBytes(dir + "chain.p12");
  // The blob is pointed at the second file; its length and pointer both change.
  blob = BlobOf(chain);
  HCERTSTORE store = PFXImportCertStore(&blob, u"x", 0);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(Contents(store).size(), 2u);
  PCCERT_CONTEXT context = CertEnumCertificatesInStore(store, nullptr);
  // Without a key in the file, the certificate must not name a container.
  EXPECT_EQ(ContainerOf(context), "");
  CertFreeCertificateContext(context);
  EXPECT_TRUE(CertCloseStore(store, 0));
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  // The stream is a temporary, so the file is flushed and closed when the statement ends, and an
  // openssl command started right after sees all of it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The imported soft token's first certificate and its key container's name.
struct Imported {
  // Owned by whoever receives the struct. The container can be opened by name only while its
  // certificates are held, so the store has to stay open for as long as a test uses the key.
  HCERTSTORE store = nullptr;
  std::string container;
};

Imported ImportSoftToken() {
  Bytes p12 = Pki(qem::testing::kSignerP12);
  CRYPT_DATA_BLOB blob = BlobOf(p12);
  const std::u16string pin = platform::Utf8ToUtf16(qem::testing::TestPin());
  Imported imported;
  imported.store = PFXImportCertStore(&blob, pin.c_str(), 0);
  PCCERT_CONTEXT context = CertEnumCertificatesInStore(imported.store, nullptr);
  imported.container = ContainerOf(context);
  // With this context freed, the open store is what still holds the certificate, so closing it
  // later is enough to let the container go.
  CertFreeCertificateContext(context);
  return imported;
}

// The container's signatures over each kind of hash value, checked by openssl pkeyutl with
// erika's certificate; the SSL3 pair is a bare PKCS#1 block without DigestInfo.
TEST_F(PfxImport, ContainerKeySignsEveryHashKindAsOpensslVerifies) {
  // An empty name means that the import failed or brought no key, and the rest of the test would
  // have nothing to open.
  const Imported token = ImportSoftToken();
  ASSERT_FALSE(token.container.empty());
  HCRYPTPROV prov = 0;
  // Opened by container name and without CRYPT_VERIFYCONTEXT, which is what gives access to the
  // private key.
  ASSERT_TRUE(CryptAcquireContextA(&prov, token.container.c_str(), nullptr, PROV_RSA_FULL, 0));
  const std::string dir = qem::testing::TempPath("");
  const std::string cert = qem::testing::PkiFile(qem::testing::kSignerCert);
  const struct {
    ALG_ID algorithm;
    DWORD size;
    const char* digest;  // pkeyutl's digest option, "" for a bare block
  } cases[] = {{CALG_SHA1, 20, "sha1"},     {CALG_SHA_256, 32, "sha256"},
               {CALG_SHA_384, 48, "sha384"}, {CALG_SHA_512, 64, "sha512"},
               {CALG_SSL3_SHAMD5, 36, ""}};
  for (const auto& c : cases) {
    Bytes value(c.size);
    // Any bytes of the right length will do, since the value is signed as it stands. Adding the
    // size makes the values differ between algorithms: SHA-1 starts 20, 27, 34, and sums above 255
    // wrap.
    for (DWORD i = 0; i < c.size; ++i) value[i] = static_cast<BYTE>(i * 7 + c.size);
    HCRYPTHASH hash = 0;
    ASSERT_TRUE(CryptCreateHash(prov, c.algorithm, 0, 0, &hash)) << c.digest;
    ASSERT_TRUE(CryptSetHashParam(hash, HP_HASHVAL, value.data(), 0));
    DWORD length = 0;
    // A null buffer returns the length without signing. The hash stays usable, and the calls below
    // go on with the same one.
    ASSERT_TRUE(CryptSignHashA(hash, AT_KEYEXCHANGE, nullptr, 0, nullptr, &length));
    EXPECT_EQ(length, 256u);  // erika's 2048-bit key
    Bytes signature(length - 1);
    // A separate variable takes the short length of 255, so that length keeps 256 for the resize
    // and the real call.
    DWORD shortLength = length - 1;
    EXPECT_FALSE(CryptSignHashA(hash, AT_KEYEXCHANGE, nullptr, 0, signature.data(), &shortLength));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    signature.resize(length);
    ASSERT_TRUE(CryptSignHashA(hash, AT_KEYEXCHANGE, nullptr, 0, signature.data(), &length));
    // The buffer is large enough here, so the refusal can only come from the missing signature key
    // pair.
    EXPECT_FALSE(CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, signature.data(), &length));
    EXPECT_EQ(GetLastError(), NTE_NO_KEY);  // an RSA key of an import is the exchange key
    EXPECT_TRUE(CryptDestroyHash(hash));
    // CryptoAPI delivers the least significant byte first; openssl expects the opposite order.
    std::reverse(signature.begin(), signature.end());
    WriteBytes(dir + "value.bin", value);
    WriteBytes(dir + "sig.bin", signature);
    // The option makes pkeyutl expect a DigestInfo naming the hash. Without it the recovered block
    // is compared directly with the 36 bytes.
    const std::string digest = *c.digest ? std::string(" -pkeyopt digest:") + c.digest : "";
    int status = 0;
    // The input file holds the hash value itself, so pkeyutl must not hash it again.
    Shell("openssl pkeyutl -verify -certin -inkey '" + cert + "' -in '" + dir +
              "value.bin' -sigfile '" + dir + "sig.bin'" + digest + " >/dev/null 2>&1",
          &status);
    EXPECT_EQ(status, 0) << "openssl does not verify the " << (*c.digest ? c.digest : "bare")
                         << " signature";
  }
  EXPECT_TRUE(CryptReleaseContext(prov, 0));
  EXPECT_TRUE(CertCloseStore(token.store, 0));
  // The container went with its certificates: the name opens nothing now.
  EXPECT_FALSE(CryptAcquireContextA(&prov, token.container.c_str(), nullptr, PROV_RSA_FULL, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
}

TEST_F(PfxImport, ContainerKeyDeciphersOpensslCryptograms) {
  const Imported token = ImportSoftToken();
  HCRYPTPROV prov = 0;
  ASSERT_TRUE(CryptAcquireContextA(&prov, token.container.c_str(), MS_ENHANCED_PROV_A,
                                   PROV_RSA_FULL, 0));
  const std::string dir = qem::testing::TempPath("");
  // The zero bytes and the 0xFF at the end show that the plaintext is handled by length, not as a
  // terminated string.
  const Bytes plain = {'s', 'e', 's', 's', 'i', 'o', 'n', ' ', 'k', 'e', 'y', 0, 1, 2, 0xFF};
  WriteBytes(dir + "plain.bin", plain);
  int status = 0;
  // With no padding option pkeyutl applies PKCS#1 v1.5 padding, which matches the zero flags
  // passed to CryptDecrypt.
  Shell("openssl pkeyutl -encrypt -certin -inkey '" +
            qem::testing::PkiFile(qem::testing::kSignerCert) + "' -in '" + dir +
            "plain.bin' -out '" + dir + "crypt.bin'",
        &status);
  ASSERT_EQ(status, 0);
  Bytes cryptogram = qem::testing::ReadWholeFileBytes(dir + "crypt.bin");
  std::reverse(cryptogram.begin(), cryptogram.end());

  HCRYPTKEY key = 0;
  EXPECT_FALSE(CryptGetUserKey(prov, AT_SIGNATURE, &key));
  EXPECT_EQ(GetLastError(), NTE_NO_KEY);
  ASSERT_TRUE(CryptGetUserKey(prov, AT_KEYEXCHANGE, &key));
  // CryptDecrypt works in place, so the cryptogram itself is kept aside for the damaged case
  // further down.
  Bytes buffer = cryptogram;
  // One byte less than the 256-byte block is refused. The buffer is not refilled before the next
  // call, so this refusal must leave its bytes unchanged.
  DWORD length = static_cast<DWORD>(buffer.size() - 1);
  EXPECT_FALSE(CryptDecrypt(key, 0, TRUE, 0, buffer.data(), &length));
  EXPECT_EQ(GetLastError(), NTE_BAD_LEN);
  length = static_cast<DWORD>(buffer.size());
  // Length goes in as 256 and comes back as 15, the size of the plaintext at the start of the
  // buffer.
  ASSERT_TRUE(CryptDecrypt(key, 0, TRUE, 0, buffer.data(), &length));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), plain);
  // A damaged cryptogram fails its padding check.
  buffer = cryptogram;
  buffer[100] ^= 0x40;
  length = static_cast<DWORD>(buffer.size());
  EXPECT_FALSE(CryptDecrypt(key, 0, TRUE, 0, buffer.data(), &length));
  EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
  EXPECT_TRUE(CryptDestroyKey(key));
  EXPECT_TRUE(CryptReleaseContext(prov, 0));

  // A verify-only context holds no key to sign or decipher with.
  ASSERT_TRUE(CryptAcquireContextA(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  EXPECT_FALSE(CryptGetUserKey(prov, AT_KEYEXCHANGE, &key));
  EXPECT_EQ(GetLastError(), NTE_NO_KEY);
  HCRYPTHASH hash = 0;
  ASSERT_TRUE(CryptCreateHash(prov, CALG_SHA1, 0, 0, &hash));
  length = 0;
  // Even the query for the signature length is refused when the context has no key.
  EXPECT_FALSE(CryptSignHashA(hash, AT_KEYEXCHANGE, nullptr, 0, nullptr, &length));
  EXPECT_EQ(GetLastError(), NTE_NO_KEY);
  EXPECT_TRUE(CryptDestroyHash(hash));
  EXPECT_TRUE(CryptReleaseContext(prov, 0));
  // The store is closed last because the container used above lives only as long as something
  // holds its certificate.
  EXPECT_TRUE(CertCloseStore(token.store, 0));
}

// Both key pairs of a file with two get containers of their own, each its certificate's key.
TEST_F(PfxImport, EveryKeyPairOfTheFileGetsItsContainer) {
  const std::string path = qem::testing::TempPath("two_keys.p12");
  qem::testing::WriteTwoKeyP12(path);
  Bytes p12 = qem::testing::ReadWholeFileBytes(path);
  CRYPT_DATA_BLOB blob = BlobOf(p12);
  const std::u16string pin = platform::Utf8ToUtf16(qem::testing::TestPin());
  HCERTSTORE store = PFXImportCertStore(&blob, pin.c_str(), 0);
  ASSERT_NE(store, nullptr);
  // The expected order is that of the enumeration, so the index i ties each context to its
  // certificate.
  const Bytes certificates[] = {Pki(qem::testing::kSignerCertDer),
                                Pki(qem::testing::kRevokedSignerCertDer)};
  std::vector<std::string> containers;
  PCCERT_CONTEXT context = nullptr;
  std::size_t i = 0;
  // Each step frees the previous context, and the loop ends on null, so nothing is left to free
  // afterwards.
  while ((context = CertEnumCertificatesInStore(store, context)) != nullptr) {
    // Guards the array access below should the store hold more than two certificates.
    ASSERT_LT(i, 2u);
    const Bytes der(context->pbCertEncoded, context->pbCertEncoded + context->cbCertEncoded);
    EXPECT_EQ(der, certificates[i]);
    containers.push_back(ContainerOf(context));
    const auto key = platform::certstore::FindKeyContainer(containers.back());
    ASSERT_NE(key, nullptr);
    Bytes spki;
    ASSERT_TRUE(platform::certstore::GetKeyContainerPublicKey(key.get(), spki));
    // Comparing with the key of the very certificate that names the container catches two pairs
    // whose links were swapped.
    EXPECT_EQ(spki, SubjectPublicKeyInfo(der));
    ++i;
  }
  // The loop alone would also pass with one certificate or none, so the count is checked before
  // both names are compared.
  ASSERT_EQ(containers.size(), 2u);
  EXPECT_NE(containers[0], containers[1]);
  EXPECT_TRUE(CertCloseStore(store, 0));
}

}  // namespace
