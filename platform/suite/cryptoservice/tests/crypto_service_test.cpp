// The crypto service's exports against the openssl command line: digests, signatures, ciphers.
#include "platform/suite/cryptoservice/crypto_service.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "platform/contract/result_codes.h"
#include "platform/suite/cryptoservice/tests/openssl_keys.h"

namespace {

using qemtest::Bytes;
using qemtest::FromHex;
using qemtest::Hex;
using qemtest::ReadFile;
using qemtest::Shell;
using qemtest::WriteFile;

// Zero is an answer, not a failure: the check ran and the signature did not match. An algorithm
// the service does not support, or a key of the wrong type, gives a QEM_E_ code instead, and the
// tests below keep the two apart.
constexpr DWORD kNotValid = 0;  // the signature does not verify

// Hands out its bytes one at a time. The position is not rewound, so a Source is spent once a call
// has read it, and the tests build a new one for the next call. It owns a copy of the bytes, so
// the caller's vector stays usable for later comparisons.
class Source final : public qemsemc::ByteSource {
 public:
  explicit Source(Bytes bytes) : m_bytes(std::move(bytes)) {}
  // At the end this returns an error code and leaves value untouched. Callers must look at the
  // result, not at the byte.
  DWORD Get(BYTE& value) override {
    if (m_position >= m_bytes.size()) return 0xE100FFFBu;
    value = m_bytes[m_position++];
    return QEM_S_OK;
  }
  // The full size, not what is left: it stays the same while Get moves on.
  DWORD GetSize() const override { return static_cast<DWORD>(m_bytes.size()); }

 private:
  Bytes m_bytes;
  std::size_t m_position = 0;
};

// Collects whatever the service writes. Tests read bytes directly, and after a refused call they
// expect it to be empty.
class Sink final : public qemsemc::ByteSink {
 public:
  void Write(const BYTE* data, std::size_t n) override {
    bytes.insert(bytes.end(), data, data + n);
  }
  void Put(BYTE value) override { bytes.push_back(value); }
  Bytes bytes;
};

// The bulk paths: a source that hands out its bytes as one span, a sink that offers room.
class SpanSource final : public qemsemc::ByteSource {
 public:
  explicit SpanSource(Bytes bytes) : m_bytes(std::move(bytes)) {}
  // Failing here means that a service which fell back to single bytes would get an error and the
  // comparison in the bulk test would fail, instead of passing by the slow path.
  DWORD Get(BYTE&) override { return 0xE100FFFBu; }  // the service must take the span
  DWORD GetSize() const override { return static_cast<DWORD>(m_bytes.size()); }
  // The pointer leads into m_bytes, so it holds only while this source lives. With empty input the
  // count is 0 and the pointer may be null, which happens below for zero-length data and for cases
  // without an IV.
  const BYTE* TakeRest(DWORD* count) override {
    *count = static_cast<DWORD>(m_bytes.size());
    return m_bytes.data();
  }

 private:
  Bytes m_bytes;
};

// Keeps the lent buffer apart from the result. What the service puts into the room counts only
// after Commit, so a call that fails halfway leaves bytes empty even if it has already written
// into the room.
class RoomSink final : public qemsemc::ByteSink {
 public:
  void Write(const BYTE* data, std::size_t n) override {
    bytes.insert(bytes.end(), data, data + n);
  }
  void Put(BYTE value) override { bytes.push_back(value); }
  BYTE* Room(std::size_t n) override {
    // The 0xEE filling makes bytes visible that the service commits without having written them:
    // they differ from the byte-wise result. A second call to Room replaces the buffer, so the
    // earlier pointer must not be used any more.
    m_room.assign(n, 0xEE);
    return m_room.data();
  }
  // Takes the first n bytes of the last room, so n must not exceed what was asked for there. A
  // service may ask for more than it needs, such as space for padding, and commit less.
  void Commit(std::size_t n) override {
    bytes.insert(bytes.end(), m_room.begin(), m_room.begin() + static_cast<std::ptrdiff_t>(n));
  }
  Bytes bytes;

 private:
  Bytes m_room;
};

// A file in memory; failAfter makes reads stop (a failing disk) after that many bytes.
class MemoryFile final : public qemsemc::FileSource {
 public:
  // The default is the largest size_t, a position no read reaches, so a file without the second
  // argument does not fail.
  explicit MemoryFile(Bytes bytes, std::size_t failAfter = ~std::size_t{0})
      : m_bytes(std::move(bytes)), m_failAfter(failAfter) {}
  DWORD GetSize(DWORD* size) override {
    *size = static_cast<DWORD>(m_bytes.size());
    return QEM_S_OK;
  }
  DWORD SeekTo(DWORD position) override {
    m_position = position;
    return QEM_S_OK;
  }
  // Reads may be short, as with a real file. With 1000 bytes and failAfter 500, a request for 1000
  // gives 500 and success, and the next one fails. At the end of the data the count is 0 with
  // success.
  DWORD Read(void* buffer, DWORD n, DWORD* read) override {
    // Tested before the count is worked out, so reaching the limit gives an error and not a read
    // of 0 bytes, which would look like the end of the file. The read count is left unset in that
    // case.
    if (m_position >= m_failAfter) return 0xEFFF001Eu;  // ERROR_READ_FAULT
    const std::size_t count =
        std::min<std::size_t>({n, m_bytes.size() - m_position, m_failAfter - m_position});
    std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position), count,
                static_cast<BYTE*>(buffer));
    m_position += count;
    *read = static_cast<DWORD>(count);
    return QEM_S_OK;
  }

 private:
  Bytes m_bytes;
  std::size_t m_failAfter;
  std::size_t m_position = 0;
};

// Borrows the vector without copying, hence the const_cast. The vector must outlive the view,
// which is why the tests keep altered signatures and algorithms in named variables before they
// view them.
qemsemc::ByteString View(const Bytes& bytes) {
  return {static_cast<DWORD>(bytes.size()), const_cast<BYTE*>(bytes.data()), -1};
}

// Runs one digest through the byte-wise path. A refused id shows as an empty result, so a caller
// that must tell why passes status.
Bytes Digest(DWORD id, const Bytes& data, DWORD* status = nullptr) {
  Source source(data);
  Sink sink;
  const DWORD rc = qemDigest(id, &source, &sink);
  if (status) *status = rc;
  return sink.bytes;
}

