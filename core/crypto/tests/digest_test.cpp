// Digests against openssl dgst, DigestInfo headers against RFC 8017, the CertID against openssl ocsp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/base/byte_string.h"
#include "core/cert/certificate.h"
#include "core/crypto/digest.h"
#include "core/crypto/digest_info.h"
#include "core/ocsp/ocsp_cert_id.h"
#include "testing/bytes.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace {

using qem::testing::Bytes;
using qem::testing::Hex;
using qem::testing::ToStd;

// Hex digest of a file by openssl dgst -r; empty when openssl lacks the algorithm.
std::string OpensslDigest(const std::string& algorithm, const std::string& file) {
  // Error output is discarded because a digest that this openssl lacks is an expected case,
  // reported as an empty string.
  const std::string command = "openssl dgst -" + algorithm + " -r '" + file + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  char line[512] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  // A failing openssl shows only in the exit status that pclose returns, since popen succeeds once
  // the shell starts. Closing before the checks also releases the pipe on both ways out.
  const int rc = pclose(pipe);
  if (!got || rc != 0) return {};
  std::string text(line);
  return text.substr(0, text.find(' '));
}

// The reverse of Hex in this file, which turns hex text into bytes.
std::string ToHexText(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The unsigned type keeps the index in range: 0xff gives 15 and 15, where a signed char shifted
  // right would give -1.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

struct DigestRow {
  DWORD id;
  const char* openssl;
};

TEST(Digest, EqualsOpensslDigest) {
  const DigestRow rows[] = {{1211, "ripemd160"}, {1212, "sha1"},  {1213, "md2"},
                            {1214, "md4"},       {1215, "md5"},   {1216, "sha256"},
                            {1217, "sha384"},    {1218, "sha512"}};
  // The length 2 is needed because a plain C string would end at its leading zero byte. The last
  // input thus has 1002 bytes and includes a zero and a 0xff.
  const std::string inputs[] = {"", "abc", std::string(1000, 'a') + std::string("\0\xff", 2)};
  for (const std::string& input : inputs) {
    const std::string file = qem::testing::TempPath("digest_input.bin");
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before openssl reads it.
    std::ofstream(file, std::ios::binary) << input;
    for (const DigestRow& row : rows) {
      const std::string expected = OpensslDigest(row.openssl, file);
      if (expected.empty()) continue;  // not in this openssl (legacy provider missing)
      CqemString out;
      ASSERT_EQ(CqemDigest(row.id, Bytes(input), out, false), 1u) << row.openssl;
      EXPECT_EQ(ToHexText(ToStd(out)), expected)
          << row.openssl << " over " << input.size() << " bytes";
      CqemString info;
      ASSERT_EQ(CqemDigest(row.id, Bytes(input), info, true), 1u) << row.openssl;
      const CqemDigestInfo* header = CqemFindDigestInfo(row.id);
      // With the last argument true the result is header and digest in one, for SHA-1 15 + 20 = 35
      // bytes.
      EXPECT_EQ(ToStd(info),
                std::string(reinterpret_cast<const char*>(header->header), header->headerLength) +
                    ToStd(out));
    }
  }
}

TEST(Digest, IdsWithoutHeaderOrHash) {
  CqemString out;
  EXPECT_EQ(CqemDigest(1219, Bytes("abc"), out, false), 1u);
  EXPECT_EQ(out.GetLength(), 4u);
  // 1219 has a digest but no header, so asking for the header fails after the digest was made; a
  // caller must go by the result, not by whether out is filled.
  EXPECT_EQ(CqemDigest(1219, Bytes("abc"), out, true), 0u);
  EXPECT_EQ(out.GetLength(), 4u);  // the bare digest stays
  // The reverse case: 1246 has a header in the table but no hash here. 9999 has neither.
  EXPECT_EQ(CqemDigest(1246, Bytes("abc"), out, false), 0u);
  EXPECT_EQ(CqemDigest(9999, Bytes("abc"), out, false), 0u);
}

TEST(DigestInfo, HeadersAreThoseOfRfc8017) {
  const std::pair<DWORD, const char*> rows[] = {{1213, "3020300c06082a864886f70d020205000410"},
                                                {1215, "3020300c06082a864886f70d020505000410"},
                                                {1212, "3021300906052b0e03021a05000414"},
                                                {1246, "302d300d06096086480165030402040500041c"},
                                                {1216, "3031300d060960864801650304020105000420"},
                                                {1217, "3041300d060960864801650304020205000430"},
                                                {1218, "3051300d060960864801650304020305000440"},
                                                {1214, "3020300c06082a864886f70d020405000410"},
                                                {1211, "3021300906052b2403020105000414"}};
  for (const auto& [id, hex] : rows) {
    const CqemDigestInfo* info = CqemFindDigestInfo(id);
    ASSERT_NE(info, nullptr) << id;
    // The length is passed because the headers contain zero bytes, at which a C string would stop.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info->header), info->headerLength),
              Hex(hex))
        << id;
  }
}

