// TIFF page counts and pixels against ImageMagick's files (pages, byte orders, tiles) and
// against damaged ones: a directory chain that loops back, a truncated file, no TIFF at all.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/imaging/tiff_image.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

using platform::imaging::LoadTiffPage;
using platform::imaging::TiffPageCount;
using platform::imaging::TiffPageResolution;

// Two pages (red, blue) of 40 x 30 at 150 dpi, made by ImageMagick with the given options.
std::string MagickTiff(const std::string& name, const std::vector<std::string>& options) {
  const std::string path = qem::testing::TempPath(name);
  std::vector<std::string> args = {"convert", "-size", "40x30", "xc:red", "xc:blue", "-units",
                                   "PixelsPerInch", "-density", "150"};
  // The output path has to come last on ImageMagick's command line, so the case's options go in
  // before it.
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(path);
  const auto made = qem::testing::RunCommand(args);
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return path;
}

std::string ReadAll(const std::string& path) { return qem::testing::ReadFileOrEmpty(path); }

// Binary mode keeps the bytes unchanged. The temporary stream is closed at the end of the
// statement, so the file is complete when the function returns.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Assembles four bytes from the lowest up: 08 00 00 00 gives 8 when little, and 00 00 00 08 gives
// 8 otherwise. The cast to unsigned keeps bytes above 0x7F from being sign-extended. at + 3 must
// lie inside the bytes.
std::uint32_t Read32(const std::string& bytes, std::size_t at, bool little) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(little ? i : 3 - i)]);
    value |= static_cast<std::uint32_t>(byte) << (8 * i);
  }
  return value;
}

TEST(TiffImage, PagesByteOrdersAndTilesAsImageMagickWrites) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"intel.tif", {"-define", "tiff:endian=lsb"}},
      {"motorola.tif", {"-define", "tiff:endian=msb"}},
      {"tiled.tif", {"-define", "tiff:tile-geometry=16x16"}},
      {"lzw.tif", {"-compress", "LZW"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MagickTiff(c.name, c.options);
    EXPECT_EQ(TiffPageCount(path), 2);
    const QImage first = LoadTiffPage(path, 0);
    const QImage second = LoadTiffPage(path, 1);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(first.size(), QSize(40, 30));
    // The mask drops the alpha byte, leaving red, green and blue.
    EXPECT_EQ(first.pixel(20, 15) & 0xFFFFFFu, 0xFF0000u);
    // The last pixel of the page. With 16 x 16 tiles it lies in a partly used one, as 40 and 30
    // are not multiples of 16.
    EXPECT_EQ(second.pixel(39, 29) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_TRUE(LoadTiffPage(path, 2).isNull());
    EXPECT_EQ(TiffPageResolution(path, 0), 150);
  }
}

TEST(TiffImage, DamagedFilesHaveNoPages) {
  // The byte order is fixed because the offsets below are read and patched as little-endian.
  const std::string good = MagickTiff("good.tif", {"-define", "tiff:endian=lsb"});
  const std::string bytes = ReadAll(good);
  ASSERT_GT(bytes.size(), 16u);

  // The second directory's next offset pointed back at the first directory.
  std::string loop = bytes;
  // A TIFF header holds the offset of the first directory in bytes 4 to 7.
  const std::uint32_t first = Read32(bytes, 4, true);
  const std::size_t firstCount = static_cast<std::uint8_t>(bytes[first]) |
                                 (static_cast<std::uint8_t>(bytes[first + 1]) << 8);
  // A directory is a two-byte entry count, 12 bytes per entry, then the offset of the next one.
  // With 10 entries that offset is 122 bytes after the start.
  const std::uint32_t second = Read32(bytes, first + 2 + 12 * firstCount, true);
  // Zero would end the chain, leaving no second directory to patch.
  ASSERT_NE(second, 0u);
  const std::size_t secondCount = static_cast<std::uint8_t>(bytes[second]) |
                                  (static_cast<std::uint8_t>(bytes[second + 1]) << 8);
  const std::size_t link = second + 2 + 12 * secondCount;
  // Writes the offset lowest byte first, so 0x1234 becomes 34 12 00 00.
  for (int i = 0; i < 4; ++i) loop[link + static_cast<std::size_t>(i)] = static_cast<char>((first >> (8 * i)) & 0xFF);
  const std::string loopPath = qem::testing::TempPath("loop.tif");
  WriteAll(loopPath, loop);
  EXPECT_EQ(TiffPageCount(loopPath), 0) << "a loop is damage, not a longer chain";

  const std::string truncated = qem::testing::TempPath("truncated.tif");
  WriteAll(truncated, bytes.substr(0, bytes.size() / 2));
  EXPECT_EQ(TiffPageCount(truncated), 0) << "the second directory is cut off";

  const std::string text = qem::testing::TempPath("text.tif");
  WriteAll(text, "just some text\n");
  EXPECT_EQ(TiffPageCount(text), 0);
  EXPECT_TRUE(LoadTiffPage(text, 0).isNull());
  // A path with no file behind it gives the same 0 as a damaged file.
  EXPECT_EQ(TiffPageCount(qem::testing::TempPath("missing.tif")), 0);
}

}  // namespace