// ---- DER pieces for the RSASSA-PSS AlgorithmIdentifiers (all lengths below 128)
Bytes Tlv(BYTE tag, const Bytes& content) {
  // One byte holds the length, so content may have at most 127 bytes. For example tag 0x02 with
  // the single byte 32 becomes 02 01 20.
  Bytes out = {tag, static_cast<BYTE>(content.size())};
  out.insert(out.end(), content.begin(), content.end());
  return out;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes HashAlgorithm(const char* oidHex) {
  // The object identifier is followed by an explicit NULL, 05 00, as the parameters of the hash.
  return Tlv(0x30, Cat({Tlv(0x06, FromHex(oidHex)), {0x05, 0x00}}));
}
const char* kSha1Oid = "2b0e03021a";
const char* kSha256Oid = "608648016503040201";
const char* kSha512Oid = "608648016503040203";
// Builds the identifier with the hash, the MGF1 hash and the salt length all written out, defaults
// included. The salt goes in as a one-byte INTEGER, so it must lie in 0 to 127; from 128 on the
// byte would read as a negative number.
Bytes PssAlgorithm(const char* hashOid, const char* mgfHashOid, int saltLength) {
  const Bytes mgf =
      Tlv(0x30, Cat({Tlv(0x06, FromHex("2a864886f70d010108")), HashAlgorithm(mgfHashOid)}));
  // The sizes stay within one length byte. With SHA-256 twice the tagged parts take 17, 30 and 5
  // bytes, the parameters 54 with their header, and the whole identifier 67.
  const Bytes params = Tlv(0x30, Cat({Tlv(0xA0, HashAlgorithm(hashOid)), Tlv(0xA1, mgf),
                                      Tlv(0xA2, Tlv(0x02, {static_cast<BYTE>(saltLength)}))}));
  return Tlv(0x30, Cat({Tlv(0x06, FromHex("2a864886f70d01010a")), params}));
}

// Shares one set of openssl keys and one 1000-byte data.bin among the tests. Tests write their
// signatures to files in the same place under names that recur, such as sig.bin, so each test must
// make its own before reading it.
class CryptoService : public testing::Test {
 protected:
  // Runs once before the first test. The openssl commands below read data.bin from disk while the
  // service gets the same bytes through Data(), so both sides sign and check the same message.
  static void SetUpTestSuite() {
    ASSERT_TRUE(qemtest::Keys::Get().ok) << "openssl could not make the keys";
    WriteFile("data.bin", qemtest::Sample(1000));
  }
  static Bytes Data() { return ReadFile("data.bin"); }

  // Checks a signature through the byte-wise path. The key is a file name without its .der ending.
  // The scheme goes in and out: the caller's value is passed on and may be changed, and without
  // one the call starts from 0.
  static DWORD Verify(DWORD algorithm, const Bytes& data, const Bytes& signature,
                      const std::string& key, LONG* scheme = nullptr,
                      std::string* detail = nullptr) {
    Source d(data), s(signature), k(ReadFile(key + ".der"));
    LONG localScheme = 0;
    qemsemc::ByteString text{0, nullptr, 0};
    const DWORD rc =
        qemVerifySignature2(algorithm, &d, &s, &k, scheme ? scheme : &localScheme, &text);
    // The text must be copied out before the buffer is freed. It may be null, which gives an empty
    // string here and is harmless to free.
    if (detail)
      detail->assign(text.data ? reinterpret_cast<const char*>(text.data) : "", text.length);
    // The service allocates the text and the caller owns it, so it is released here even when
    // nobody asked for the detail.
    std::free(text.data);
    return rc;
  }
};

// Works on a copy and changes one bit. The position wraps at the size, so any offset is valid, but
// the input must not be empty, because the size is the divisor.
Bytes Flipped(Bytes bytes, std::size_t at) {
  bytes[at % bytes.size()] ^= 0x10;
  return bytes;
}

// Walks through 301 lengths so that the padding is met at its edges. With 64-byte blocks and an
// 8-byte length field, 55 bytes still fit one block (55 + 1 + 8 = 64) and 56 need a second.
// SHA-384 and SHA-512 have the same edge at 111 and 112 bytes, with blocks of 128.
TEST_F(CryptoService, DigestsMatchOpensslForLengthsUpTo300) {
  struct Algorithm {
    DWORD id;
    const char* name;
  };
  const Algorithm algorithms[] = {{1215, "md5"},    {1211, "ripemd160"}, {1212, "sha1"},
                                  {1246, "sha224"}, {1216, "sha256"},    {1217, "sha384"},
                                  {1218, "sha512"}};
  Shell("mkdir -p digests");
  std::string files;
  for (std::size_t length = 0; length <= 300; ++length) {
    WriteFile("digests/m" + std::to_string(length), qemtest::Sample(length));
    // The names are gathered into one command line, so openssl starts once for each algorithm and
    // not once for each file.
    files += " digests/m" + std::to_string(length);
  }
  for (const Algorithm& a : algorithms) {
    SCOPED_TRACE(a.name);
    std::map<std::string, std::string> expected;
    std::istringstream lines(Shell(std::string("openssl dgst -") + a.name + " -r" + files));
    // With -r a line reads as the digest, a space, then an asterisk and the file name. Reading by
    // white space splits the two, and substr(1) drops the asterisk so that the key equals the name
    // used below.
    for (std::string digest, file; lines >> digest >> file;) expected[file.substr(1)] = digest;
    // Lengths 0 to 300 make 301 files. Without this check a failed openssl run would show up as
    // hundreds of mismatches, since looking up a missing name in the map gives an empty string.
    ASSERT_EQ(expected.size(), 301u);
    for (std::size_t length = 0; length <= 300; ++length) {
      DWORD status = 0;
      EXPECT_EQ(Hex(Digest(a.id, qemtest::Sample(length), &status)),
                expected["digests/m" + std::to_string(length)])
          << length;
      EXPECT_EQ(status, QEM_S_OK);
    }
  }
  DWORD status = 0;
  EXPECT_TRUE(Digest(1219, Data(), &status).empty());  // CRC32 is no digest of the service
  EXPECT_EQ(status, QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(Hex(Digest(1214, {'a', 'b', 'c'})),
            "a448017aaf21d8525fc10ae87aa6729d");  // RFC 1320 MD4
  EXPECT_EQ(Hex(Digest(1213, {'a', 'b', 'c'})),
            "da853b0d3f88d99b30283a69e6ded6bb");  // RFC 1319 MD2
}

TEST_F(CryptoService, FileDigestCoversTheRangeAndRefusesWhatItCannotRead) {
  const Bytes data = Data();
  struct Case {
    LONG start, length;
    std::size_t from, count;
  };
  // A length of -1 means up to the end, so start 10 covers 990 of the 1000 bytes. Start 1000 with
  // length 0 is still a valid range: it gives the digest of no data.
  const Case cases[] = {{-1, -1, 0, 1000},
                        {0, 1000, 0, 1000},
                        {10, -1, 10, 990},
                        {100, 50, 100, 50},
                        {1000, 0, 1000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.length));
    WriteFile("range.bin", Bytes(data.begin() + static_cast<std::ptrdiff_t>(c.from),
                                 data.begin() + static_cast<std::ptrdiff_t>(c.from + c.count)));
    std::string expected = Shell("openssl dgst -sha256 -r range.bin");
    expected = expected.substr(0, expected.find(' '));
    MemoryFile file(data);
    Sink sink;
    ASSERT_EQ(qemDigestFile(1216, &file, c.start, c.length, &sink), QEM_S_OK);
    EXPECT_EQ(Hex(sink.bytes), expected);
  }
  // Each range misses by little: 990 + 11 ends at 1001, one past the file, and 1001 starts behind
  // it. Of the negative numbers only -1 has a meaning, so -2 and -5 are refused.
  const LONG badRanges[][2] = {{0, 1001}, {1001, -1}, {990, 11}, {-2, -1}, {0, -5}};
  for (const auto& r : badRanges) {
    MemoryFile file(data);
    Sink sink;
    EXPECT_EQ(qemDigestFile(1216, &file, r[0], r[1], &sink), QEM_E_INVALID_PARAMETER) << r[0] << "," << r[1];
    EXPECT_TRUE(sink.bytes.empty());
  }
  // The disk fails after half of the file has been read. The call must report it and write
  // nothing, because a digest of the first 500 bytes would look like a proper result.
  MemoryFile failing(data, 500);
  Sink sink;
  EXPECT_EQ(qemDigestFile(1216, &failing, -1, -1, &sink), QEM_E_EXCEPTION);
  EXPECT_TRUE(sink.bytes.empty());
}

// PKCS#1 v1.5 signatures made by openssl dgst -sign, and the same with one bit flipped.
TEST_F(CryptoService, VerifiesRsaPkcs1SignaturesOfOpenssl) {
  struct Case {
    DWORD algorithm;
    const char* digest;
  };
  const Case cases[] = {{1202, "sha1"},   {1248, "sha224"},    {1209, "sha256"}, {1210, "sha384"},
                        {1229, "sha512"}, {1201, "ripemd160"}, {1205, "md5"}};
  const Bytes data = Data();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digest);
    int rc = 0;
    Shell(std::string("openssl dgst -") + c.digest + " -sign rsa.pem -out sig.bin data.bin", &rc);
    // Needed because sig.bin is written anew in each round: if openssl failed, the file of the
    // previous algorithm would be checked in its place.
    ASSERT_EQ(rc, 0);
    const Bytes signature = ReadFile("sig.bin");
    LONG scheme = 0;
    std::string detail;
    EXPECT_EQ(Verify(c.algorithm, data, signature, "rsa", &scheme, &detail), QEM_S_OK);
    EXPECT_EQ(scheme, qemsemc::kSchemePkcs1);
    EXPECT_EQ(detail, "RSA 2048 bit, PKCS#1 v1.5");
    // The first byte, one in the middle and the last of the 256 that a 2048-bit key gives.
    for (std::size_t at : {0u, 100u, 255u})
      EXPECT_EQ(Verify(c.algorithm, data, Flipped(signature, at), "rsa"), kNotValid);
    EXPECT_EQ(Verify(c.algorithm, Flipped(data, 7), signature, "rsa"), kNotValid);
  }
  // The same signature under another hash, a truncated one and one longer than the modulus.
  Shell("openssl dgst -sha256 -sign rsa.pem -out sig.bin data.bin");
  const Bytes signature = ReadFile("sig.bin");
  // The id here belongs to SHA-512 while the signature was made with SHA-256. The mismatch counts
  // as a signature that does not verify, not as a bad parameter.
  EXPECT_EQ(Verify(1229, data, signature, "rsa"), kNotValid);
  EXPECT_EQ(Verify(1209, data, Bytes(signature.begin() + 1, signature.end()), "rsa"), kNotValid);
  Bytes longer = signature;
  longer.insert(longer.begin(), 1);
  EXPECT_EQ(Verify(1209, data, longer, "rsa"), kNotValid);
  EXPECT_EQ(Verify(1209, data, signature, "P-256"), QEM_E_INVALID_PARAMETER);  // an EC key for an RSA check
  // A scheme the service knows but does not carry out is answered differently from a number
  // outside the known ones, such as 3 below.
  LONG dinsig = qemsemc::kSchemeIso9796Dinsig;
  EXPECT_EQ(Verify(1209, data, signature, "rsa", &dinsig), QEM_E_NOT_SUPPORTED);
  LONG tooHigh = 3;
  EXPECT_EQ(Verify(1209, data, signature, "rsa", &tooHigh), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(Verify(1249, data, signature, "rsa"), QEM_E_NOT_SUPPORTED);
  EXPECT_EQ(Verify(1212, data, signature, "rsa"), QEM_E_INVALID_PARAMETER);  // a digest id is no signature id
}

