// pelmoCreateHash of the staged pelmover2.so: the identifier table, RFC 1319 vectors for MD2,
// openssl dgst for the rest; the signature block against openssl pkeyutl -verifyrecover.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tender/libs/asn/asn_tree.h"
#include "tender/libs/util/pelmo_c.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::RunCommand;

// Gets the hash factory from the staged library and checks its handles against openssl and
// published vectors; the factory pointer is null when the library cannot be loaded. An identifier
// travels as dotted text, is split into numbers and passed to the factory, and the returned handle
// is fed through update and final before its digest is compared as hex. The second test calls the
// signature block builder directly and compares its output with what openssl recovers from a real
// signature.
HashHandle (*createHash())(PelmoOid_C) {
  const char* stage = std::getenv("QEM_STAGE_DIR");
  void* lib = dlopen((std::string(stage ? stage : ".") + "/pelmover2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  return lib ? reinterpret_cast<HashHandle (*)(PelmoOid_C)>(dlsym(lib, "pelmoCreateHash")) : nullptr;
}

// std::stoul stops at the dot, so "1.3.36" gives 1, 3, 36; empty text gives an empty vector.
std::vector<unsigned> dotted(const std::string& text) {
  std::vector<unsigned> out;
  std::size_t p = 0;
  while (p < text.size()) {
    out.push_back(static_cast<unsigned>(std::stoul(text.substr(p))));
    p = text.find('.', p);
    if (p == std::string::npos) break;
    ++p;
  }
  return out;
}

// Lower case, because the result is compared with openssl's output and the literals below, which
// are lower case too.
std::string hexOf(const std::string& bytes) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) s += std::string{d[c >> 4], d[c & 15]};
  return s;
}

// The buffer is sized from digestSize before final writes into it. The handle stays usable
// afterwards, since final starts a new message.
std::string digestOf(HashHandle h, const std::string& data) {
  h.functions->update(h.holder, data.data(), static_cast<unsigned>(data.size()));
  std::string out(h.functions->digestSize(h.holder), '\0');
  h.functions->final(h.holder, out.data());
  return hexOf(out);
}

