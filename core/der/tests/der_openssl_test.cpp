// The DER readers against `openssl asn1parse` on a certificate, a CRL and CMS files.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string_view>

#include "core/der/a1_input_string.h"
#include "core/base/byte_string.h"
#include "core/der/a1_file_input.h"
#include "core/der/tests/der_walkers.h"
#include "core/der/tests/openssl_fixtures.h"
#include "core/der/tests/test_bytes.h"
#include "testing/pki/test_pki.h"

namespace qem::der::test {
void PrintTo(const Asn1Element& e, std::ostream* os) {
  *os << "{offset " << e.offset << ", d=" << e.depth << ", hl=" << e.headerLength
      << ", l=" << e.length << ", tag 0x" << std::hex << e.tag << std::dec << "}";
}
}  // namespace qem::der::test

namespace {

using namespace qem::der::test;

struct Named {
  const char* name;
  std::string Fixtures::*file;
};
const Named kDefiniteFiles[] = {
    {"certificate", &Fixtures::certificate},
    {"CRL", &Fixtures::crl},
    {"CMS", &Fixtures::cms},
};

TEST(DerOpenssl, StringReadersListWhatAsn1ParseLists) {
  for (const auto& f : kDefiniteFiles) {
    SCOPED_TRACE(f.name);
    const std::string path = GetFixtures().*f.file;
    const auto expected = Asn1Parse(path);
    ASSERT_GT(expected.size(), 10u);
    const std::string bytes = ReadWholeFile(path);
    const CqemString der = Bytes(bytes);

    for (bool readTlv : {false, true}) {
      SCOPED_TRACE(readTlv ? "CqemString::ReadTlv" : "CqemDerCursor::ReadNext");
      const auto walk = WalkString(der, readTlv);
      EXPECT_EQ(walk.last, -1);
      EXPECT_EQ(walk.elements, expected);
    }
    CqemA1InputString input(bytes.data(), static_cast<DWORD>(bytes.size()));
    const auto stream = WalkStream(input);
    EXPECT_EQ(stream.last, -1);
    EXPECT_EQ(stream.elements, expected);
  }
}

TEST(DerOpenssl, FileReadersListWhatAsn1ParseLists) {
  for (const auto& f : kDefiniteFiles) {
    SCOPED_TRACE(f.name);
    const std::string path = GetFixtures().*f.file;
    const auto expected = Asn1Parse(path);
    CqemA1FileInput input(path.c_str());
    const auto stream = WalkStream(input);
    EXPECT_EQ(stream.last, -1);
    EXPECT_EQ(stream.elements, expected);
    const auto file = WalkFile(path);
    EXPECT_EQ(file.last, -1);
    EXPECT_EQ(file.elements, expected);
  }
}

// Every reader over the files of the test PKI: certificates, CRLs, CMS in all three forms
// (the streamed one with indefinite lengths), OCSP responses and a time-stamp token.
TEST(DerOpenssl, TestPkiFilesListWhatAsn1ParseLists) {
  using namespace qem::testing;
  for (std::string_view name :
       {kSignerCertDer, kRootEcCertDer, kCrlRevoked, kCrlEmpty, kCmsAttached, kCmsDetached,
        kCmsStreamed, kOcspResponseGood, kOcspResponseRevoked, kTsToken}) {
    SCOPED_TRACE(name);
    const std::string path = PkiFile(name);
    const auto expected = Asn1Parse(path);
    ASSERT_GT(expected.size(), 5u);
    bool indefinite = false;
    for (const auto& e : expected) indefinite |= e.length == -1;

    const std::string bytes = ReadWholeFile(path);
    CqemA1InputString input(bytes.data(), static_cast<DWORD>(bytes.size()));
    EXPECT_EQ(WalkStream(input).elements, expected);
    CqemA1FileInput fileInput(path.c_str());
    EXPECT_EQ(WalkStream(fileInput).elements, expected);
    EXPECT_EQ(WalkFile(path).elements, expected);
    if (!indefinite) {  // the byte-string cursors read DER; BER goes through a converter first
      EXPECT_EQ(WalkString(Bytes(bytes), false).elements, expected);
      EXPECT_EQ(WalkString(Bytes(bytes), true).elements, expected);
    }
  }
}

// The malformed files of the test PKI: a truncated certificate, a wrong outer tag, a CRL whose
// outer length runs past the end.
TEST(DerOpenssl, TestPkiMalformedFiles) {
  using namespace qem::testing;
  for (std::string_view name : {kBadCertTruncated, kBadCrlLength}) {
    SCOPED_TRACE(name);
    const std::string path = PkiFile(name);
    const std::string bytes = ReadWholeFile(path);
    EXPECT_EQ(WalkString(Bytes(bytes), false).last, -2);
    EXPECT_EQ(WalkString(Bytes(bytes), true).last, -2);
    CqemA1InputString input(bytes.data(), static_cast<DWORD>(bytes.size()));
    EXPECT_EQ(WalkStream(input).last, -2);
    EXPECT_EQ(WalkFile(path).last, -2);
  }
  // A SET where the SEQUENCE belongs is still well-formed DER: the readers list it.
  const std::string path = PkiFile(kBadCertTag);
  const auto walk = WalkFile(path);
  EXPECT_EQ(walk.last, -1);
  ASSERT_FALSE(walk.elements.empty());
  EXPECT_EQ(walk.elements[0].tag, 0x31);
}

TEST(DerOpenssl, StreamedCmsIsReadElementByElement) {
  const std::string path = GetFixtures().streamedCms;
  const auto expected = Asn1Parse(path);
  int indefinite = 0, endOfContents = 0;
  for (const auto& e : expected) {
    indefinite += e.length == -1;
    endOfContents += e.tag == 0;
  }
  ASSERT_GE(indefinite, 4) << "openssl did not stream";
  ASSERT_EQ(indefinite, endOfContents);

  const std::string bytes = ReadWholeFile(path);
  CqemA1InputString input(bytes.data(), static_cast<DWORD>(bytes.size()));
  const auto walk = WalkStream(input);
  EXPECT_EQ(walk.last, -1);
  EXPECT_EQ(walk.elements, expected);
  CqemA1FileInput fileInput(path.c_str());
  const auto fromFile = WalkStream(fileInput);
  EXPECT_EQ(fromFile.last, -1);
  EXPECT_EQ(fromFile.elements, expected);
  const auto derFile = WalkFile(path);
  EXPECT_EQ(derFile.last, -1);
  EXPECT_EQ(derFile.elements, expected);
}

TEST(DerOpenssl, TruncatedInputsFailCleanly) {
  for (const auto& f : kDefiniteFiles) {
    SCOPED_TRACE(f.name);
    const std::string bytes = ReadWholeFile(GetFixtures().*f.file);
    const size_t whole = WalkString(Bytes(bytes), true).elements.size();
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
      SCOPED_TRACE(cut);
      const std::string prefix = bytes.substr(0, cut);
      const CqemString der = Bytes(prefix);
      // Strict readers stop at the outer element, which claims more than is there.
      for (bool readTlv : {false, true}) {
        const auto walk = WalkString(der, readTlv);
        ASSERT_EQ(walk.last, -2);
        ASSERT_TRUE(walk.elements.empty());
      }
      CqemA1InputString input(prefix.data(), static_cast<DWORD>(prefix.size()));
      ASSERT_EQ(WalkStream(input).last, -2);
      // Lenient readers go on as far as the bytes reach and never past them.
      const auto lenient = WalkString(der, true, true);
      ASSERT_LE(lenient.elements.size(), whole);
      for (const auto& e : lenient.elements) ASSERT_LE(e.offset + e.headerLength, cut);
      CqemA1InputString again(prefix.data(), static_cast<DWORD>(prefix.size()));
      ASSERT_LE(WalkStream(again, true).elements.size(), whole);
      // Files: the outer element reaches past the end (one byte left reads as the end).
      if (cut % 16 == 1 || cut + 4 > bytes.size()) {
        const std::string path = GetFixtures().dir + "/cut.der";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << prefix;
        const auto file = WalkFile(path);
        ASSERT_EQ(file.last, cut == 1 ? -1 : -2);
        ASSERT_TRUE(file.elements.empty());
      }
    }
  }
}