// A signature is exactly as long as the modulus: one whose first byte is 0 does not verify with
// that byte dropped (openssl refuses it the same way). About one message in 256 gives such a
// signature; libcrypto signs messages in the process until one does (an openssl process per try
// took seconds), and the command line confirms the one found.
TEST_F(CryptoService, SignatureWithoutItsLeadingZeroByteIsNotValid) {
  FILE* pem = std::fopen((qemtest::TempDir() + "rsa.pem").c_str(), "r");
  ASSERT_NE(pem, nullptr);
  EVP_PKEY* key = PEM_read_PrivateKey(pem, nullptr, nullptr, nullptr);
  std::fclose(pem);
  ASSERT_NE(key, nullptr);
  Bytes data, signature;
  // PKCS#1 v1.5 signing has no random part, so the same text would give the same signature again;
  // each try therefore signs another number. With a chance of 1 in 256 per try, 4000 tries come up
  // empty about once in several million runs.
  for (int i = 1; i <= 4000 && (signature.empty() || signature[0] != 0); ++i) {
    const std::string text = std::to_string(i);
    data.assign(text.begin(), text.end());
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::size_t length = 0;
    ASSERT_EQ(EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key), 1);
    // The call without a buffer only asks for the length; the second one signs. The vector has to
    // be resized in between.
    ASSERT_EQ(EVP_DigestSign(context, nullptr, &length, data.data(), data.size()), 1);
    signature.resize(length);
    ASSERT_EQ(EVP_DigestSign(context, signature.data(), &length, data.data(), data.size()), 1);
    EVP_MD_CTX_free(context);
  }
  EVP_PKEY_free(key);
  // The loop also ends when its tries run out, so the signature it leaves must be checked before
  // the rest of the test can mean anything.
  ASSERT_EQ(signature.at(0), 0) << "no signature with a leading zero byte";
  WriteFile("zero.bin", data);
  WriteFile("zero.sig", signature);
  int rc = 0;
  Shell("openssl pkey -in rsa.pem -pubout -out zero_pub.pem && "
        "openssl dgst -sha256 -verify zero_pub.pem -signature zero.sig zero.bin",
        &rc);
  ASSERT_EQ(rc, 0) << "openssl does not verify the signature found";
  EXPECT_EQ(Verify(1209, data, signature, "rsa"), QEM_S_OK);
  // Without its zero byte the signature is still the same number, so arithmetic alone would accept
  // it. Only the comparison of lengths, 255 against 256 bytes, can refuse it.
  EXPECT_EQ(Verify(1209, data, Bytes(signature.begin() + 1, signature.end()), "rsa"), kNotValid);
}

