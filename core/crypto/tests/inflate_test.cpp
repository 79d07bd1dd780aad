// CqemInflate against zlib's own compressor: round trips, and every malformed stream refused.
#include "core/crypto/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/base/byte_string.h"

namespace {

std::string Bytes(const CqemString& s) {
  return s.GetLength() ? std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength())
                       : std::string();
}

std::string Sample(std::size_t length) {
  std::string bytes(length, '\0');
  unsigned x = 2166136261u ^ static_cast<unsigned>(length);
  for (std::size_t i = 0; i < length; ++i) {
    // Half pseudo-random, half repetitive, so deflate uses literals and matches.
    bytes[i] = static_cast<char>(i % 512 < 256 ? (x = x * 1103515245u + 12345u) >> 16 : i % 7);
  }
  return bytes;
}

// windowBits 15: a zlib stream; -15: raw deflate without header and checksum.
std::string Deflate(const std::string& plain, int windowBits = 15,
                    const std::string& dictionary = "") {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  if (!dictionary.empty()) {
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                         static_cast<uInt>(dictionary.size()));
  }
  std::string out(deflateBound(&z, plain.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(Inflate, RoundTripsZlibOutput) {
  for (std::size_t length : {0u, 1u, 100u, 65536u, 1000000u}) {
    SCOPED_TRACE(length);
    const std::string plain = Sample(length);
    CqemString data;
    const std::string packed = Deflate(plain);
    ASSERT_EQ(data.SetBytes(packed.data(), static_cast<DWORD>(packed.size())), 1u);
    ASSERT_EQ(CqemInflate(data), 1u);
    EXPECT_EQ(Bytes(data), plain);
  }
}

TEST(Inflate, RefusesWhatIsNotOneWholeZlibStreamAndKeepsTheInput) {
  const std::string plain = Sample(5000);
  const std::string good = Deflate(plain);
  std::string badChecksum = good;
  badChecksum.back() ^= 0x01;  // the last byte of the Adler-32
  std::string badHeader = good;
  badHeader[1] ^= 0x01;  // FCHECK no longer makes the header a multiple of 31
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"wrong Adler-32", badChecksum},
      {"raw deflate without the zlib header", Deflate(plain, -15)},
      {"bad header check", badHeader},
      {"cut off", good.substr(0, good.size() / 2)},
      {"without the checksum", good.substr(0, good.size() - 4)},
      {"preset dictionary", Deflate(plain, 15, "dictionary")},
      {"gzip", Deflate(plain, 31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemString data;
    ASSERT_EQ(data.SetBytes(c.bytes.data(), static_cast<DWORD>(c.bytes.size())), 1u);
    EXPECT_EQ(CqemInflate(data), 0u);
    EXPECT_EQ(Bytes(data), c.bytes);
  }
}

}  // namespace
