// The local card job's card table and commands, and the session VARIANTs' equality.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "connector/jobs/card_jobs.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"

namespace {

// The two rows that hold both ATRs list them in opposite order and expect the same answer, so the
// order of the table decides and not the position in the container name.
TEST(CardJobs, TheCardTableFindsTheAtrAnywhereAndTheLastMatchingRowWins) {
  const struct {
    const char* container;
    const char* cardOs;  // nullptr: no row
  } cases[] = {
      {"Card 3BE200FFC11031FE55C8029C;Key 1", "CardOS M4"},
      {"3BF2180002C10A31FE58C80874", "CardOS M4.3"},
      {"x3BA70040188065A209010352x", "GPK16000"},
      // CardOS M4 and GPK8000 both in the name: the later row counts.
      {"3BE200FFC11031FE55C8029C 3BA70040188065A208010152", "GPK8000"},
      {"3BA70040188065A208010152 3BE200FFC11031FE55C8029C", "GPK8000"},
      {"3be200ffc11031fe55c8029c", nullptr},  // upper-case hex only
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const char* found = CqemCardOsOfContainer(CqemString(c.container));
    if (!c.cardOs) {
      EXPECT_EQ(found, nullptr) << c.container;
    } else {
      ASSERT_NE(found, nullptr) << c.container;
      EXPECT_STREQ(found, c.cardOs) << c.container;
    }
  }
}

TEST(CardJobs, CommandsCarryTheDigestInfoOrItsHashAndShortInputsAreRefused) {
  std::string info(35, '\0');
  // Gives every byte its own value, 0xA0 to 0xC2, so that a command carrying the wrong part of the
  // input shows up.
  for (int i = 0; i < 35; ++i) info[i] = static_cast<char>(0xA0 + i);
  CqemString input;
  ASSERT_EQ(input.SetBytes(info.data(), 35), 1u);
  std::string hex, hash;
  for (int i = 0; i < 35; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", 0xA0 + i);
    hex += two;
    // Skips the first 15 bytes and keeps the last 20, which is the length of a SHA-1 hash: the
    // text starts at AF and ends at C2.
    if (i >= 15) hash += two;
  }
  // The length byte 23 is hexadecimal for the 35 bytes that follow it, the whole input.
  EXPECT_EQ(CqemCardCommands("CardOS M4.3", input),
            (std::vector<std::string>{"00A40100024000", "00220330", "002201B603830120",
                                      "002A9E9A23" + hex + "00"}));
  // Here only the hash goes to the card, so the length byte is 14, hexadecimal for 20.
  EXPECT_EQ(CqemCardCommands("GPK8000", input),
            (std::vector<std::string>{"00A40100024000", "80A60212", "80EA000014" + hash,
                                      "8086000080"}));
  EXPECT_EQ(CqemCardCommands("GPK16000", input).size(), 4u);
  CqemString shorter;
  // One byte less than the 35 accepted above, the nearest length that must give no commands.
  ASSERT_EQ(shorter.SetBytes(info.data(), 34), 1u);
  EXPECT_TRUE(CqemCardCommands("CardOS M4", shorter).empty());
  EXPECT_TRUE(CqemCardCommands(nullptr, input).empty());
}

TEST(CardJobs, SessionVariantsAreEqualBySameTypeAndValue) {
  auto text = [](const char16_t* t) {
    platform::OwnedVariant v;
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocString(t);
    return v;
  };
  // The text of d is the beginning of a's, so a comparison that stopped at the shorter length
  // would wrongly call them equal.
  platform::OwnedVariant a = text(u"session-1"), b = text(u"session-1"), c = text(u"session-2"),
                         d = text(u"session-");
  EXPECT_TRUE(CqemVariantsEqual(a.Get(), b.Get()));
  EXPECT_FALSE(CqemVariantsEqual(a.Get(), c.Get()));
  EXPECT_FALSE(CqemVariantsEqual(a.Get(), d.Get()));
  platform::OwnedVariant number(7), same(7), other(8), empty, empty2;
  EXPECT_TRUE(CqemVariantsEqual(number.Get(), same.Get()));
  EXPECT_FALSE(CqemVariantsEqual(number.Get(), other.Get()));
  EXPECT_FALSE(CqemVariantsEqual(number.Get(), a.Get()));  // another type
  // Two empty VARIANTs count as equal, though neither holds a value.
  EXPECT_TRUE(CqemVariantsEqual(empty.Get(), empty2.Get()));
  EXPECT_FALSE(CqemVariantsEqual(empty.Get(), a.Get()));
}

}  // namespace
