// The core's own SHA code against the published FIPS 180-2 examples and the openssl command line.
#include "core/hash/sha_hash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/hash/sha1.h"
#include "testing/files.h"

namespace {

// Lower-case digits, high nibble first, as in the expected strings and in openssl's output, so
// digests compare as plain text.
std::string Hex(const BYTE* data, std::size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}
std::string Hex(const std::vector<BYTE>& v) { return Hex(v.data(), v.size()); }

// Gives the command's standard output, or an empty string if the pipe cannot be opened; callers
// notice a failure by what is missing from the text.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Bytes of every value, in a different order for every length.
std::string Sample(std::size_t length) {
  std::string bytes(length, '\0');
  // The seed depends on the length alone, so calling this again for the same length gives the same
  // bytes. The openssl test relies on that: it writes one sample to a file and hashes a second one
  // made later.
  unsigned x = 2166136261u ^ static_cast<unsigned>(length);
  // Takes bits 16 to 23 of the generator, because the lowest bits of such a multiply-and-add
  // sequence repeat after very few steps.
  for (auto& b : bytes) b = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
  return bytes;
}

struct Kind {
  DWORD kind;
  DWORD algorithmId;
  const char* opensslName;
  DWORD digestSize;
};
// The ids and sizes are written out as numbers here, so a changed id constant or digest size in
// the class shows up as a failing test.
const Kind kKinds[] = {
    {CqemShaHash::kSha1, 1212, "sha1", 20},     {CqemShaHash::kSha256, 1216, "sha256", 32},
    {CqemShaHash::kSha384, 1217, "sha384", 48}, {CqemShaHash::kSha512, 1218, "sha512", 64},
    {CqemShaHash::kSha224, 1246, "sha224", 28},
};

// One Update for the whole message, which sends full blocks directly from the input to the block
// code, and the vector form of finishing.
std::string DigestWhole(DWORD kind, const std::string& message) {
  CqemShaHash hash(kind);
  EXPECT_TRUE(hash.Update(message.data(), static_cast<DWORD>(message.size())));
  std::vector<BYTE> digest;
  EXPECT_TRUE(hash.Final(digest));
  return Hex(digest);
}

// The opposite path to DigestWhole: every block is collected in the object's buffer one byte at a
// time. An empty message makes no Update call at all.
std::string DigestBytewise(DWORD kind, const std::string& message) {
  CqemShaHash hash;
  hash.SetKind(kind);
  for (char c : message) EXPECT_TRUE(hash.Update(&c, 1));
  BYTE digest[64] = {};
  EXPECT_TRUE(hash.FinalToBuffer(digest));
  // The size can still be asked after finishing, because the reset keeps the kind.
  return Hex(digest, hash.GetDigestSize());
}

// Runs the separate class CqemSha1 through its full call order: Init, Update, Final, GetDigest,
// Reset. The digest has to be fetched before Reset, which leaves zeros in its place.
std::string Sha1Of(const std::string& message, bool bytewise) {
  CqemSha1 sha;
  sha.Init();
  if (bytewise) {
    for (char c : message) sha.Update(&c, 1);
  } else {
    sha.Update(message.data(), static_cast<LONG>(message.size()));
  }
  sha.Final();
  BYTE digest[20];
  EXPECT_EQ(sha.GetDigest(digest), QEM_S_OK);
  sha.Reset();
  return Hex(digest, 20);
}

// FIPS 180-2 appendix examples: "abc", the two-block messages and a million times 'a'.
TEST(ShaHash, GivesThePublishedDigests) {
  const std::string abc = "abc";
  const std::string two56 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const std::string two112 =
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmno"
      "pqrs"
      "mnopqrstnopqrstu";
  const std::string million(1000000, 'a');
  struct Case {
    DWORD kind;
    // A reference, so the million-byte string is not copied for each row; the strings above must
    // outlive the table.
    const std::string& message;
    const char* digest;
  };
  const Case cases[] = {
      {0, abc, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {0, two56, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {0, million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {1, abc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {1, two56, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {1, million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {4, abc, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
      {4, two56, "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
      {2, abc,
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c"
       "825a7"},
      {2, two112,
       "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa917"
       "46039"},
      {3, abc,
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3f"
       "eebbd"
       "454d4423643ce80e2a9ac94fa54ca49f"},
      {3, two112,
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b"
       "5433a"
       "c7d329eeb6dd26545e96e55b874be909"},
      {3, million,
       "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce57"
       "7c31b"
       "eb009c5c2c49aa2e4eadb217ad8cc09b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " over " + std::to_string(c.message.size()) + " bytes");
    EXPECT_EQ(DigestWhole(c.kind, c.message), c.digest);  // Final into a vector
    CqemShaHash hash(c.kind);
    ASSERT_TRUE(hash.Update(c.message.data(), static_cast<DWORD>(c.message.size())));
    CqemString digest;
    ASSERT_EQ(hash.GetDigest(digest), 1u);
    EXPECT_EQ(Hex(digest.GetData(), digest.GetLength()), c.digest);
    // Keeps the million-byte message out of the bytewise run, while the 3, 56 and 112 byte
    // messages go through it.
    if (c.message.size() < 200) {
      EXPECT_EQ(DigestBytewise(c.kind, c.message), c.digest);  // FinalToBuffer
    }
    // Kind 0 is checked a second time through CqemSha1, so both SHA-1 classes are held to the same
    // published values.
    if (c.kind == 0) {
      EXPECT_EQ(Sha1Of(c.message, false), c.digest);
    }
  }
}

// Every length from 0 to 300 crosses the one- and two-block padding of both block sizes.
TEST(ShaHash, MatchesOpensslForLengthsUpTo300WholeAndBytewise) {
  const std::string folder = qem::testing::TempPath("sha");
  ASSERT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
  std::string files;
  // The turning points are 55 to 56 bytes for 64-byte blocks and 111 to 112 for 128-byte blocks,
  // where the padding starts to need a second block. They recur one block later, at 119 to 120 and
  // 239 to 240.
  for (std::size_t length = 0; length <= 300; ++length) {
    const std::string name = folder + "/m" + std::to_string(length);
    qem::testing::WriteWholeFile(name, Sample(length));
    // Names are joined with blanks for the shell and later split at blanks again, so the folder
    // path must not contain any.
    files += " " + name;
  }
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.opensslName);
    // One openssl run per algorithm: "digest *file" per line.
    std::map<std::string, std::string> expected;
    std::istringstream lines(Output(std::string("openssl dgst -") + k.opensslName + " -r" + files));
    // The -r format puts a star before the file name; substr(1) drops it so that the key equals
    // the path built below.
    for (std::string digest, file; lines >> digest >> file;) expected[file.substr(1)] = digest;
    // Lengths 0 to 300 make 301 files. If openssl is missing or rejects an algorithm, the test
    // stops here, before the lookup by operator[] could add empty entries.
    ASSERT_EQ(expected.size(), 301u);
    for (std::size_t length = 0; length <= 300; ++length) {
      SCOPED_TRACE(length);
      const std::string message = Sample(length);
      const std::string& want = expected[folder + "/m" + std::to_string(length)];
      EXPECT_EQ(DigestWhole(k.kind, message), want);
      EXPECT_EQ(DigestBytewise(k.kind, message), want);
      if (k.kind == 0) {
        EXPECT_EQ(Sha1Of(message, false), want);
        EXPECT_EQ(Sha1Of(message, true), want);
      }
    }
  }
}

// Each id is applied to an object without a kind, so the kind and size seen afterwards can only
// come from SetAlgorithm.
TEST(ShaHash, SelectsKindsByAlgorithmIdAndIgnoresOthers) {
  for (const Kind& k : kKinds) {
    CqemShaHash hash;
    hash.SetAlgorithm(k.algorithmId);
    EXPECT_EQ(hash.GetKind(), k.kind);
    EXPECT_EQ(hash.GetDigestSize(), k.digestSize);
  }
  CqemShaHash sha256(CqemShaHash::kSha256);
  ASSERT_TRUE(sha256.Update("a", 1));
  sha256.SetAlgorithm(1215);  // MD5 is not of this class: nothing changes, not even the data
  ASSERT_TRUE(sha256.Update("bc", 2));
  EXPECT_EQ(sha256.GetKind(), CqemShaHash::kSha256);
  std::vector<BYTE> digest;
  ASSERT_TRUE(sha256.Final(digest));
  // Equality with the digest of "abc" shows that the "a" added before the foreign id was still
  // counted and buffered.
  EXPECT_EQ(Hex(digest), DigestWhole(CqemShaHash::kSha256, "abc"));
}

// One object hashes three messages in a row: "abc", the empty one and "abc" again. The second
// shows that no data or bit count is left over, the third that the object still works after two
// resets.
TEST(ShaHash, FinishingResetsForTheNextMessageAndAppendsBehindExistingBytes) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.opensslName);
    CqemShaHash hash(k.kind);
    ASSERT_TRUE(hash.Update("abc", 3));
    BYTE first[64];
    ASSERT_TRUE(hash.Finish(first));
    BYTE second[64];
    ASSERT_TRUE(hash.FinalToBuffer(second));  // no Update: the empty message of the same kind
    EXPECT_EQ(Hex(second, k.digestSize), DigestWhole(k.kind, ""));

    std::vector<BYTE> vector = {1, 2, 3};
    ASSERT_TRUE(hash.Update("abc", 3));
    ASSERT_TRUE(hash.Final(vector));
    // Three bytes were there before, so SHA-1 for example must give 23 in total, with the digest
    // starting at index 3.
    ASSERT_EQ(vector.size(), 3 + k.digestSize);
    EXPECT_EQ(Hex(vector.data() + 3, k.digestSize), Hex(first, k.digestSize));
    EXPECT_EQ(vector[0], 1);
  }
}

// Kind 7 lies above the highest kind, 4. Final succeeds and appends nothing, while GetDigest
// reports 0 and leaves the string alone.
TEST(ShaHash, UnknownKindTakesDataAndGivesNothing) {
  CqemShaHash hash(7);
  EXPECT_TRUE(hash.Update("abc", 3));
  EXPECT_EQ(hash.GetDigestSize(), 0u);
  std::vector<BYTE> vector = {9};
  EXPECT_TRUE(hash.Final(vector));
  EXPECT_EQ(vector.size(), 1u);
  CqemString text("keep");
  EXPECT_EQ(hash.GetDigest(text), 0u);
  EXPECT_TRUE(text.IsEqualText("keep"));
  // The null check comes before the kind check, so even an object that would write nothing refuses
  // a null buffer.
  EXPECT_FALSE(hash.FinalToBuffer(nullptr));
  CqemShaHash fresh;  // a default-constructed object has no kind yet
  EXPECT_EQ(fresh.GetDigestSize(), 0u);
}

TEST(ShaHash, NullDataWithALengthIsRefusedWithoutHarm) {
  CqemShaHash hash(CqemShaHash::kSha256);
  // The refusal must happen before the bit count changes. Had the 5 bytes been counted, the
  // padding of "abc" would record 64 bits instead of 24 and the digest below would differ.
  EXPECT_FALSE(hash.Update(nullptr, 5));
  EXPECT_TRUE(hash.Update(nullptr, 0));
  ASSERT_TRUE(hash.Update("abc", 3));
  std::vector<BYTE> digest;
  ASSERT_TRUE(hash.Final(digest));
  EXPECT_EQ(Hex(digest), DigestWhole(CqemShaHash::kSha256, "abc"));
}

TEST(Sha1, IgnoresEmptyAndNegativeLengths) {
  CqemSha1 sha;
  sha.Init();
  sha.Update("abc", 0);
  sha.Update("abc", -3);
  sha.Final();
  BYTE digest[20];
  ASSERT_EQ(sha.GetDigest(digest), QEM_S_OK);
  // The digest of the empty message: neither call may add data, although both pass a valid
  // pointer.
  EXPECT_EQ(Hex(digest, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Sha1, DigestInfoIsTheHeaderAndTheDigest) {
  CqemSha1 sha;
  sha.Init();
  sha.Update("abc", 3);
  sha.Final();
  BYTE info[36];
  // A marker just behind the 35 bytes of output (15 header bytes and 20 digest bytes); it must
  // still be there afterwards, which shows that nothing is written past the end.
  info[35] = 0xEE;
  ASSERT_EQ(sha.GetDigestInfo(info), QEM_S_OK);
  EXPECT_EQ(Hex(info, 35),
            "3021300906052b0e03021a05000414a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(info[35], 0xEE);
  EXPECT_EQ(sha.GetDigest(nullptr), QEM_E_NULL_POINTER);
  EXPECT_EQ(sha.GetDigestInfo(nullptr), QEM_E_NULL_POINTER);
}

TEST(Sha1, ResetWipesTheState) {
  CqemSha1 sha;
  sha.Init();
  sha.Update("secret", 6);
  // Reset is called without Final, so the state of an unfinished message has to go as well.
  // GetDigest still succeeds and gives 20 zero bytes, which are 40 hex digits.
  sha.Reset();
  BYTE digest[20];
  ASSERT_EQ(sha.GetDigest(digest), QEM_S_OK);
  EXPECT_EQ(Hex(digest, 20), std::string(40, '0'));
}

#ifdef QEM_CONNECTOR_BUILD
// Kind 4 is tried through the constructor and through id 1246. Both store the kind, but it lies
// above this class's highest kind of 3, so it counts as unknown.
TEST(ConnectorShaHash, KnowsKindsZeroToThreeOnly) {
  CqemConnectorShaHash sha224(CqemShaHash::kSha224);
  EXPECT_EQ(sha224.GetDigestSize(), 0u);
  EXPECT_TRUE(sha224.Update("abc", 3));
  CqemString out;
  EXPECT_EQ(sha224.GetDigest(out), 0u);
  CqemConnectorShaHash byId;
  byId.SetAlgorithm(1246);
  EXPECT_EQ(byId.GetDigestSize(), 0u);
  // The remaining kinds must agree with the general class, whose digests are checked against
  // published values above.
  for (DWORD kind = 0; kind <= 3; ++kind) {
    CqemConnectorShaHash hash(kind);
    ASSERT_TRUE(hash.Update("abc", 3));
    std::vector<BYTE> digest;
    ASSERT_TRUE(hash.Final(digest));
    EXPECT_EQ(Hex(digest), DigestWhole(kind, "abc"));
  }
}
#endif

}  // namespace
