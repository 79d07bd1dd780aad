// Tag names, type names and the generic dump, on a hand-written little-endian TIFF directory.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "testing/files.h"
#include "viewer/tiff/tiff_file.h"
#include "viewer/tiff/tiff_texts.h"

namespace {

void PutTextsLe(std::string& b, std::size_t at, unsigned value, int size) {
  for (int i = 0; i < size; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One directory of four entries: 700 SHORT x6, 701 SHORT x4, 702 BYTE x20, 33432 ASCII x5.
std::string HandWrittenTiff() {
  std::string b(8 + 2 + 4 * 12 + 4, '\0');
  b[0] = b[1] = 'I';
  PutTextsLe(b, 2, 42, 2);
  PutTextsLe(b, 4, 8, 4);
  PutTextsLe(b, 8, 4, 2);
  const std::size_t data = b.size();
  std::string values;
  auto entry = [&](int i, unsigned tag, unsigned type, unsigned count, const std::string& bytes) {
    const std::size_t at = 10 + 12 * static_cast<std::size_t>(i);
    PutTextsLe(b, at, tag, 2);
    PutTextsLe(b, at + 2, type, 2);
    PutTextsLe(b, at + 4, count, 4);
    if (bytes.size() <= 4) {
      b.replace(at + 8, bytes.size(), bytes);
    } else {
      PutTextsLe(b, at + 8, static_cast<unsigned>(data + values.size()), 4);
      values += bytes;
    }
  };
  std::string six(12, '\0'), four(8, '\0'), twenty;
  for (int i = 0; i < 6; ++i) PutTextsLe(six, 2 * static_cast<std::size_t>(i), 10 + static_cast<unsigned>(i), 2);
  for (int i = 0; i < 20; ++i) twenty += static_cast<char>('A' + i);
  entry(0, 700, 3, 6, six);
  entry(1, 701, 3, 2, four.substr(0, 4));
  entry(2, 702, 1, 20, twenty);
  entry(3, 33432, 2, 5, std::string("Q-Co\0", 5));
  return b + values;
}

TEST(TiffTexts, NamesTypesAndTheGenericDump) {
  const std::string path = qem::testing::TempPath("hand.tif");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << HandWrittenTiff();
  CTIFFfile file;
  file.Read(path);
  ASSERT_EQ(file.GetError(), CTIFFfile::kOk);
  const CTIFFifd& ifd = file.GetFirstDirectory();
  ASSERT_EQ(ifd.GetEntryCount(), 4u);
  const auto load = [](UINT id) { return id == 1107 ? std::string("[%1]=%2") : "<" + std::to_string(id) + " %1>"; };

  EXPECT_EQ(TIFFTagName(257, load), "0x101 ImageLength");
  EXPECT_EQ(TIFFTagName(33432, load), "0x8298 Copyright");
  EXPECT_FALSE(TIFFIsUnknownTag(33432));
  EXPECT_EQ(TIFFTagName(700, load), "<1021 0x2bc>");
  EXPECT_TRUE(TIFFIsUnknownTag(700));
  EXPECT_EQ(TIFFTypeName(*ifd.GetEntry(0), load), "SHORT (6 * 2Byte)");
  EXPECT_EQ(TIFFTypeName(*ifd.GetEntry(3), load), "ASCII (5 Char)");

  EXPECT_EQ(TIFFGenericValueText(*ifd.GetEntry(0), load), "[0]=10\r\n[1]=11\r\n ...");
  EXPECT_EQ(TIFFGenericValueText(*ifd.GetEntry(1), load), "[0]=0\r\n[1]=0\r\n");
  EXPECT_EQ(TIFFGenericValueText(*ifd.GetEntry(2), load),
            "41 42 43 44   45 46 47 48   ABCD EFGH\r\n"
            "49 4a 4b 4c   4d 4e 4f 50   IJKL MNOP\r\n"
            "51 52 53 54                 QRST ....\r\n");
  EXPECT_EQ(TIFFGenericValueText(*ifd.GetEntry(3), load), "Q ...") << "all but the last four";
  EXPECT_EQ(ifd.GetEntry(3)->GetText(), "Q-Co");
}

}  // namespace
