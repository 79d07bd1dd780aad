// The core's ZIP reader over archives written by python3's zipfile: the directory walk, entry
// data checked by the central directory's sizes and CRC-32, and qemZipLib bound once.
#include "core/config/zip_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/ident/data_files.h"
#include "platform/os/last_error.h"
#include "testing/zip_archives.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::CentralHeaderOffset;
using qem::testing::Put32;
using qem::testing::ZipItem;

// Passing the length keeps zero bytes inside the data, which a plain C string would cut off.
std::string Text(const CqemString& s) { return std::string(s.GetText(), s.GetLength()); }

std::string Repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Each test gets a folder named after itself under QEM_TEST_TMP, which must be set, so archives of
// different tests do not overwrite each other.
fs::path TempDir() {
  const fs::path dir = fs::path(std::getenv("QEM_TEST_TMP")) /
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::create_directories(dir);
  return dir;
}

// Every entry of the archive as name=data ("name=<unreadable>" when its data is refused).
std::vector<std::string> ReadAll(const fs::path& zip) {
  // The caller holds the place in the directory: position starts at 0 and NextEntry moves it on. A
  // refused entry does not end the walk, so later entries are still listed.
  CqemZipReader reader;
  EXPECT_EQ(reader.Open(zip.c_str()), QEM_S_OK);
  std::vector<std::string> found;
  DWORD position = 0;
  CqemZipEntry entry;
  while (reader.NextEntry(position, entry)) {
    CqemString data("keep");
    const bool ok = reader.ReadEntryData(data, entry);
    if (!ok) {
      EXPECT_EQ(Text(data), "keep") << "a refused entry leaves the string as it was";
    }
    found.push_back(Text(entry.name) + "=" + (ok ? Text(data) : "<unreadable>"));
  }
  return found;
}

// This must stay above kGood, whose initialiser uses it; globals in one source file are
// initialised in order of definition.
const std::string kText = "Zertifikat, Sperrliste, Vertrauensliste. ";
// The flag chooses deflate over plain storage. empty.b64 is deflated although it holds nothing, so
// even its zero bytes need the unzip library. The last name ends in P, right before the PK that
// opens the end record, to test the search for that signature.
const std::vector<ZipItem> kGood = {{"stored.cer", "stored bytes", false},
                                    {"certs/", "", false},
                                    {"certs/packed.der", Repeated(kText, 40), true},
                                    {"empty.b64", "", true},
                                    {"lastEndsWithP", "P", false}};

TEST(ZipReader, WalksTheDirectoryAndReadsEveryEntry) {
  const fs::path zip = TempDir() / "good.zip";
  qem::testing::MakeZip(zip, kGood);
  const std::vector<std::string> expected = {"stored.cer=stored bytes", "certs/=",
                                             "certs/packed.der=" + Repeated(kText, 40), "empty.b64=",
                                             "lastEndsWithP=P"};
  EXPECT_EQ(ReadAll(zip), expected);

  // An archive comment of 100 bytes still leaves the end record within reach.
  std::string bytes = qem::testing::ReadBinary(zip);
  // The end record closes with a two-byte comment length, low byte first. 100 fits in the low
  // byte, and the same number of bytes must follow.
  bytes[bytes.size() - 2] = 100;
  bytes += std::string(100, 'c');
  qem::testing::WriteBinary(zip, bytes);
  EXPECT_EQ(ReadAll(zip), expected);

  CqemZipReader reader;
  ASSERT_EQ(reader.Open(zip.c_str()), QEM_S_OK);
  DWORD position = 0;
  CqemZipEntry entry;
  ASSERT_TRUE(reader.NextEntry(position, entry));
  CqemZipLocalHeader header;
  ASSERT_TRUE(reader.ReadLocalHeader(entry.dwLocalHeaderOffset, header));
  EXPECT_EQ(Text(header.name), "stored.cer");
  EXPECT_EQ(header.dwCrc32, entry.dwCrc32);
  // One byte further on, the header signature no longer matches, so the read must fail.
  EXPECT_FALSE(reader.ReadLocalHeader(entry.dwLocalHeaderOffset + 1, header));
}

