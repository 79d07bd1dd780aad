// CqemCryptoProvider bound to the staged crypto service, checked against the openssl command line.
#include "core/crypto/crypto_provider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/base/byte_string.h"
#include "core/base/exception.h"
#include "platform/suite/cryptoservice/tests/openssl_keys.h"

namespace {

using qemtest::FromHex;
using qemtest::Hex;
using qemtest::ReadFile;
using qemtest::Shell;

// Calls the provider for digests, signature checks, key facts, ciphers and random bytes, and
// compares many of the results with openssl run on the same files. The suite's setup writes
// data.bin and a 1024-bit RSA key once; the fixture's helpers read such files back, and their
// relative names lie in the folder that qemtest::TempDir gives. VerifySignature tells a signature
// that does not match (kNotValid) from a call it refuses (0xE100FFFC). The last test stands apart:
// it has a provider of its own, whose library file it replaces while the provider lives.
constexpr DWORD kNotValid = 0;

// SetBytes answers 1 on success. EXPECT is used because ASSERT cannot stand in a function that
// returns a value.
CqemString String(const qemtest::Bytes& bytes) {
  CqemString s;
  EXPECT_EQ(s.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
  return s;
}
CqemString Hexed(const char* hex) { return String(FromHex(hex)); }
qemtest::Bytes Of(const CqemString& s) {
  return qemtest::Bytes(s.GetData(), s.GetData() + s.GetLength());
}
std::string Text(const CqemString& s) {
  return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength());
}
std::string OpensslDigest(const char* name, const std::string& file) {
  const std::string line = Shell(std::string("openssl dgst -") + name + " -r " + file);
  // With -r the line starts with the hex digest and a space, so the cut leaves the digest alone.
  return line.substr(0, line.find(' '));
}
// Inverts one bit of one byte. The modulo keeps the index inside the string, which must not be
// empty: 200 in a 256-byte signature is byte 200, and 300 would be byte 44.
CqemString Flipped(CqemString s, DWORD at) {
  s.GetData()[at % s.GetLength()] ^= 0x08;
  return s;
}

// These are DigestInfo headers as hex text, without the digest that follows them. They stay text
// so that a test can append a digest's hex before converting the whole.
const char* kSha1Prefix = "3021300906052b0e03021a05000414";
const char* kSha256Prefix = "3031300d060960864801650304020105000420";
const char* kMd2Prefix = "3020300c06082a864886f70d020205000410";

class CryptoProvider : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(qemtest::Keys::Get().ok);
    int rc = 0;
    // The 1024-bit key is for VerifyWithCryptoApi, which refuses the 2048-bit one. The PEM file
    // signs through openssl; the DER file holds the public half that the provider is given.
    Shell(
        "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa1024.pem && "
        "openssl pkey -in rsa1024.pem -pubout -outform DER -out rsa1024.der",
        &rc);
    ASSERT_EQ(rc, 0);
    // The range cases depend on the 777 bytes: 100 + 200 lies inside, 700 + 100 = 800 does not.
    qemtest::WriteFile("data.bin", qemtest::Sample(777));
  }
  static CqemString Key(const std::string& name) { return String(ReadFile(name + ".der")); }
  static CqemString Data() { return String(ReadFile("data.bin")); }
  // The options carry both digest and private key, such as "-sha256 -sign rsa.pem". Each call
  // overwrites sig.bin, so the signature is read back before the next call.
  static CqemString Sign(const std::string& options) {
    int rc = 0;
    Shell("openssl dgst " + options + " -out sig.bin data.bin", &rc);
    EXPECT_EQ(rc, 0);
    return String(ReadFile("sig.bin"));
  }
  CqemCryptoProvider& provider = CqemCryptoProvider::Instance();
};

// The string is input as well as output: its length on entry says how many random bytes are
// wanted, and a string never given a length gets 24.
TEST_F(CryptoProvider, RandomFillsTheLengthAskedOr24) {
  CqemString empty, ten;
  ASSERT_EQ(provider.Random(empty), QEM_S_OK);
  EXPECT_EQ(empty.GetLength(), 24u);
  ASSERT_EQ(ten.Allocate(10), 1u);
  ASSERT_EQ(provider.Random(ten), QEM_S_OK);
  EXPECT_EQ(ten.GetLength(), 10u);
}