TEST_F(CryptoService, OlderFormsVerifyTheSame) {
  Shell("openssl dgst -sha256 -sign rsa.pem -out sig.bin data.bin");
  const Bytes signature = ReadFile("sig.bin");
  Source d(Data()), s(signature), k(ReadFile("rsa.der"));
  EXPECT_EQ(qemVerifySignature(1209, &d, &s, &k), QEM_S_OK);
  // New sources are needed because the first call has read d, s and k to their ends.
  Source d1(Data()), s1(Flipped(signature, 3)), k1(ReadFile("rsa.der"));
  LONG scheme = 0;
  EXPECT_EQ(qemVerifySignature1(1209, &d1, &s1, &k1, &scheme), kNotValid);
  // A signature that does not verify leaves the scheme at the 0 it came in with.
  EXPECT_EQ(scheme, 0);
}

// RSASSA-PSS made by openssl pkeyutl over the digest, with the parameters the AlgorithmIdentifier
// names; a signature checked under other parameters fails.
TEST_F(CryptoService, VerifiesRsaPssSignaturesOfOpenssl) {
  struct Case {
    const char* name;
    const char* digest;
    const char* mgfDigest;
    int salt;
    Bytes algorithm;
  };
  const Case cases[] = {
      {"sha256/sha256/32", "sha256", "sha256", 32, PssAlgorithm(kSha256Oid, kSha256Oid, 32)},
      {"sha512/sha256/20", "sha512", "sha256", 20, PssAlgorithm(kSha512Oid, kSha256Oid, 20)},
      {"sha1/sha1/0", "sha1", "sha1", 0, PssAlgorithm(kSha1Oid, kSha1Oid, 0)},
      // Empty parameters: the defaults SHA-1, MGF1 with SHA-1, salt 20.
      {"defaults", "sha1", "sha1", 20,
       Tlv(0x30, Cat({Tlv(0x06, FromHex("2a864886f70d01010a")), {0x30, 0x00}}))},
  };
  const Bytes data = Data();
  const Bytes key = ReadFile("rsa.der");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int rc = 0;
    // pkeyutl signs a finished digest, not a message, so the hash is first written to hash.bin.
    // The service gets data.bin itself and has to hash it as the identifier says.
    Shell(std::string("openssl dgst -") + c.digest +
              " -binary -out hash.bin data.bin && openssl pkeyutl -sign -in hash.bin "
              "-inkey rsa.pem -pkeyopt rsa_padding_mode:pss -pkeyopt digest:" +
              c.digest + " -pkeyopt rsa_mgf1_md:" + c.mgfDigest +
              " -pkeyopt rsa_pss_saltlen:" + std::to_string(c.salt) + " -out pss.bin",
          &rc);
    ASSERT_EQ(rc, 0);
    const Bytes signature = ReadFile("pss.bin");
    // Unlike a Source, a view has no read position, so the same four serve several calls.
    qemsemc::ByteString a = View(c.algorithm), d = View(data), s = View(signature), k = View(key);
    EXPECT_EQ(qemVerifySignaturePSS(&a, &d, &s, &k), QEM_S_OK);
    for (std::size_t at : {0u, 128u, 255u}) {
      const Bytes flipped = Flipped(signature, at);
      qemsemc::ByteString f = View(flipped);
      EXPECT_EQ(qemVerifySignaturePSS(&a, &d, &f, &k), kNotValid) << at;
    }
    const Bytes other = Flipped(data, 1);
    qemsemc::ByteString o = View(other);
    EXPECT_EQ(qemVerifySignaturePSS(&a, &o, &s, &k), kNotValid);
    // This names SHA-256 for both hashes whatever the case uses. In the first case only the salt
    // differs, 33 against 32; in the others a hash differs as well.
    const Bytes wrongSalt = PssAlgorithm(kSha256Oid, kSha256Oid, c.salt + 1);
    qemsemc::ByteString w = View(wrongSalt);
    EXPECT_EQ(qemVerifySignaturePSS(&w, &d, &s, &k), kNotValid);
  }
  const Bytes sha256Algorithm =
      Tlv(0x30, Cat({Tlv(0x06, FromHex("2a864886f70d01010b")), {0x05, 0x00}}));
  // Still the signature of the last case in the loop. The identifier is refused for what it names,
  // before it matters whether the signature fits.
  const Bytes signature = ReadFile("pss.bin");
  qemsemc::ByteString a = View(sha256Algorithm), d = View(data), s = View(signature), k = View(key);
  EXPECT_EQ(qemVerifySignaturePSS(&a, &d, &s, &k), QEM_E_INVALID_PARAMETER);  // not an RSASSA-PSS identifier
  EXPECT_EQ(qemVerifySignaturePSS(nullptr, &d, &s, &k), 0xE100FFF9u);
}

