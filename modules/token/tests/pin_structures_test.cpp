// Feature answers, the PIN kinds they allow and the part 10 PIN structures.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "modules/token/pin_structures.h"
#include "testing/bytes.h"

namespace {

using qem::testing::Hex;

std::string Entry(BYTE tag) { return std::string{static_cast<char>(tag), 4, 0x42, 0x33, 0, static_cast<char>(tag)}; }

std::string Answer(std::initializer_list<BYTE> tags) {
  std::string answer;
  for (BYTE tag : tags) answer += Entry(tag);
  return answer;
}

TEST(PinFeatures, KindsFollowTheReadersFeatureSet) {
  struct Case {
    std::initializer_list<BYTE> tags;
    DWORD verify, modify;
  };
  for (const Case& c : {Case{{1, 2, 5, 6}, 1, 0}, Case{{1, 2, 3, 4, 5}, 1, 3},
                        Case{{6, 7}, 6, 7}, Case{{8}, 8, 8}, Case{{1, 2}, 0, 0},
                        Case{{9, 10, 18}, 0, 0}}) {
    const auto features = CqemParseFeatures(Answer(c.tags));
    const CqemPinKinds kinds = CqemPinKindsOf(features);
    EXPECT_EQ(kinds.verify, c.verify) << features.size();
    EXPECT_EQ(kinds.modify, c.modify) << features.size();
  }
  const auto features = CqemParseFeatures(Answer({6}));
  ASSERT_EQ(features.size(), 1u);
  EXPECT_EQ(CqemFeatureCode(features, 6), 0x42330006u);
  EXPECT_EQ(CqemFeatureCode(features, 7), 0u);
}

TEST(PinFeatures, AnswerIsReadByItsLengthBytesOnly) {
  // A cut entry is not read past the end; an entry of another length is stepped over.
  EXPECT_TRUE(CqemParseFeatures(Entry(6).substr(0, 5)).empty());
  EXPECT_TRUE(CqemParseFeatures(std::string("\x06", 1)).empty());
  const auto features = CqemParseFeatures(Hex("13 02 AA BB") + Entry(8));
  ASSERT_EQ(features.size(), 1u);
  EXPECT_EQ(features[0].tag, 8);
}

TEST(PinStructures, VerificationForFormat2AndAsciiPins) {
  const std::string format2 =
      CqemPinVerifyStructure(Hex("20 18 01 00 08 52 06 02 00 00 20 00 81"));
  EXPECT_EQ(format2, Hex("15 05 89 47 04 0C 04 02 FF 09 04 00 00 00 00 0D 00 00 00"
                         "00 20 00 81 08 20 FF FF FF FF FF FF FF"));
  const std::string ascii = CqemPinVerifyStructure(
      Hex("20 18 01 00 11 52 0F 01 00 00 20 00 81 08 FF FF FF FF FF FF FF FF"));
  EXPECT_EQ(ascii, Hex("15 05 82 08 00 08 04 02 FF 09 04 00 00 00 00 0D 00 00 00"
                       "00 20 00 81 08 FF FF FF FF FF FF FF FF"));
  // A bare card-command header gets the Lc and the PIN field its PIN block string names.
  EXPECT_EQ(CqemPinVerifyStructure(Hex("20 18 01 00 08 52 06 00 00 00 20 00 81")),
            Hex("15 05 81 08 00 08 04 02 FF 09 04 00 00 00 00 0D 00 00 00"
                "00 20 00 81 08 FF FF FF FF FF FF FF FF"));
}

TEST(PinStructures, ModificationOffsetsAndRefusedCommands) {
  const std::string command = Hex("20 19 01 00 09 52 07 02 00 00 00 24 00 81");
  EXPECT_EQ(CqemPinModifyStructure(command, "KOBIL Systems KAAN 00 00").substr(0, 9),
            Hex("15 05 89 47 04 01 09 0C 04"));
  EXPECT_EQ(CqemPinModifyStructure(command, "KOBILX 00 00").substr(0, 9),
            Hex("15 05 89 47 04 00 08 0C 04"));
  const std::string structure = CqemPinModifyStructure(command, "Other");
  EXPECT_EQ(structure.size(), 24u + 4 + 17);
  EXPECT_EQ(structure.substr(20, 4), Hex("15 00 00 00"));
  // A bare header (ASCII PINs): Lc 10 and two FF fields, the new PIN's at offset 8.
  EXPECT_EQ(CqemPinModifyStructure(Hex("20 19 01 00 09 52 07 01 06 00 00 24 00 81"), "Other"),
            Hex("15 05 82 08 00 00 08 08 04 03 02 03 09 04 00 01 02 00 00 00 15 00 00 00"
                "00 24 00 81 10 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"));

  // A card command beyond 64 bytes, a command without its 0x52 object last, a cut object.
  std::string longer = Hex("20 18 01 00 48 52 46 01 00 00 20 00 81 40") + std::string(64, 'x');
  EXPECT_TRUE(CqemPinVerifyStructure(longer).empty());
  EXPECT_TRUE(CqemPinVerifyStructure(Hex("20 18 01 00 0A 52 06 02 00 00 20 00 81 53 00")).empty());
  EXPECT_TRUE(CqemPinVerifyStructure(Hex("20 18 01 00 08 52 09 02 00 00 20")).empty());
}

}  // namespace

namespace {

TEST(IgnoredAtrs, MaskedComparisonOnTheCardsLength) {
  const std::map<std::string, std::string> ini = {
      {"A_ATR", "3BFF00"},   {"A_MSK", "FFFF00"},     // 3 bytes
      {"B_ATR", "3BFF0000"}, {"B_MSK", "FFFF0000"},   // longer than the card's ATR
      {"C_ATR", "3B"},       {"C_MSK", "FF"},         // shorter: never matches
      {"D_ATR", "3BFF18"},   {"D_MSK", "FF"},         // mask too short
  };
  auto value = [&](const std::string& key) {
    const auto it = ini.find(key);
    return it == ini.end() ? std::string() : it->second;
  };
  struct Case {
    const char* list;
    const char* atr;
    bool ignored;
  } const cases[] = {
      {"A", "3B FF 18", true},   {"A", "3B FE 18", false}, {"B", "3B FF 18", true},
      {"C", "3B FF 18", false},  {"D", "3B FF 18", false}, {"C;A", "3B FF 18", true},
      {"A;", "3B FE 18", false}, {"", "3B FF 18", false},  {"Missing", "3B FF 18", false},
      {"A", "", true},  // an ATR of no bytes matches every entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " / " + c.atr);
    EXPECT_EQ(CqemAtrIgnored(Hex(c.atr), c.list, value), c.ignored);
  }
  EXPECT_FALSE(CqemAtrIgnored(std::string(37, '\0'), "A", value)) << "above 36 bytes";
}

}  // namespace
