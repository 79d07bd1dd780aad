// Element reading over byte strings: header forms, limits, nesting and the cursor copies.
#include "core/base/der_cursor.h"

#include <gtest/gtest.h>

#include "core/base/byte_string.h"
#include "core/base/der_length.h"
#include "core/der/tests/test_bytes.h"

namespace {

using qem::der::test::Bytes;
using qem::der::test::Hex;
using qem::der::test::Repeat;
using qem::der::test::ToStd;

// Exercises CqemDerCursor together with the CqemString methods that read, copy, view and wrap
// elements. One table drives both header readers, ReadTlv and ReadNext, through the same checks,
// since they share the cursor's fields but treat tags differently. The nesting and copy tests walk
// one fixed structure and compare offsets in it, so changing its bytes shifts the expected numbers
// in several tests. The remaining tests cover clipping to the string, output into the source
// string itself, and the length forms WrapTlv writes.
enum class Reader { Tlv, Next };

struct HeaderCase {
  const char* name;
  Reader reader;
  std::string der;
  DWORD start;  // position before the read
  BYTE lenient;
  LONG result;
  DWORD headerLength;
  DWORD contentLength;
  DWORD positionAfter;
  BYTE hasMore;
};

// ReadTlv joins the bytes of a multi-byte tag, while ReadNext takes one byte: 1F 20 01 AA is tag
// 0x1F20 with one content byte for the former, but tag 1F with length 0x20 for the latter, which
// overruns and gives -2.
LONG Read(Reader reader, const CqemString& s, CqemDerCursor& c) {
  return reader == Reader::Tlv ? s.ReadTlv(c) : c.ReadNext(s);
}

TEST(DerCursor, ReadsHeaderFormsAndRejectsOverruns) {
  const HeaderCase kCases[] = {
      {"short length", Reader::Tlv, Hex("04 02 AABB"), 0, 0, 4, 2, 2, 4, 0},
      {"short length, more follows", Reader::Next, Hex("04 01 AA 05 00"), 0, 0, 4, 2, 1, 3, 1},
      {"0x81 length", Reader::Tlv, Hex("04 81 80") + Repeat('x', 128), 0, 0, 4, 3, 128, 131, 0},
      {"0x82 length", Reader::Next, Hex("30 82 0100") + Repeat('x', 256), 0, 0, 0x30, 4, 256, 260,
       0},
      {"0x85 is itself a length", Reader::Tlv, Hex("04 85") + Repeat('x', 0x85), 0, 0, 4, 2, 0x85,
       0x87, 0},
      {"two-byte tag", Reader::Tlv, Hex("1F 20 01 AA"), 0, 0, 0x1F20, 3, 1, 4, 0},
      {"two-byte tag read as one byte", Reader::Next, Hex("1F 20 01 AA"), 0, 0, -2, 0, 0, 0, 0},
      {"four-byte tag stops there", Reader::Tlv, Hex("1F 81 82 83 00"), 0, 0, 0x1F818283, 5, 0, 5,
       0},
      {"padding FF FF FF FF", Reader::Tlv, Hex("FF FF FF FF"), 0, 0, -1, 0, 0, 0, 0},
      {"FF is a one-byte element", Reader::Next, Hex("FF 05"), 0, 0, 0xFF, 1, 0, 1, 1},
      {"00 has no length byte", Reader::Tlv, Hex("00 00"), 0, 0, 0, 1, 0, 1, 1},
      {"indefinite length takes the rest", Reader::Next, Hex("30 80 02 01 05 00 00"), 0, 0, 0x30, 2,
       5, 7, 0},
      {"at the end", Reader::Tlv, Hex("05 00"), 2, 0, -1, 0, 0, 2, 0},
      {"empty string", Reader::Next, "", 0, 0, -1, 0, 0, 0, 0},
      {"length past the end", Reader::Tlv, Hex("04 04 0102"), 0, 0, -2, 0, 0, 0, 0},
      {"length byte missing", Reader::Next, Hex("04"), 0, 0, -2, 0, 0, 0, 0},
      {"long length cut off", Reader::Tlv, Hex("04 82 01"), 0, 0, -2, 0, 0, 0, 0},
      {"two-byte tag cut off", Reader::Tlv, Hex("1F 81"), 0, 0, -2, 0, 0, 0, 0},
      {"4-byte length 2^32-1", Reader::Next, Hex("04 84 FFFFFFFF 00"), 0, 0, -2, 0, 0, 0, 0},
      {"end wraps past 2^32", Reader::Tlv, Hex("0000000000000000 04 84 FFFFFFF8 00"), 8, 0, -2, 0,
       0, 8, 0},
      {"lenient accepts an overrun", Reader::Tlv, Hex("04 05 AABB"), 0, 1, 4, 2, 5, 4, 0},
      {"lenient huge length stops at the limit", Reader::Next, Hex("04 84 FFFFFFFF AA"), 0, 1, 4, 6,
       0xFFFFFFFF, 7, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const CqemString s = Bytes(c.der);
    CqemDerCursor cursor;
    cursor.m_dwPosition = c.start;
    cursor.m_bLenient = c.lenient;
    EXPECT_EQ(Read(c.reader, s, cursor), c.result);
    EXPECT_EQ(cursor.m_dwPosition, c.positionAfter);
    EXPECT_EQ(cursor.m_bHasMore, c.hasMore);
    // A four-byte tag with its top bit set comes out as a negative LONG, so only -1 and -2 count
    // as failures here.
    if (c.result >= 0 || c.result < -2) {
      EXPECT_EQ(cursor.m_lTag, c.result);
      EXPECT_EQ(cursor.m_dwHeaderLength, c.headerLength);
      EXPECT_EQ(cursor.m_dwContentLength, c.contentLength);
      // The content offset counts from the start of the string and not from the element.
      EXPECT_EQ(cursor.m_dwContentOffset, c.start + c.headerLength);
    } else {
      EXPECT_EQ(cursor.m_lTag, -1);
    }
  }
}

// SEQUENCE { INTEGER 5, SEQUENCE { OCTET STRING AA BB } } NULL
const char kNested[] = "30 09 02 01 05 30 04 04 02 AABB 05 00";

TEST(DerCursor, WalksNestedElementsWithinTheirLimits) {
  // Offsets in these 13 bytes: SEQUENCE 0, INTEGER 2, inner SEQUENCE 5, OCTET STRING 7 with its
  // content at 9, NULL 11.
  const CqemString s = Bytes(Hex(kNested));
  CqemDerCursor top;
  ASSERT_EQ(top.ReadNext(s), 0x30);
  // The NULL still follows the outer SEQUENCE.
  EXPECT_EQ(top.m_bHasMore, 1);

  CqemDerCursor inner;
  inner.SetToElement(top);
  EXPECT_EQ(inner.m_dwPosition, 2u);
  // Content start 2 plus length 9; this limit keeps the inner walk from running on into the NULL.
  EXPECT_EQ(inner.m_dwLimit, 11u);
  // ReadTlv and ReadNext can alternate on one cursor, because both continue from m_dwPosition.
  ASSERT_EQ(s.ReadTlv(inner), 2);
  ASSERT_EQ(inner.ReadNext(s), 0x30);
  EXPECT_EQ(inner.m_bHasMore, 0);  // the inner SEQUENCE ends at the outer one's end

  CqemDerCursor innermost;
  innermost.SetToElement(inner);
  ASSERT_EQ(innermost.ReadNext(s), 4);
  CqemString content;
  EXPECT_EQ(s.GetTlvContent(content, innermost), 1u);
  EXPECT_EQ(ToStd(content), Hex("AABB"));

  // Past the last element of a range: -1, and the position stays for the caller.
  EXPECT_EQ(inner.ReadNext(s), -1);
  EXPECT_EQ(inner.m_dwPosition, 11u);
  EXPECT_EQ(s.ReadTlv(innermost), -1);
  EXPECT_EQ(innermost.m_dwPosition, 11u);

  // The inner cursors are separate objects, so top still stands behind the SEQUENCE and goes on
  // with the NULL.
  ASSERT_EQ(top.ReadNext(s), 5);
  EXPECT_EQ(top.ReadNext(s), -1);
}

TEST(DerCursor, ReadInsideStepsPastTheHeader) {
  const CqemString s = Bytes(Hex(kNested));
  CqemDerCursor c;
  ASSERT_EQ(c.ReadNext(s), 0x30);
  EXPECT_EQ(c.ReadInside(s), 2);
  EXPECT_EQ(c.GetElementOffset(), 2u);
  ASSERT_EQ(c.ReadNext(s), 0x30);
  // Steps from the SEQUENCE at 5 over its two header bytes to the OCTET STRING at 7, whose content
  // starts at 9.
  EXPECT_EQ(s.ReadTlvInside(c), 4);
  EXPECT_EQ(c.m_dwContentOffset, 9u);

  // On a cursor set to an element, the position is its start: ReadInside skips the header.
  CqemDerCursor top;
  ASSERT_EQ(top.ReadNext(s), 0x30);
  CqemDerCursor whole;
  whole.m_dwHeaderLength = 2;  // as if it had read a two-byte header before
  whole.SetToElement(top);
  // A fresh cursor was put at offset 2 by the same call in the test above; with a header length
  // already set, the position is the element's start.
  EXPECT_EQ(whole.m_dwPosition, 0u);
  EXPECT_EQ(whole.ReadInside(s), 2);
}

TEST(DerCursor, CopyOperations) {
  const CqemString s = Bytes(Hex(kNested));
  CqemDerCursor top;
  ASSERT_EQ(top.ReadNext(s), 0x30);

  CqemDerCursor content;
  // The result describes the bare content range as if it were an element without a header, hence
  // tag 0 and header length 0.
  content.SetToContent(top);
  EXPECT_EQ(content.m_dwElementStart, 2u);
  EXPECT_EQ(content.m_dwPosition, 2u);
  EXPECT_EQ(content.m_dwContentOffset, 2u);
  EXPECT_EQ(content.m_dwContentLength, 9u);
  EXPECT_EQ(content.m_dwLimit, 11u);
  EXPECT_EQ(content.m_lTag, 0);
  EXPECT_EQ(content.m_dwHeaderLength, 0u);

  CqemDerCursor copy;
  // Preset to differ from top, where the flag is 1, so that copying it would show.
  copy.m_bHasMore = 0;
  copy.CopyFrom(top);
  EXPECT_EQ(copy.m_dwPosition, top.m_dwPosition);
  EXPECT_EQ(copy.m_lTag, 0x30);
  EXPECT_EQ(copy.m_bHasMore, 0);  // not copied
  // Copying a cursor onto itself must keep its fields.
  copy.CopyFrom(copy);
  EXPECT_EQ(copy.m_lTag, 0x30);

#ifndef QEM_CONNECTOR_BUILD
  CqemDerCursor inner;
  inner.SetToElement(top);
  ASSERT_EQ(inner.ReadNext(s), 2);
  CqemDerCursor assigned;
  assigned.AssignElement(inner);
  EXPECT_EQ(assigned.m_dwElementStart, 2u);
  EXPECT_EQ(assigned.m_dwPosition, 2u);
  // The limit is the end of the INTEGER alone, 2 + 3 = 5, and not the 11 that inner had.
  EXPECT_EQ(assigned.m_dwLimit, 5u);
  EXPECT_EQ(assigned.m_lTag, 2);
#endif

  CqemDerCursor span;
  ASSERT_EQ(span.ReadNext(s), 0x30);
  // Turns header and content into one content range, 2 + 9 = 11 bytes from offset 0, so a content
  // copy then yields the whole element.
  span.SpanWholeElement();
  EXPECT_EQ(span.m_dwContentOffset, 0u);
  EXPECT_EQ(span.m_dwContentLength, 11u);
  EXPECT_EQ(span.m_dwHeaderLength, 0u);
  EXPECT_EQ(span.m_dwPosition, 0u);
  CqemString whole;
  EXPECT_EQ(s.GetTlvContent(whole, span), 1u);
  EXPECT_EQ(ToStd(whole), Hex("30 09 02 01 05 30 04 04 02 AABB"));
}

TEST(DerString, CopiesAndViewsAreClippedToTheString) {
  // A lenient cursor accepts an OCTET STRING that claims 2^32-1 bytes; every copy and view of
  // it ends at the limit.
  const CqemString s = Bytes(Hex("30 09 04 84 FFFFFFFF AABBCC"));
  CqemDerCursor top;
  ASSERT_EQ(top.ReadNext(s), 0x30);
  CqemDerCursor c;
  c.SetToElement(top);
  // The strict reader would refuse the claimed length with -2, and there would be nothing to clip.
  c.m_bLenient = 1;
  ASSERT_EQ(s.ReadTlv(c), 4);
  EXPECT_EQ(c.m_dwContentLength, 0xFFFFFFFFu);

  CqemString out;
  EXPECT_EQ(s.GetTlvContent(out, c), 1u);
  EXPECT_EQ(ToStd(out), Hex("AABBCC"));
  EXPECT_EQ(s.GetTlv(out, c), 1u);
  // The clipped copy keeps the header's claimed length, so it is not a well-formed element by
  // itself.
  EXPECT_EQ(ToStd(out), Hex("04 84 FFFFFFFF AABBCC"));
  EXPECT_EQ(s.GetTlv(out, c, TRUE), 0u);  // skip

  CqemString view;
  EXPECT_EQ(view.SetViewOfContent(s, &c), 1u);
  EXPECT_TRUE(view.IsView());
  // Equal pointers show that the view shares the bytes of s: content at 2 + 6 = 8, with 11 - 8 = 3
  // bytes up to the end. It holds only as long as s keeps its buffer.
  EXPECT_EQ(view.GetData(), s.GetData() + 8);
  EXPECT_EQ(view.GetLength(), 3u);
  EXPECT_EQ(view.SetViewOfTlv(s, &c), 1u);
  EXPECT_EQ(view.GetData(), s.GetData() + 2);
  // Six header bytes and the three content bytes present.
  EXPECT_EQ(view.GetLength(), 9u);
  // Without a cursor the view covers the full string.
  EXPECT_EQ(view.SetViewOfContent(s), 1u);
  EXPECT_EQ(view.GetLength(), s.GetLength());

  // A cursor moved by hand past the string gives an empty copy, never a read outside.
  CqemDerCursor wild;
  // The string has 11 bytes, so neither the offset nor the end of this range lies inside it.
  wild.m_dwContentOffset = 1000;
  wild.m_dwContentLength = 10;
  wild.m_dwHeaderLength = 2;
  EXPECT_EQ(s.GetTlvContent(out, wild), 1u);
  EXPECT_EQ(out.GetLength(), 0u);
  EXPECT_EQ(view.SetViewOfTlv(s, &wild), 1u);
  EXPECT_EQ(view.GetLength(), 0u);

  // The output may be the string itself.
  CqemString self = Bytes(Hex("04 02 AABB"));
  CqemDerCursor sc;
  ASSERT_EQ(self.ReadTlv(sc), 4);
  // Source and output share a buffer here, so the content must be taken out before the old bytes
  // are given up.
  EXPECT_EQ(self.GetTlvContent(self, sc), 1u);
  EXPECT_EQ(ToStd(self), Hex("AABB"));
}

TEST(DerString, WrapTlv) {
  struct Case {
    const char* name;
    BYTE tag;
    std::string content;
    std::string expected;
  } const kCases[] = {
      {"bit string gets its unused-bit byte", 3, Hex("AA"), Hex("03 02 00 AA")},
      {"empty octet string", 4, "", Hex("04 00")},
      {"127 bytes, short form", 4, Repeat('a', 127), Hex("04 7F") + Repeat('a', 127)},
      {"200 bytes", 4, Repeat('a', 200), Hex("04 81 C8") + Repeat('a', 200)},
      {"bit string of 255 bytes", 3, Repeat('a', 255), Hex("03 82 0100 00") + Repeat('a', 255)},
      {"300 bytes", 0x30, Repeat('a', 300), Hex("30 82 012C") + Repeat('a', 300)},
      {"70000 bytes", 4, Repeat('a', 70000), Hex("04 83 011170") + Repeat('a', 70000)},
  };
  // The added 00 byte of a BIT STRING counts in the length: 255 bytes become 256, or 0x0100, which
  // needs the 82 form. 200 is 0xC8 and takes 81, as the short form ends at 127; 70000 is 0x011170
  // and takes 83.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const CqemString content = Bytes(c.content);
    CqemString out;
    EXPECT_EQ(content.WrapTlv(c.tag, out), 1u);
    EXPECT_EQ(ToStd(out), c.expected);
  }
  CqemString self = Bytes(Hex("AA"));
  // Wrapping a string into itself must read the content before it is overwritten.
  EXPECT_EQ(self.WrapTlv(3, self), 1u);
  EXPECT_EQ(ToStd(self), Hex("03 02 00 AA"));
}

TEST(DerString, ConstructedTagsAndLength) {
  for (LONG tag : {0x30, 0x31, 0xA0, 0xA3, 0xA6})
    EXPECT_EQ(CqemString::IsConstructedTag(tag), 1) << tag;
  // 0x24 has the constructed bit of X.690 set and is still not accepted, and the context tags stop
  // at 0xA6, so the method is narrower than a test of that bit.
  for (LONG tag : {0x02, 0x04, 0x24, 0x32, 0x9F, 0xA7, -1})
    EXPECT_EQ(CqemString::IsConstructedTag(tag), 0) << tag;
  CqemDerLength length;
  // Preset to a non-zero value to show that GetDerLength also writes the upper half.
  length.m_dwHigh = 7;
  const CqemString s = Bytes(Repeat('x', 300));
  EXPECT_EQ(s.GetDerLength(length), 1u);
  EXPECT_EQ(length.m_dwLow, 300u);
  EXPECT_EQ(length.m_dwHigh, 0u);
}

}  // namespace