// The RSA key of rsa.der under another AlgorithmIdentifier (its BIT STRING kept), so that
// rsa.pem signs for it in every padding.
Bytes Relabelled(const Bytes& algorithm) {
  const Bytes spki = ReadFile("rsa.der");
  // Skips the outer header of 4 bytes, the 2-byte header of the AlgorithmIdentifier and its
  // content, whose length stands at index 5. With the usual 13 bytes for an RSA key the BIT STRING
  // starts at 4 + 2 + 13 = 19.
  const std::size_t bitString = 4 + 2 + spki[5];  // 30 82 xx xx, then the AlgorithmIdentifier
  Bytes content = algorithm;
  content.insert(content.end(), spki.begin() + static_cast<std::ptrdiff_t>(bitString), spki.end());
  // The header is built for a content of 256 to 65535 bytes, which holds for this key because its
  // modulus alone takes 256. A content of 342 bytes, 0x0156, gets the length bytes 01 56.
  Bytes out = {0x30, 0x82, static_cast<BYTE>(content.size() >> 8),
               static_cast<BYTE>(content.size())};
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// openssl's PSS signature of data.bin with the key file and parameters given, into pss.bin.
Bytes SignPss(const char* keyPem, const char* digest, const char* mgfDigest, int salt) {
  int rc = 0;
  Shell(std::string("openssl dgst -") + digest +
            " -binary -out hash.bin data.bin && openssl pkeyutl -sign -in hash.bin "
            "-inkey " +
            keyPem + " -pkeyopt rsa_padding_mode:pss -pkeyopt digest:" + digest +
            " -pkeyopt rsa_mgf1_md:" + mgfDigest +
            " -pkeyopt rsa_pss_saltlen:" + std::to_string(salt) + " -out pss.bin",
        &rc);
  // A function that returns a value cannot use ASSERT_EQ, so a failure is recorded here and the
  // run goes on with whatever pss.bin holds.
  EXPECT_EQ(rc, 0) << keyPem << " " << digest;
  return ReadFile("pss.bin");
}

// RFC 4055 keys labelled id-RSASSA-PSS: openssl's own keys verify their PSS signatures; a key
// with parameters takes only signatures that keep them; no PSS key takes PKCS#1 v1.5.
TEST_F(CryptoService, PssLabelledKeysVerifyPssOnlyWithinTheirParameters) {
  const Bytes data = Data();
  const Bytes pssSha256 = PssAlgorithm(kSha256Oid, kSha256Oid, 32);
  const auto verifyPss = [&](const Bytes& algorithm, const Bytes& signature, const Bytes& key) {
    qemsemc::ByteString a = View(algorithm), d = View(data), s = View(signature), k = View(key);
    return qemVerifySignaturePSS(&a, &d, &s, &k);
  };
  for (const char* key : {"rsapss", "rsapss_sha256"}) {
    SCOPED_TRACE(key);
    const Bytes signature = SignPss((std::string(key) + ".pem").c_str(), "sha256", "sha256", 32);
    EXPECT_EQ(verifyPss(pssSha256, signature, ReadFile(std::string(key) + ".der")), QEM_S_OK);
    EXPECT_EQ(verifyPss(pssSha256, Flipped(signature, 9), ReadFile(std::string(key) + ".der")),
              kNotValid);
  }

  // rsa.pem's key labelled as openssl labels rsapss_sha256.
  const Bytes restricted = Relabelled(pssSha256);
  // The object identifier stands alone, with no parameters at all, so this label asks for PSS but
  // sets no limits on hash or salt. An empty parameter sequence would be something else: it stands
  // for the defaults.
  const Bytes unrestricted = Relabelled(Tlv(0x30, Tlv(0x06, FromHex("2a864886f70d01010a"))));
  struct Case {
    const char* name;
    const char* digest;
    const char* mgfDigest;
    int salt;
    Bytes algorithm;
    // What the key limited to SHA-256, MGF1 with SHA-256 and salt 32 must answer. Its salt length
    // is a minimum: 48 passes and 20 does not, while both hashes have to match exactly.
    DWORD restrictedResult;
  };
  const Case cases[] = {
      {"the key's own parameters", "sha256", "sha256", 32, pssSha256, QEM_S_OK},
      {"a longer salt", "sha256", "sha256", 48, PssAlgorithm(kSha256Oid, kSha256Oid, 48), QEM_S_OK},
      {"a shorter salt", "sha256", "sha256", 20, PssAlgorithm(kSha256Oid, kSha256Oid, 20),
       kNotValid},
      {"another hash", "sha512", "sha256", 32, PssAlgorithm(kSha512Oid, kSha256Oid, 32), kNotValid},
      {"another MGF1 hash", "sha256", "sha1", 32, PssAlgorithm(kSha256Oid, kSha1Oid, 32),
       kNotValid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes signature = SignPss("rsa.pem", c.digest, c.mgfDigest, c.salt);
    // The plain and the unrestricted key come first and must accept the signature. A refusal by
    // the restricted key then comes from its parameters and not from a faulty signature.
    EXPECT_EQ(verifyPss(c.algorithm, signature, ReadFile("rsa.der")), QEM_S_OK);
    EXPECT_EQ(verifyPss(c.algorithm, signature, unrestricted), QEM_S_OK);
    EXPECT_EQ(verifyPss(c.algorithm, signature, restricted), c.restrictedResult);
  }

  // PKCS#1 v1.5 by the same private key: valid for rsaEncryption, never for a PSS label.
  Shell("openssl dgst -sha256 -sign rsa.pem -out sig.bin data.bin");
  const Bytes pkcs1 = ReadFile("sig.bin");
  EXPECT_EQ(Verify(1209, data, pkcs1, "rsa"), QEM_S_OK);
  for (const Bytes& key : {restricted, unrestricted}) {
    // Verify takes its key by file name, so the built key has to go to disk first.
    WriteFile("relabelled.der", key);
    std::string detail;
    EXPECT_EQ(Verify(1209, data, pkcs1, "relabelled", nullptr, &detail), kNotValid);
    EXPECT_EQ(detail, "RSA 2048 bit, PSS-only key, PKCS#1 v1.5 refused");
  }
  // Key transport is no use of a signing-only key.
  Source plain(Bytes(16, 7)), k(ReadFile("rsapss.der"));
  Sink cipher;
  // A key of the wrong kind is a bad parameter for encryption, whereas the signature check above
  // answers the same mismatch with kNotValid and a text.
  EXPECT_EQ(qemRSAEncrypt(&plain, &k, &cipher), QEM_E_INVALID_PARAMETER);
}

// ECDSA over P-256 and brainpoolP256r1 from openssl, as DER and as r||s (BSI TR-03111).
TEST_F(CryptoService, VerifiesEcdsaSignaturesInBothForms) {
  struct Case {
    const char* key;
    const char* digest;
    // The two forms of a signature have separate algorithm ids, and each id accepts only its own
    // form. A derId of 0 marks a case that is checked in the plain form alone.
    DWORD derId, plainId;
  };
  const Case cases[] = {
      {"P-256", "sha256", 1235, 1242},           {"P-256", "sha1", 1232, 1240},
      {"brainpoolP256r1", "sha256", 1235, 1242}, {"brainpoolP256r1", "sha384", 1236, 1243},
      {"brainpoolP256r1", "ripemd160", 0, 1245}, {"P-256", "sha512", 1237, 1244}};
  const Bytes data = Data();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.digest);
    int rc = 0;
    Shell(std::string("openssl dgst -") + c.digest + " -sign " + c.key +
              ".pem -out ecsig.der data.bin",
          &rc);
    ASSERT_EQ(rc, 0);
    const Bytes der = ReadFile("ecsig.der");
    // Both numbers are brought to 32 bytes, which gives 64 in all. DER drops leading zeros or adds
    // one for the sign, so its length varies from signature to signature.
    const Bytes plain = qemtest::PlainFromDer("ecsig.der", 32);
    ASSERT_EQ(plain.size(), 64u);
    std::string detail;
    if (c.derId) {
      EXPECT_EQ(Verify(c.derId, data, der, c.key, nullptr, &detail), QEM_S_OK);
      // The detail names the curve, not the key file: P-256 is reported as secp256r1, while the
      // Brainpool name is the same in both.
      EXPECT_EQ(detail,
                std::string("ECDSA ") + (std::string(c.key) == "P-256" ? "secp256r1" : c.key));
      // Offset 40 normally falls inside s, which starts near byte 38 after the header and r. The
      // structure stays readable, so the refusal comes from the ECDSA check and not from the DER
      // parser.
      EXPECT_EQ(Verify(c.derId, data, Flipped(der, 40), c.key), kNotValid);
      EXPECT_EQ(Verify(c.derId, data, plain, c.key), kNotValid);  // r||s where DER belongs
    }
    EXPECT_EQ(Verify(c.plainId, data, plain, c.key), QEM_S_OK);
    // The first and last bytes of r (0 and 31) and of s (32 and 63).
    for (std::size_t at : {0u, 31u, 32u, 63u})
      EXPECT_EQ(Verify(c.plainId, data, Flipped(plain, at), c.key), kNotValid);
    EXPECT_EQ(Verify(c.plainId, Flipped(data, 999), plain, c.key), kNotValid);
    EXPECT_EQ(Verify(c.plainId, data, der, c.key), kNotValid);
  }
  // DER with bytes behind the sequence is not a signature.
  Shell("openssl dgst -sha256 -sign P-256.pem -out ecsig.der data.bin");
  Bytes trailing = ReadFile("ecsig.der");
  trailing.push_back(0);
  EXPECT_EQ(Verify(1235, data, trailing, "P-256"), kNotValid);
  EXPECT_EQ(Verify(1235, data, ReadFile("ecsig.der"), "rsa"), QEM_E_INVALID_PARAMETER);
}