TEST(PelmoCreateHash, IdentifiersSizesAndDigests) {
  auto create = createHash();
  ASSERT_TRUE(create) << dlerror();
  struct Case { const char* oid; const char* name; unsigned size; unsigned block; int strong; const char* openssl; };
  // The SHA row uses the identifier of SHA-1 with RSA, a signature algorithm, not that of the
  // plain hash. The matching SHA-256 identifier, ending in 11, is refused further down, so the
  // table cannot be extended by analogy. MD2 has no openssl option here and is checked by vectors.
  const Case cases[] = {
      {"1.2.840.113549.1.1.5", "SHA", 20, 64, 1, "-sha1"},
      {"2.16.840.1.101.3.4.2.1", "SHA256", 32, 64, 1, "-sha256"},
      {"2.16.840.1.101.3.4.2.2", "SHA384", 48, 128, 1, "-sha384"},
      {"2.16.840.1.101.3.4.2.3", "SHA512", 64, 128, 1, "-sha512"},
      {"1.3.36.3.3.1.2", "RIPEMD160", 20, 64, 1, "-ripemd160"},
      {"1.2.840.113549.2.5", "MD5", 16, 64, 0, "-md5"},
      {"1.2.840.113549.2.2", "MD2", 16, 1, 0, nullptr},
  };
  const std::string data = "message digest";
  const std::string file = qem::testing::TempPath("digest.txt");
  qem::testing::WriteWholeFile(file, data);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.oid);
    const auto oid = dotted(c.oid);
    HashHandle h = create({oid.data(), static_cast<unsigned>(oid.size())});
    ASSERT_TRUE(h.holder);
    EXPECT_STREQ(h.functions->name(h.holder), c.name);
    EXPECT_EQ(h.functions->digestSize(h.holder), c.size);
    EXPECT_EQ(h.functions->blockSize(h.holder), c.block);
    EXPECT_EQ(h.functions->isStrong(h.holder), c.strong);
    if (c.openssl) {
      // With -r the line starts with the digest, followed by the file name; two hex digits per
      // byte means 40 characters for a 20-byte digest.
      const auto out = RunCommand({"openssl", "dgst", c.openssl, "-r", file});
      EXPECT_EQ(digestOf(h, data), out.output.substr(0, c.size * 2));
    }
    h.functions->release(h.holder);
  }
  // RFC 1319 A.5.
  const std::pair<const char*, const char*> md2[] = {
      {"", "8350e5a3e24c153df2275c9f80692773"},
      {"abc", "da853b0d3f88d99b30283a69e6ded6bb"},
      {"message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "d5976f79d83d3a0dc9806c3c66f3efd8"}};
  const auto md2Oid = dotted("1.2.840.113549.2.2");
  for (const auto& [text, digest] : md2) {
    HashHandle h = create({md2Oid.data(), static_cast<unsigned>(md2Oid.size())});
    EXPECT_EQ(digestOf(h, text), digest);
    // final starts a new message: the empty one.
    EXPECT_EQ(digestOf(h, ""), "8350e5a3e24c153df2275c9f80692773");
    h.functions->release(h.holder);
  }
  const auto sha256Rsa = dotted("1.2.840.113549.1.1.11");
  const HashHandle none = create({sha256Rsa.data(), static_cast<unsigned>(sha256Rsa.size())});
  EXPECT_EQ(none.holder, nullptr);
  EXPECT_EQ(none.functions, nullptr);
  // Twenty numbers that match no known hash: a long identifier must also end in a null holder.
  const std::vector<unsigned> twenty(20, 1);
  EXPECT_EQ(create({twenty.data(), 20}).holder, nullptr);
}

TEST(SignatureBlock, EqualsWhatOpensslRecovers) {
  const std::string data = "block check";
  const std::string dataFile = qem::testing::TempPath("block.txt");
  const std::string sigFile = qem::testing::TempPath("block.sig");
  const std::string recovered = qem::testing::TempPath("block.raw");
  const std::string key = qem::testing::TempPath("k1024.key");
  qem::testing::WriteWholeFile(dataFile, data);
  ASSERT_EQ(RunCommand({"openssl", "genrsa", "-out", key, "1024"}).exitCode, 0);
  ASSERT_EQ(RunCommand({"openssl", "dgst", "-sha1", "-sign", key, "-out", sigFile, dataFile}).exitCode, 0);
  // Padding mode none makes openssl return the whole decrypted block with its padding still in
  // place. PKCS #1 v1.5 signature padding has no random part, so the block can be compared byte
  // for byte although the key is new on each run.
  ASSERT_EQ(RunCommand({"openssl", "pkeyutl", "-verifyrecover", "-inkey", key, "-pkeyopt", "rsa_padding_mode:none",
                        "-in", sigFile, "-out", recovered})
                .exitCode,
            0);
  const auto digest = RunCommand({"openssl", "dgst", "-sha1", "-binary", "-out", sigFile + ".d", dataFile});
  ASSERT_EQ(digest.exitCode, 0);
  const std::string d = qem::testing::ReadWholeFile(sigFile + ".d");
  pelmo::ByteString block;
  // 128 is the block length of a 1024-bit key. It holds 00 01, a run of FF, 00, and then the
  // 35-byte structure naming SHA-1 with its 20-byte digest, which leaves 128 - 3 - 35 = 90 bytes
  // of FF.
  ASSERT_TRUE(pelmo::makeSignatureBlock(pelmo::OIDVector::fromDotted("1.3.14.3.2.26"),
                                        {pelmo::byteStringSink(block), reinterpret_cast<const unsigned char*>(d.data()),
                                         static_cast<unsigned>(d.size()), 128}));
  EXPECT_EQ(block.toStdString(), qem::testing::ReadWholeFile(recovered));
}

}  // namespace
