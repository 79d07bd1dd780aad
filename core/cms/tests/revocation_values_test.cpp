// CqemRevocationValues with a real revocation list and a real OCSP answer of the test PKI.
#include "core/cms/revocation_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/ocsp/ocsp_response.h"
#include "core/cms/tests/cms_write_fixtures.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace qem::cms::test;

// Counts the tag octet and the length octets of the element at the given index. A first length
// octet below 0x80 is the length itself, giving 2; otherwise its low seven bits count the octets
// that follow, so 30 82 01 F4 gives 2 + 2 = 4. The index after the tag must lie inside the buffer.
size_t HeaderLength(const Bytes& b, size_t at) {
  return b[at + 1] < 0x80 ? 2 : 2 + (b[at + 1] & 0x7F);
}

// The BasicOCSPResponse of the responder's answer for Erika.
Bytes BasicResponse() {
  // The image has to be set before Parse, and m_basicResponse is read after it. The outer response
  // is only the way to this inner part, which is what CqemRevocationValues stores.
  CqemOcspResponse response;
  EXPECT_EQ(response.SetImage(StringOf(qem::testing::ReadPkiFile(qem::testing::kOcspResponseGood))),
            QEM_S_OK);
  EXPECT_EQ(response.Parse(), QEM_S_OK);
  return Of(response.m_basicResponse);
}

// Fills column 0 alone; column 1 gets its content when a value is read. ASSERT_NE needs a void
// function and leaves just this helper, so a calling test goes on after a failure here.
void AddRow(CqemStringTable& table, const Bytes& element) {
  CqemStringArray* row = table.AddRow();
  ASSERT_NE(row, nullptr);
  *row->GetAt(0) = StringOf(element);
}

// The value of an encoded attribute: SEQUENCE { OID, SET { value } }.
Bytes ValueOf(const Bytes& attribute) {
  // 13 is the size of the whole OID element: tag, length octet 0x0B and 11 content octets. Past
  // the outer header and the OID the index stands on the SET tag 0x31, which the next check
  // confirms; an OID of another length would miss it.
  size_t at = HeaderLength(attribute, 0) + 13;
  EXPECT_EQ(attribute[at], 0x31);
  // Once the SET header is skipped, the rest of the buffer is the value, as the SET comes last in
  // the attribute and holds one value.
  at += HeaderLength(attribute, at);
  return Bytes(attribute.begin() + static_cast<long>(at), attribute.end());
}

TEST(RevocationValues, RealListAndResponseRoundTrip) {
  const Bytes crl = qem::testing::ReadPkiFile(qem::testing::kCrlRevoked);
  const Bytes basic = BasicResponse();
  CqemRevocationValues values;
  EXPECT_TRUE(values.IsEmpty());
  AddRow(values.m_crlValues, crl);
  // AddNew hands out the new entry by reference, so its image can be set in place. The entry is
  // encoded from that image without a Parse call here.
  ASSERT_EQ(values.m_ocspValues.AddNew().SetImage(StringOf(basic)), QEM_S_OK);
  CqemString attribute;
  ASSERT_EQ(values.EncodeAttribute(attribute), 1u);
  const Bytes encoded = Of(attribute);
  // 14 octets are compared: the 13 of the OID element and the SET tag 0x31 right behind it.
  const Bytes oid = FromHex("060b2a864886f70d010910021831");
  ASSERT_TRUE(std::equal(oid.begin(), oid.end(),
                         encoded.begin() + static_cast<long>(HeaderLength(encoded, 0))));

  const Bytes value = ValueOf(encoded);
  CqemRevocationValues read;
  ASSERT_EQ(read.ReadDer(StringOf(value)), QEM_S_OK);
  EXPECT_FALSE(read.IsEmpty());
  ASSERT_EQ(read.m_crlValues.GetCount(), 1u);
  EXPECT_EQ(Of(*read.m_crlValues.GetCell(0, 0)), crl);
  // Column 1: where the list stands in the value and how long it is.
  DWORD place[2] = {};
  // Two DWORDs make the 8 octets. place[0] is an offset counted from the first octet of the value
  // given to ReadDer, place[1] the length in octets. The length is asserted first because memcpy
  // would otherwise read past a shorter cell.
  ASSERT_EQ(read.m_crlValues.GetCell(0, 1)->GetLength(), 8u);
  std::memcpy(place, read.m_crlValues.GetCell(0, 1)->GetData(), 8);
  EXPECT_EQ(place[1], crl.size());
  EXPECT_TRUE(std::equal(crl.begin(), crl.end(), value.begin() + place[0]));
  ASSERT_EQ(read.m_ocspValues.GetCount(), 1u);
  EXPECT_EQ(Of(read.m_ocspValues.GetAt(0)->m_image), basic);
  // Parsed on reading.
  EXPECT_FALSE(read.m_ocspValues.GetAt(0)->m_producedAt.IsEmpty());
  EXPECT_EQ(read.m_otherValues.GetCount(), 0u);

  // Encoding what was read must give the same octets, so the place data that reading adds in
  // column 1 must not leak into the attribute.
  CqemString again;
  ASSERT_EQ(read.EncodeAttribute(again), 1u);
  EXPECT_EQ(Of(again), encoded);

  read.Reset();
  EXPECT_TRUE(read.IsEmpty());
  EXPECT_EQ(read.m_crlValues.GetCount() + read.m_ocspValues.GetCount(), 0u);
}