// 3DES, AES and RC2 against openssl enc; Serpent, which openssl lacks, by round trip.
TEST_F(CryptoService, CiphersMatchOpensslEnc) {
  struct Case {
    DWORD cipher, mode;
    const char* opensslName;
    const char* key;
    const char* iv;
  };
  const char* key24 = "0123456789abcdeffedcba9876543210f0e1d2c3b4a59687";
  const char* key16 = "00112233445566778899aabbccddeeff";
  const char* key32 = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
  // The three AES sizes share one cipher id: the service has to take the size from the key, here
  // 16, 24 or 32 bytes.
  const Case cases[] = {
      {1304, 1402, "des-ede3-cbc", key24, "1122334455667788"},
      {1304, 1401, "des-ede3", key24, ""},
      {1305, 1402, "aes-128-cbc", key16, "0f0e0d0c0b0a09080706050403020100"},
      {1305, 1404, "aes-192-cfb", "000102030405060708090a0b0c0d0e0f1011121314151617",
       "0f0e0d0c0b0a09080706050403020100"},
      {1305, 1408, "aes-256-ofb", key32, "0f0e0d0c0b0a09080706050403020100"},
      {1305, 1401, "aes-256-ecb", key32, ""},
      {1307, 1402, "rc2-cbc", key16, "0102030405060708"},
  };
  // The lengths lie around the 16-byte block. In the padded modes a full last block is followed by
  // a whole block of padding, so 16 bytes of AES input give 32 of output.
  for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 1000u}) {
    const Bytes plain = qemtest::Sample(length);
    WriteFile("plain.bin", plain);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.opensslName) + " " + std::to_string(length));
      int rc = 0;
      // RC2 comes from the legacy provider. Once a provider is named, openssl no longer loads the
      // default one by itself, so that has to be named too for AES and 3DES. The -iv option is
      // left out for the ECB cases.
      Shell(std::string("openssl enc -provider legacy -provider default -") + c.opensslName +
                " -K " + c.key + (*c.iv ? std::string(" -iv ") + c.iv : std::string()) +
                " -in plain.bin -out enc.bin",
            &rc);
      ASSERT_EQ(rc, 0);
      Source key(FromHex(c.key)), iv(FromHex(c.iv)), data(plain);
      Sink out;
      ASSERT_EQ(qemEncrypt(c.cipher, c.mode, &key, &iv, &data, &out), QEM_S_OK);
      EXPECT_EQ(Hex(out.bytes), Hex(ReadFile("enc.bin")));
      Source key2(FromHex(c.key)), iv2(FromHex(c.iv)), back(out.bytes);
      Sink clear;
      ASSERT_EQ(qemDecrypt(c.cipher, c.mode, &key2, &iv2, &back, &clear), QEM_S_OK);
      EXPECT_EQ(clear.bytes, plain);
    }
  }
  const Bytes plain = qemtest::Sample(100);
  Source key(FromHex(key32)), iv(FromHex("0f0e0d0c0b0a09080706050403020100")), data(plain);
  Sink out;
  ASSERT_EQ(qemEncrypt(1324, 1402, &key, &iv, &data, &out), QEM_S_OK);
  // 100 bytes are padded to the next multiple of 16, which is 112. A round trip alone would not
  // notice missing or wrong-sized padding.
  EXPECT_EQ(out.bytes.size(), 112u);
  Source key2(FromHex(key32)), iv2(FromHex("0f0e0d0c0b0a09080706050403020100")), back(out.bytes);
  Sink clear;
  ASSERT_EQ(qemDecrypt(1324, 1402, &key2, &iv2, &back, &clear), QEM_S_OK);
  EXPECT_EQ(clear.bytes, plain);
}