TEST(DigestInfo, RecognisesHeaderOnlyBeforeDigestBytes) {
  CqemString header;
  const std::string sha1 = Hex("3021300906052b0e03021a05000414");
  EXPECT_EQ(CqemDigestInfoAlgorithm(Bytes(sha1), header), 0u);
  EXPECT_EQ(header.GetLength(), 0u);
  // One byte after the header is enough; the length of the digest is not checked, though SHA-1
  // would need 20.
  EXPECT_EQ(CqemDigestInfoAlgorithm(Bytes(sha1 + "x"), header), 1212u);
  EXPECT_EQ(ToStd(header), sha1);
  EXPECT_EQ(CqemDigestInfoAlgorithm(
                Bytes(Hex("3020300c06082a864886f70d020505000410") + std::string(16, 'x')), header),
            0u);  // MD5 is not recognised
  // Being recognised and being accepted are separate questions: 1212 is recognised above, yet not
  // accepted.
  EXPECT_FALSE(CqemIsAcceptedDigestAlgorithm(1212));
  EXPECT_FALSE(CqemIsAcceptedDigestAlgorithm(1215));
  EXPECT_TRUE(CqemIsAcceptedDigestAlgorithm(1216));
}

TEST(DigestInfo, FileDigestInfo) {
  const std::string file = qem::testing::TempPath("file_digest.bin");
  std::ofstream(file, std::ios::binary) << std::string(200, 'q');
  CqemString out;
  // Selector 1 gives SHA-256. Success is 0x21000001 here, not the 1 that CqemDigest returns.
  ASSERT_EQ(CqemFileDigestInfo(file.c_str(), 1, out), 0x21000001u);
  CqemString expected;
  ASSERT_EQ(CqemDigest(1216, Bytes(std::string(200, 'q')), expected, true), 1u);
  EXPECT_EQ(ToStd(out), ToStd(expected));
  const std::string missing = qem::testing::TempPath("missing.bin");
  EXPECT_NE(CqemFileDigestInfo(missing.c_str(), 0, out), 0x21000001u);
  // After a failed read out holds the SHA-1 header alone, and its former content is gone. It is
  // not empty, so only the status tells the failure.
  EXPECT_EQ(ToStd(out), Hex("3021300906052b0e03021a05000414"));
  EXPECT_EQ(CqemFileDigestInfo(file.c_str(), 5, out), 0xE100FFFCu);
}

CqemCertificate LoadCert(std::string_view name) {
  CqemCertificate cert;
  const auto bytes = qem::testing::ReadPkiFile(name);
  EXPECT_EQ(cert.m_der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
  // Decode works on m_der, so the bytes must be set first.
  EXPECT_EQ(cert.Decode(), 1u);
  return cert;
}

// The CertID inside an OCSP request: OCSPRequest > TBSRequest > requestList > Request > CertID.
std::string CertIdOfRequest(const std::string& der) {
  // Each round steps into a container by skipping its tag and length. A first length byte of 0x82
  // means two more follow, so 4 bytes are skipped; below 0x80 it is the length itself and 2 are
  // skipped. This relies on each wanted element being the first in its container, so a request
  // with an explicit version or a requestor name would lead it astray.
  std::size_t pos = 0;
  for (int level = 0; level < 4; ++level) {
    pos += 1;  // the tag
    const unsigned char first = static_cast<unsigned char>(der.at(pos));
    pos += 1 + ((first & 0x80) ? (first & 0x7F) : 0);
  }
  const unsigned char first = static_cast<unsigned char>(der.at(pos + 1));
  std::size_t length = first, header = 2;
  // In the long form the length is put together from the bytes that follow: 0x81 0x80 gives a
  // header of 3 bytes and a length of 128.
  if (first & 0x80) {
    length = 0;
    header += first & 0x7F;
    for (unsigned i = 0; i < (first & 0x7Fu); ++i)
      length = (length << 8) | static_cast<unsigned char>(der.at(pos + 2 + i));
  }
  return der.substr(pos, header + length);
}

TEST(OcspCertId, EqualsOpensslRequest) {
  const CqemCertificate issuer = LoadCert(qem::testing::kIntermediateCertDer);
  const CqemCertificate signer = LoadCert(qem::testing::kSignerCertDer);
  for (const auto& [id, name] : {std::pair<DWORD, const char*>{1212, "sha1"}, {1216, "sha256"}}) {
    const std::string req = qem::testing::TempPath("req.der");
    // The order of options matters to openssl: the digest and the issuer apply to a -cert that
    // comes after them. With no responder named, the request is only written to the file.
    const std::string command = std::string("openssl ocsp -") + name + " -issuer '" +
                                qem::testing::PkiFile(qem::testing::kIntermediateCert) +
                                "' -cert '" + qem::testing::PkiFile(qem::testing::kSignerCert) +
                                "' -reqout '" + req + "' -no_nonce >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string der = qem::testing::ReadWholeFile(req);
    CqemString out;
    ASSERT_EQ(CqemBuildCertId(out, signer, issuer, id), 0x21000001u) << name;
    EXPECT_EQ(ToHexText(ToStd(out)), ToHexText(CertIdOfRequest(der))) << name;
  }
  CqemString out;
  // 1213 is a known digest id, but not one that a CertID can be built with.
  EXPECT_EQ(CqemBuildCertId(out, signer, issuer, 1213), 0xE100FFF0u);
}

}  // namespace
