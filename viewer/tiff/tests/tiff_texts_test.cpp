// Tag names, type names and the generic dump, on a hand-written little-endian TIFF directory.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "testing/desktop/private_locale.h"
#include "testing/files.h"
#include "viewer/tiff/tiff_file.h"
#include "viewer/tiff/tiff_texts.h"

namespace {

// Overwrites size bytes that must already exist in b, lowest byte first: 42 in two bytes becomes
// 2A 00. The string never grows here.
void PutTextsLe(std::string& b, std::size_t at, unsigned value, int size) {
  for (int i = 0; i < size; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One directory of four entries: 700 SHORT x6, 701 SHORT x4, 702 BYTE x20, 33432 ASCII x5.
std::string HandWrittenTiff() {
  // 8 header bytes, 2 for the entry count, four entries of 12 and 4 for the next directory's
  // offset make 62. The zero fill leaves that last offset 0, which ends the chain.
  std::string b(8 + 2 + 4 * 12 + 4, '\0');
  b[0] = b[1] = 'I';
  PutTextsLe(b, 2, 42, 2);
  PutTextsLe(b, 4, 8, 4);
  PutTextsLe(b, 8, 4, 2);
  // Values that do not fit an entry start right behind the directory, at offset 62, because the
  // function returns b + values.
  const std::size_t data = b.size();
  std::string values;
  // Up to four bytes are stored in the entry's own value field; anything longer goes to values and
  // the field holds its file offset. Here six lands at 62, twenty at 74 and the ASCII text at 94.
  auto entry = [&](int i, unsigned tag, unsigned type, unsigned count, const std::string& bytes) {
    const std::size_t at = 10 + 12 * static_cast<std::size_t>(i);
    PutTextsLe(b, at, tag, 2);
    PutTextsLe(b, at + 2, type, 2);
    PutTextsLe(b, at + 4, count, 4);
    if (bytes.size() <= 4) {
      b.replace(at + 8, bytes.size(), bytes);
    } else {
      // The offset has to be taken before the bytes are appended, while values.size() is still the
      // start of this entry's data.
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
  // The explicit length 5 keeps the closing NUL, which a plain conversion from the literal would
  // drop.
  entry(3, 33432, 2, 5, std::string("Q-Co\0", 5));
  return b + values;
}

TEST(TiffTexts, NamesTypesAndTheGenericDump) {
  const std::string path = qem::testing::TempPath("hand.tif");
  // The temporary stream is closed at the end of this statement, so the whole file is on disk
  // before Read opens it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << HandWrittenTiff();
  CTIFFfile file;
  file.Read(path);
  ASSERT_EQ(file.GetError(), CTIFFfile::kOk);
  const CTIFFifd& ifd = file.GetFirstDirectory();
  ASSERT_EQ(ifd.GetEntryCount(), 4u);
  // Text 1107 gets a real pattern; any other text shows its own id, so the expected strings reveal
  // which one was chosen.
  const auto load = [](UINT id) { return id == 1107 ? std::string("[%1]=%2") : "<" + std::to_string(id) + " %1>"; };

  EXPECT_EQ(TIFFTagName(257, load), "0x101 ImageLength");
  EXPECT_EQ(TIFFTagName(33432, load), "0x8298 Copyright");
  EXPECT_FALSE(TIFFIsUnknownTag(33432));
  // Tag 700 is 0x2bc and has no name, so text 1021 takes the name's place.
  EXPECT_EQ(TIFFTagName(700, load), "<1021 0x2bc>");
  EXPECT_TRUE(TIFFIsUnknownTag(700));
  EXPECT_EQ(TIFFTypeName(*ifd.GetEntry(0), load), "SHORT (6 * 2Byte)");
  EXPECT_EQ(TIFFTypeName(*ifd.GetEntry(3), load), "ASCII (5 Char)");

  // Six elements are loaded, but the dump stops after two and marks the rest with dots.
  EXPECT_EQ(TIFFGenericValueText(*ifd.GetEntry(0), load), "[0]=10\r\n[1]=11\r\n ...");
  EXPECT_EQ(TIFFGenericValueText(*ifd.GetEntry(1), load), "[0]=0\r\n[1]=0\r\n");
  // Twenty bytes fill rows of 8, 8 and 4; the last row is padded so that its character column
  // stays aligned.
  EXPECT_EQ(TIFFGenericValueText(*ifd.GetEntry(2), load),
            "41 42 43 44   45 46 47 48   ABCD EFGH\r\n"
            "49 4a 4b 4c   4d 4e 4f 50   IJKL MNOP\r\n"
            "51 52 53 54                 QRST ....\r\n");
  EXPECT_EQ(TIFFGenericValueText(*ifd.GetEntry(3), load), "Q ...") << "all but the last four";
  // The count of 5 includes the NUL, where GetText stops.
  EXPECT_EQ(ifd.GetEntry(3)->GetText(), "Q-Co");
  std::string unknown;
  TIFFValueText(unknown, ifd.GetEntry(0), 700, load);
  EXPECT_EQ(unknown, "[0]=10\r\n[1]=11\r\n ...") << "an unknown tag gets the generic dump";
}

}  // namespace

namespace {

// EXPECT is used because an ASSERT cannot stand in a function that returns a value: a failed
// conversion is recorded and the path is returned all the same.
std::string TextsMagickTiff(const std::string& name, const std::string& compression) {
  const std::string path = qem::testing::TempPath(name);
  const auto made = qem::testing::RunCommand({"convert", "-size", "40x30", "xc:red", "-density", "150",
                                              "-compress", compression, path});
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return path;
}

TEST(TiffTexts, ValueTextsOfTheTagsOwnFormatters) {
  const auto load = [](UINT id) { return "<" + std::to_string(id) + ">"; };
  struct Case {
    const char* compression;
    std::string text;
  };
  for (const Case& c : {Case{"None", "Compression: <1039>"}, Case{"LZW", "Compression: <1043>"},
                        Case{"RLE", "Compression: <1047>"}}) {
    SCOPED_TRACE(c.compression);
    CTIFFfile file;
    file.Read(TextsMagickTiff(std::string("texts-") + c.compression + ".tif", c.compression));
    ASSERT_EQ(file.GetError(), CTIFFfile::kOk);
    // The old content must be gone afterwards, which shows that the text is replaced and not
    // appended.
    std::string out = "before";
    TIFFValueText(out, file.GetFirstDirectory().FindEntry(259), 259, load);
    EXPECT_EQ(out, c.text);
  }
  CTIFFfile file;
  file.Read(TextsMagickTiff("texts-white.tif", "None"));
  const CTIFFifd& ifd = file.GetFirstDirectory();
  std::string out;
  // A real value takes a point under the user's German locale as under the C locale.
  for (const char* name : {"C.UTF-8", "de_DE.UTF-8"}) {
    const qem::testing::ProcessLocale locale(name);
    // Without this check a machine lacking the German locale would pass without having tested the
    // decimal comma.
    ASSERT_TRUE(locale.Active()) << name;
    TIFFValueText(out, ifd.FindEntry(318), 318, load);
    EXPECT_EQ(out, "D65:   x = 0.313   y = 0.329") << name;
  }
  TIFFValueText(out, ifd.FindEntry(256), 256, load);
  EXPECT_EQ(out, "<1037>");
  TIFFValueText(out, ifd.FindEntry(277), 277, load);
  EXPECT_EQ(out, "SamplesPerPixel = 3<1072>");
  TIFFValueText(out, nullptr, 256, load);
  EXPECT_EQ(out, "<1023>");
  TIFFValueText(out, ifd.FindEntry(257), 256, load);
  EXPECT_EQ(out, "<1024>") << "an entry of another tag";
  // XResolution demands a RATIONAL: a SHORT entry names its type.
  TIFFValueText(out, ifd.FindEntry(256), 282, load);
  EXPECT_EQ(out, "<1024>");
  // A marker value shows that the output is left untouched.
  out = "kept";
  TIFFValueText(out, nullptr, 33432, load);
  EXPECT_EQ(out, "kept") << "Copyright has no text of its own";

  // The old SubfileType by TIFF 6.0's values: 3 is one page of a multi-page image.
  for (const auto& [subfile, text] : {std::pair{1u, "<1032>"}, std::pair{2u, "<1031>"},
                                      std::pair{3u, "<1033>"}, std::pair{4u, "<1036>"}}) {
    // A directory with a single entry: 8 + 2 + 12 + 4 = 26 bytes, the entry at 10 and its value
    // field at 18.
    std::string b(8 + 2 + 12 + 4, '\0');
    b[0] = b[1] = 'I';
    PutTextsLe(b, 2, 42, 2);
    PutTextsLe(b, 4, 8, 4);
    PutTextsLe(b, 8, 1, 2);
    PutTextsLe(b, 10, 255, 2);
    PutTextsLe(b, 12, 3, 2);
    PutTextsLe(b, 14, 1, 4);
    PutTextsLe(b, 18, subfile, 2);
    const std::string path = qem::testing::TempPath("subfile.tif");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << b;
    CTIFFfile old;
    old.Read(path);
    TIFFValueText(out, old.GetFirstDirectory().FindEntry(255), 255, load);
    EXPECT_EQ(out, text) << subfile;
  }
}

}  // namespace