// Spans in and room out give what bytes one at a time give, refusals included (nothing is
// committed then).
TEST_F(CryptoService, BulkPathsGiveWhatTheByteWisePathsGive) {
  const char* key24 = "0123456789abcdeffedcba9876543210f0e1d2c3b4a59687";
  const char* key32 = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
  const char* iv16 = "0f0e0d0c0b0a09080706050403020100";
  struct Case {
    DWORD cipher, mode;
    const char* key;
    const char* iv;
  };
  const Case cases[] = {{1304, 1402, key24, "1122334455667788"}, {1305, 1401, key32, ""},
                        {1305, 1402, key32, iv16},           {1305, 1404, key32, iv16},
                        {1305, 1408, key32, iv16},           {1324, 1402, key32, iv16}};
  // 4099 is 4096 + 3, a longer run that ends in the middle of a block for each of these ciphers.
  for (std::size_t length : {0u, 1u, 16u, 17u, 4099u}) {
    const Bytes plain = qemtest::Sample(length);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.cipher) + "/" + std::to_string(c.mode) + " " +
                   std::to_string(length));
      // Decryption is given the plain bytes, which are mostly no proper cipher text. With lengths
      // such as 1 or 17 the block modes must refuse them, so the two paths are compared on their
      // errors as well as on their output.
      for (bool encrypt : {true, false}) {
        Source key(FromHex(c.key)), iv(FromHex(c.iv)), data(plain);
        Sink bytewise;
        const DWORD expected =
            (encrypt ? qemEncrypt : qemDecrypt)(c.cipher, c.mode, &key, &iv, &data, &bytewise);
        SpanSource key2(FromHex(c.key)), iv2(FromHex(c.iv)), data2(plain);
        RoomSink bulk;
        EXPECT_EQ((encrypt ? qemEncrypt : qemDecrypt)(c.cipher, c.mode, &key2, &iv2, &data2, &bulk),
                  expected);
        EXPECT_EQ(Hex(bulk.bytes), Hex(bytewise.bytes));
      }
    }
    for (DWORD digest : {1212u, 1216u, 1218u}) {
      SpanSource data(plain);
      Sink out;
      ASSERT_EQ(qemDigest(digest, &data, &out), QEM_S_OK);
      EXPECT_EQ(Hex(out.bytes), Hex(Digest(digest, plain)));
    }
  }
  const Bytes data = Data();
  Shell("openssl dgst -sha256 -sign rsa.pem -out bulk.sig data.bin");
  const Bytes signature = ReadFile("bulk.sig");
  // One message that fits the signature and one that does not, so that the span path has to agree
  // on both answers.
  for (const Bytes& signed_ : {data, Flipped(data, 7)}) {
    SpanSource d(signed_), s(signature), k(ReadFile("rsa.der"));
    EXPECT_EQ(qemVerifySignature(1209, &d, &s, &k), Verify(1209, signed_, signature, "rsa"));
  }
}

// Keys are decoded once and kept: each call still answers for the key it was given.
TEST_F(CryptoService, KeptKeysAnswerForTheirOwnSignaturesOnly) {
  const Bytes data = Data();
  Shell("openssl dgst -sha256 -sign rsa.pem -out kept.sig data.bin");
  const Bytes signature = ReadFile("kept.sig");
  Bytes otherModulus = ReadFile("rsa.der");
  // Counted from the end, the key holds the short exponent and before it the 256 bytes of the
  // modulus, so 40 bytes back is well inside the modulus. The DER structure stays intact.
  otherModulus[otherModulus.size() - 40] ^= 0x01;  // a bit in the modulus: another number
  Bytes truncated = ReadFile("rsa.der");
  // One byte less than the outer length promises, so the key cannot be decoded.
  truncated.resize(truncated.size() - 1);
  // From the second round on the service has met these keys before. The good key must still verify
  // after the bad ones, and the bad ones must not profit from the good key, though they differ
  // from it by one bit or one byte.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(Verify(1209, data, signature, "rsa"), QEM_S_OK);
    EXPECT_EQ(Verify(1209, data, signature, "rsapss"), kNotValid);  // PSS only
    for (const Bytes& key : {otherModulus, truncated}) {
      Source d(data), s(signature), k(key);
      // Leaves open whether the altered modulus gives an error or kNotValid, as long as it is not
      // accepted. The truncated key is held to its exact code below.
      EXPECT_NE(qemVerifySignature(1209, &d, &s, &k), QEM_S_OK);
    }
    Source d(data), s(signature), k(truncated);
    EXPECT_EQ(qemVerifySignature(1209, &d, &s, &k), QEM_E_INVALID_PARAMETER);
  }
}

