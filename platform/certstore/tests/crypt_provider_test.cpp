// The verify-only provider against signatures made by the openssl command line.
#include "platform/certstore/crypt_provider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/suite/cryptoservice/tests/openssl_keys.h"

namespace {

using qemtest::Bytes;
using qemtest::FromHex;
using qemtest::ReadFile;
using qemtest::Shell;

// PUBLICKEYBLOB of the key in the PEM file: header, RSAPUBKEY, modulus least significant first.
Bytes PublicKeyBlob(const std::string& pem, ALG_ID algorithm = CALG_RSA_SIGN) {
  // The command prints one line of the form "Modulus=<hex digits>". Only the digits may reach
  // FromHex, so the label up to the equals sign and the line end are cut off.
  std::string modulus = Shell("openssl rsa -in " + pem + " -noout -modulus");
  modulus = modulus.substr(modulus.find('=') + 1);
  modulus.erase(modulus.find_last_not_of("\r\n") + 1);
  Bytes n = FromHex(modulus);
  // OpenSSL prints the most significant byte first, while the blob wants the least significant
  // first.
  std::reverse(n.begin(), n.end());
  BLOBHEADER header{PUBLICKEYBLOB, CUR_BLOB_VERSION, 0, algorithm};
  // The exponent is not read from the PEM file. It is fixed at 65537, which is what genpkey uses
  // when no exponent is given, so a key made with another one would yield a blob that does not
  // match.
  RSAPUBKEY rsa{RSA1_MAGIC, static_cast<DWORD>(n.size() * 8), 65537};
  Bytes blob(sizeof header + sizeof rsa + n.size());
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, &rsa, sizeof rsa);
  // The modulus fills the tail behind 8 bytes of BLOBHEADER and 12 of RSAPUBKEY. For a 1024-bit
  // key that makes 20 + 128 = 148 bytes.
  std::copy(n.begin(), n.end(), blob.end() - static_cast<std::ptrdiff_t>(n.size()));
  return blob;
}

// Each test gets a fresh verify-only context in m_prov, while rsa1024.pem and data.bin are made
// once for the suite and shared through the working directory.
class CryptProvider : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    int rc = 0;
    Shell("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa1024.pem", &rc);
    ASSERT_EQ(rc, 0);
    qemtest::WriteFile("data.bin", qemtest::Sample(333));
  }
  void SetUp() override {
    // The count is taken before the context is acquired, and TearDown releases the context before
    // it counts again, so a hash or key that a test forgets to destroy can show up as a
    // difference.
    m_handles = platform::HandleCount();
    ASSERT_TRUE(CryptAcquireContextA(&m_prov, nullptr, MS_ENHANCED_PROV_A, PROV_RSA_FULL,
                                     CRYPT_VERIFYCONTEXT));
  }
  void TearDown() override {
    EXPECT_TRUE(CryptReleaseContext(m_prov, 0));
    EXPECT_EQ(platform::HandleCount(), m_handles);  // every hash, key and context is gone
  }

  // The signature of data.bin as CryptoAPI hands it over: least significant byte first.
  static Bytes Signature(const char* digest) {
    // Every call overwrites sig.bin, so the bytes are returned as a copy and stay valid after the
    // next digest is signed.
    Shell(std::string("openssl dgst -") + digest + " -sign rsa1024.pem -out sig.bin data.bin");
    Bytes signature = ReadFile("sig.bin");
    std::reverse(signature.begin(), signature.end());
    return signature;
  }

  // A failed import is reported without ending the test and returns 0. The caller owns the key and
  // has to destroy it before TearDown.
  HCRYPTKEY Import(const Bytes& blob) {
    HCRYPTKEY key = 0;
    EXPECT_TRUE(CryptImportKey(m_prov, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &key))
        << GetLastError();
    return key;
  }

  // Hashes the data (or sets the value outright) and checks the signature; the last error on failure.
  DWORD Check(ALG_ID algorithm, const Bytes& signature, HCRYPTKEY key,
              const Bytes* value = nullptr) {
    HCRYPTHASH hash = 0;
    EXPECT_TRUE(CryptCreateHash(m_prov, algorithm, 0, 0, &hash));
    if (value) {
      // CryptSetHashParam takes no length for HP_HASHVAL; the algorithm implies it. The value must
      // therefore hold 20 bytes for SHA-1 or 16 for MD5.
      EXPECT_TRUE(CryptSetHashParam(hash, HP_HASHVAL, value->data(), 0));
    } else {
      const Bytes data = ReadFile("data.bin");
      EXPECT_TRUE(CryptHashData(hash, data.data(), static_cast<DWORD>(data.size()), 0));
    }
    const BOOL ok = CryptVerifySignatureA(hash, signature.data(),
                                          static_cast<DWORD>(signature.size()), key, nullptr, 0);
    // The error is read before CryptDestroyHash, because a later API call may overwrite the
    // thread's last error.
    const DWORD error = ok ? 0 : GetLastError();
    EXPECT_TRUE(CryptDestroyHash(hash));
    return error;
  }

  HCRYPTPROV m_prov = 0;
  // Handle count before the context was acquired, compared in TearDown.
  std::size_t m_handles = 0;
};

