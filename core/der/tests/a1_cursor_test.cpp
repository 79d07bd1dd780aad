// Element reading over byte streams: header forms, end-of-contents, short streams, 4 GiB offsets.
#include "core/der/a1_cursor.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/der/a1_input_string.h"
#include "core/base/byte_string.h"
#include "core/der/der_integer.h"
#include "core/der/tests/test_bytes.h"

namespace {

using qem::der::test::Hex;
using qem::der::test::Repeat;
using qem::der::test::ToStd;

// Runs a CqemA1Cursor over in-memory streams and over two stream kinds defined here, one that
// delivers less than it claims and one that computes 3 GiB of data on the fly. A table covers the
// header forms by comparing the cursor's fields after a single ReadNext. The later tests chain
// calls on one cursor, so their order matters: each read starts where the one before it left the
// position. The last test feeds the cursor's current element to CqemDerInteger.
struct StreamCase {
  const char* name;
  std::string der;
  DWORD start;
  DWORD limit;
  BYTE lenient;
  LONG result;
  DWORD headerLength;
  DWORD contentLength;
  DWORD positionAfter;
  BYTE hasMore;
  BYTE indefinite;
};

TEST(A1Cursor, ReadsHeaderFormsAndRejectsOverruns) {
  // The indefinite SEQUENCE at 0 takes all 5 bytes behind its header, the closing 00 00 included;
  // a second row starts at 5 and reads that pair as an element of its own.
  const std::string streamed = Hex("30 80 02 01 05 00 00");
  const StreamCase kCases[] = {
      {"short length", Hex("04 02 AABB"), 0, 0, 0, 4, 2, 2, 4, 0, 0},
      {"0x82 length", Hex("04 82 0100") + Repeat('x', 256), 0, 0, 0, 4, 4, 256, 260, 0, 0},
      {"0x85 is itself a length", Hex("04 85") + Repeat('x', 0x85), 0, 0, 0, 4, 2, 0x85, 0x87, 0,
       0},
      {"indefinite reaches to the limit", streamed, 0, 0, 0, 0x30, 2, 5, 7, 0, 1},
      {"end-of-contents", streamed, 5, 0, 0, 0, 2, 0, 7, 0, 0},
      {"00 not followed by 00", Hex("00 01"), 0, 0, 0, -2, 0, 0, 0, 0, 0},
      {"FF has no length byte", Hex("FF 05 00"), 0, 0, 0, 0xFF, 1, 0, 1, 1, 0},
      {"multi-byte tags are not assembled", Hex("1F 20 01 AA"), 0, 0, 0, -2, 0, 0, 0, 0, 0},
      {"limit inside the stream", Hex("04 01 AA 05 00"), 0, 3, 0, 4, 2, 1, 3, 0, 0},
      {"at the limit", Hex("04 01 AA 05 00"), 3, 3, 0, -1, 0, 0, 3, 0, 0},
      {"length byte missing", Hex("04"), 0, 0, 0, -2, 0, 0, 0, 0, 0},
      {"long length cut off", Hex("04 84 0000"), 0, 0, 0, -2, 0, 0, 0, 0, 0},
      {"length past the end", Hex("04 03 AABB"), 0, 0, 0, -2, 0, 0, 0, 0, 0},
      {"4-byte length 2^32-1", Hex("04 84 FFFFFFFF 00"), 0, 0, 0, -2, 0, 0, 0, 0, 0},
      {"end wraps past 2^32", Hex("0000000000000000 04 84 FFFFFFF8 00"), 8, 0, 0, -2, 0, 0, 8, 0,
       0},
      {"lenient accepts an overrun", Hex("04 05 AABB"), 0, 0, 1, 4, 2, 5, 4, 0, 0},
  };
  // In the refused rows the position after equals the start. The wrap row shows why the end needs
  // more than 32 bits: 8 + 6 + 0xFFFFFFF8 is 0x100000006, which cut to 32 bits would be 6, an end
  // inside the stream.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemA1InputString input(c.der.data(), static_cast<DWORD>(c.der.size()));
    CqemA1Cursor cursor;
    cursor.m_dwPosition = c.start;
    // The rows with limit 0 read up to the end of the stream; limit 3 stops the walk after the
    // first element although 05 00 follows.
    cursor.m_dwLimit = c.limit;
    cursor.m_bLenient = c.lenient;
    EXPECT_EQ(cursor.ReadNext(input), c.result);
    EXPECT_EQ(cursor.m_dwPosition, c.positionAfter);
    EXPECT_EQ(cursor.m_bHasMore, c.hasMore);
    EXPECT_EQ(cursor.m_bIndefinite, c.indefinite);
    // The two length columns are compared on success only, so their zeros in refused rows carry no
    // expectation.
    if (c.result >= 0) {
      EXPECT_EQ(cursor.m_lTag, c.result);
      EXPECT_EQ(cursor.m_dwHeaderLength, c.headerLength);
      EXPECT_EQ(cursor.m_dwContentLength, c.contentLength);
      EXPECT_EQ(cursor.m_dwContentOffset, c.start + c.headerLength);
    } else {
      EXPECT_EQ(cursor.m_lTag, -1);
    }
  }
}

