// The ZIP reader on archives made by zip(1), on copies with single fields changed, and without
// the unzip library qemZipLib.
#include "core/zip/zip_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/ident/data_files.h"
#include "platform/os/win_errors.h"
#include "testing/pki/test_pki.h"
#include "testing/zip_archives.h"
#include "testing/files.h"

namespace {

using Bytes = std::vector<unsigned char>;

using qem::testing::ReadWholeFileBytes;
using qem::testing::WriteWholeFile;

std::string Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
  return output;
}

DWORD Get32(const Bytes& b, size_t at) {
  return DWORD(b[at]) | DWORD(b[at + 1]) << 8 | DWORD(b[at + 2]) << 16 | DWORD(b[at + 3]) << 24;
}
void Put32(Bytes& b, size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
void Put16(Bytes& b, size_t at, WORD v) {
  b[at] = static_cast<unsigned char>(v);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}

// Archives made once per program: "three.zip" holds a.txt stored, then b.txt and zzP deflated;
// "one.zip" holds erika.der deflated as "x"; "secret.zip" is encrypted; "empty.zip" (python3's
// zipfile, as zip(1) stores empty files) holds a folder entry and an empty deflated entry.
class ZipReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = qem::testing::TempPath("zip");
    std::filesystem::create_directories(s_dir);
    const std::string d = "'" + s_dir + "'";
    std::string text;
    for (int i = 0; i < 200; ++i)
      text += "line " + std::to_string(i) + " of a text that deflates well\n";
    WriteWholeFile(s_dir + "/a.txt", Bytes{'s', 't', 'o', 'r', 'e', 'd', '\n'});
    WriteWholeFile(s_dir + "/b.txt", Bytes(text.begin(), text.end()));
    std::filesystem::copy_file(qem::testing::PkiFile(qem::testing::kSignerCertDer), s_dir + "/zzP",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(qem::testing::PkiFile(qem::testing::kSignerCertDer), s_dir + "/x",
                               std::filesystem::copy_options::overwrite_existing);
    // -X: no extra fields, so the last central entry ends with the name's 'P'.
    Shell("cd " + d +
          " && rm -f *.zip && zip -q -X -0 three.zip a.txt && zip -q -X -9 three.zip b.txt zzP" +
          " && zip -q -X -9 one.zip x && zip -q -X -P secret secret.zip b.txt");
    qem::testing::MakeZip(Path("empty.zip"), {{"certs/", "", false}, {"empty.b64", "", true}});
  }

  static std::string Path(const std::string& name) { return s_dir + "/" + name; }

  // one.zip with one change, written under a new name.
  static std::string Patched(const std::string& name,
                             void (*change)(Bytes&, size_t centralOffset)) {
    Bytes b = ReadWholeFileBytes(Path("one.zip"));
    change(b, Get32(b, b.size() - 22 + 16));
    WriteWholeFile(Path(name), b);
    return Path(name);
  }

  static inline std::string s_dir;
};

TEST_F(ZipReaderTest, WalksTheDirectoryInOrderAndExtracts) {
  CqemZipReader zip;
  ASSERT_EQ(zip.Open(Path("three.zip").c_str()), QEM_S_OK);
  ASSERT_TRUE(zip.IsOpen());
  EXPECT_EQ(zip.GetEndRecord().totalEntries, 3);

  const std::string listed = Shell("unzip -Z1 '" + Path("three.zip") + "'");
  std::string walked;
  const WORD methods[] = {0, 8, 8};
  DWORD position = 0;
  CqemZipEntry entry;
  int n = 0;
  while (zip.NextEntry(position, entry)) {
    ASSERT_LT(n, 3);
    const std::string name(entry.name.GetText(), entry.name.GetLength());
    SCOPED_TRACE(name);
    walked += name + "\n";
    EXPECT_EQ(entry.compressionMethod, methods[n++]);
    CqemString data;
    ASSERT_TRUE(zip.ExtractEntry(data, entry));
    const Bytes expected = ReadWholeFileBytes(Path(name));
    EXPECT_EQ(Bytes(data.GetData(), data.GetData() + data.GetLength()), expected);
  }
  EXPECT_EQ(walked, listed);
  EXPECT_FALSE(zip.NextEntry(position, entry));  // stays at the end

  // A folder entry and an empty deflated one both read as empty data.
  ASSERT_EQ(zip.Open(Path("empty.zip").c_str()), QEM_S_OK);
  position = 0;
  n = 0;
  while (zip.NextEntry(position, entry)) {
    CqemString data("kept");
    EXPECT_TRUE(zip.ReadEntryData(data, entry)) << n;
    EXPECT_EQ(data.GetLength(), 0u);
    ++n;
  }
  EXPECT_EQ(n, 2);
}

