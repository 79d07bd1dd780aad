// The certificate list's whole-list operations, SEQUENCE OF Certificate streams and DER images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/der/a1_input_string.h"
#include "core/base/result_codes.h"
#include "core/base/string_list.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/der/a1_cursor.h"
#include "platform/os/file.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;

using qem::testing::ReadWholeFile;

// Loads one DER file of the test PKI into m_der and decodes it. Kind and level are written after
// Decode, so the caller's values stand whatever decoding leaves in these members. The checks are
// EXPECTs because ASSERT cannot be used in a function that returns a value: a failed load is
// reported and the test goes on.
std::unique_ptr<CqemCertificate> Cert(std::string_view file, BYTE kind = 0, BYTE level = 0) {
  const std::string der = ReadWholeFile(PkiFile(file));
  auto certificate = std::make_unique<CqemCertificate>();
  EXPECT_EQ(certificate->m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
  EXPECT_EQ(certificate->Decode(), 1u);
  certificate->m_bKind = kind;
  certificate->m_bTrustLevel = level;
  return certificate;
}

// Copies by length, so zero bytes inside DER do not end the string early.
std::string Text(const CqemString& s) { return std::string(s.GetText(), s.GetLength()); }

CqemString Bytes(const std::string& text) {
  CqemString s;
  EXPECT_EQ(s.SetBytes(text.data(), static_cast<DWORD>(text.size())), 1u);
  return s;
}

// A DER header for a content of length bytes.
std::string Header(unsigned char tag, size_t length) {
  std::string h(1, static_cast<char>(tag));
  if (length < 0x80) return h + static_cast<char>(length);
  // Long form: 0x82 announces two length bytes, high byte first, so 300 (0x012C) becomes 82 01 2C.
  // Two bytes hold lengths up to 65535, which a content must not exceed.
  return h + '\x82' + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF);
}

const std::string kRoot(qem::testing::kRootRsaCertDer);
const std::string kCa(qem::testing::kIntermediateCertDer);
const std::string kErika(qem::testing::kSignerCertDer);

TEST(CertListOpsTest, AddAllUniqueMergesCopies) {
  CqemCertList list;
  ASSERT_EQ(list.Add(Cert(kRoot, 1, 0)), QEM_S_OK);
  EXPECT_EQ(list.AddAllUnique(nullptr), 0u);
  EXPECT_EQ(list.GetCount(), 1u);

  CqemCertList other;
  ASSERT_EQ(other.Add(Cert(kCa, 2, 0)), QEM_S_OK);
  ASSERT_EQ(other.Add(Cert(kRoot, 1, 2)), QEM_S_OK);
  ASSERT_EQ(other.Add(Cert(kCa, 2, 0)), QEM_S_OK);
  // The 1 means success, not the number of entries added: adding the list to itself below also
  // gives 1 and adds nothing. The second intermediate finds the first already in the list.
  EXPECT_EQ(list.AddAllUnique(&other), 1u);
  ASSERT_EQ(list.GetCount(), 2u);  // the root merged, the intermediate copied once
  // The root's entry keeps index 0, and its level goes from 0 to the 2 of the other copy.
  EXPECT_EQ(list.GetAt(0)->m_bTrustLevel, 2);
  EXPECT_EQ(other.GetCount(), 3u);  // the other list keeps its own
  EXPECT_EQ(list.AddAllUnique(&list), 1u);
  EXPECT_EQ(list.GetCount(), 2u);
}

// SEQUENCE OF Certificate {root, intermediate, root} with a trailing element behind it; the
// outer element is followed by the stream's next element, where the stream must be left.
TEST(CertListOpsTest, ReadFromStreamTakesTheSequence) {
  const std::string root = ReadWholeFile(PkiFile(kRoot));
  const std::string ca = ReadWholeFile(PkiFile(kCa));
  struct Case {
    std::string content;
    DWORD count;
  };
  // The first row counts 2, not 3, because the closing root repeats the first one.
  const Case cases[] = {
      {root + ca + root, 2},
      {"", 0},
      {root + std::string("\x04\x01x", 3) + ca, 1},  // stops at the first non-SEQUENCE
      {root + ca.substr(0, 40), 1},                  // a cut certificate ends the walk
  };
  for (const Case& c : cases) {
    // The NULL element behind the sequence needs the explicit length 2, since a plain C string
    // would end at its zero byte.
    const std::string stream =
        Header(0x30, c.content.size()) + c.content + std::string("\x05\x00", 2);
    CqemA1InputString input(stream.data(), static_cast<DWORD>(stream.size()));
    CqemA1Cursor cursor;
    // The outer header has to be read before the call: ReadFromStream takes over a cursor that
    // already stands on the SEQUENCE.
    ASSERT_EQ(cursor.ReadNext(input), 0x30);
    CqemCertList list;
    EXPECT_EQ(list.ReadFromStream(input, cursor), 1u);
    EXPECT_EQ(list.GetCount(), c.count);
    DWORD position = 0;
    ASSERT_EQ(input.Tell(&position), QEM_S_OK);
    // The stream must stand right behind the sequence even if the walk ended early. For the empty
    // content the stream is 30 00 05 00, so the position is 2.
    EXPECT_EQ(position, stream.size() - 2);
  }
}