// A file whose outer element declares a 4-byte length near 2^32 behind a real certificate's
// first bytes: every reader refuses it without reading past the bytes.
TEST(DerOpenssl, LengthsNear4GiBFailCleanly) {
  const std::string bytes = ReadWholeFile(GetFixtures().certificate);
  for (const char* header :
       {"30 84 FFFFFFFF", "30 84 FFFFFFF0", "30 84 80000000", "30 84 7FFFFFFF"}) {
    SCOPED_TRACE(header);
    const std::string der = Hex(header) + bytes.substr(4);
    for (bool readTlv : {false, true}) EXPECT_EQ(WalkString(Bytes(der), readTlv).last, -2);
    CqemA1InputString input(der.data(), static_cast<DWORD>(der.size()));
    EXPECT_EQ(WalkStream(input).last, -2);
    const std::string path = GetFixtures().dir + "/huge.der";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << der;
    EXPECT_EQ(WalkFile(path).last, -2);
    CqemA1FileInput fileInput(path.c_str());
    EXPECT_EQ(WalkStream(fileInput).last, -2);
    // A lenient walk reads the certificate inside and stops at the end of the bytes.
    const auto lenient = WalkString(Bytes(der), true, true);
    EXPECT_GT(lenient.elements.size(), 10u);
    EXPECT_EQ(lenient.last, -1);
  }
}

}  // namespace
