// CTIFFfile against tiffdump on ImageMagick's files in both byte orders, and on patched ones:
// a directory chain that loops, an entry count of 2^30, a wrong version, no TIFF.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/desktop/private_locale.h"
#include "testing/files.h"
#include "viewer/tiff/file_size_text.h"
#include "viewer/tiff/tiff_file.h"

namespace {

// Checks CTIFFfile on files that ImageMagick's convert writes during the test, so convert and
// tiffdump have to be installed. TiffOf makes a TIFF of three pages, and TiffDump turns tiffdump's
// listing into DumpedEntry records that are compared with the directories read. For damage and
// gaps the tests change the bytes of such a file, store them through Patched and read the result.
// Le32 and PutLe32 work on little-endian files, which is why the patched ones are made with
// endian=lsb.
struct DumpedEntry {
  int tag = 0;
  int type = 0;
  long count = 0;
  std::vector<double> values;
};

// Directory by directory, the entries tiffdump lists.
std::vector<std::vector<DumpedEntry>> TiffDump(const std::string& path) {
  // The -m option raises the number of values tiffdump prints for an entry; longer lists are cut
  // off.
  const auto dump = qem::testing::RunCommand({"tiffdump", "-m", "1000", path});
  EXPECT_EQ(dump.exitCode, 0) << dump.output;
  std::vector<std::vector<DumpedEntry>> directories;
  const std::regex directory("^Directory \\d+:");
  // Captures tag, type, count and the values between the angle brackets: "ImageWidth (256) SHORT
  // (3) 1<40>" gives 256, 3, 1 and "40".
  const std::regex entry("\\((\\d+)\\) \\S+ \\((\\d+)\\) (\\d+)<([^>]*)>");
  std::istringstream lines(dump.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_search(line, directory)) {
      // Each heading opens a new list, and entries go to the last one; the empty() test below
      // keeps back() from being called before the first heading.
      directories.emplace_back();
    } else if (std::regex_search(line, match, entry) && !directories.empty()) {
      DumpedEntry e;
      e.tag = std::stoi(match[1]);
      e.type = std::stoi(match[2]);
      e.count = std::stol(match[3]);
      // Extraction stops at the first token that is no number, so an ASCII entry can end up with
      // no values although its count is set.
      std::istringstream values(match[4].str());
      double value = 0;
      while (values >> value) e.values.push_back(value);
      directories.back().push_back(e);
    }
  }
  return directories;
}

double ElementValue(const CTIFFtag& tag, std::size_t i) {
  if (tag.GetType() == CTIFFtag::kRational) {
    // A rational is two 32-bit numbers, and these getters take a byte offset, so element 1 starts
    // at 8. GetElement below takes the element's index instead. A zero denominator gives 0 and
    // avoids the division.
    const double denominator = tag.GetDenominator(8 * i);
    return denominator == 0 ? 0 : tag.GetNumerator(8 * i) / denominator;
  }
  return tag.GetElement(i);
}