TEST_F(CryptoProvider, DigestOfAnEmptyBufferRunsAndANeverAssignedStringThrows) {
  CqemString empty, out;
  // Allocate(0) makes the string assigned though empty, which is what separates it from the one
  // below that throws.
  ASSERT_EQ(empty.Allocate(0), 1u);
  ASSERT_EQ(provider.Digest(1212, empty, out), QEM_S_OK);
  EXPECT_EQ(Hex(Of(out)), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  CqemString never;
  try {
    provider.Digest(1212, never, out);
    ADD_FAILURE() << "no exception";
  } catch (const CqemException& e) {
    EXPECT_STREQ(e.what(), "Invalid initialisation");
  }
  CqemString keep("keep");
  // The provider refuses 1219, while CqemDigest accepts the same id for a bare digest.
  EXPECT_EQ(provider.Digest(1219, Data(), keep), 0xE100FFFCu);  // a failing call leaves out alone
  EXPECT_EQ(Text(keep), "keep");
}

TEST_F(CryptoProvider, DigestInfoPrefixesChooseTheDigestOverTheirOwnLength) {
  const CqemString data = Data();
  const std::string sha1 = OpensslDigest("sha1", "data.bin");
  struct Case {
    const char* name;
    CqemString prefix;
    std::string digest;
  };
  // The given bytes are compared over their own length and the first entry that agrees wins.
  // "302130" begins both the SHA-1 and the RIPEMD-160 header, yet gives SHA-1.
  const Case cases[] = {
      {"SHA-1", Hexed(kSha1Prefix), sha1},
      {"empty prefix is the first entry", CqemString(), sha1},
      {"a piece of the SHA-1 prefix", Hexed("302130"), sha1},
      {"SHA-256", Hexed(kSha256Prefix), OpensslDigest("sha256", "data.bin")},
      {"RIPEMD-160", Hexed("3021300906052b2403020105000414"),
       OpensslDigest("ripemd160", "data.bin")},
      {"MD2", Hexed(kMd2Prefix), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemString out;
    ASSERT_EQ(provider.DigestByAlgorithmDer(data, c.prefix, out), QEM_S_OK);
    // An empty expectation means that only the length is checked, 16 bytes for MD2.
    if (c.digest.empty()) {
      EXPECT_EQ(out.GetLength(), 16u);
    } else {
      EXPECT_EQ(Hex(Of(out)), c.digest);
    }
  }
  CqemString out("keep");
  // One byte more than the 15-byte SHA-1 header no longer matches it: a piece of a header is
  // enough, a longer string is not.
  EXPECT_EQ(provider.DigestByAlgorithmDer(data, Hexed("3021300906052b0e03021a0500041400"), out),
            0xE100FFFCu);
  EXPECT_EQ(provider.DigestByAlgorithmDer(data, Hexed("3022"), out), 0xE100FFFCu);
  EXPECT_EQ(Text(out), "keep");
}

TEST_F(CryptoProvider, FileDigestsByPrefixAndById) {
  const std::string file = qemtest::TempDir() + "data.bin";
  CqemString out;
  ASSERT_EQ(provider.DigestFile(file.c_str(), -1, -1, Hexed(kSha256Prefix), out), QEM_S_OK);
  EXPECT_EQ(Hex(Of(out)), OpensslDigest("sha256", "data.bin"));
  // Start 100 and length 200 cover bytes 100 to 299, the slice written to part.bin below; -1 for
  // both means the whole file. This overload takes the id first, the other one a prefix last.
  ASSERT_EQ(provider.DigestFile(1215, file.c_str(), 100, 200, out), QEM_S_OK);
  const qemtest::Bytes whole = ReadFile("data.bin");
  qemtest::WriteFile("part.bin", qemtest::Bytes(whole.begin() + 100, whole.begin() + 300));
  EXPECT_EQ(Hex(Of(out)), OpensslDigest("md5", "part.bin"));

  const std::string missing = qemtest::TempDir() + "missing.bin";
  EXPECT_EQ(provider.DigestFile(missing.c_str(), -1, -1, Hexed(kSha1Prefix), out),
            0xEFFF0002u);  // the open status
  // The overload by id answers a missing file with the general failure, not with the open status
  // that the overload by prefix passes on.
  EXPECT_EQ(provider.DigestFile(1212, missing.c_str(), -1, -1, out), 0xE100FFFFu);
  EXPECT_EQ(provider.DigestFile(1212, file.c_str(), 700, 100, out), 0xE100FFFFu);  // past the end
  EXPECT_EQ(provider.DigestFile(file.c_str(), -1, -1, Hexed(kMd2Prefix), out),
            0xE100FFFCu);  // no MD2 for files
}

TEST_F(CryptoProvider, ChecksSignaturesByIdOidAndAlgorithmIdentifier) {
  const CqemString data = Data();
  const CqemString rsa = Key("rsa");
  const CqemString sha256Signature = Sign("-sha256 -sign rsa.pem");
  // The scheme goes in and comes out: 0 is replaced by 1, and the following calls pass on what the
  // last one left. A 3 is refused, hence the separate variable below.
  LONG scheme = 0;
  CqemString detail;
  EXPECT_EQ(provider.VerifySignature(1209, data, sha256Signature, rsa, &scheme, detail), QEM_S_OK);
  EXPECT_EQ(scheme, 1);
  EXPECT_EQ(Text(detail), "RSA 2048 bit, PKCS#1 v1.5");
  EXPECT_EQ(
      provider.VerifySignature(1209, data, Flipped(sha256Signature, 77), rsa, &scheme, detail),
      kNotValid);
  // 1212 is the id of a digest, not of a signature algorithm, so the call is refused and not
  // answered with kNotValid.
  EXPECT_EQ(provider.VerifySignature(1212, data, sha256Signature, rsa, &scheme, detail),
            0xE100FFFCu);
  LONG three = 3;
  EXPECT_EQ(provider.VerifySignature(1209, data, sha256Signature, rsa, &three, detail),
            0xE100FFFCu);

  // A digest OID names RSA PKCS#1 with that digest (SHA-1: 1202).
  const CqemString sha1Signature = Sign("-sha1 -sign rsa.pem");
  EXPECT_EQ(provider.VerifyWithCertificate(data, Hexed("06052b0e03021a"), sha1Signature, rsa,
                                           &scheme, detail),
            QEM_S_OK);
  EXPECT_EQ(provider.VerifyWithCertificate(data, Hexed("06092a864886f70d01010b"), sha256Signature,
                                           rsa, &scheme, detail),
            QEM_S_OK);
  // This OID announces one content byte and has none; the call reports a parameter error.
  EXPECT_EQ(
      provider.VerifyWithCertificate(data, Hexed("0601"), sha1Signature, rsa, &scheme, detail),
      0xE100FFFCu);

  const CqemString sha256WithRsa = Hexed("300d06092a864886f70d01010b0500");
  EXPECT_EQ(CqemCryptoProvider::GetAlgorithmId(sha256WithRsa), 1209u);
  EXPECT_EQ(provider.VerifyByAlgorithm(data, sha256WithRsa, sha256Signature, rsa), QEM_S_OK);
  EXPECT_EQ(provider.VerifyByAlgorithm(data, sha256WithRsa, Flipped(sha256Signature, 0), rsa),
            kNotValid);
  // An algorithm that is not known gives 0 here, the same value as a signature that does not
  // match, so a caller of VerifyByAlgorithm cannot tell the two apart by the result.
  EXPECT_EQ(
      provider.VerifyByAlgorithm(data, Hexed("300b06092a864886f70d0101ff"), sha256Signature, rsa),
      0u);

  // RSASSA-PSS with SHA-256, MGF1 with SHA-256, salt 32, made by openssl pkeyutl.
  Shell(
      "openssl dgst -sha256 -binary -out hash.bin data.bin && openssl pkeyutl -sign -in hash.bin "
      "-inkey rsa.pem "
      "-pkeyopt rsa_padding_mode:pss -pkeyopt digest:sha256 -pkeyopt rsa_mgf1_md:sha256 -pkeyopt "
      "rsa_pss_saltlen:32 "
      "-out pss.bin");
  const CqemString pss = String(ReadFile("pss.bin"));
  const CqemString pssAlgorithm = Hexed(
      "304106092a864886f70d01010a3034a00f300d06096086480165030402010500a11c301a06092a864886f70d0101"
      "08300d0609608648016503"
      "0402010500a203020120");
  // PSS has no id of its own: GetAlgorithmId gives 0 as for an unknown algorithm, yet
  // VerifyByAlgorithm checks the signature. It must therefore recognise PSS by other means than a
  // nonzero id.
  EXPECT_EQ(CqemCryptoProvider::GetAlgorithmId(pssAlgorithm), 0u);
  EXPECT_EQ(provider.VerifyByAlgorithm(data, pssAlgorithm, pss, rsa), QEM_S_OK);
  EXPECT_EQ(provider.VerifySignaturePSS(pssAlgorithm, data, pss, rsa), QEM_S_OK);
  EXPECT_EQ(provider.VerifyByAlgorithm(data, pssAlgorithm, Flipped(pss, 200), rsa), kNotValid);

  // ECDSA plain (r||s) with SHA-256 on brainpoolP256r1, by its AlgorithmIdentifier.
  Shell("openssl dgst -sha256 -sign brainpoolP256r1.pem -out ec.der data.bin");
  // openssl writes an ECDSA signature as a DER sequence of r and s. The plain form is both numbers
  // at a fixed 32 bytes, 64 in all, so byte 40, flipped below, belongs to s.
  const CqemString plain = String(qemtest::PlainFromDer("ec.der", 32));
  const CqemString ecdsaPlainSha256 = Hexed("300c060a04007f00070101040103");
  EXPECT_EQ(provider.VerifyByAlgorithm(data, ecdsaPlainSha256, plain, Key("brainpoolP256r1")),
            QEM_S_OK);
  EXPECT_EQ(provider.VerifyByAlgorithm(data, ecdsaPlainSha256, Flipped(plain, 40),
                                       Key("brainpoolP256r1")),
            kNotValid);
}

TEST_F(CryptoProvider, KeyFactsOfCurveAndRsaKeys) {
  // The 99s show that the outputs are really written, and the RSA key after the curve key shows
  // that a refusal sets them back to 0.
  DWORD value = 99, flag = 99;
  CqemString text;
  EXPECT_EQ(provider.GetKeyInfo(Key("P-256"), &value, &flag, &text), 256u);
  EXPECT_EQ(value, 256u);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(Text(text), "secp256r1");
  EXPECT_EQ(provider.GetKeyInfo(Key("rsa"), &value, &flag, &text),
            0u);  // not an elliptic-curve key
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(flag, 0u);
  // This is well-formed DER but no key; the text output may be null.
  EXPECT_EQ(provider.GetKeyInfo(Hexed("3003020101"), &value, &flag, nullptr), 0u);

  EXPECT_EQ(CqemRsaKeyBits(Key("rsa")), 2048u);
  EXPECT_EQ(CqemRsaKeyBits(Key("rsa1024")), 1024u);
  EXPECT_EQ(CqemRsaKeyBits(Key("P-256")), 0u);
  EXPECT_EQ(CqemRsaKeyBits(Hexed("3003020101")), 0u);
}

TEST_F(CryptoProvider, CryptoApiChecksOf1024BitKeys) {
  const CqemString key = Key("rsa1024");
  const CqemString signature = Sign("-sha1 -sign rsa1024.pem");
  // The call takes the finished DigestInfo, not the data: 15 header bytes and 20 digest bytes make
  // 35. Flipping byte 30 below thus damages the digest and leaves the header whole, which gives a
  // bad signature and not a parameter error.
  const CqemString sha1Info =
      Hexed((std::string(kSha1Prefix) + OpensslDigest("sha1", "data.bin")).c_str());
  EXPECT_EQ(provider.VerifyWithCryptoApi(key, signature, sha1Info), QEM_S_OK);
  EXPECT_EQ(provider.VerifyWithCryptoApi(key, Flipped(signature, 5), sha1Info),
            0x80090006u);  // NTE_BAD_SIGNATURE
  EXPECT_EQ(provider.VerifyWithCryptoApi(key, signature, Flipped(sha1Info, 30)), 0x80090006u);
  const CqemString md5Signature = Sign("-md5 -sign rsa1024.pem");
  const CqemString md5Info =
      Hexed((std::string("3020300c06082a864886f70d020505000410") + OpensslDigest("md5", "data.bin"))
                .c_str());
  EXPECT_EQ(provider.VerifyWithCryptoApi(key, md5Signature, md5Info), QEM_S_OK);

  EXPECT_EQ(provider.VerifyWithCryptoApi(key, Sign("-sha1 -sign rsa.pem"), sha1Info),
            0xE100FFFCu);  // 256 bytes
  EXPECT_EQ(provider.VerifyWithCryptoApi(Key("rsa"), signature, sha1Info),
            0xE100FFFCu);  // a 2048-bit key
  // A header with no digest behind it is refused as a parameter.
  EXPECT_EQ(provider.VerifyWithCryptoApi(key, signature, Hexed(kSha256Prefix)), 0xE100FFFCu);
  // A never-assigned key gives an error status here, whereas Digest throws for a never-assigned
  // input.
  EXPECT_EQ(provider.VerifyWithCryptoApi(CqemString(), signature, sha1Info), 0xE100FFFCu);
}

TEST_F(CryptoProvider, CiphersAndKeyTransportMatchOpenssl) {
  const CqemString data = Data();
  const CqemString key = Hexed("0123456789abcdeffedcba9876543210f0e1d2c3b4a59687");
  const CqemString iv = Hexed("1122334455667788");
  CqemString cipher;
  ASSERT_EQ(provider.Encrypt(1304, 1402, key, iv, data, cipher), QEM_S_OK);
  int rc = 0;
  // openssl pads to whole 8-byte blocks by default, so equal output also proves the padding: 777
  // bytes become 784.
  Shell(
      "openssl enc -des-ede3-cbc -K 0123456789abcdeffedcba9876543210f0e1d2c3b4a59687 -iv "
      "1122334455667788 "
      "-in data.bin -out enc.bin",
      &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(Of(cipher), ReadFile("enc.bin"));
  CqemString plain;
  ASSERT_EQ(provider.Decrypt(1304, 1402, key, iv, cipher, plain), QEM_S_OK);
  EXPECT_EQ(Of(plain), Of(data));

  const CqemString contentKey = String(qemtest::Sample(16));
  CqemString wrapped;
  ASSERT_EQ(provider.RsaEncrypt(contentKey, Key("rsa"), wrapped), QEM_S_OK);
  // RSA encryption padding is random, so two wrapped keys differ even for equal input. The test
  // has openssl unwrap the result and compares the content key instead.
  qemtest::WriteFile("wrapped.bin", Of(wrapped));
  Shell("openssl pkeyutl -decrypt -inkey rsa.pem -in wrapped.bin -out unwrapped.bin", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(ReadFile("unwrapped.bin"), Of(contentKey));
}

// A library that lacks an export is refused each time; once a complete one is in its place, the
// next call binds it.
TEST(CryptoProviderBinding, RefusesAnIncompleteLibraryAndTriesAgainLater) {
  const std::string file = qemtest::TempDir() + "service.so";
  CqemCryptoProvider provider(file);
  CqemString data("abc"), out("keep");
  EXPECT_EQ(provider.Bind(), 0xE100FFFFu);  // no file yet
  // Copying under another name and renaming puts a complete new file in place in one step, and
  // never writes into a library file that may still be mapped.
  Shell(std::string("cp ") + QEM_TEST_INCOMPLETE_SERVICE +
        " service.so.new && mv service.so.new service.so");
  EXPECT_EQ(provider.Digest(1212, data, out), 0xE100FFFFu);
  // The second call shows that a failed binding leaves nothing half bound that a later call would
  // use.
  EXPECT_EQ(provider.Digest(1212, data, out), 0xE100FFFFu);
  EXPECT_EQ(provider.GetKeyInfo(data, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(provider.VerifySignaturePSS(data, data, data, data), 0xE100FFFFu);
  EXPECT_EQ(Text(out), "keep");
  Shell(std::string("cp ") + QEM_TEST_SERVICE + " service.so.new && mv service.so.new service.so");
  // No Bind call is needed: Digest binds by itself, and the earlier failures do not stop it.
  ASSERT_EQ(provider.Digest(1212, data, out), QEM_S_OK);
  EXPECT_EQ(Hex(Of(out)), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(provider.Unbind(), QEM_S_OK);
  EXPECT_EQ(provider.Unbind(), QEM_S_OK);  // nothing bound is fine too
}

}  // namespace