TEST(ZipReader, FilesWithoutAUsableDirectoryHaveNoEntries) {
  const fs::path dir = TempDir();
  const fs::path zip = dir / "good.zip";
  qem::testing::MakeZip(zip, kGood);
  const std::string good = qem::testing::ReadBinary(zip);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // A whole end record takes 22 bytes. The 70000 zeros push it beyond the farthest place a comment
  // of at most 65535 bytes allows, and the last case is exactly 4 + 18 = 22 bytes with a count of
  // zero.
  const Case kCases[] = {
      {"fewer than 22 bytes", "PK\x05\x06 short"},
      {"plain text", "no archive here, just text that goes on for a while"},
      {"truncated to half", good.substr(0, good.size() / 2)},
      {"end record cut", good.substr(0, good.size() - 5)},
      {"end record more than 64 KiB before the end", good + std::string(70000, '\0')},
      {"no entries", std::string("PK\x05\x06", 4) + std::string(18, '\0')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "case.zip";
    qem::testing::WriteBinary(file, c.bytes);
    CqemZipReader reader;
    // Opening succeeds for a readable file that is no archive; IsOpen tells the difference. Only a
    // file that cannot be found gives an error, as checked after the loop.
    EXPECT_EQ(reader.Open(file.c_str()), QEM_S_OK);
    EXPECT_FALSE(reader.IsOpen());
    DWORD position = 0;
    CqemZipEntry entry;
    EXPECT_FALSE(reader.NextEntry(position, entry));
  }
  CqemZipReader reader;
  EXPECT_EQ(reader.Open((dir / "missing.zip").c_str()), CqemWin32Status(ERROR_FILE_NOT_FOUND));
}

// Each case patches one field of a good archive; the second entry must then be refused while the
// first still reads.
TEST(ZipReader, RefusesEntriesTheDirectoryDoesNotVouchFor) {
  const fs::path zip = TempDir() / "case.zip";
  const std::vector<ZipItem> items = {{"first.cer", "first", false}, {"second.der", Repeated(kText, 20), true}};
  const std::vector<ZipItem> storedItems = {{"first.cer", "first", false}, {"second.der", "stored", false}};
  // Index 1 is the second entry, counted from 0, so the first stays intact as a control.
  auto central = [](std::string& b, std::size_t field, DWORD value) {
    Put32(b, CentralHeaderOffset(b, 1) + field, value);
  };
  struct Case {
    const char* name;
    const std::vector<ZipItem>* items;
    std::function<void(std::string&)> patch;
  };
  // The raw offsets follow the ZIP layout. In the local header, 30 fixed bytes and the 10 letters
  // of second.der lead to the first data byte. In the central header, the flags stand at 8, with
  // bit 0 meaning encrypted, and the method at 10.
  const Case kCases[] = {
      {"deflated, CRC wrong", &items, [&](std::string& b) { central(b, qem::testing::kCentralCrc, 0xDEADBEEF); }},
      {"stored, data changed", &storedItems,
       [](std::string& b) { b[qem::testing::LocalHeaderOffset(b, 1) + 30 + 10] ^= 1; }},
      {"stored, CRC wrong", &storedItems, [&](std::string& b) { central(b, qem::testing::kCentralCrc, 1); }},
      {"claims more than deflate can give", &items,
       [&](std::string& b) { central(b, qem::testing::kCentralUncompressedSize, 0x30000000); }},
      {"claims less than it holds", &items,
       [&](std::string& b) { central(b, qem::testing::kCentralUncompressedSize, 10); }},
      {"claims one byte more", &items,
       [&](std::string& b) {
         // The text has 41 characters, so 20 copies make 820 bytes and the claim is 821. Too large
         // a claim must be refused just like too small a one.
         central(b, qem::testing::kCentralUncompressedSize, static_cast<DWORD>(Repeated(kText, 20).size() + 1));
       }},
      {"stored, sizes differ", &storedItems,
       [&](std::string& b) { central(b, qem::testing::kCentralUncompressedSize, 5); }},
      {"data runs into the directory", &items,
       [&](std::string& b) { central(b, qem::testing::kCentralCompressedSize, 0x10000); }},
      {"only the local header's sizes changed", &items,
       [](std::string& b) {
         // This is the one patch that must do no harm, because the reader takes sizes and CRC from
         // the central directory.
         const std::size_t local = qem::testing::LocalHeaderOffset(b, 1);
         Put32(b, local + qem::testing::kLocalUncompressedSize, 5);
         Put32(b, local + qem::testing::kLocalCrc, 0);
       }},
      {"local header signature broken", &items, [](std::string& b) { b[qem::testing::LocalHeaderOffset(b, 1)] = 'X'; }},
      {"encrypted", &items, [](std::string& b) { b[CentralHeaderOffset(b, 1) + 8] |= 1; }},
      {"method 12", &items, [](std::string& b) { b[CentralHeaderOffset(b, 1) + 10] = 12; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The archive is built anew for each case, so patches do not add up.
    qem::testing::MakeZip(zip, *c.items);
    std::string bytes = qem::testing::ReadBinary(zip);
    c.patch(bytes);
    qem::testing::WriteBinary(zip, bytes);
    const std::vector<std::string> found = ReadAll(zip);
    // Both entries are still listed; damage costs an entry its data, not its place in the walk.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], "first.cer=first");
    // The expectation hangs on the case's name, so renaming that case means changing this prefix
    // too.
    const bool localOnly = std::string(c.name).starts_with("only the local");
    EXPECT_EQ(found[1], localOnly ? "second.der=" + Repeated(kText, 20) : "second.der=<unreadable>")
        << "local sizes and CRC do not count, the central directory's do";
  }
}

// Ends a death test's child process (a fresh run of this program under the threadsafe style,
// with its own temporary root), removing that root as the test main would have.
[[noreturn]] void ExitChild(bool ok) {
  // With an error code passed in, a failed removal does not throw and leaves the exit code to the
  // test's outcome.
  std::error_code ignored;
  fs::remove_all(std::getenv("QEM_TEST_TMP"), ignored);
  std::exit(ok ? 0 : 1);
}

// In a process whose library folder lacks qemZipLib, deflated entries read as false and stored
// ones still read; the missing library is not looked for again, not even in the default folder.
[[noreturn]] void ReadWithoutUnzipLibrary(const fs::path& zip, const std::string& folder) {
  CqemFixedDataFiles files(true, folder.c_str());
  // The folder must be set before the first deflated entry is read, because that read looks for
  // the library.
  CqemSetDataFiles(&files);
  const std::vector<std::string> found = ReadAll(zip);
  // This clears the pointer to the local object and brings back the default folder for the second
  // ReadAll below.
  CqemSetDataFiles(nullptr);
  const std::vector<std::string> expected = {"stored.cer=stored bytes", "certs/=", "certs/packed.der=<unreadable>",
                                             "empty.b64=<unreadable>", "lastEndsWithP=P"};
  // Only the exit code reaches the parent process, so both comparisons are folded into it.
  ExitChild(found == expected && ReadAll(zip) == expected);
}

TEST(ZipReaderDeathTest, WithoutTheUnzipLibraryOnlyStoredEntriesRead) {
  // The fresh process matters: an earlier test may already have bound the library here, and a
  // plain fork would inherit it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path dir = TempDir();
  const fs::path zip = dir / "good.zip";
  qem::testing::MakeZip(zip, kGood);
  // The folder exists but stays empty, so the library cannot be found in it.
  fs::create_directories(dir / "nolib");
  EXPECT_EXIT(ReadWithoutUnzipLibrary(zip, (dir / "nolib").string() + "/"), ::testing::ExitedWithCode(0), "");
}

}  // namespace
