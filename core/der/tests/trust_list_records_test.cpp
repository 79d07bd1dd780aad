// The header and information block of trust-list files, read from files made here.
#include "core/der/trust_list_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/der/der_file.h"
#include "core/der/tests/test_bytes.h"
#include "testing/files.h"

namespace {

using qem::der::test::Hex;
using qem::der::test::Tlv;
using qem::der::test::ToStd;

// Builds trust-list bytes by hand, writes them to a file and checks what the two readers take from
// it. Header makes a constructed [2] with INTEGER 1, ENUMERATED 2, a SEQUENCE of the INTEGERs 7
// and second, and an OCTET STRING around the given block. CqemTrustListHeader must read first: it
// leaves the file on that OCTET STRING, from where CqemTrustListInfo reads the block inside.
std::string Header(const std::string& octetStringContent, unsigned second = 4) {
  return Tlv(0xA2, Hex("02 01 01 0A 01 02") + Tlv(0x30, Hex("02 01 07 02 01") + char(second)) +
                       Tlv(0x04, octetStringContent));
}

// Opens a file holding the bytes.
void OpenFile(CqemDerFile& file, const std::string& bytes) {
  const std::string path = qem::testing::TempPath("trust.stl");
  qem::testing::WriteWholeFile(path, bytes);
  // A failed ASSERT_EQ returns from this helper only; the calling test goes on.
  ASSERT_EQ(file.Open(path.c_str()), QEM_S_OK);
}

TEST(TrustListHeader, ReadsTheHeaderBlock) {
  CqemDerFile file;
  OpenFile(file, Header(Tlv(0x60, Tlv(0xA3, "")), 4));
  CqemTrustListHeader header;
  EXPECT_EQ(header.ReadDer(file), 1);
  EXPECT_EQ(header.m_lTag, 0xA2);
  EXPECT_EQ(header.m_dwVersion, 1u);
  EXPECT_EQ(header.m_dwEnumerated, 2u);
  EXPECT_EQ(header.m_dwFirstNumber, 7u);
  EXPECT_EQ(header.m_dwSecondNumber, 4u);
  EXPECT_EQ(file.GetTag(), 0x04);

  struct Case {
    const char* name;
    std::string bytes;
    // 0 stands for a structure that does not fit, -1 for no element at all, -2 for an element that
    // runs past the end: A2 05 announces five content bytes, but four follow.
    LONG result;
  } const kCases[] = {
      {"not a [2]", Tlv(0x30, ""), 0},
      {"ENUMERATED missing", Tlv(0xA2, Hex("02 01 01 30 00")), 0},
      {"a five-byte version", Tlv(0xA2, Hex("02 05 0102030405")), 0},
      {"ends inside", Hex("A2 05 02 01 01 0A"), -2},
      {"empty file", "", -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemDerFile f;
    OpenFile(f, c.bytes);
    CqemTrustListHeader h;
    EXPECT_EQ(h.ReadDer(f), c.result);
  }
}

TEST(TrustListInfo, FindsTheListElement) {
  struct Case {
    const char* name;
    std::string block;
    LONG result;
    // Whole elements, tag and length included. Without a [0] or [2] in the block, SME00001 and
    // INTEGER 1 are expected.
    std::string identifier;
    std::string number;
  } const kCases[] = {
      {"all elements",
       Tlv(0x60, Tlv(0x80, "SME00002") + Tlv(0x81, "x") + Tlv(0x82, Hex("05")) +
                     Tlv(0xA3, Hex("02 01 09"))),
       1, Tlv(0x80, "SME00002"), Hex("82 01 05")},
      {"only [3]", Tlv(0x60, Tlv(0xA3, Hex("02 01 09"))), 1, Tlv(0x80, "SME00001"),
       Hex("02 01 01")},
      {"[1] then [3]", Tlv(0x60, Tlv(0x81, "") + Tlv(0xA3, "")), 1, Tlv(0x80, "SME00001"),
       Hex("02 01 01")},
      {"no [3]", Tlv(0x60, Tlv(0x80, "SME00003")), 0, Tlv(0x80, "SME00003"), Hex("02 01 01")},
      {"[3] primitive", Tlv(0x60, Tlv(0x83, "")), 0, Tlv(0x80, "SME00001"), Hex("02 01 01")},
      {"not [APPLICATION 0]", Tlv(0x61, Tlv(0xA3, "")), 0, Tlv(0x80, "SME00001"), Hex("02 01 01")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemDerFile file;
    const std::string bytes = Header(c.block);
    OpenFile(file, bytes);
    CqemTrustListHeader header;
    ASSERT_EQ(header.ReadDer(file), 1);
    CqemTrustListInfo info;
    EXPECT_EQ(info.ReadDer(file), c.result);
    EXPECT_EQ(ToStd(info.m_identifier), c.identifier);
    EXPECT_EQ(ToStd(info.m_number), c.number);
    // Stays empty even in the first case, whose [1] holds "x".
    EXPECT_EQ(info.m_text.GetLength(), 0u);
    if (c.result == 1) {
      EXPECT_EQ(info.m_bListTag, 0xA3);
      // The [3] element ends the file, so its tag is the last A3 byte, and tag and length take two
      // bytes. For A3 03 02 01 09 the list starts at at + 2 and is 3 bytes long.
      const size_t at = bytes.rfind(Hex("A3"));
      EXPECT_EQ(info.m_dwListStart, at + 2);
      EXPECT_EQ(info.m_dwListLength, bytes.size() - at - 2);
    }
  }
}

}  // namespace