TEST_F(CryptProvider, VerifiesOpensslSignaturesAndRejectsFlippedBits) {
  const HCRYPTKEY key = Import(PublicKeyBlob("rsa1024.pem"));
  for (auto [algorithm, digest] : {std::pair{CALG_SHA1, "sha1"}, std::pair{CALG_MD5, "md5"}}) {
    SCOPED_TRACE(digest);
    const Bytes signature = Signature(digest);
    // An RSA signature is as long as the modulus: 1024 / 8 = 128 bytes.
    ASSERT_EQ(signature.size(), 128u);
    EXPECT_EQ(Check(algorithm, signature, key), 0u);
    // The lowest, a middle and the highest byte. The signature is already reversed here, so index
    // 0 is the least significant byte and 127 the most significant.
    for (std::size_t at : {0u, 64u, 127u}) {
      Bytes flipped = signature;
      flipped[at] ^= 0x01;
      EXPECT_EQ(Check(algorithm, flipped, key), NTE_BAD_SIGNATURE) << at;
    }
    // With -r the digest comes first on the line, followed by the file name. Two hex digits make a
    // byte, so 40 digits give the 20 bytes of SHA-1 and 32 give the 16 of MD5.
    Bytes value =
        qemtest::FromHex(qemtest::Shell(std::string("openssl dgst -") + digest + " -r data.bin")
                             .substr(0, algorithm == CALG_SHA1 ? 40 : 32));
    EXPECT_EQ(Check(algorithm, signature, key, &value), 0u);  // the hash value set outright
    value[0] ^= 1;
    EXPECT_EQ(Check(algorithm, signature, key, &value), NTE_BAD_SIGNATURE);
  }
  const Bytes sha1 = Signature("sha1");
  EXPECT_EQ(Check(CALG_MD5, sha1, key), NTE_BAD_SIGNATURE);  // signed under another hash
  // Dropping the last byte leaves 127, one short of the modulus. This has to come back as a bad
  // signature, not as some other error.
  EXPECT_EQ(Check(CALG_SHA1, Bytes(sha1.begin(), sha1.end() - 1), key), NTE_BAD_SIGNATURE);
  EXPECT_TRUE(CryptDestroyKey(key));
  // The same modulus imported as a key exchange key must verify too; the algorithm in the blob
  // header does not limit the key to one use.
  const HCRYPTKEY exchange = Import(PublicKeyBlob("rsa1024.pem", CALG_RSA_KEYX));
  EXPECT_EQ(Check(CALG_SHA1, sha1, exchange), 0u);
  EXPECT_TRUE(CryptDestroyKey(exchange));
}

