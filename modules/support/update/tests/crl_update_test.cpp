// Delta-coded order numbers and revocation-list entry lists of the update packages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/support/update/crl_update.h"

namespace {

// Checks the number decoder and the entry reader of the update packages on hand-written bytes. One
// test feeds single coded numbers and then a short run of them; the other builds small DER
// entries, reads them as a list and compares the resulting order. Malformed input is covered in
// both.
CqemString Bytes(const std::string& s) {
  CqemString out;
  EXPECT_EQ(out.SetBytes(s.data(), static_cast<DWORD>(s.size())), 1u);
  return out;
}

TEST(CrlUpdate, DeltaNumbers) {
  struct Case {
    const char* name;
    std::string data;
    DWORD result;
    LONG value;
    DWORD next;
  };
  const Case cases[] = {
      {"C3 is 3", "\xC3", 1, 3, 1},
      {"D3 is -3", "\xD3", 1, -3, 1},
      {"C9 80 is 128", "\xC9\x80", 1, 128, 2},
      {"CA 01 00 is 256", std::string("\xCA\x01\x00", 3), 1, 256, 3},
      {"CD: count 5", "\xCD\x01\x02\x03\x04\x05", 0xE100FFFFu, 0, 0},
      {"A0: top bits not 110", "\xA0", 0xE100FFFFu, 0, 0},
      {"C8: count 0", "\xC8", 0xE100FFFFu, 0, 0},
      {"CA 01: bytes past the end", "\xCA\x01", 0xE100FFFFu, 0, 0},
      {"end of data", "", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD position = 0;
    LONG value = 0;
    EXPECT_EQ(CqemReadDeltaNumber(Bytes(c.data), position, value), c.result);
    // Value and position are compared only for a decoded number.
    if (c.result == 1) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(position, c.next);
    }
  }
  // Running sums: C0 C1 C1 give 0, 1, 2.
  const CqemString order = Bytes("\xC0\xC1\xC1");
  DWORD position = 0;
  LONG sum = 0, value = 0;
  std::vector<LONG> sums;
  while (CqemReadDeltaNumber(order, position, value) == 1) sums.push_back(sum += value);
  EXPECT_EQ(sums, (std::vector<LONG>{0, 1, 2}));
}

std::string Entry(const std::string& serial, const std::string& time) {
  // Lengths are single bytes, which DER allows below 128. Serial 05 gives 3 bytes for the INTEGER
  // and 15 for the UTCTime, so the entry starts with 30 12.
  const std::string inner =
      "\x02" + std::string(1, static_cast<char>(serial.size())) + serial + "\x17\x0D" + time;
  return "\x30" + std::string(1, static_cast<char>(inner.size())) + inner;
}

TEST(CrlUpdate, EntriesOrderedByTimeThenSerial) {
  const std::string list = Entry("\x05", "240102000000Z") + Entry("\x09", "240101000000Z") +
                           Entry("\x03", "240102000000Z");
  CqemCrlEntryList entries;
  ASSERT_TRUE(CqemReadCrlEntries(Bytes(list), entries));
  ASSERT_EQ(entries.size(), 3u);
  // The middle input entry has the earliest date and comes first; the two of the same date are
  // then ordered 03 before 05.
  EXPECT_EQ(entries[0].serial.GetData()[0], 0x09);
  EXPECT_EQ(entries[1].serial.GetData()[0], 0x03);
  EXPECT_EQ(entries[2].serial.GetData()[0], 0x05);
  // Serial 05 was first in the input, and its index still says so after sorting to the end.
  EXPECT_EQ(entries[2].index, 0u);

  const struct {
    const char* name;
    std::string content;
  } bad[] = {
      {"empty", ""},
      {"starts with another element", std::string("\x02\x01\x01", 3)},
      {"entry without a time",
       Entry("\x01", "240101000000Z") + std::string("\x30\x03\x02\x01\x02", 5)},
  };
  // In the last case a good entry comes first, so one bad entry must fail the whole read.
  for (const auto& c : bad) EXPECT_FALSE(CqemReadCrlEntries(Bytes(c.content), entries)) << c.name;
}

}  // namespace