// The value starts with its SEQUENCE header, and the first octet behind it is the tag of the first
// field. With no lists that must be 0xA1 at once: an empty [0] field in front would show up as
// 0xA0.
TEST(RevocationValues, PartsAppearOnlyWhenFilled) {
  CqemRevocationValues values;
  ASSERT_EQ(values.m_ocspValues.AddNew().SetImage(StringOf(BasicResponse())), QEM_S_OK);
  CqemString attribute;
  ASSERT_EQ(values.EncodeAttribute(attribute), 1u);
  const Bytes value = ValueOf(Of(attribute));
  ASSERT_EQ(value[0], 0x30);
  EXPECT_EQ(value[HeaderLength(value, 0)], 0xA1);
  CqemRevocationValues read;
  ASSERT_EQ(read.ReadDer(StringOf(value)), QEM_S_OK);
  EXPECT_EQ(read.m_ocspValues.GetCount(), 1u);
  EXPECT_EQ(read.m_crlValues.GetCount(), 0u);

  // Other values: [2] holds the OtherRevVals SEQUENCE itself.
  CqemRevocationValues others;
  const Bytes other = FromHex("3007 0603 2a0304 0400");
  AddRow(others.m_otherValues, other);
  CqemString otherAttribute;
  ASSERT_EQ(others.EncodeAttribute(otherAttribute), 1u);
  CqemRevocationValues otherRead;
  ASSERT_EQ(otherRead.ReadDer(StringOf(ValueOf(Of(otherAttribute)))), QEM_S_OK);
  ASSERT_EQ(otherRead.m_otherValues.GetCount(), 1u);
  EXPECT_EQ(Of(*otherRead.m_otherValues.GetCell(0, 0)), other);
}

// Builds one element from a tag and its content. Below 128 octets the length takes one octet; from
// there on 0x82 and two octets, high one first, so 500 octets give 82 01 F4. Content must stay
// below 65536 octets, since higher length bits are cut off.
Bytes Wrap(unsigned char tag, const Bytes& content) {
  Bytes out = {tag};
  if (content.size() < 0x80) {
    out.push_back(static_cast<unsigned char>(content.size()));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<unsigned char>(content.size() >> 8));
    out.push_back(static_cast<unsigned char>(content.size()));
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}
// The first argument is taken by value, so the caller's bytes stay as they are and the same list
// field can be used in several rows.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(RevocationValues, MalformedValues) {
  const Bytes crl = qem::testing::ReadPkiFile(qem::testing::kCrlEmpty);
  // Tag 0xA0 is the field for revocation lists, with a SEQUENCE of lists inside; 0xA1 below is the
  // same shape for OCSP responses.
  const Bytes crls = Wrap(0xA0, Wrap(0x30, crl));
  // The inner element is a SEQUENCE holding just the INTEGER 5. Its lengths all add up, so the
  // outer structure can be read and the failure comes from parsing the response.
  const Bytes brokenResponse = Wrap(0xA1, Wrap(0x30, Wrap(0x30, FromHex("0201 05"))));
  {
    SCOPED_TRACE("an OCSP response that does not parse is dropped, the list stays");
    CqemRevocationValues read;
    ASSERT_EQ(read.ReadDer(StringOf(Wrap(0x30, Cat(crls, brokenResponse)))), QEM_S_OK);
    EXPECT_EQ(read.m_crlValues.GetCount(), 1u);
    EXPECT_EQ(read.m_ocspValues.GetCount(), 0u);
  }
  struct Case {
    const char* name;
    Bytes der;
  };
  const Case cases[] = {
      {"stray element behind the fields", Wrap(0x30, Cat(crls, FromHex("0500")))},
      {"field without its SEQUENCE", Wrap(0x30, Wrap(0xA0, FromHex("0400")))},
      {"fields out of order", Wrap(0x30, Cat(brokenResponse, crls))},
      {"not a SEQUENCE", Wrap(0x31, crls)},
      {"empty input", Bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemRevocationValues read;
    // A structural error gives 0 and leaves the object empty, even in the row where a well-formed
    // list field comes before the stray element. That differs from the unparsable response above,
    // which costs only its own entry.
    EXPECT_EQ(read.ReadDer(StringOf(c.der)), 0u);
    EXPECT_TRUE(read.IsEmpty());
  }
}

}  // namespace