TEST_F(CryptoService, CiphersRefuseBadKeysModesAndPadding) {
  struct Case {
    const char* name;
    DWORD cipher, mode;
    const char* key;
    const char* iv;
    Bytes data;
    bool encrypt;
  };
  const char* key24 = "0123456789abcdeffedcba9876543210f0e1d2c3b4a59687";
  const char* iv8 = "1122334455667788";
  // Each case breaks one thing. With 8-byte blocks, 13 bytes are not a whole number of blocks, and
  // 16 bytes of 0x55 are two blocks whose decrypted end is no valid padding.
  const Case cases[] = {
      {"short 3DES key", 1304, 1402, "0011223344556677", iv8, Bytes(8), true},
      {"IV of the wrong size", 1304, 1402, key24, "11223344", Bytes(8), true},
      {"unknown cipher", 1399, 1402, key24, iv8, Bytes(8), true},
      {"unknown mode", 1304, 1403, key24, iv8, Bytes(8), true},
      {"cipher text not a whole block", 1304, 1402, key24, iv8, Bytes(13), false},
      {"bad padding", 1304, 1402, key24, iv8, Bytes(16, 0x55), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Source key(FromHex(c.key)), iv(FromHex(c.iv)), data(c.data);
    Sink out;
    EXPECT_EQ((c.encrypt ? qemEncrypt : qemDecrypt)(c.cipher, c.mode, &key, &iv, &data, &out),
              QEM_E_INVALID_PARAMETER);
    // Matters most for the bad padding, which shows only in the last block: the block decrypted
    // before it must not have reached the sink.
    EXPECT_TRUE(out.bytes.empty());
    SpanSource key2(FromHex(c.key)), iv2(FromHex(c.iv)), data2(c.data);
    RoomSink room;
    EXPECT_EQ((c.encrypt ? qemEncrypt : qemDecrypt)(c.cipher, c.mode, &key2, &iv2, &data2, &room),
              QEM_E_INVALID_PARAMETER);
    // The service may have asked for room and filled it by the time it refuses; it must not commit
    // any of it.
    EXPECT_TRUE(room.bytes.empty());
  }
}

TEST_F(CryptoService, RsaKeyTransportDecryptsWithOpenssl) {
  const Bytes contentKey = qemtest::Sample(24);
  Source data(contentKey), key(ReadFile("rsa.der"));
  Sink out;
  ASSERT_EQ(qemRSAEncrypt(&data, &key, &out), QEM_S_OK);
  // The cipher text is as long as the modulus, whatever the length of the input. Its padding is
  // random, so the bytes cannot be compared with a fixed value; openssl decrypts them instead.
  ASSERT_EQ(out.bytes.size(), 256u);
  WriteFile("wrapped.bin", out.bytes);
  int rc = 0;
  Shell("openssl pkeyutl -decrypt -inkey rsa.pem -in wrapped.bin -out unwrapped.bin", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(ReadFile("unwrapped.bin"), contentKey);
  Source d(contentKey), k(ReadFile("P-256.der"));
  Sink none;
  EXPECT_EQ(qemRSAEncrypt(&d, &k, &none), QEM_E_INVALID_PARAMETER);
  // The answer comes before the arguments are looked at, so null pointers give this code and not
  // the one for a missing argument.
  EXPECT_EQ(qemRSADecrypt(nullptr, nullptr, nullptr), QEM_E_NOT_SUPPORTED);
}

TEST_F(CryptoService, KeyFlagsDescribeRsaAndCurveKeys) {
  struct Case {
    const char* key;
    DWORD descriptor, value;
    const char* text;
  };
  // In these cases the low 16 bits of the descriptor repeat the value: 0x0800 is 2048 and 0x0100
  // is 256.
  const Case cases[] = {{"rsa", 0x10000800u, 2048, "RSA"},
                        {"rsapss", 0x10000800u, 2048, "RSA-PSS"},
                        {"rsapss_sha256", 0x10000800u, 2048, "RSA-PSS"},
                        {"P-256", 0x21000100u, 256, "secp256r1"},
                        {"brainpoolP256r1", 0x21000100u, 256, "brainpoolP256r1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Bytes key = ReadFile(std::string(c.key) + ".der");
    qemsemc::ByteString k = View(key);
    DWORD descriptor = 0x20000000u, value = 0;
    qemsemc::ByteString text{0, nullptr, 0};
    ASSERT_EQ(qemKeyFlags(&k, &descriptor, &value, &text), QEM_S_OK);
    EXPECT_EQ(descriptor, c.descriptor);
    EXPECT_EQ(value, c.value);
    // Comparing as a C string relies on a closing zero. The length does not count it, which is why
    // the capacity below is one more.
    EXPECT_STREQ(reinterpret_cast<const char*>(text.data), c.text);
    EXPECT_EQ(text.capacity, static_cast<LONG>(text.length + 1));
    std::free(text.data);
  }
  // Well-formed DER, a sequence holding the integer 1, but not a key. It gets past a check of the
  // lengths, so the content has to be refused.
  const Bytes garbage = {0x30, 0x03, 0x02, 0x01, 0x01};
  qemsemc::ByteString g = View(garbage);
  DWORD descriptor = 0x20000000u, value = 7;
  EXPECT_EQ(qemKeyFlags(&g, &descriptor, &value, nullptr), QEM_E_INVALID_PARAMETER);
  // A refused key must leave the caller's descriptor as it was. The call also shows that the text
  // may be left out with a null pointer.
  EXPECT_EQ(descriptor, 0x20000000u);
}

TEST_F(CryptoService, RandomGivesTheCountAsked) {
  Sink a, b;
  ASSERT_EQ(qemRandom(&a, 32), QEM_S_OK);
  ASSERT_EQ(qemRandom(&b, 32), QEM_S_OK);
  EXPECT_EQ(a.bytes.size(), 32u);
  // Two draws of 32 bytes are equal by chance once in 2 to the power of 256, so equality would
  // mean that the generator repeats itself or writes constant bytes.
  EXPECT_NE(a.bytes, b.bytes);
  EXPECT_EQ(qemRandom(nullptr, 32), 0xE100FFF9u);
}

}  // namespace
