// Base64 of embedded images: groups, pads and white space; the same bytes as base64 -d for
// lengths up to 4,100 with line breaks; buffers in 4096-byte steps.
#include "tender/bidding/text/base64_decoder.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "testing/command.h"
#include "testing/files.h"

namespace tendrix {
namespace {

// The string is built from pointer and size, so zero bytes among the decoded data survive.
std::string Decoded(const std::string& text) {
  Base64Decoder decoder;
  decoder.decode(text.c_str());
  return std::string(reinterpret_cast<const char*>(decoder.data()), decoder.size());
}

TEST(Base64Decoder, GroupsPadsAndWhiteSpace) {
  struct Case {
    const char* text;
    const char* bytes;
  };
  // Missing pads are tolerated: "QUI" gives the same two bytes as "QUI=". A lone "Q" carries six
  // bits, too few for a byte, and gives nothing. Control characters are skipped like white space.
  const Case kCases[] = {
      {"QUJD", "ABC"},       {"QUI=", "AB"},       {"QQ==", "A"},        {"QUI", "AB"},
      {"QQ", "A"},           {"Q", ""},            {"", ""},             {"QU\r\nJD\tRE\n VG", "ABCDEF"},
      {"QUJDREVG", "ABCDEF"}, {"QUJD\x07\x0bRA==", "ABCD"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Decoded(c.text), c.bytes) << c.text;
  Base64Decoder decoder;
  decoder.decode(nullptr);
  EXPECT_EQ(decoder.size(), 0u);
}

TEST(Base64Decoder, CapacityGrowsInStepsAboveTheNeed) {
  // The capacity is above the need, not equal to it: 4096 takes the next step, 4095 still fits the
  // first.
  EXPECT_EQ(Base64Decoder::capacityFor(4096), 8192u);
  EXPECT_EQ(Base64Decoder::capacityFor(4095), 4096u);
  EXPECT_EQ(Base64Decoder::capacityFor(0), 4096u);
  Base64Decoder decoder;
  // 4096 characters are 1024 groups of three bytes, so 3072 bytes come out.
  const std::string text(4096, 'A');
  decoder.decode(text.c_str());
  EXPECT_EQ(decoder.inputCapacity(), 8192u);
  EXPECT_EQ(decoder.outputCapacity(), 8192u);
  EXPECT_EQ(decoder.size(), 3072u);
  decoder.decode("QQ==");
  EXPECT_EQ(decoder.inputCapacity(), 8192u) << "a buffer large enough stays";
  EXPECT_EQ(decoder.size(), 1u);
}

TEST(Base64Decoder, SameBytesAsBase64MinusD) {
  qem::testing::TempFolder folder("base64");
  // The fixed seed gives the same bytes in each run.
  std::mt19937 random(86);
  // The lengths sit around the group size, the line length of the tool and the 4096-byte step.
  for (std::size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 56u, 57u, 58u, 100u, 1000u, 3071u, 3072u, 4095u, 4096u, 4097u, 4100u}) {
    SCOPED_TRACE(length);
    std::string bytes(length, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    const std::string raw = folder.File("raw"), encoded = folder.File("encoded"), back = folder.File("back");
    qem::testing::WriteWholeFile(raw, bytes);
    // The paths are passed as $0, $1 and $2, so the shell does not split or interpret them.
    const auto wrap = qem::testing::RunCommand({"sh", "-c", "base64 \"$0\" > \"$1\" && base64 -d \"$1\" > \"$2\"", raw, encoded, back});
    ASSERT_EQ(wrap.exitCode, 0) << wrap.output;
    const std::string text = qem::testing::ReadWholeFile(encoded);
    // The tool breaks after 76 characters, which hold 57 bytes; from 58 bytes on, the first line
    // break is no longer the last character.
    if (length > 57) {
      EXPECT_NE(text.find('\n'), text.size() - 1) << "line breaks inside";
    }
    EXPECT_EQ(Decoded(text), qem::testing::ReadWholeFile(back));
    EXPECT_EQ(Decoded(text), bytes);
  }
}

}  // namespace
}  // namespace tendrix
