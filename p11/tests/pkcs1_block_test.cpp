// The decryption block check: one answer for every block that is not a well-formed type 2.
#include <gtest/gtest.h>

#include <string>

#include "p11/pkcs1_block.h"

namespace {

// The padding byte 5A is not zero, so the first zero after the head is the separator, even when
// the data contains zeros of its own.
std::string Block(std::string head, size_t padding, const std::string& data) {
  return head + std::string(padding, '\x5A') + std::string(1, '\0') + data;
}

TEST(Pkcs1Block, OnlyWellFormedType2Blocks) {
  // The explicit length 3 is needed because the literal contains a zero byte. The key is 16 bytes
  // long with that zero in second place.
  const std::string key = std::string("\x11\x00\x22", 3) + std::string(13, '\x33');
  const struct {
    const char* name;
    std::string block;
    bool ok;
  } cases[] = {
      {"type 2, eight pad bytes, a key with a zero inside", Block(std::string("\0\2", 2), 8, key), true},
      {"type 2, long padding", Block(std::string("\0\2", 2), 200, "k"), true},
      {"type 2, empty data", Block(std::string("\0\2", 2), 8, ""), true},
      {"type 1", Block(std::string("\0\1", 2), 8, key), false},
      {"leading byte not zero", Block(std::string("\1\2", 2), 8, key), false},
      {"seven pad bytes", Block(std::string("\0\2", 2), 7, key), false},
      {"no separator", std::string("\0\2", 2) + std::string(30, '\x5A'), false},
      {"too short", std::string("\0\2\x5A", 3), false},
      {"empty", std::string(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A refused block must leave the caller's string as it was, which this starting text makes
    // visible.
    std::string data = "untouched";
    EXPECT_EQ(p11::UnpadEncryptionBlock(c.block, data), c.ok);
    // The expected data starts after the first zero from offset 2 on, past the leading zero of the
    // head.
    if (c.ok)
      EXPECT_EQ(data, c.block.substr(c.block.find('\0', 2) + 1));
    else
      EXPECT_EQ(data, "untouched");
  }
}

}  // namespace