std::string TiffOf(const std::string& name, const std::vector<std::string>& options) {
  const std::string path = qem::testing::TempPath(name);
  // convert applies a setting to the images named after it, so the order matters: pages 1 and 2
  // are 40x30, page 3 is 20x10. The options of the caller go behind the images and before the
  // output path, where they affect the writing.
  std::vector<std::string> args = {"convert", "-size", "40x30", "xc:red", "-density", "150",
                                   "xc:blue", "-size", "20x10", "xc:green"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(path);
  const auto made = qem::testing::RunCommand(args);
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return path;
}

TEST(TiffFile, StructureEqualsTiffdump) {
  for (const std::string endian : {"lsb", "msb"}) {
    SCOPED_TRACE(endian);
    const std::string path = TiffOf(endian + ".tif", {"-define", "tiff:endian=" + endian});
    CTIFFfile file;
    file.Read(path);
    EXPECT_EQ(file.GetError(), CTIFFfile::kOk);
    EXPECT_EQ(file.IsLittleEndian(), endian == "lsb");
    const auto dumped = TiffDump(path);
    // Has to stop the test on a mismatch, since the loop below walks both lists in step.
    ASSERT_EQ(file.GetPageCount(), static_cast<int>(dumped.size()));
    // Points into file, as do the directories reached through GetNext, so file has to outlive the
    // walk.
    const CTIFFifd* ifd = &file.GetFirstDirectory();
    for (const auto& entries : dumped) {
      ASSERT_NE(ifd, nullptr);
      ASSERT_EQ(ifd->GetEntryCount(), entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const CTIFFtag& tag = *ifd->GetEntry(i);
        SCOPED_TRACE("tag " + std::to_string(entries[i].tag));
        EXPECT_EQ(tag.GetTag(), entries[i].tag);
        EXPECT_EQ(tag.GetType(), entries[i].type);
        EXPECT_EQ(static_cast<long>(tag.GetCount()), entries[i].count);
        // Text has no numeric elements to compare; its tag, type and count were checked above.
        if (tag.GetType() == CTIFFtag::kAscii) continue;
        // Runs over the values tiffdump printed, not over the count, so a list cut off by tiffdump
        // is compared as far as it goes. The tolerance allows for the rounding of printed
        // fractions.
        for (std::size_t k = 0; k < entries[i].values.size(); ++k)
          EXPECT_NEAR(ElementValue(tag, k), entries[i].values[k], 1e-3) << "element " << k;
      }
      ifd = ifd->GetNext();
    }
    DWORD width = 0, height = 0;
    // Pages count from 1: 3 is the green 20x10 image, and 4 lies behind the last page and gives a
    // width of 0.
    file.GetPageSize(3, width, height);
    EXPECT_EQ(width, 20u);
    EXPECT_EQ(height, 10u);
    file.GetPageSize(4, width, height);
    EXPECT_EQ(width, 0u);
  }
}

std::string Patched(const std::string& name, const std::string& bytes) {
  const std::string path = qem::testing::TempPath(name);
  // Binary mode keeps line ends in the data unchanged. The stream is a temporary that closes at
  // the end of the statement, so the file is complete when the path is returned.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path;
}

DWORD Le32(const std::string& b, std::size_t at) {
  // The casts to BYTE keep a signed char from extending its sign: 0xFF would otherwise become -1
  // and set all higher bits. The top byte becomes a DWORD before the shift, because it can reach
  // bit 31.
  return static_cast<BYTE>(b[at]) | (static_cast<BYTE>(b[at + 1]) << 8) |
         (static_cast<BYTE>(b[at + 2]) << 16) | (static_cast<DWORD>(static_cast<BYTE>(b[at + 3])) << 24);
}

void PutLe32(std::string& b, std::size_t at, DWORD value) {
  // Lowest byte first: 2^30 is written as 00 00 00 40. The string needs four bytes from at on, as
  // nothing is appended.
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

TEST(TiffFile, DamagedFilesByErrorCode) {
  const std::string good = qem::testing::ReadFileOrEmpty(TiffOf("base.tif", {"-define", "tiff:endian=lsb"}));
  // The header holds the byte order mark, the version at byte 2 and the offset of the first
  // directory at byte 4.
  const DWORD first = Le32(good, 4);
  const std::size_t firstCount = static_cast<BYTE>(good[first]) | (static_cast<BYTE>(good[first + 1]) << 8);
  // A directory is a two-byte entry count, 12 bytes for each entry and the four-byte offset of the
  // next directory. With 10 entries that offset stands at first + 2 + 120.
  const DWORD second = Le32(good, first + 2 + 12 * firstCount);

  // The second directory's next offset back to the first.
  std::string loop = good;
  const std::size_t secondCount = static_cast<BYTE>(good[second]) | (static_cast<BYTE>(good[second + 1]) << 8);
  PutLe32(loop, second + 2 + 12 * secondCount, first);
  // The first entry of the first directory claims 2^30 LONGs.
  std::string huge = good;
  // Within an entry the type is at byte 2 and the count at byte 4; type 4 is LONG. 2^30 values of
  // four bytes are 2^32 bytes, which is 0 in 32-bit arithmetic, so a size check done in a DWORD
  // would let the entry pass.
  huge[first + 2 + 2] = 4;
  huge[first + 2 + 3] = 0;
  PutLe32(huge, first + 2 + 4, 1u << 30);
  std::string version = good;
  // A classic TIFF has 42 here.
  version[2] = 43;
  std::string outside = good;
  // The file's size is the first offset behind its last byte.
  PutLe32(outside, 4, static_cast<DWORD>(good.size()));

  struct Case {
    const char* what;
    std::string bytes;
    int error;
  };
  // The file cut at first + 20 keeps the entry count, one whole entry and six bytes of the next;
  // it is reported as kNoTiff, unlike an offset that leads outside, which is kBadChain.
  const std::vector<Case> cases = {
      {"loop", loop, CTIFFfile::kBadChain},
      {"2^30 LONGs", huge, CTIFFfile::kBadEntry},
      {"version 43", version, CTIFFfile::kBadVersion},
      {"first directory outside", outside, CTIFFfile::kBadChain},
      {"no TIFF", "just text, no TIFF", CTIFFfile::kNoTiff},
      {"mixed byte order", "IM*\0\0\0\0\0", CTIFFfile::kNoTiff},
      {"directory cut off", good.substr(0, first + 20), CTIFFfile::kNoTiff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTIFFfile file;
    file.Read(Patched("patched.tif", c.bytes));
    EXPECT_EQ(file.GetError(), c.error);
    // No value buffer is larger than the file.
    for (const CTIFFifd* ifd = &file.GetFirstDirectory(); ifd; ifd = ifd->GetNext())
      for (std::size_t i = 0; i < ifd->GetEntryCount(); ++i)
        EXPECT_LE(ifd->GetEntry(i)->GetValues().size(), c.bytes.size());
  }
  CTIFFfile loopFile;
  loopFile.Read(Patched("loop.tif", loop));
  EXPECT_EQ(loopFile.GetPageCount(), 2) << "the chain ends before the directory it would repeat";
  CTIFFfile missing;
  missing.Read(qem::testing::TempPath("missing.tif"));
  // A file that can't be opened gives the same code as one that is no TIFF.
  EXPECT_EQ(missing.GetError(), CTIFFfile::kNoTiff);
}

}  // namespace

namespace {

TEST(TiffFile, AreaMapListsAPatchedGap) {
  const std::string path = TiffOf("mapped.tif", {"-define", "tiff:endian=lsb"});
  // Puts the id and the unfilled placeholders into the text, so a search in the summary can tell
  // which message was used and what replaced %1 and %2.
  const auto texts = [](UINT id) { return "<" + std::to_string(id) + " %1 %2>"; };
  std::vector<std::string> shown;
  CTIFFfile clean;
  clean.SetTexts(texts, [&](const std::string& text) { shown.push_back(text); }, false);
  clean.Read(path);
  ASSERT_EQ(clean.GetError(), CTIFFfile::kOk);
  EXPECT_LE(clean.GetGapLength(-1), 16) << "ImageMagick leaves at most padding";
  EXPECT_EQ(clean.GetSummary(), "");
  EXPECT_TRUE(shown.empty());

  // 200 bytes nothing refers to, at the end.
  const std::string original = qem::testing::ReadFileOrEmpty(path);
  // Appending moves no existing byte, so all offsets in the file stay valid and the new bytes are
  // the only change.
  const std::string patched = Patched("gap.tif", original + std::string(200, 'G'));
  CTIFFfile file;
  file.SetTexts(texts, [&](const std::string& text) { shown.push_back(text); }, false);
  file.Read(patched);
  ASSERT_EQ(file.GetError(), CTIFFfile::kOk);
  const int last = file.GetGapCount() - 1;
  // Holds as long as the last byte of the original belongs to a known area; padding there would
  // join the new gap and move its start forward in the file.
  EXPECT_EQ(file.GetGapStart(last), static_cast<std::int64_t>(original.size()));
  EXPECT_EQ(file.GetGapLength(last), 200);
  BYTE data[CTIFFfile::kGapDataLimit] = {};
  EXPECT_EQ(file.CopyGapData(last, data), 200u);
  EXPECT_EQ(data[199], 'G');
  EXPECT_NE(file.GetSummary().find("<1018 " + std::to_string(file.GetGapCount())), std::string::npos)
      << file.GetSummary();
  EXPECT_TRUE(shown.empty()) << "a gap is no overlap";
}

// The summary writes its sizes in the viewer's one form (as the properties sheet does), the
// same bytes under the user's German locale as under the C locale.
TEST(TiffFile, ByteSizesInTheSummary) {
  const std::string original =
      qem::testing::ReadFileOrEmpty(TiffOf("sized.tif", {"-define", "tiff:endian=lsb"}));
  const std::string patched = Patched("sized-gap.tif", original + std::string(3000, 'G'));
  const auto texts = [](UINT id) { return "<" + std::to_string(id) + " %1 %2>"; };
  std::string first;
  // The C locale comes first and supplies the summary that the German one has to repeat byte for
  // byte.
  for (const char* name : {"C.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(name);
    const qem::testing::ProcessLocale locale(name);
    ASSERT_TRUE(locale.Active()) << "no such locale and localedef could not make one";
    CTIFFfile file;
    file.SetTexts(texts, [](const std::string&) {}, false);
    file.Read(patched);
    ASSERT_EQ(file.GetError(), CTIFFfile::kOk);
    const std::string size = qem::viewer::FormatFileSize(static_cast<std::int64_t>(file.GetFileLength()));
    // Message 1017 gets just the size, so its %2 stays as it is.
    EXPECT_NE(file.GetSummary().find("<1017 " + size + " %2>"), std::string::npos) << file.GetSummary();
    // One gap of 3000 bytes: 3000 / 1024 is 2.93, shown as 2,9.
    EXPECT_NE(file.GetSummary().find("<1018 1 2,9 kByte (3.000 Byte)>"), std::string::npos) << file.GetSummary();
    if (first.empty()) first = file.GetSummary();
    EXPECT_EQ(file.GetSummary(), first);
  }
  EXPECT_EQ(qem::viewer::FormatFileSize(1000), "1000 Byte");
  EXPECT_EQ(qem::viewer::FormatFileSize(2672), "2,6 kByte (2.672 Byte)");
}

}  // namespace
