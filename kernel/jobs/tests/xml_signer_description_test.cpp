// The pieces the file signature and the batch preview share: the list reader's forms and the
// key kind of real certificates.
#include "kernel/jobs/xml_signer_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cert/certificate.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

// Pins down two helpers behind XML signer descriptions: the reader that splits a DER list into
// entries, and the choice of signature algorithm from a certificate's key. Both tests walk a table
// of cases, with SCOPED_TRACE naming the case that failed. Inputs are built byte by byte with Tlv
// or read from the test PKI, and ToStd turns results back into comparable strings.
CqemString Bytes(const std::string& s) {
  CqemString out;
  EXPECT_EQ(out.SetBytes(s.data(), static_cast<DWORD>(s.size())), 1u);
  return out;
}
std::string ToStd(const CqemString& s) { return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength()); }
// Writes the length as one byte, so content must stay below 128 bytes: Tlv(0x04, "abc") gives 04
// 03 61 62 63.
std::string Tlv(char tag, const std::string& content) { return std::string(1, tag) + char(content.size()) + content; }

CqemCertificate Certificate(std::string_view file) {
  CqemCertificate certificate;
  certificate.m_der = Bytes(qem::testing::ReadWholeFile(qem::testing::PkiFile(file)));
  EXPECT_EQ(certificate.Decode(), 1u) << file;
  return certificate;
}

TEST(XmlSignerDescriptionTest, TheListReaderTellsItsForms) {
  struct Case {
    const char* name;
    std::string list;
    bool sequence, complete;
    std::vector<std::string> entries;
  };
  const std::string signedInfo = "<ds:SignedInfo/>";
  // In the cut case the outer length fits, but 04 09 promises nine bytes and two follow, so the
  // first entry survives and complete turns false. A wrong outer length instead refuses the whole
  // list.
  const Case kCases[] = {
      {"two octet strings", Tlv(0x30, Tlv(0x04, signedInfo) + Tlv(0x04, "<b/>")), true, true, {signedInfo, "<b/>"}},
      {"an empty sequence", Tlv(0x30, ""), true, true, {}},
      {"a later element cut", Tlv(0x30, Tlv(0x04, signedInfo) + "\x04\x09" "ab"), true, false, {signedInfo}},
      {"a long-form length", "\x30\x81\x05" + Tlv(0x04, "abc"), true, true, {"abc"}},
      {"the sequence shorter than the bytes", Tlv(0x30, Tlv(0x04, "a")) + "x", false, false, {}},
      {"the sequence longer than the bytes", "\x30\x05\x04\x01" "a", false, false, {}},
      {"plain text", signedInfo, false, false, {}},
      {"nothing", "", false, false, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<CqemXmlListEntry> entries;
    // Starts as true, so the cases that expect false prove that the reader sets it.
    bool complete = true;
    EXPECT_EQ(CqemXmlReadList(Bytes(c.list), entries, complete), c.sequence);
    EXPECT_EQ(complete, c.complete);
    std::vector<std::string> contents;
    for (const CqemXmlListEntry& entry : entries) {
      EXPECT_EQ(entry.tag, 0x04);
      contents.push_back(ToStd(entry.content));
    }
    EXPECT_EQ(contents, c.entries);
  }
}

TEST(XmlSignerDescriptionTest, TheKeyKindAndItsAlgorithmUris) {
  struct Case {
    std::string_view certificate;
    bool ec;
    const char* method;  // with SHA-384
  };
  const Case kCases[] = {
      {qem::testing::kSignerCertDer, false, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha384"},
      {qem::testing::kEcSignerCertDer, true, "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha384"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.certificate);
    const CqemCertificate certificate = Certificate(c.certificate);
    EXPECT_EQ(CqemXmlIsEcKey(certificate.m_subjectPublicKeyInfo), c.ec);
    CqemString uri;
    // ASSERT stops here on a failure, since the URI compared next would mean nothing.
    ASSERT_TRUE(CqemXmlAlgorithmUri(CqemXmlSignatureAlgorithm(CqemXmlSigningDigest(1217), c.ec), uri));
    EXPECT_EQ(ToStd(uri), c.method);
  }
  // A key's MD5 default is not signed with: SHA-256 instead.
  EXPECT_EQ(CqemXmlSigningDigest(1215), 1216);
}

}  // namespace