// A stream that claims more bytes than it can deliver, like a file cut while it is read.
class ShortInput final : public CqemA1Input {
 public:
  // Keeps the delivered bytes and the claimed size apart: bounds checks against GetSize pass, and
  // the shortage shows up only in Read.
  ShortInput(std::string bytes, DWORD claimed) : m_bytes(std::move(bytes)), m_claimed(claimed) {}
  DWORD GetSize() override { return m_claimed; }
  DWORD Seek(LONG offset, DWORD origin) override {
    // Supports absolute seeks alone and accepts any target from 0 up, even one behind the data.
    if (origin != 0 || offset < 0) return QEM_E_INVALID_PARAMETER;
    m_position = static_cast<DWORD>(offset);
    return QEM_S_OK;
  }
  DWORD Tell(DWORD* position) override {
    if (position) *position = m_position;
    return QEM_S_OK;
  }
  DWORD Read(void* buffer, DWORD length, DWORD* read) override {
    // Since Seek may place the position behind the data, the comparison comes first; the bare
    // subtraction would wrap to a huge count.
    const DWORD left = m_position < m_bytes.size() ? DWORD(m_bytes.size()) - m_position : 0;
    const DWORD n = length < left ? length : left;
    if (n) std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    if (read) *read = n;
    // A short read still succeeds, so a caller has to look at the count to notice it.
    return QEM_S_OK;
  }
  BOOL HasMore() override { return m_position < m_claimed ? TRUE : FALSE; }

 private:
  std::string m_bytes;
  DWORD m_claimed;
  DWORD m_position = 0;
};

TEST(A1Cursor, ShortStreams) {
  // Five bytes are there out of 100 claimed, so the second element has its tag at offset 4 and
  // nothing behind it.
  ShortInput input(Hex("04 02 AABB 04"), 100);
  CqemA1Cursor cursor;
  ASSERT_EQ(cursor.ReadNext(input), 4);
  EXPECT_EQ(cursor.ReadNext(input), -2);  // the length byte cannot be read
  EXPECT_EQ(cursor.m_dwPosition, 4u);
  cursor.m_dwPosition = 5;
  // The result 0 is also what an end-of-contents tag gives; m_lTag tells them apart, being -1 here
  // and 0 there.
  EXPECT_EQ(cursor.ReadNext(input), 0);  // the tag byte cannot be read
  EXPECT_EQ(cursor.m_lTag, -1);
  EXPECT_EQ(cursor.m_dwPosition, 5u);
}

TEST(A1Cursor, CopiesElementsClippedToTheStream) {
  // SEQUENCE at 0 with the OCTET STRING at 2, NULL at 9, then at 11 an OCTET STRING with a
  // six-byte header whose content starts at 17 of 19 bytes.
  const std::string der = Hex("30 07 04 05 AABBCCDDEE 05 00 04 84 7FFFFFFF 11 22");
  CqemA1InputString input(der.data(), static_cast<DWORD>(der.size()));
  CqemA1Cursor cursor;
  ASSERT_EQ(cursor.ReadNext(input), 0x30);
  ASSERT_EQ(cursor.ReadInside(input), 4);
  CqemString out;
  EXPECT_EQ(cursor.GetContent(input, out), QEM_S_OK);
  EXPECT_EQ(ToStd(out), Hex("AABBCCDDEE"));
  EXPECT_EQ(cursor.GetTlv(input, out), QEM_S_OK);
  EXPECT_EQ(ToStd(out), Hex("04 05 AABBCCDDEE"));

  CqemA1Cursor copy;
  copy.CopyFrom(cursor);  // every field but the tag
  EXPECT_EQ(copy.m_lTag, -1);
  EXPECT_EQ(copy.m_dwContentOffset, 4u);
  EXPECT_EQ(copy.m_dwPosition, cursor.m_dwPosition);

  ASSERT_EQ(cursor.ReadNext(input), 5);
  // Without this the next element would be refused with -2, because its claimed end lies far
  // behind offset 19.
  cursor.m_bLenient = 1;
  ASSERT_EQ(cursor.ReadNext(input), 4);  // claims 2 GiB, two bytes are there
  EXPECT_EQ(cursor.m_dwPosition, der.size());
  EXPECT_EQ(cursor.GetContent(input, out), QEM_S_OK);
  EXPECT_EQ(ToStd(out), Hex("1122"));
  EXPECT_EQ(cursor.GetTlv(input, out), QEM_S_OK);
  // The header is copied as it stands, with its claimed length, while the content is cut to the
  // two bytes present.
  EXPECT_EQ(ToStd(out), Hex("04 84 7FFFFFFF 1122"));

  // Moves the stream and not a cursor, so that SetToStreamPosition has a position to pick up:
  // offset 2, the inner OCTET STRING.
  ASSERT_EQ(input.Seek(2, 0), QEM_S_OK);
  CqemA1Cursor here;
  EXPECT_EQ(here.SetToStreamPosition(input), QEM_S_OK);
  EXPECT_EQ(here.m_dwElementStart, 2u);
  EXPECT_EQ(here.m_dwPosition, 2u);
  EXPECT_EQ(here.m_dwContentOffset, 2u);
  EXPECT_EQ(here.ReadNext(input), 4);
}