TEST_F(CryptProvider, HashParametersFollowWindows) {
  HCRYPTHASH hash = 0;
  ASSERT_TRUE(CryptCreateHash(m_prov, CALG_SHA1, 0, 0, &hash));
  ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>("abc"), 3, 0));
  DWORD number = 0, size = sizeof number;
  // Size stays at 4 after this call, which is why the HP_ALGID query can reuse it without a reset.
  ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&number), &size, 0));
  EXPECT_EQ(number, 20u);
  ASSERT_TRUE(CryptGetHashParam(hash, HP_ALGID, reinterpret_cast<BYTE*>(&number), &size, 0));
  EXPECT_EQ(number, CALG_SHA1);
  BYTE value[20];
  size = 0;
  // A null buffer asks for the length only and succeeds even though size is 0 on entry.
  ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, nullptr, &size, 0));
  EXPECT_EQ(size, 20u);
  // One byte too few: the call fails but writes the needed 20 into size, and the successful read
  // after it relies on that value.
  size = 19;
  EXPECT_FALSE(CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 20u);
  ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0));
  // The well-known SHA-1 test vector for "abc".
  EXPECT_EQ(qemtest::Hex(Bytes(value, value + 20)), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // Reading the hash value finished the hash, so no more data may be added.
  EXPECT_FALSE(CryptHashData(hash, value, 1, 0));  // finished
  EXPECT_EQ(GetLastError(), NTE_BAD_HASH_STATE);
  EXPECT_FALSE(CryptGetHashParam(hash, 99, value, &size, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_TYPE);
  EXPECT_TRUE(CryptDestroyHash(hash));
  // The handle is dead after the first destroy, and a second one is refused with an error of its
  // own.
  EXPECT_FALSE(CryptDestroyHash(hash));
  EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
}

TEST_F(CryptProvider, RefusesWhatItDoesNotOffer) {
  HCRYPTPROV other = 0;
  struct Case {
    const char* name;
    LPCSTR container;
    LPCSTR provider;
    DWORD type, flags, error;
  };
  // Each row departs from an acceptable call in one respect, so the expected error can be tied to
  // that argument.
  const Case cases[] = {
      {"another provider", nullptr, "Microsoft Base Smart Card Crypto Provider", PROV_RSA_FULL,
       CRYPT_VERIFYCONTEXT, NTE_KEYSET_NOT_DEF},
      {"another type", nullptr, nullptr, 24, CRYPT_VERIFYCONTEXT, NTE_PROV_TYPE_NOT_DEF},
      {"a key container", "mine", MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT,
       NTE_BAD_KEYSET},
      {"no verify-only flag", nullptr, MS_ENHANCED_PROV_A, PROV_RSA_FULL, 0, NTE_BAD_KEYSET},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(CryptAcquireContextA(&other, c.container, c.provider, c.type, c.flags)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    // A refused call must leave the output handle untouched at 0.
    EXPECT_EQ(other, 0u);
  }
  HCRYPTHASH hash = 0;
  EXPECT_FALSE(CryptCreateHash(m_prov, 0x8001, 0, 0, &hash));  // MD2 is not in this provider
  EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
  EXPECT_FALSE(CryptCreateHash(0x1234, CALG_SHA1, 0, 0, &hash));
  EXPECT_EQ(GetLastError(), NTE_BAD_UID);

  Bytes blob = PublicKeyBlob("rsa1024.pem");
  HCRYPTKEY key = 0;
  struct BlobCase {
    const char* name;
    std::size_t at;
    BYTE value;
    DWORD error;
  };
  // Offsets into the blob: 0 is the type and 1 the version in BLOBHEADER, 8 the first byte of the
  // RSAPUBKEY magic, 16 the low byte of the exponent. Writing 2 at 16 turns 65537 into 65538,
  // which is even.
  const BlobCase blobs[] = {{"private key blob", 0, 0x07, NTE_BAD_TYPE},
                            {"old version", 1, 0x01, NTE_BAD_DATA},
                            {"bad magic", 8, 'X', NTE_BAD_DATA},
                            {"even exponent", 16, 0x02, NTE_BAD_DATA}};
  for (const BlobCase& c : blobs) {
    Bytes bad = blob;
    bad[c.at] = c.value;
    EXPECT_FALSE(CryptImportKey(m_prov, bad.data(), static_cast<DWORD>(bad.size()), 0, 0, &key))
        << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  // The header still announces 1024 bits, but only 127 modulus bytes follow.
  EXPECT_FALSE(
      CryptImportKey(m_prov, blob.data(), static_cast<DWORD>(blob.size() - 1), 0, 0, &key));
  EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
  EXPECT_FALSE(CryptReleaseContext(0x1234, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_UID);
}

TEST_F(CryptProvider, GenRandomFillsTheBuffer) {
  // Both buffers start out zeroed, so a call that reported success without writing anything would
  // leave them equal and fail the comparison.
  BYTE a[64] = {}, b[64] = {};
  ASSERT_TRUE(CryptGenRandom(m_prov, sizeof a, a));
  ASSERT_TRUE(CryptGenRandom(m_prov, sizeof b, b));
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
  EXPECT_FALSE(CryptGenRandom(0, sizeof a, a));
  EXPECT_EQ(GetLastError(), NTE_BAD_UID);
}

}  // namespace