TEST(CertListOpsTest, DerImagesAndHandleWrite) {
  CqemCertList list;
  ASSERT_EQ(list.Add(Cert(kRoot)), QEM_S_OK);
  ASSERT_EQ(list.Add(Cert(kErika)), QEM_S_OK);
  const std::string expected = ReadWholeFile(PkiFile(kRoot)) + ReadWholeFile(PkiFile(kErika));
  // The old content shows that GetDerImages replaces the string instead of appending to it.
  CqemString images = Bytes("old");
  EXPECT_EQ(list.GetDerImages(images), 1u);
  EXPECT_EQ(Text(images), expected);

  const fs::path path = qem::testing::TestTempDir() / "images.der";
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(list.WriteDerToHandle(file), 1u);
  CloseHandle(file);
  EXPECT_EQ(ReadWholeFile(path), expected);
  // A handle that does not write gives the failure, not success.
  EXPECT_NE(list.WriteDerToHandle(INVALID_HANDLE_VALUE), 1u);
}

TEST(CertListOpsTest, SharesAndRemoveAll) {
  CqemCertList list;
  ASSERT_EQ(list.Add(Cert(kRoot)), QEM_S_OK);
  ASSERT_EQ(list.Add(Cert(kCa)), QEM_S_OK);
  ASSERT_EQ(list.Add(Cert(kRoot)), QEM_S_OK);
  CqemCertList other;
  ASSERT_EQ(other.Add(Cert(kErika)), QEM_S_OK);
  EXPECT_EQ(list.SharesCertificateWith(&other), 0u);
  EXPECT_EQ(list.SharesCertificateWith(nullptr), 0u);
  ASSERT_EQ(other.Add(Cert(kRoot)), QEM_S_OK);
  EXPECT_EQ(list.SharesCertificateWith(&other), 1u);

  EXPECT_EQ(list.RemoveAll(&other), 0u);  // one root (the last) goes, Erika is not listed
  ASSERT_EQ(list.GetCount(), 2u);
  // The list was root, intermediate, root. Root before intermediate here proves that the last copy
  // went; removing the first would have reversed the two.
  EXPECT_EQ(Text(list.GetAt(0)->m_der), ReadWholeFile(PkiFile(kRoot)));
  EXPECT_EQ(Text(list.GetAt(1)->m_der), ReadWholeFile(PkiFile(kCa)));
  // Here the list being emptied is also the list that names what to remove, so the removal must
  // cope with its source shrinking.
  EXPECT_EQ(list.RemoveAll(&list), 0u);
  EXPECT_EQ(list.GetCount(), 0u);
}

TEST(CertListOpsTest, TrustAttributesAndIssuerSerial) {
  CqemCertList list;
  auto erika = Cert(kErika, 0, 6);
  ASSERT_EQ(erika->m_trustAttributes.AddUnique(Bytes("\x06\x01\x01")), QEM_S_OK);
  auto issuer = Cert(kCa, 2, 6);
  ASSERT_EQ(issuer->m_trustAttributes.AddUnique(Bytes("\x06\x01\x02")), QEM_S_OK);
  ASSERT_EQ(issuer->m_trustAttributes.AddUnique(Bytes("\x06\x01\x01")), QEM_S_OK);
  // The attributes are set before this move, because the pointer is empty afterwards. The list
  // then reaches the issuer only through erika's m_issuers.
  ASSERT_EQ(erika->m_issuers.Add(std::move(issuer)), QEM_S_OK);
  ASSERT_EQ(list.Add(Cert(kRoot, 1, 2)), QEM_S_OK);
  ASSERT_EQ(list.Add(std::move(erika)), QEM_S_OK);
  CqemStringList out;
  // Three attributes were stored, one of them twice, so two different ones are left. One of the
  // two stands only at the nested issuer.
  EXPECT_EQ(list.CollectTrustAttributes(6, out), 2u);
  EXPECT_EQ(list.CollectTrustAttributes(2, out), 2u);  // the root has none

  CqemString image;
  ASSERT_EQ(list.GetAt(1)->GetIssuerAndSerial(image), 1);
  CqemCertificate* found = nullptr;
  EXPECT_EQ(list.FindByIssuerAndSerial(image, &found), QEM_S_OK);
  // The result points at the list's own entry, not at a copy.
  EXPECT_EQ(found, list.GetAt(1));
  EXPECT_EQ(list.FindByIssuerAndSerial(Bytes("\x30\x00"), &found), 0u);
  // The hit above left found pointing at the second entry, so a miss has to clear it.
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(list.FindByIssuerAndSerial(image, nullptr), 0u);
}

}  // namespace