// 3 GiB of zero bytes with one OCTET STRING at 0xC0000000; nothing is stored.
class LargeInput final : public CqemA1Input {
 public:
  static constexpr DWORD kElementOffset = 0xC0000000;
  DWORD GetSize() override { return kElementOffset + 16; }
  DWORD Seek(LONG offset, DWORD origin) override {
    // The sum is formed in 64 bits, so a step of 0x40000001 from 0x7FFFFFFF reaches 0xC0000000. An
    // unknown origin becomes -1 and is refused below.
    long long target = origin == 0 ? offset : origin == 1 ? (long long)m_position + offset : -1;
    if (target < 0 || target > GetSize()) return QEM_E_INVALID_PARAMETER;
    m_position = static_cast<DWORD>(target);
    return QEM_S_OK;
  }
  DWORD Tell(DWORD* position) override {
    if (position) *position = m_position;
    return QEM_S_OK;
  }
  DWORD Read(void* buffer, DWORD length, DWORD* read) override {
    static const std::string element = Hex("04 02 AABB");
    BYTE* out = static_cast<BYTE*>(buffer);
    DWORD n = 0;
    for (; n < length && m_position < GetSize(); ++n, ++m_position) {
      // Wraps for positions in front of the element, which does no harm: the next line tests the
      // position before it uses i.
      const DWORD i = m_position - kElementOffset;
      out[n] = m_position >= kElementOffset && i < element.size() ? BYTE(element[i]) : 0;
    }
    if (read) *read = n;
    return QEM_S_OK;
  }
  BOOL HasMore() override { return m_position < GetSize() ? TRUE : FALSE; }

 private:
  DWORD m_position = 0;
};

TEST(A1Cursor, ReachesOffsetsBeyond2GiB) {
  LargeInput input;
  CqemA1Cursor cursor;
  // Lies above 0x7FFFFFFF, the largest distance one Seek can take, so the cursor must get there in
  // more than one step.
  cursor.m_dwPosition = LargeInput::kElementOffset;
  ASSERT_EQ(cursor.ReadNext(input), 4);
  EXPECT_EQ(cursor.m_dwContentOffset, LargeInput::kElementOffset + 2);
  CqemString out;
  EXPECT_EQ(cursor.GetContent(input, out), QEM_S_OK);
  EXPECT_EQ(ToStd(out), Hex("AABB"));
}

TEST(A1Cursor, IntegersFromAStream) {
  // INTEGER 256, ENUMERATED 7, INTEGER 0xFFFFFFFF with a leading zero byte, and an OCTET STRING
  // that must be turned down.
  const std::string der = Hex("02 02 0100 0A 01 07 02 05 00FFFFFFFF 04 01 01");
  CqemA1InputString input(der.data(), static_cast<DWORD>(der.size()));
  CqemA1Cursor cursor;
  CqemDerInteger integer;
  ASSERT_EQ(cursor.ReadNext(input), 2);
  EXPECT_EQ(integer.ReadFromStream(input, cursor), QEM_S_OK);
  EXPECT_EQ(integer.m_dwValue, 256u);
  // Two content bytes fit the small value, so they are dropped.
  EXPECT_TRUE(integer.m_bytes.IsEmpty());
  ASSERT_EQ(cursor.ReadNext(input), 10);
  EXPECT_EQ(integer.ReadFromStream(input, cursor), QEM_S_OK);
  EXPECT_EQ(integer.m_dwValue, 7u);
  ASSERT_EQ(cursor.ReadNext(input), 2);
  EXPECT_EQ(integer.ReadFromStream(input, cursor), QEM_S_OK);
  EXPECT_EQ(integer.m_dwValue, 0xFFFFFFFFu);
  // The five bytes stay beside the value, leading zero included.
  EXPECT_EQ(integer.m_bytes.GetLength(), 5u);
  ASSERT_EQ(cursor.ReadNext(input), 4);
  // Tag 4 is neither INTEGER nor ENUMERATED, so 0 comes back without a read.
  EXPECT_EQ(integer.ReadFromStream(input, cursor), 0u);
}

}  // namespace