TEST_F(ZipReaderTest, FindsTheEndRecordWhereItMayBe) {
  const Bytes three = ReadWholeFileBytes(Path("three.zip"));
  Bytes commented = three;  // a 100-byte archive comment
  Put16(commented, commented.size() - 2, 100);
  commented.insert(commented.end(), 100, 'c');
  WriteWholeFile(Path("comment.zip"), commented);
  Bytes far = three;  // junk behind the end record pushes it out of the search window
  far.insert(far.end(), 65536 - 21, 0);
  WriteWholeFile(Path("far.zip"), far);
  Bytes near = three;  // the same junk one byte shorter keeps it inside
  near.insert(near.end(), 65536 - 22, 0);
  WriteWholeFile(Path("near.zip"), near);
  WriteWholeFile(Path("short.zip"), Bytes{0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0});
  Bytes empty(22, 0);  // an archive without entries: no central header at offset 0
  empty[0] = 0x50, empty[1] = 0x4B, empty[2] = 0x05, empty[3] = 0x06;
  WriteWholeFile(Path("noentries.zip"), empty);
  WriteWholeFile(Path("text.zip"), Bytes(100, 'P'));
  Bytes cut(three.begin(), three.end() - 10);
  WriteWholeFile(Path("truncated.zip"), cut);

  struct Case {
    const char* name;
    int entries;
  };
  const Case cases[] = {
      {"three.zip", 3},  // the last central entry ends in 'P' right before the signature
      {"comment.zip", 3},   {"near.zip", 3}, {"far.zip", 0},       {"short.zip", 0},
      {"noentries.zip", 0}, {"text.zip", 0}, {"truncated.zip", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemZipReader zip;
    EXPECT_EQ(zip.Open(Path(c.name).c_str()), QEM_S_OK);  // a non-ZIP file opens, without entries
    EXPECT_EQ(zip.IsOpen(), c.entries > 0);
    DWORD position = 0;
    CqemZipEntry entry;
    int n = 0;
    while (zip.NextEntry(position, entry)) ++n;
    EXPECT_EQ(n, c.entries);
  }
  CqemZipReader zip;
  ASSERT_EQ(zip.Open(Path("comment.zip").c_str()), QEM_S_OK);
  EXPECT_EQ(zip.GetComment().GetLength(), 100u);
  EXPECT_EQ(zip.Open(Path("missing.zip").c_str()), CqemWin32Status(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(zip.IsOpen());
}

TEST_F(ZipReaderTest, RefusesDamagedOrUnsupportedEntries) {
  // Central entry fields: +10 method, +16 CRC, +20 compressed, +24 uncompressed, +28 name length.
  struct Case {
    const char* name;
    std::string path;
  };
  // three.zip with a byte of its stored first entry changed.
  Bytes changed = ReadWholeFileBytes(Path("three.zip"));
  changed[30 + 5 + 2] ^= 1;
  WriteWholeFile(Path("stored-changed.zip"), changed);
  const Case cases[] = {
      {"CRC mismatch", Patched("crc.zip", [](Bytes& b, size_t c) { b[c + 16] ^= 1; })},
      {"data changed", Patched("data.zip", [](Bytes& b, size_t) { b[30 + 1 + 40] ^= 0x55; })},
      {"stored data changed", Path("stored-changed.zip")},
      {"oversized claim",
       Patched("huge.zip",
               [](Bytes& b, size_t c) { Put32(b, c + 24, CqemZipReader::kMaxEntrySize + 1); })},
      {"claims more than deflate can give",
       Patched("ratio.zip",
               [](Bytes& b, size_t c) { Put32(b, c + 24, Get32(b, c + 20) * 1032 + 1); })},
      {"claims one byte more",
       Patched("more.zip", [](Bytes& b, size_t c) { Put32(b, c + 24, Get32(b, c + 24) + 1); })},
      {"claims one byte less",
       Patched("less.zip", [](Bytes& b, size_t c) { Put32(b, c + 24, Get32(b, c + 24) - 1); })},
      {"data reaching into the directory",
       Patched("into.zip", [](Bytes& b, size_t c) { Put32(b, c + 20, Get32(b, c + 20) + 1); })},
      {"ZIP64 sizes",
       Patched("zip64.zip", [](Bytes& b, size_t c) { Put32(b, c + 24, 0xFFFFFFFFu); })},
      {"unknown method", Patched("method.zip", [](Bytes& b, size_t c) { Put16(b, c + 10, 12); })},
      {"stored with unequal sizes",
       Patched("stored.zip", [](Bytes& b, size_t c) { Put16(b, c + 10, 0); })},
      {"no local header there",
       Patched("local.zip", [](Bytes& b, size_t c) { Put32(b, c + 42, 7); })},
      {"encrypted", Path("secret.zip")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemZipReader zip;
    ASSERT_EQ(zip.Open(c.path.c_str()), QEM_S_OK);
    DWORD position = 0;
    CqemZipEntry entry;
    ASSERT_TRUE(zip.NextEntry(position, entry));
    CqemString out("kept");
    EXPECT_FALSE(zip.ExtractEntry(out, entry));
    EXPECT_STREQ(out.GetText(), "kept");
  }
}

// The local header only tells where the data starts: its sizes and CRC do not count.
TEST_F(ZipReaderTest, TrustsTheCentralDirectoryNotTheLocalHeader) {
  const std::string path = Patched("local-sizes.zip", [](Bytes& b, size_t) {
    Put32(b, 14, 0);  // CRC
    Put32(b, 18, 5);  // compressed size
    Put32(b, 22, 5);  // uncompressed size
  });
  CqemZipReader zip;
  ASSERT_EQ(zip.Open(path.c_str()), QEM_S_OK);
  DWORD position = 0;
  CqemZipEntry entry;
  ASSERT_TRUE(zip.NextEntry(position, entry));
  CqemZipLocalHeader local;
  ASSERT_TRUE(zip.ReadLocalHeader(entry.localHeaderOffset, local));
  EXPECT_EQ(std::string(local.name.GetText(), local.name.GetLength()), "x");
  EXPECT_EQ(local.uncompressedSize, 5u);
  EXPECT_FALSE(zip.ReadLocalHeader(entry.localHeaderOffset + 1, local));
  CqemString data;
  ASSERT_TRUE(zip.ExtractEntry(data, entry));
  EXPECT_EQ(Bytes(data.GetData(), data.GetData() + data.GetLength()),
            ReadWholeFileBytes(Path("x")));
}

TEST_F(ZipReaderTest, KeepsAnEmptyName) {
  // one.zip with the name "x" cut out of its central entry.
  Bytes b = ReadWholeFileBytes(Path("one.zip"));
  const size_t end = b.size() - 22;
  const size_t central = Get32(b, end + 16);
  Put16(b, central + 28, 0);
  b.erase(b.begin() + static_cast<long>(central + 46));
  Put32(b, end - 1 + 12, Get32(b, end - 1 + 12) - 1);  // the directory is one byte shorter
  WriteWholeFile(Path("noname.zip"), b);

  CqemZipReader zip;
  ASSERT_EQ(zip.Open(Path("noname.zip").c_str()), QEM_S_OK);
  DWORD position = 0;
  CqemZipEntry entry;
  ASSERT_TRUE(zip.NextEntry(position, entry));
  EXPECT_EQ(entry.name.GetLength(), 0u);
  CqemString data;
  EXPECT_TRUE(zip.ExtractEntry(data, entry));
  EXPECT_EQ(data.GetLength(), ReadWholeFileBytes(Path("x")).size());
  EXPECT_FALSE(zip.NextEntry(position, entry));
}

}  // namespace

namespace {

// Damaged copies of a real archive (seeded, so every run sees the same ones): the reader must
// answer every one without reading outside its buffers (the sanitizer build checks that) and
// hand out only data that matches its entry.
TEST_F(ZipReaderTest, SurvivesDamagedArchives) {
  const Bytes original = ReadWholeFileBytes(Path("three.zip"));
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
  for (int round = 0; round < 400; ++round) {
    Bytes damaged = original;
    const int changes = 1 + static_cast<int>(next() % 8);
    for (int i = 0; i < changes; ++i)
      damaged[next() % damaged.size()] = static_cast<unsigned char>(next());
    if (round % 5 == 0) damaged.resize(next() % damaged.size());
    WriteWholeFile(Path("damaged.zip"), damaged);
    CqemZipReader zip;
    static_cast<void>(zip.Open(Path("damaged.zip").c_str()));  // damage may leave it closed
    DWORD position = 0;
    CqemZipEntry entry;
    for (int n = 0; n < 10 && zip.NextEntry(position, entry); ++n) {
      CqemString data;
      if (zip.ExtractEntry(data, entry)) {
        EXPECT_EQ(data.GetLength(), entry.uncompressedSize);
      }
    }
  }
}

}  // namespace

namespace {

// Ends a death test's child process (a fresh run of this program under the threadsafe style,
// with its own temporary root), removing that root as the test main would have.
[[noreturn]] void ExitChild(bool ok) {
  std::error_code ignored;
  std::filesystem::remove_all(qem::testing::TestTempDir(), ignored);
  std::exit(ok ? 0 : 1);
}

// Which entries of three.zip read, twice: the missing library is not looked for again, not even
// in the default folder once the data files are gone.
[[noreturn]] void ReadWithoutUnzipLibrary(const std::string& zipPath, const std::string& folder) {
  CqemFixedDataFiles files(true, folder.c_str());
  CqemSetDataFiles(&files);
  auto readable = [&zipPath] {
    std::string names;
    CqemZipReader zip;
    if (zip.Open(zipPath.c_str()) != QEM_S_OK) return names;
    DWORD position = 0;
    CqemZipEntry entry;
    while (zip.NextEntry(position, entry)) {
      CqemString data("kept");
      const bool ok = zip.ExtractEntry(data, entry);
      if (!ok && std::string(data.GetText()) != "kept") return std::string("changed on failure");
      names +=
          std::string(entry.name.GetText(), entry.name.GetLength()) + (ok ? "=read " : "=refused ");
    }
    return names;
  };
  const std::string first = readable();
  CqemSetDataFiles(nullptr);
  ExitChild(first == "a.txt=read b.txt=refused zzP=refused " && readable() == first);
}

using ZipReaderDeathTest = ZipReaderTest;

TEST_F(ZipReaderDeathTest, WithoutTheUnzipLibraryOnlyStoredEntriesRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string folder = Path("nolib") + "/";
  std::filesystem::create_directories(folder);
  EXPECT_EXIT(ReadWithoutUnzipLibrary(Path("three.zip"), folder), ::testing::ExitedWithCode(0), "");
}

}  // namespace
